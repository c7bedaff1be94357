// The task data load in one streaming pass over the rows it needs, equal to the two ordered statements.
#pragma once

#include <memory>

class SqliteDb;
class TTaskDataset;
class TaskLoadProgress;
struct TPosition;

namespace TaskDataOnePass {

// Reads the task's data points once, the measurements once and the value table once, straight into
// the dataset, and orders each data point's rows as the statements do. Returns the dataset the
// statements would give, with the same views made in the file and the same exceptions raised.
//
// Returns nullptr with `declined` naming the reason where the statements' result would depend on
// the engine's plan (a group of rows with several rows, a measurement with two current or voltage
// rows, a key column holding no integer) or the tables do not read as expected; nothing is written
// into the file then, and the caller reads the task through the statements.
std::unique_ptr<TTaskDataset> load(SqliteDb& db, int taskId, bool isBH, const TPosition& spacing,
                                   TaskLoadProgress& progress, const char*& declined);

} // namespace TaskDataOnePass
