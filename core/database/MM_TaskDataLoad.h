// The statements of the task data load (the load itself is TDatabaseHandler::getTaskValues).
#pragma once

#include <QString>

namespace TaskDataLoadSql {

// The first-pass statement: one group of rows per data point, ordered by data point (borehole: by
// measurement). Without current (voltage) rows the view is not joined and its column reads 0.
QString mainQuery(bool isBH, bool hasCurrent, bool hasVoltage);
// The second-pass statement: the positions of every data point, in the same order.
const char* positionsQuery(bool isBH);

} // namespace TaskDataLoadSql
