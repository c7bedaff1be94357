#include "core/database/MM_DatabaseHandler.h"

#include "core/waveform/CalibrationADConverters.h"
#include "common/FloatText.h"
#include "common/KXException.h"
#include "core/database/SqliteDb.h"
#include "common/UserPrompter.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

namespace {

// The code-7 report of a question without an answer: a box and a line in the error log. A log
// file that cannot be written must not turn the report into a failure of the query itself: the
// box has been shown already, so the write failure goes to the debug output.
void reportQueryProblem(const QString& text)
{
    try {
        LogError(text, ErrorCode::DatabaseQuery, true, false);
    } catch (const FileIOException& e) {
        prompter().debugOutput(e.message());
    }
}

QDateTime parseTaskTime(const QString& stored)
{
    // The process's fixed date and time formats: "yyyy-mm-dd" and "hh:mm:ss", read leniently as the
    // platform does (one or two digits per part, seconds and the whole time optional).
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})(?:\\s+([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2}))?)?$"));
    const QRegularExpressionMatch m = form.match(stored.trimmed());
    if (m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const QTime time = m.captured(4).isEmpty()
                               ? QTime(0, 0)
                               : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        // The instrument stores a wall-clock time without a zone. Kept as such (UTC spec, which no
        // daylight-saving switch interrupts): read as local time, an hour that the user's zone skips
        // would make a valid task time invalid.
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    throw ConvertException(QStringLiteral("'%1' is not a valid date and time").arg(stored));
}

// The first question put to a file that is meant to be a project database. A file that SQLite
// cannot read as a database, or one without the instrument's tables, is named for what it is;
// SQLite's own text follows. A locked or unreadable file keeps its SQLite error.
SqliteStatement prepareFirstQuery(SqliteDb& db, const char* sql)
{
    try {
        return db.prepare(sql);
    } catch (const SQLiteException& e) {
        if (e.code() == SQLITE_ERROR || e.code() == SQLITE_NOTADB)
            throw KXException(QStringLiteral("Not an instrument project database (%1)").arg(e.message()));
        throw;
    }
}

} // namespace

TDatabaseHandler::TDatabaseHandler(const QString& databaseFilename)
    : db_name(databaseFilename)
{
    if (databaseFilename.isEmpty() || !QFileInfo::exists(databaseFilename))
        throw KXException(QStringLiteral("Could not find database: ") + databaseFilename);
}

SqliteDb TDatabaseHandler::connect() const
{
    return SqliteDb(db_name);
}

TIntegerArray TDatabaseHandler::getTaskIDs()
{
    SqliteDb db = connect();
    TIntegerArray ids;
    {
        SqliteStatement count = prepareFirstQuery(db, "SELECT COUNT(*) FROM Tasks");
        if (!count.step())
            return ids;
        ids.reserve(static_cast<size_t>(std::max(0, count.columnInt(0))));
    }
    SqliteStatement stmt = db.prepare("SELECT ID FROM Tasks");
    while (stmt.step())
        ids.push_back(stmt.columnInt(0));
    return ids;
}

QString TDatabaseHandler::getTaskName(int taskId)
{
    SqliteDb db = connect();
    SqliteStatement stmt = db.prepare("SELECT Name FROM Tasks WHERE ID = ?");
    stmt.bindInt(1, taskId);
    if (stmt.step())
        return stmt.columnText(0);
    stmt.finalize();
    db.close();
    reportQueryProblem(QStringLiteral("Couldn't find a name for specified task"));
    return {};
}

QDateTime TDatabaseHandler::getTaskTime(int taskId)
{
    SqliteDb db = connect();
    SqliteStatement stmt = db.prepare("SELECT Time FROM Tasks WHERE ID = ?");
    stmt.bindInt(1, taskId);
    if (stmt.step())
        return parseTaskTime(stmt.columnText(0));
    stmt.finalize();
    db.close();
    reportQueryProblem(QStringLiteral("Couldn't find time for specified task"));
    return {};
}

TPosition TDatabaseHandler::getElectrodeSpacing(int taskId)
{
    SqliteDb db = connect();
    SqliteStatement stmt = db.prepare("SELECT SpacingX, SpacingY, SpacingZ FROM Tasks WHERE ID = ?");
    stmt.bindInt(1, taskId);
    if (stmt.step())
        return TPosition{stmt.columnDouble(0), stmt.columnDouble(1), stmt.columnDouble(2)};
    stmt.finalize();
    db.close();
    reportQueryProblem(QStringLiteral("Couldn't find electrode spacing for specified task"));
    return {};
}

int TDatabaseHandler::getArrayCode(int taskID)
{
    SqliteDb db = connect();
    SqliteStatement stmt = db.prepare("SELECT ArrayCode FROM Tasks WHERE ID = ?");
    stmt.bindInt(1, taskID);
    if (stmt.step())
        return stmt.columnInt(0);
    stmt.finalize();
    db.close();
    reportQueryProblem(QStringLiteral("Couldn't find ArrayCode for specified task"));
    return 0;
}

bool TDatabaseHandler::isBHTask(int taskID)
{
    SqliteDb db = connect();
    SqliteStatement stmt = db.prepare("SELECT ArrayCode FROM Tasks WHERE ID = ? ;");
    stmt.bindInt(1, taskID);
    return stmt.step() && stmt.columnInt(0) == 1001;
}

QString TDatabaseHandler::getTaskMode(int taskId)
{
    SqliteDb db = connect();
    SqliteStatement stmt = db.prepare(
        "SELECT COUNT(*) FROM DPV JOIN DP_ABMN ON DPV.DPID = DP_ABMN.ID WHERE DPV.TaskId = DP_ABMN.taskID AND "
        "Ready <> 0 AND SeqNum = 1 AND DPV.TaskID = ? AND DataTypeID = ?;");
    stmt.bindInt(1, taskId).bindInt(2, 3);
    if (stmt.step())
        return stmt.columnInt(0) <= 0 ? QStringLiteral("Resistivity") : QStringLiteral("IP");
    stmt.finalize();
    db.close();
    reportQueryProblem(QStringLiteral("Problem executing database query"));
    return QStringLiteral("?");
}

int TDatabaseHandler::getNumberOfDataValues(int taskId, bool isBH)
{
    SqliteDb db = connect();
    SqliteStatement stmt = db.prepare(
        isBH ? "SELECT Count(DISTINCT Measures.ID) from Measures join DPV on Measures.ID = DPV.MeasureID  join  DP_ABMN "
               "on DP_ABMN.ID = DPV.DPID JOIN DP_Measure ON DP_MEASURE.MeasureID = Measures.ID  WHERE DPV.DPID >= 0 "
               "AND (DP_ABMN.TaskID = ?) AND (DPV.Channel <> 0) AND DP_ABMN.ready <> 0  AND DP_MEASURE.Ready <>0 ;"
             : "SELECT COUNT(DISTINCT DPID) FROM DPV JOIN DP_ABMN ON DPV.DPID = DP_ABMN.ID AND DPV.TaskID = "
               "DP_ABMN.TaskID  WHERE DPV.DPID >= 0 AND (DP_ABMN.TaskID = ?) AND (DPV.Channel <> 0) AND "
               "DP_ABMN.ready <> 0 ;");
    stmt.bindInt(1, taskId);
    if (stmt.step())
        return stmt.columnInt(0);
    stmt.finalize();
    db.close();
    reportQueryProblem(QStringLiteral("Couldn't find datavalues for specified task"));
    return 0;
}

TCoordinate TDatabaseHandler::getTaskCoordinate(int taskId)
{
    TCoordinate result{-1.0, -1.0};
    SqliteDb db = connect();
    SqliteStatement stmt = db.prepare(
        "SELECT AVG(PosLatitude), AVG(PosLongitude) FROM Measures JOIN DPV ON Measures.ID = DPV.MeasureID WHERE "
        "TaskID = ? AND PosLatitude <> 0 AND PosLongitude <> 0;");
    stmt.bindInt(1, taskId);
    if (stmt.step()) {
        // AVG over no rows is NULL, which reads as 0: no fix either way.
        result.latitude = stmt.columnDouble(0);
        result.longitude = stmt.columnDouble(1);
        if (result.latitude == 0)
            result.latitude = -1;
        if (result.longitude == 0)
            result.longitude = -1;
        return result;
    }
    stmt.finalize();
    db.close();
    reportQueryProblem(QStringLiteral("Couldn't find coordinates for specified task"));
    return result;
}

std::unique_ptr<TElectrodeContactTestData> TDatabaseHandler::getElectrodeContactTestData(int taskId)
{
    // The latest test per electrode position. The outer table is restricted to the task as well:
    // another task tested at the same positions and times must not mix its rows in (nor yield more
    // rows in the third statement than the first one counted).
    int n = 0;
    {
        SqliteDb db = connect();
        SqliteStatement stmt = db.prepare(
            "select Count(*) from ElectrodeTestData inner join (select taskid, PosX, PosY, PosZ, MAX(time) maxtime "
            "from ElectrodeTestData WHERE TaskID = ? GROUP BY PosX, PosY, PosZ ) v on ElectrodeTestData.PosX = v.PosX "
            "and ElectrodeTestData.PosY = v.PosY and ElectrodeTestData.PosZ = v.PosZ and ElectrodeTestData.time = "
            "v.maxtime and ElectrodeTestData.TaskID = v.taskid;");
        stmt.bindInt(1, taskId);
        if (stmt.step())
            n = std::max(0, stmt.columnInt(0));
    }
    auto result = std::make_unique<TElectrodeContactTestData>(n);
    TPositionArray positions(static_cast<size_t>(n));
    std::vector<double> resistances(static_cast<size_t>(n), 0.0);
    std::vector<double> currents(static_cast<size_t>(n), 0.0);

    TPosition spacing;
    {
        SqliteDb db = connect();
        SqliteStatement stmt = db.prepare("SELECT SpacingX, SpacingY, SpacingZ FROM Tasks WHERE ID = ?;");
        stmt.bindInt(1, taskId);
        if (stmt.step())
            spacing = TPosition{stmt.columnDouble(0), stmt.columnDouble(1), stmt.columnDouble(2)};
    }
    {
        SqliteDb db = connect();
        SqliteStatement stmt = db.prepare(
            "SELECT  ElectrodeTestData.PosX, ElectrodeTestData.PosY, ElectrodeTestData.PosZ, "
            "ElectrodeTestData.ResistanceValue, ElectrodeTestData.CurrentValue from ElectrodeTestData inner join "
            "(select taskid, PosX, PosY, PosZ, MAX(time) maxtime from ElectrodeTestData WHERE TaskID = ? AND "
            "testStatus = 4 GROUP BY PosX, PosY, PosZ ) v on ElectrodeTestData.PosX = v.PosX and "
            "ElectrodeTestData.PosY = v.PosY and ElectrodeTestData.PosZ = v.PosZ and ElectrodeTestData.time = "
            "v.maxtime and ElectrodeTestData.TaskID = v.taskid;");
        stmt.bindInt(1, taskId);
        size_t i = 0;
        while (i < static_cast<size_t>(n) && stmt.step()) {
            positions[i] = TPosition{stmt.columnDouble(0) * spacing.X, stmt.columnDouble(1) * spacing.Y,
                                     stmt.columnDouble(2) * spacing.Z};
            resistances[i] = stmt.columnDouble(3);
            currents[i] = stmt.columnDouble(4);
            ++i;
        }
    }
    result->setElectrodePositions(std::move(positions));
    result->setResistanceValues(resistances);
    result->setCurrentValues(currents);
    {
        SqliteDb db = connect();
        SqliteStatement stmt = db.prepare(
            "SELECT COUNT(DISTINCT PosX) as nX, COUNT(DISTINCT PosY) as nY, COUNT(DISTINCT PosZ) as nZ FROM "
            "electrodetestdata WHERE TaskId = ? AND CurrentValue > 0;");
        stmt.bindInt(1, taskId);
        if (stmt.step()) {
            result->setHasXValues(stmt.columnInt(0) >= 2);
            result->setHasYValues(stmt.columnInt(1) >= 2);
            result->setHasZValues(stmt.columnInt(2) >= 2);
        }
    }
    return result;
}

TAcqSettings TDatabaseHandler::getACQSettings(int taskID)
{
    TAcqSettings settings;
    SqliteDb db = connect();
    SqliteStatement stmt = db.prepare("SELECT Setting, Value, Auto, key2 FROM AcqSettings WHERE key1=?");
    stmt.bindInt(1, taskID);
    while (stmt.step()) {
        TGenericSetting s;
        s.Setting = stmt.columnText(0);
        s.Value = stmt.columnText(1);
        // A plain number is kept in its shortest form ("1.50" -> "1.5"); other texts as stored.
        if (const auto number = tryStrToFloat(s.Value))
            s.Value = floatToStr(*number);
        settings.AcqSetup.push_back(std::move(s));
    }
    settings.nSettings = static_cast<int>(settings.AcqSetup.size());
    return settings;
}

std::vector<TGenericSetting> TDatabaseHandler::getTaskSettings(int taskID)
{
    std::vector<TGenericSetting> result;
    SqliteDb db = connect();
    SqliteStatement stmt = db.prepare("SELECT Setting, Value FROM TaskSettings WHERE key1 = ?;");
    stmt.bindInt(1, taskID);
    while (stmt.step())
        result.push_back(TGenericSetting{stmt.columnText(0), stmt.columnText(1)});
    return result;
}

TInstrumentData TDatabaseHandler::getInstrumentIDAndVersion(int taskID)
{
    TInstrumentData data{QStringLiteral("?"), QStringLiteral("?")};
    SqliteDb db = connect();
    SqliteStatement stmt =
        db.prepare("SELECT InstrumentSerial, InstrumentSoftware FROM Sessions WHERE TaskID = ? LIMIT 1;");
    stmt.bindInt(1, taskID);
    if (stmt.step())
        data = TInstrumentData{stmt.columnText(0), stmt.columnText(1)};
    return data;
}

std::vector<TInstrumentData> TDatabaseHandler::getInstrumentIDAndVersionForAllSessions(int taskID)
{
    std::vector<TInstrumentData> result;
    SqliteDb db = connect();
    SqliteStatement stmt = db.prepare("SELECT InstrumentSerial, InstrumentSoftware FROM Sessions WHERE TaskID = ?;");
    stmt.bindInt(1, taskID);
    while (stmt.step())
        result.push_back(TInstrumentData{stmt.columnText(0), stmt.columnText(1)});
    return result;
}

TProjectInfo TDatabaseHandler::getProjectInfo()
{
    TProjectInfo info;
    SqliteDb db = connect();
    SqliteStatement stmt = db.prepare("SELECT Time, TaskID, InstrumentSerial, InstrumentSoftware FROM Sessions");
    while (stmt.step())
        info.Session.push_back(
            TSession{stmt.columnText(0), stmt.columnInt(1), stmt.columnText(2), stmt.columnText(3)});
    info.NoOfSessions = static_cast<int>(info.Session.size());
    return info;
}

std::vector<TTaskLog> TDatabaseHandler::getLogsFromDatabase(int taskId)
{
    std::vector<TTaskLog> logs;
    SqliteDb db = connect();
    SqliteStatement stmt = db.prepare(
        "SELECT Time, PosLatitude, PosLongitude, PosQuality, EventSources.Name, MeasureID, What FROM Log JOIN "
        "EventSources ON SourceTypeID = EventSources.ID WHERE TaskID = ?;");
    stmt.bindInt(1, taskId);
    while (stmt.step()) {
        TTaskLog log;
        log.time = stmt.columnText(0);
        log.posLatitude = stmt.columnDouble(1);
        log.posLongitude = stmt.columnDouble(2);
        log.posQuality = stmt.columnInt(3);
        log.sourceType = stmt.columnText(4);
        log.measureID = stmt.columnInt(5);
        log.description = stmt.columnText(6);
        logs.push_back(std::move(log));
    }
    return logs;
}

std::map<int, double> TDatabaseHandler::createDepthMap()
{
    std::map<int, double> depths;
    SqliteDb db = connect();
    SqliteStatement stmt =
        db.prepare("SELECT Measures.ID, PosZ FROM Measures JOIN Positions ON Measures.PositionId = Positions.ID;");
    while (stmt.step())
        depths[stmt.columnInt(0)] = stmt.columnDouble(1);
    return depths;
}

bool TDatabaseHandler::isChannelUsed(int channel, int taskID, int measureID)
{
    SqliteDb db = connect();
    SqliteStatement stmt = db.prepare("SELECT COUNT(*) FROM DPV WHERE taskID = ? AND measureID = ? AND Channel = ?");
    stmt.bindInt(1, taskID).bindInt(2, measureID).bindInt(3, channel);
    return stmt.step() && stmt.columnInt(0) > 0;
}

bool TDatabaseHandler::getMeasureRange(int MeasureId)
{
    SqliteDb db = connect();
    SqliteStatement stmt = db.prepare(
        "SELECT MeasureID,   Channel,   DataValue,   ADRange FROM DPV WHERE  Channel > 0 AND  ((DatatypeID = 7) OR "
        "(DatatypeID = 6)) AND  (DPV.MeasureID = ?) ORDER BY DPV.Channel;");
    stmt.bindInt(1, MeasureId);
    while (stmt.step()) {
        const int channel = strToInt(stmt.columnText(1));
        const int code = strToInt(stmt.columnText(3));
        // Channels outside 1..14 and unknown codes leave the table as it is.
        setChannelRangeFromCode(channel, code);
    }
    return false;
}

QString TDatabaseHandler::getMeasurementInformation(int MeasureId)
{
    const QString lineBreak = QStringLiteral("\n\r");
    QString text = QStringLiteral("MeasureId = ") + QString::number(MeasureId) + lineBreak +
                   QStringLiteral("Ch\tA[m]\tB[m]\tM[m]\tN[m]\trho-a\tRange");
    SqliteDb db = connect();
    SqliteStatement stmt = db.prepare(
        "SELECT MeasureID,   Channel,   APosX AS A,   BPosX AS B,   MPosX AS M,   NPosX AS N,   DataValue,   ADRange "
        "FROM DPV, DP_ABMN WHERE  Channel > 0 AND  (DatatypeID = 2) AND   (DPV.DPID = DP_ABMN.ID) AND "
        "(DPV.MeasureID = ?) ORDER BY DPV.Channel;");
    stmt.bindInt(1, MeasureId);
    while (stmt.step()) {
        text += lineBreak;
        for (int column = 1; column <= 7; ++column)
            text += stmt.columnText(column).left(8) + QLatin1Char('\t');
    }
    return text;
}
