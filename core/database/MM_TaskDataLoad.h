// The task data load (TDatabaseHandler::getTaskValues): its statements, and the load itself, read in
// one pass over the rows or through the statements.
#pragma once

#include <QString>

#include <memory>

class SqliteDb;
class TTaskDataset;
struct TPosition;

namespace TaskDataLoadSql {

// The count of data points (borehole: of measurements).
const char* countQuery(bool isBH);
// The first-pass statement: one group of rows per data point, ordered by data point (borehole: by
// measurement). Without current (voltage) rows the view is not joined and its column reads 0.
QString mainQuery(bool isBH, bool hasCurrent, bool hasVoltage);
// The second-pass statement: the positions of every data point, in the same order.
const char* positionsQuery(bool isBH);

// Drops and makes "currentView" and "voltageView" for the kind of task; raises KXException "Could not
// remove old view!" or "Could not create view!" when a statement does not complete.
void recreateViews(SqliteDb& db, bool isBH);

} // namespace TaskDataLoadSql

namespace TaskDataLoad {

enum class Way {
    OnePassOrStatements, // the one pass; the statements where their result would depend on the engine's plan
    Statements,          // the two ordered statements only (the reference the one pass must equal)
    OnePassOnly,         // the one pass only; no dataset where it declines
};

struct Result {
    std::unique_ptr<TTaskDataset> dataset;
    // Why the one pass declined (nullptr when it did not, or was not asked).
    const char* declined = nullptr;
};

// Reads every measured data point of a task into a new dataset, reporting progress through the
// status-bar service. Raises KXException "No datavalues for specified task!", "Could not count number
// of IP Windows", "Could not remove old view!", "Could not create view!" and the engine's errors.
Result load(SqliteDb& db, int taskId, bool isBH, const TPosition& spacing, Way way);

} // namespace TaskDataLoad
