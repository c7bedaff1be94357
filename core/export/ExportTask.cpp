/*
 * Gathers everything an export reads of one task into a TExportTask, one database call per field,
 * so the exporters work on that value alone and never query the database themselves.
 */
#include "core/export/ExportTask.h"

#include "core/database/MM_DatabaseHandler.h"

TExportTask exportTaskFromDatabase(TDatabaseHandler& database, int taskId)
{
    TExportTask task;
    task.isBH = database.isBHTask(taskId);
    task.name = database.getTaskName(taskId);
    task.time = database.getTaskTime(taskId);
    task.arrayCode = database.getArrayCode(taskId);
    task.spacing = database.getElectrodeSpacing(taskId);
    task.mode = database.getTaskMode(taskId);
    const TCoordinate coordinate = database.getTaskCoordinate(taskId);
    // A stored longitude or latitude of -1 marks a missing position; either one at -1 leaves
    // hasCoordinates false.
    task.hasCoordinates = coordinate.longitude != -1 && coordinate.latitude != -1;
    task.acqSettings = database.getACQSettings(taskId);
    task.taskSettings = database.getTaskSettings(taskId);
    task.instruments = database.getInstrumentIDAndVersionForAllSessions(taskId);
    task.log = database.getLogsFromDatabase(taskId);
    // Only borehole tasks read the depth map; other tasks keep its default.
    if (task.isBH)
        task.depthMap = database.createDepthMap();
    // Held by shared_ptr, so copies of the task share the one loaded dataset.
    task.dataset = std::shared_ptr<TTaskDataset>(database.getTaskValues(taskId, task.isBH));
    return task;
}
