// The project database reader: the only code that talks to an instrument's SQLite project database.
#pragma once

#include "core/database/ElectrodeContactTestData.h"
#include "common/MM_Common.h"
#include "common/RIP_Types.h"
#include "core/database/Settings.h"

#include <QDateTime>
#include <QString>
#include <map>
#include <memory>
#include <vector>

class SqliteDb;
class TTaskDataset;

// One row of the instrument's event log.
struct TTaskLog {
    QString time;
    double posLatitude = 0;
    double posLongitude = 0;
    int posQuality = 0;
    QString sourceType; // the event source's name
    int measureID = 0;
    QString description;
};

// Answers one question per call. Every call opens the file (read-write, never created), runs its
// statements and closes it again, also when something raises, so that no connection stays open
// between calls and the project can copy, move or rename the file in between. Nothing is written
// except the two views of the task data load ("currentView", "voltageView").
//
// Failures: engine errors (no database, missing table or column, locked beyond the busy timeout)
// raise SQLiteException "SQLite Error <code> - <text>"; texts that do not convert raise
// ConvertException; a missing task row gives a code-7 report (box and log line) and the method's
// starting value.
class TDatabaseHandler {
public:
    // Raises KXException "Could not find database: <path>" when the file does not exist.
    explicit TDatabaseHandler(const QString& databaseFilename);

    // The database file; a new path takes effect at the next call.
    const QString& databaseFile() const { return db_name; }
    void setDatabaseFile(const QString& path) { db_name = path; }

    TIntegerArray getTaskIDs();
    QString getTaskName(int taskId);
    // Tasks.Time read with the fixed formats "yyyy-mm-dd" and "hh:mm:ss" as a wall-clock time (UTC
    // spec, so that no local daylight-saving gap invalidates it); ConvertException otherwise.
    // A missing task gives an invalid date-time after its report.
    QDateTime getTaskTime(int taskId);
    // A missing task gives (0, 0, 0) after its report.
    TPosition getElectrodeSpacing(int taskId);
    // A missing task gives 0 after its report.
    int getArrayCode(int taskID);
    // Array code 1001; a missing task is no borehole task (no report).
    bool isBHTask(int taskID);
    // "IP" when IP window 1 has values, "Resistivity" when not, "?" without an answer.
    QString getTaskMode(int taskId);
    int getNumberOfDataValues(int taskId, bool isBH);
    // Mean GPS position of the task's measurements; -1 for a coordinate without fix.
    TCoordinate getTaskCoordinate(int taskId);
    // The latest test of each electrode position of the task (new object, caller owns it).
    std::unique_ptr<TElectrodeContactTestData> getElectrodeContactTestData(int taskId);
    // Acquisition settings in row order; values that are plain numbers in their shortest form.
    TAcqSettings getACQSettings(int taskID);
    std::vector<TGenericSetting> getTaskSettings(int taskID);
    // The first session of the task; "?" for both without one.
    TInstrumentData getInstrumentIDAndVersion(int taskID);
    std::vector<TInstrumentData> getInstrumentIDAndVersionForAllSessions(int taskID);
    TProjectInfo getProjectInfo();
    std::vector<TTaskLog> getLogsFromDatabase(int taskId);
    // Measurement id -> depth of its position, for every measurement of the file.
    std::map<int, double> createDepthMap();
    bool isChannelUsed(int channel, int taskID, int measureID);
    // Sets ChannelADRange from the measurement's current and voltage rows. Always returns false.
    bool getMeasureRange(int MeasureId);
    // The measurement's receivers as a small tab-separated table for the full-waveform view.
    QString getMeasurementInformation(int MeasureId);
    // The task data load: every measured data point of the task (new dataset, caller owns it).
    std::unique_ptr<TTaskDataset> getTaskValues(int taskId, bool isBH);

private:
    SqliteDb connect() const;

    QString db_name;
};
