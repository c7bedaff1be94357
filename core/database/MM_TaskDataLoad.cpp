// The task data load of the project database reader: every measured data point of one task into a
// new dataset. Its reference is two ordered statements (values, then positions); the load reads the
// same dataset in one pass over the rows and uses the statements where their result would depend on
// the engine's plan.
#include "common/KXException.h"
#include "core/database/MM_DatabaseHandler.h"
#include "core/model/MM_Dataset.h"
#include "core/database/MM_TaskDataLoad.h"
#include "common/ProgressService.h"
#include "core/database/SqliteDb.h"
#include "core/database/TaskDataOnePass.h"
#include "core/database/TaskLoadProgress.h"
#include "common/UserPrompter.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace {

// Column positions of the main statement.
enum MainColumn {
    colKey = 0, // DPID (borehole: column 2, the measurement id)
    colTime = 1,
    colMeasureID = 2,
    colDataValue = 3,
    colChannel = 4,
    colNote = 5,
    colMCycles = 6,
    colIntPowerVolt = 7,
    colExtPowerVolt = 8,
    colTemp = 9,
    colPosLatitude = 10,
    colPosLongitude = 11,
    colDatatypeID = 12,
    colDataSDev = 13,
    colSeqNum = 14,
    colCurrentValue = 15,
    colVoltageValue = 16,
    colMode = 17,
};

constexpr int TransmitterVoltageChannel = 13;
constexpr int TransmitterCurrentChannel = 14;

const char* const CountPointsBH =
    "SELECT Count(DISTINCT Measures.ID) from Measures join DPV on Measures.ID = DPV.MeasureID  join  DP_ABMN on "
    "DP_ABMN.ID = DPV.DPID JOIN DP_Measure ON DP_MEASURE.MeasureID = Measures.ID  WHERE DPV.DPID >= 0 AND "
    "(DP_ABMN.TaskID = ?) AND (DPV.Channel <> 0) AND DP_ABMN.ready <> 0  AND DP_MEASURE.Ready <>0 ;";
const char* const CountPoints =
    "SELECT Count(DISTINCT DPID) FROM DPV JOIN DP_ABMN ON DPID = DP_ABMN.ID JOIN Measures ON MeasureID=Measures.ID "
    "WHERE DPV.DPID >= 0 AND (DP_ABMN.TaskID = ?) AND (DPV.Channel <> 0) AND DP_ABMN.ready <> 0 ;";
const char* const CountWindows =
    "SELECT MAX(DPV.SeqNum) FROM DPV JOIN DP_ABMN ON DPID = DP_ABMN.ID JOIN Measures ON MeasureID=Measures.ID "
    "WHERE DPV.DPID >= 0 AND (DP_ABMN.TaskID = ?) AND (DPV.Channel <> 0) AND DP_ABMN.ready <> 0 ;";

const char* const ViewStart = "CREATE VIEW %1 AS SELECT DataValue AS %2, MeasureID FROM DPV ";
const char* const ViewCondition =
    "WHERE (Channel = ?CHANNEL? AND DatatypeId = ?DATATYPE?) ORDER BY MeasureID;";
const char* const VoltageViewBH =
    "CREATE VIEW voltageView AS SELECT DataValue AS voltageValue, MeasureID FROM DPV WHERE (Channel = 13 AND "
    "DatatypeId = 7) OR (Channel = 13 AND DataTypeID = 1) ORDER BY MeasureID;";

// The transmitter voltage view is joined with a left join: a measurement without a transmitter
// voltage row keeps its data points (with voltage 0) instead of losing them from the first pass.
const char* const MainBH =
    "Select DPV.DPID, Time, DPV.MeasureID ,(DataValue), Channel, Note, MCycles, IntPowerVolt, ExtPowerVolt, Temp, "
    "PosLatitude, PosLongitude, DPV.DatatypeID, DPV.DataSDev, DPV.SeqNum, currentValue, voltageValue, Mode from "
    "Measures join DPV on Measures.ID = DPV.MeasureID  join DP_ABMN on DP_ABMN.ID = DPV.DPID LEFT JOIN currentView "
    "ON DPV.MeasureID = currentView.MeasureID NATURAL LEFT JOIN voltageView JOIN DP_Measure ON DP_MEASURE.MeasureID "
    "= Measures.ID  WHERE DPV.DPID >= 0 AND (DP_ABMN.TaskID = ?) AND (DPV.Channel <> 0) AND DP_ABMN.ready <> 0  "
    "AND DP_MEASURE.Ready <> 0 GROUP BY Measures.ID, DatatypeId, DPV.SeqNum, Channel ORDER BY Measures.ID;";
const char* const MainStart =
    "SELECT DPID, Time, DPV.MeasureID ,(DataValue), Channel, Note, MCycles, IntPowerVolt, ExtPowerVolt, Temp, "
    "PosLatitude, PosLongitude, DPV.DatatypeID, DPV.DataSDev, DPV.SeqNum, currentValue, voltageValue FROM DPV JOIN "
    "DP_ABMN ON DPID = DP_ABMN.ID JOIN Measures ON DPV.MeasureID=Measures.ID";
const char* const MainJoinCurrent = " LEFT JOIN currentView ON DPV.MeasureID = currentView.MeasureID";
const char* const MainJoinVoltage = " NATURAL LEFT JOIN voltageView";
const char* const MainEnd = " WHERE DPV.DPID >= 0 AND (DP_ABMN.TaskID = ?) AND (DPV.Channel <> 0) AND "
                            "DP_ABMN.ready <> 0 GROUP BY DPID, DatatypeId, DPV.SeqNum, Channel ORDER BY DPID;";

const char* const PositionsBH =
    "SELECT Measures.ID, APosX, APosY, APosZ, BPosX, BPosY, BPosZ, MPosX, MPosY, MPosZ, NPosX, NPosY, NPosZ,FocusX, "
    "FocusY, FocusZ,DPKEY,PosZ FROM Measures JOIN DPV ON Measures.ID = DPV.MeasureID JOIN DP_ABMN ON DP_ABMN.ID = "
    "DPV.DPID  JOIN Positions on Measures.PositionID = Positions.ID JOIN DP_MEASURE ON DP_MEASURE.MeasureID = "
    "Measures.ID  WHERE DPV.DPID >= 0 AND (DP_ABMN.TaskID = ?) AND (DPV.Channel <> 0) AND DP_ABMN.ready <> 0  AND "
    "DP_MEASURE.Ready <> 0 group by Measures.ID;";
const char* const Positions =
    "SELECT DPID, APosX, APosY, APosZ, BPosX, BPosY, BPosZ, MPosX, MPosY, MPosZ, NPosX, NPosY, NPosZ, FocusX, FocusY, "
    "FocusZ,DPKEY FROM DPV JOIN DP_ABMN ON DPID = DP_ABMN.ID JOIN Measures ON MeasureID=Measures.ID WHERE DPV.DPID "
    ">= 0 AND (DP_ABMN.TaskID = ?) AND (DPV.Channel <> 0) AND DP_ABMN.ready <> 0 GROUP BY DPID, DatatypeId, "
    "DPV.SeqNum, Channel ORDER BY DPID;";

QString viewText(const char* view, const char* column, int channel, int datatype)
{
    QString text = QString::fromLatin1(ViewStart).arg(QLatin1String(view), QLatin1String(column)) +
                   QString::fromLatin1(ViewCondition);
    text.replace(QStringLiteral("?CHANNEL?"), QString::number(channel));
    text.replace(QStringLiteral("?DATATYPE?"), QString::number(datatype));
    return text;
}

// Runs one view statement to completion; any failure becomes the load's own error text (the
// engine's text goes to the debug output).
void runViewStatement(SqliteDb& db, const QString& sql, const char* failure)
{
    try {
        SqliteStatement stmt = db.prepare(sql);
        stmt.run();
    } catch (const SQLiteException& e) {
        prompter().debugOutput(e.message());
        throw KXException(QString::fromLatin1(failure));
    }
}

bool viewHasRows(SqliteDb& db, const char* sql)
{
    SqliteStatement stmt = db.prepare(sql);
    return stmt.step() && stmt.columnInt(0) > 0;
}

// The statement text of the main query of a surface task, for the views that have rows.
QString mainQueryText(bool hasCurrent, bool hasVoltage)
{
    static const QRegularExpression currentValue(QStringLiteral("currentValue"),
                                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression voltageValue(QStringLiteral("voltageValue"),
                                                 QRegularExpression::CaseInsensitiveOption);
    QString text = QString::fromLatin1(MainStart);
    if (hasCurrent)
        text += QLatin1String(MainJoinCurrent);
    else
        text.replace(currentValue, QStringLiteral("0 as DummyData1"));
    if (hasVoltage)
        text += QLatin1String(MainJoinVoltage);
    else
        text.replace(voltageValue, QStringLiteral("0 as DummyData2"));
    return text + QLatin1String(MainEnd);
}

} // namespace

const char* TaskDataLoadSql::countQuery(bool isBH)
{
    return isBH ? CountPointsBH : CountPoints;
}

QString TaskDataLoadSql::mainQuery(bool isBH, bool hasCurrent, bool hasVoltage)
{
    return isBH ? QString::fromLatin1(MainBH) : mainQueryText(hasCurrent, hasVoltage);
}

const char* TaskDataLoadSql::positionsQuery(bool isBH)
{
    return isBH ? PositionsBH : Positions;
}

void TaskDataLoadSql::recreateViews(SqliteDb& db, bool isBH)
{
    // The four statements in one transaction: the file is written and synced once instead of four
    // times (most of the time of a small task's load), and a failure leaves the views as they were.
    db.prepare("BEGIN").run();
    try {
        runViewStatement(db, QStringLiteral("DROP VIEW IF EXISTS currentView;"), "Could not remove old view!");
        runViewStatement(db, viewText("currentView", "currentValue", TransmitterCurrentChannel, 6),
                         "Could not create view!");
        runViewStatement(db, QStringLiteral("DROP VIEW IF EXISTS voltageView;"), "Could not remove old view!");
        runViewStatement(db,
                         isBH ? QString::fromLatin1(VoltageViewBH)
                              : viewText("voltageView", "voltageValue", TransmitterVoltageChannel, 7),
                         "Could not create view!");
        runViewStatement(db, QStringLiteral("COMMIT;"), "Could not create view!");
    } catch (...) {
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

namespace {

// The reference: the count, the window count, the views and two ordered statements whose rows are
// matched to data points by the change of key.
std::unique_ptr<TTaskDataset> loadByStatements(SqliteDb& db, int taskId, bool isBH, const TPosition& spacing,
                                               TaskLoadProgress& progress)
{
    int n = -1;
    {
        SqliteStatement stmt = db.prepare(TaskDataLoadSql::countQuery(isBH));
        stmt.bindInt(1, taskId);
        if (stmt.step())
            n = stmt.columnInt(0);
    }
    if (n < 1)
        throw KXException(QStringLiteral("No datavalues for specified task!"));

    progress.start(2 * n);
    auto dataset = std::make_unique<TTaskDataset>(n);
    TTaskDataset& d = *dataset;
    d.isBHData = isBH;

    int w = 0;
    {
        SqliteStatement stmt = db.prepare(CountWindows);
        stmt.bindInt(1, taskId);
        if (!stmt.step())
            throw KXException(QStringLiteral("Could not count number of IP Windows"));
        w = stmt.columnInt(0); // a NULL maximum (no rows) reads as 0
    }
    if (w < 1) {
        d.hasIP = false;
    } else {
        d.hasIP = true;
        d.setNumberOfIPValues(w); // more windows than a data point can hold are clamped
    }
    const int windows = d.number_of_ip_values();

    TaskDataLoadSql::recreateViews(db, isBH);
    d.hasCurrent = viewHasRows(db, "SELECT Count(*) FROM currentView");
    d.hasVoltage = viewHasRows(db, "SELECT Count(*) FROM voltageView");

    // First pass: the values, one group of rows per data point.
    {
        SqliteStatement stmt = db.prepare(TaskDataLoadSql::mainQuery(isBH, d.hasCurrent, d.hasVoltage));
        stmt.bindInt(1, taskId);
        const int keyColumn = isBH ? colMeasureID : colKey;
        TextColumnReader timeText, noteText;
        int i = -1;
        int previousKey = 0;
        bool skipping = false;
        bool channelIsReceiver = false;
        size_t row = 0;
        while (stmt.step()) {
            const int key = stmt.columnInt(keyColumn);
            const int channel = stmt.columnInt(colChannel);
            if (i < 0 || key != previousKey) {
                previousKey = key;
                if (i + 1 >= n) {
                    // More data points than counted (the file changed between the statements):
                    // never write beyond the dataset.
                    skipping = true;
                    continue;
                }
                skipping = false;
                ++i;
                row = static_cast<size_t>(i);
                progress.step();
                d.DPID[row] = key;
                d.dataPointIDtoIndex[key] = i;
                d.MeasTime[row] = timeText.read(stmt, colTime);
                d.MeasID[row] = stmt.columnInt(colMeasureID);
                d.Channel[row] = channel;
                channelIsReceiver = channel != TransmitterVoltageChannel && channel != TransmitterCurrentChannel;
                d.Note[row] = noteText.read(stmt, colNote);
                d.Cycles[row] = stmt.columnInt(colMCycles);
                d.Pint[row] = stmt.columnDouble(colIntPowerVolt);
                d.Pext[row] = stmt.columnDouble(colExtPowerVolt);
                d.Temp[row] = stmt.columnDouble(colTemp);
                d.Latitude[row] = stmt.columnDouble(colPosLatitude);
                d.Longitude[row] = stmt.columnDouble(colPosLongitude);
                if (isBH)
                    d.Mode[row] = stmt.columnInt(colMode);
                if (d.hasCurrent)
                    d.I[row] = stmt.columnDouble(colCurrentValue) * 1000;
                if (d.hasVoltage)
                    d.Vout[row] = stmt.columnDouble(colVoltageValue);
            } else if (skipping) {
                continue;
            } else if (!channelIsReceiver && channel != TransmitterVoltageChannel &&
                       channel != TransmitterCurrentChannel) {
                // The group's first row was a transmitter row (they can sort first): the data
                // point's channel is its receiver's.
                d.Channel[row] = channel;
                channelIsReceiver = true;
            }
            const double v = stmt.columnDouble(colDataValue);
            const int s = stmt.columnInt(colSeqNum);
            switch (stmt.columnInt(colDatatypeID)) {
            case 1:
            case 7:
                if (channel != TransmitterVoltageChannel)
                    d.Vr[row] = v;
                break;
            case 2:
                d.Rho[row] = v;
                break;
            case 3:
                if (s == 0)
                    d.IP.setNIP(i, windows);
                else if (s >= 1 && s <= windows)
                    d.IP.setWindow(i, s, v * 1000);
                break;
            case 5:
                d.R[row] = v;
                // A resistance of 0 has no defined variation; 0 rather than infinity or NaN.
                d.VarCoef[row] = v != 0 ? stmt.columnDouble(colDataSDev) / v * 100 : 0.0;
                break;
            case 9:
                if (s >= 1 && s <= windows)
                    d.Vip.setWindow(i, s, v * 1000);
                break;
            case 13:
                d.LTemp[row] = v;
                break;
            default:
                break;
            }
        }
    }

    // Second pass: positions. Rows are matched to data points through the id map, so a data point
    // the first pass did not see can never shift positions onto other data points.
    {
        SqliteStatement stmt = db.prepare(TaskDataLoadSql::positionsQuery(isBH));
        stmt.bindInt(1, taskId);
        TextColumnReader keyText;
        int previousKey = 0;
        bool first = true;
        while (stmt.step()) {
            const int key = stmt.columnInt(0);
            if (!first && key == previousKey)
                continue;
            first = false;
            previousKey = key;
            progress.step();
            const auto found = d.dataPointIDtoIndex.find(key);
            if (found == d.dataPointIDtoIndex.end())
                continue;
            const size_t j = static_cast<size_t>(found->second);
            const auto electrode = [&](int column) {
                return TPosition{stmt.columnDouble(column) * spacing.X, stmt.columnDouble(column + 1) * spacing.Y,
                                 stmt.columnDouble(column + 2) * spacing.Z};
            };
            TPosition a = electrode(1), b = electrode(4), m = electrode(7), nn = electrode(10);
            TPosition focus{stmt.columnDouble(13), stmt.columnDouble(14), stmt.columnDouble(15)};
            if (isBH) { // borehole: every z is offset by the depth of the measurement's position
                const double depth = stmt.columnDouble(17);
                for (TPosition* p : {&a, &b, &m, &nn, &focus})
                    p->Z += depth;
            }
            d.ElectrodeArrayA[j] = a;
            d.ElectrodeArrayB[j] = b;
            d.ElectrodeArrayM[j] = m;
            d.ElectrodeArrayN[j] = nn;
            d.FocusPoint[j] = focus;
            d.DpKey[j] = keyText.read(stmt, 16);
        }
    }
    return dataset;
}

} // namespace

TaskDataLoad::Result TaskDataLoad::load(SqliteDb& db, int taskId, bool isBH, const TPosition& spacing, Way way)
{
    TaskLoadProgress progress(StatusBarController());
    try {
        Result result;
        if (way != Way::Statements) {
            result.dataset = TaskDataOnePass::load(db, taskId, isBH, spacing, progress, result.declined);
            if (!result.dataset) {
                if (way == Way::OnePassOnly) {
                    progress.fail();
                    return result;
                }
                prompter().debugOutput(QStringLiteral("Task data load: read through the statements (%1)")
                                           .arg(QLatin1String(result.declined)));
            }
        }
        if (!result.dataset)
            result.dataset = loadByStatements(db, taskId, isBH, spacing, progress);
        db.close();
        progress.complete();
        return result;
    } catch (...) {
        // The report started above must not stay on the status bar.
        progress.fail();
        throw;
    }
}

std::unique_ptr<TTaskDataset> TDatabaseHandler::getTaskValues(int taskId, bool isBH)
{
    const TPosition spacing = getElectrodeSpacing(taskId);
    SqliteDb db = connect();
    return TaskDataLoad::load(db, taskId, isBH, spacing, TaskDataLoad::Way::OnePassOrStatements).dataset;
}
