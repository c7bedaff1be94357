// What an export reads of a task, gathered from the project database in one place.
#pragma once

#include "core/export/MM_DataExporter.h"

class TDatabaseHandler;

// The task's name, time, array code, spacing, mode, settings, sessions, log, depths (borehole) and
// its dataset loaded through the task data load. Raises what the reader and the load raise.
TExportTask exportTaskFromDatabase(TDatabaseHandler& database, int taskId);
