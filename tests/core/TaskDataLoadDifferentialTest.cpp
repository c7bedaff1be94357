// The task data load both ways: the one pass over the rows against the two ordered statements it must
// equal, on every task of every generated file and of a table of damaged and unusual files. Datasets
// are compared column by column, doubles bit for bit.
#include "common/KXException.h"
#include "core/database/MM_DatabaseHandler.h"
#include "core/database/MM_TaskDataLoad.h"
#include "core/database/SqliteDb.h"
#include "core/model/MM_Dataset.h"
#include "tests/fixtures/SurveyFixture.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace kxfix;
using TaskDataLoad::Way;

namespace {

std::uint64_t bits(double v)
{
    return std::bit_cast<std::uint64_t>(v);
}

std::vector<std::uint64_t> bits(const TPosition& p)
{
    return {bits(p.X), bits(p.Y), bits(p.Z)};
}

// Every column of every row, the flags and the id map of two datasets.
void expectSameDataset(const TTaskDataset& a, const TTaskDataset& b)
{
    ASSERT_EQ(a.number_of_datapoints(), b.number_of_datapoints());
    EXPECT_EQ(a.number_of_ip_values(), b.number_of_ip_values());
    EXPECT_EQ(a.hasIP, b.hasIP);
    EXPECT_EQ(a.hasCurrent, b.hasCurrent);
    EXPECT_EQ(a.hasVoltage, b.hasVoltage);
    EXPECT_EQ(a.isBHData, b.isBHData);
    EXPECT_EQ(a.dataPointIDtoIndex, b.dataPointIDtoIndex);
    const int windows = std::max(a.number_of_ip_values(), b.number_of_ip_values()) + 1;
    int differences = 0;
    for (int i = 0; i < a.number_of_datapoints() && differences < 5; ++i) {
        const auto r = static_cast<size_t>(i);
        const auto same = [&](const char* column, bool equal) {
            if (!equal) {
                ADD_FAILURE() << "row " << i << ", column " << column << " differs";
                ++differences;
            }
        };
        same("MeasTime", a.MeasTime[r] == b.MeasTime[r]);
        same("MeasID", a.MeasID[r] == b.MeasID[r]);
        same("DPID", a.DPID[r] == b.DPID[r]);
        same("Channel", a.Channel[r] == b.Channel[r]);
        same("A", bits(a.ElectrodeArrayA[r]) == bits(b.ElectrodeArrayA[r]));
        same("B", bits(a.ElectrodeArrayB[r]) == bits(b.ElectrodeArrayB[r]));
        same("M", bits(a.ElectrodeArrayM[r]) == bits(b.ElectrodeArrayM[r]));
        same("N", bits(a.ElectrodeArrayN[r]) == bits(b.ElectrodeArrayN[r]));
        same("Focus", bits(a.FocusPoint[r]) == bits(b.FocusPoint[r]));
        same("Note", a.Note[r] == b.Note[r]);
        same("I", bits(a.I[r]) == bits(b.I[r]));
        same("Vout", bits(a.Vout[r]) == bits(b.Vout[r]));
        same("Vr", bits(a.Vr[r]) == bits(b.Vr[r]));
        same("R", bits(a.R[r]) == bits(b.R[r]));
        same("VarCoef", bits(a.VarCoef[r]) == bits(b.VarCoef[r]));
        same("Rho", bits(a.Rho[r]) == bits(b.Rho[r]));
        same("Cycles", a.Cycles[r] == b.Cycles[r]);
        same("IPDelayWindow", bits(a.IPDelayWindow[r]) == bits(b.IPDelayWindow[r]));
        same("IP.nIP", a.IP.nIP(i) == b.IP.nIP(i));
        same("Vip.nIP", a.Vip.nIP(i) == b.Vip.nIP(i));
        for (int k = 1; k <= windows; ++k) {
            same("IP window", bits(a.IP.window(i, k)) == bits(b.IP.window(i, k)));
            same("Vip window", bits(a.Vip.window(i, k)) == bits(b.Vip.window(i, k)));
        }
        same("Pint", bits(a.Pint[r]) == bits(b.Pint[r]));
        same("Pext", bits(a.Pext[r]) == bits(b.Pext[r]));
        same("Temp", bits(a.Temp[r]) == bits(b.Temp[r]));
        same("LTemp", bits(a.LTemp[r]) == bits(b.LTemp[r]));
        same("Latitude", bits(a.Latitude[r]) == bits(b.Latitude[r]));
        same("Longitude", bits(a.Longitude[r]) == bits(b.Longitude[r]));
        same("DpKey", a.DpKey[r] == b.DpKey[r]);
        same("Mode", a.Mode[r] == b.Mode[r]);
    }
}

// One load of one way: the dataset, or the text it raised.
struct Loaded {
    TaskDataLoad::Result result;
    QString error;
};

Loaded loadOneWay(const QString& path, int taskId, bool isBH, Way way)
{
    Loaded loaded;
    try {
        const TPosition spacing = TDatabaseHandler(path).getElectrodeSpacing(taskId);
        SqliteDb db(path);
        loaded.result = TaskDataLoad::load(db, taskId, isBH, spacing, way);
    } catch (const KXException& e) {
        loaded.error = e.message();
    }
    return loaded;
}

// Loads a task through the statements and in one pass and checks that both give the same dataset or
// the same error; where the one pass declines, that the load gives the statements' result. Returns
// whether the one pass declined.
bool expectOnePassEqualsStatements(const QString& path, int taskId, bool isBH)
{
    const Loaded statements = loadOneWay(path, taskId, isBH, Way::Statements);
    const Loaded onePass = loadOneWay(path, taskId, isBH, Way::OnePassOnly);
    const bool declined = onePass.error.isEmpty() && !onePass.result.dataset;
    if (!declined) {
        EXPECT_EQ(onePass.error.toStdString(), statements.error.toStdString());
        EXPECT_EQ(onePass.result.declined, nullptr);
        if (onePass.result.dataset && statements.result.dataset) {
            SCOPED_TRACE("one pass against the statements");
            expectSameDataset(*onePass.result.dataset, *statements.result.dataset);
        }
        return false;
    }
    // Where the one pass declines, the load reads through the statements.
    EXPECT_NE(onePass.result.declined, nullptr);
    const Loaded automatic = loadOneWay(path, taskId, isBH, Way::OnePassOrStatements);
    EXPECT_EQ(automatic.error.toStdString(), statements.error.toStdString());
    EXPECT_EQ(automatic.result.dataset != nullptr, statements.result.dataset != nullptr);
    if (automatic.result.dataset && statements.result.dataset) {
        SCOPED_TRACE("load against the statements");
        expectSameDataset(*automatic.result.dataset, *statements.result.dataset);
    }
    return true;
}

// --- every generated file

struct FileCase {
    const char* name;
    Variant variant;
    int ipWindows;
};

class TaskDataLoadBothWaysTest : public ::testing::TestWithParam<FileCase> {};

// Sound and broken files alike: the one pass never declines and equals the statements.
TEST_P(TaskDataLoadBothWaysTest, OnePassEqualsTheStatementsOnEveryTask)
{
    FakePrompter fake;
    TempFolder tmp;
    SurveyOptions options;
    options.variant = GetParam().variant;
    options.ipWindows = GetParam().ipWindows;
    const SurveyDatabase db = makeSurveyDatabase(tmp.file(QStringLiteral("project.db")), options);
    for (const ExpectedTask& t : db.tasks) {
        for (const bool isBH : {false, true}) {
            SCOPED_TRACE(t.name.toStdString() + (isBH ? " as borehole" : ""));
            EXPECT_FALSE(expectOnePassEqualsStatements(db.path, t.id, isBH));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, TaskDataLoadBothWaysTest,
    ::testing::Values(FileCase{"standard", Variant::None, 3}, FileCase{"tenWindows", Variant::None, 10},
                      FileCase{"windowsAbove100", Variant::None, 103},
                      FileCase{"noCurrentRows", Variant::NoCurrentRows, 3},
                      FileCase{"noVoltageRows", Variant::NoVoltageRows, 3},
                      FileCase{"measurementWithoutVoltage", Variant::MeasurementWithoutVoltage, 3},
                      FileCase{"staleViews", Variant::StaleViews, 3},
                      FileCase{"missingLogTable", Variant::MissingLogTable, 3},
                      FileCase{"malformedTaskTime", Variant::MalformedTaskTime, 3},
                      FileCase{"nullADRange", Variant::NullADRange, 3},
                      FileCase{"noReadyPoints", Variant::NoReadyPoints, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// --- a table of changed files

// The first ready data point of the IP line, its measurement, and a point of its second measurement.
const char* const P1 = "(SELECT MIN(ID) FROM DP_ABMN WHERE TaskID = 1 AND ready <> 0)";
const char* const M1 = "(SELECT MIN(MeasureID) FROM DPV WHERE TaskID = 1)";
const char* const M2 = "(SELECT MIN(MeasureID) FROM DPV WHERE TaskID = 1 AND MeasureID > (SELECT MIN(MeasureID) "
                       "FROM DPV WHERE TaskID = 1))";
const char* const P2 = "(SELECT MIN(DPID) FROM DPV WHERE TaskID = 1 AND DPID >= 0 AND Channel = 1 AND MeasureID = (SELECT "
                       "MIN(MeasureID) FROM DPV WHERE TaskID = 1 AND MeasureID > (SELECT MIN(MeasureID) FROM DPV "
                       "WHERE TaskID = 1)))";
const char* const BH1 = "(SELECT MIN(MeasureID) FROM DPV WHERE TaskID = 3)";
const char* const Columns = "DPID, TaskID, MeasureID, DatatypeID, SeqNum, Channel, ADRange, DataValue, DataSDev";

struct ChangeCase {
    const char* name;
    std::vector<QString> sql;        // run on the standard file, in order
    std::set<int> declines;          // tasks the one pass declines (surface loads of tasks 1, 2, 4; borehole task 3)
};

QString arg(const char* text)
{
    return QString::fromLatin1(text)
        .replace(QLatin1String("$P1"), QLatin1String(P1))
        .replace(QLatin1String("$P2"), QLatin1String(P2))
        .replace(QLatin1String("$M1"), QLatin1String(M1))
        .replace(QLatin1String("$M2"), QLatin1String(M2))
        .replace(QLatin1String("$BH1"), QLatin1String(BH1))
        .replace(QLatin1String("$COLUMNS"), QLatin1String(Columns));
}

std::vector<QString> sql(std::initializer_list<const char*> texts)
{
    std::vector<QString> out;
    for (const char* t : texts)
        out.push_back(arg(t));
    return out;
}

// A table as a plain copy, without primary key and NOT NULL constraints, so that an id can appear
// twice and a key be NULL.
std::vector<QString> plainCopy(const char* table)
{
    const QString t = QString::fromLatin1(table);
    return {QStringLiteral("CREATE TABLE Copy AS SELECT * FROM %1").arg(t), QStringLiteral("DROP TABLE %1").arg(t),
            QStringLiteral("ALTER TABLE Copy RENAME TO %1").arg(t)};
}

std::vector<QString> operator+(std::vector<QString> a, const std::vector<QString>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class TaskDataLoadChangedFileTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(TaskDataLoadChangedFileTest, OnePassEqualsTheStatementsOrDeclines)
{
    FakePrompter fake;
    TempFolder tmp;
    SurveyOptions options;
    options.ipWindows = 4;
    const SurveyDatabase db = makeSurveyDatabase(tmp.file(QStringLiteral("project.db")), options);
    for (const QString& statement : GetParam().sql)
        execSql(db.path, statement);
    for (const ExpectedTask& t : db.tasks) {
        SCOPED_TRACE(t.name.toStdString());
        EXPECT_EQ(expectOnePassEqualsStatements(db.path, t.id, t.isBH), GetParam().declines.count(t.id) > 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TaskDataLoadChangedFileTest,
    ::testing::Values(
        // Rows the statements group together: which one they show depends on their plan.
        ChangeCase{"valueRowTwice",
                   sql({"INSERT INTO DPV ($COLUMNS) SELECT $COLUMNS FROM DPV WHERE DPID = $P1 AND DatatypeID = 2"}),
                   {1}},
        ChangeCase{"valueRowTwiceWithAnotherValue",
                   sql({"INSERT INTO DPV ($COLUMNS) SELECT DPID, TaskID, MeasureID, DatatypeID, SeqNum, Channel, "
                        "ADRange, DataValue + 1, DataSDev FROM DPV WHERE DPID = $P1 AND DatatypeID = 9 AND SeqNum = 2"}),
                   {1}},
        ChangeCase{"ignoredRowTwiceFromOneMeasurement",
                   sql({"INSERT INTO DPV ($COLUMNS) VALUES ($P1, 1, $M1, 4, 0, 1, 0, 1.5, NULL)",
                        "INSERT INTO DPV ($COLUMNS) VALUES ($P1, 1, $M1, 4, 0, 1, 0, 2.5, NULL)"}),
                   {}},
        ChangeCase{"firstRowTwiceFromTwoMeasurements",
                   sql({"INSERT INTO DPV ($COLUMNS) VALUES ($P1, 1, $M1, 0, 0, 1, 0, 1.5, NULL)",
                        "INSERT INTO DPV ($COLUMNS) VALUES ($P1, 1, $M2, 0, 0, 1, 0, 2.5, NULL)"}),
                   {1}},
        ChangeCase{"twoCurrentRows", sql({"INSERT INTO DPV ($COLUMNS) VALUES ($P1, 1, $M1, 6, 0, 14, 0, 0.2, NULL)"}),
                   {1}},
        ChangeCase{"twoVoltageRows", sql({"INSERT INTO DPV ($COLUMNS) VALUES ($P1, 1, $M1, 7, 0, 13, 0, 41, NULL)"}),
                   {1}},
        ChangeCase{"twoBoreholeVoltageRows",
                   sql({"INSERT INTO DPV ($COLUMNS) SELECT $COLUMNS FROM DPV WHERE MeasureID = $BH1 AND Channel = 13"}),
                   {3}},
        ChangeCase{"currentRowOfNoMeasurement", sql({"INSERT INTO DPV ($COLUMNS) VALUES (-1, 1, 999, 6, 0, 14, 0, 1, NULL)"}),
                   {}},
        ChangeCase{"valuesOnTwoChannels",
                   sql({"INSERT INTO DPV ($COLUMNS) VALUES ($P1, 1, $M1, 2, 0, 5, 0, 123.0, NULL)"}), {1}},
        ChangeCase{"measurementIdTwice", plainCopy("Measures") + sql({"INSERT INTO Measures SELECT * FROM Measures WHERE ID = $M1"}),
                   {1}},
        ChangeCase{"dataPointIdTwice", plainCopy("DP_ABMN") + sql({"INSERT INTO DP_ABMN SELECT * FROM DP_ABMN WHERE ID = $P1"}),
                   {1}},
        ChangeCase{"boreholePositionIdTwice", plainCopy("Positions") + sql({"INSERT INTO Positions SELECT ID, PosZ - 1 FROM Positions"}),
                   {3}},
        // Ids far apart (looked up by hash instead of by table), up to the ends of 64 bits.
        ChangeCase{"sparseDataPointIds",
                   sql({"INSERT INTO DP_ABMN (ID, TaskID, ready, APosX, DPKEY) VALUES (2000000000, 1, 1, 9, 'far')",
                        "INSERT INTO DPV ($COLUMNS) VALUES (2000000000, 1, $M2, 2, 0, 3, 0, 12.5, NULL)",
                        "INSERT INTO Measures (ID, Time) VALUES (-2000000000, 'early')",
                        "INSERT INTO DPV ($COLUMNS) VALUES ($P1, 1, -2000000000, 4, 0, 3, 0, 1, NULL)"}),
                   {}},
        ChangeCase{"boreholePositionIdsAtTheEndsOf64Bits",
                   sql({"INSERT INTO Positions (ID, PosZ) VALUES (-9223372036854775808, -1.5), "
                        "(9223372036854775807, -2.5)",
                        "UPDATE Measures SET PositionID = 9223372036854775807 WHERE ID = $BH1"}),
                   {}},
        ChangeCase{"boreholeDPMeasureRowTwice", sql({"INSERT INTO DP_Measure SELECT * FROM DP_Measure"}), {}},
        ChangeCase{"boreholeMeasurementWithTwoDataPoints",
                   sql({"INSERT INTO DPV ($COLUMNS) SELECT (SELECT MAX(ID) FROM DP_ABMN WHERE TaskID = 3 AND "
                        "ready <> 0), 3, $BH1, 2, 0, 2, 0, 5.5, NULL"}),
                   {3}},
        // Keys that are not integers: the statements compare them as the engine stores them.
        ChangeCase{"textChannel", sql({"UPDATE DPV SET Channel = 'one' WHERE DPID = $P1 AND DatatypeID = 5"}), {1}},
        ChangeCase{"textWindow", sql({"UPDATE DPV SET SeqNum = 'two' WHERE DPID = $P1 AND SeqNum = 2 AND DatatypeID = 3"}),
                   {1}},
        ChangeCase{"nullWindow",
                   plainCopy("DPV") + sql({"UPDATE DPV SET SeqNum = NULL WHERE DPID = $P1 AND SeqNum = 2 AND DatatypeID = 9"}),
                   {1}},
        ChangeCase{"nullDataType",
                   plainCopy("DPV") + sql({"UPDATE DPV SET DatatypeID = NULL WHERE DPID = $P2 AND DatatypeID = 2"}), {1}},
        ChangeCase{"realDataPointId", sql({"UPDATE DPV SET DPID = DPID + 0.5 WHERE DPID = $P1 AND DatatypeID = 2"}),
                   {1, 2, 3, 4}},
        ChangeCase{"measurementIdBeyond32Bits", sql({"UPDATE DPV SET MeasureID = 5000000000 WHERE DPID = $P1 AND DatatypeID = 5"}),
                   {1}},
        // NULLs and values of other types where the statements read values: read the same both ways.
        ChangeCase{"nullValues",
                   sql({"UPDATE DPV SET DataValue = NULL WHERE DatatypeID IN (2, 9) AND DPID % 3 = 0",
                        "UPDATE DPV SET DataSDev = NULL WHERE DatatypeID = 5 AND DPID % 4 = 1",
                        "UPDATE DPV SET DataValue = NULL WHERE Channel IN (13, 14) AND MeasureID % 2 = 0",
                        "UPDATE Measures SET Time = NULL, Note = NULL, MCycles = NULL, Temp = NULL WHERE ID % 3 = 1",
                        "UPDATE Measures SET Mode = NULL, PositionID = NULL WHERE ID = $BH1",
                        "UPDATE DP_ABMN SET DPKEY = NULL, APosX = NULL, FocusZ = NULL WHERE ID % 5 = 0"}),
                   {}},
        ChangeCase{"nullKeysTheStatementsSkip",
                   plainCopy("DPV") + sql({"UPDATE DPV SET Channel = NULL WHERE DatatypeID = 5 AND DPID % 2 = 0",
                        "UPDATE DPV SET DPID = NULL WHERE DatatypeID = 2 AND DPID % 3 = 0"}),
                   {}},
        ChangeCase{"valuesOfOtherTypes",
                   sql({"UPDATE DPV SET DataValue = 'n/a' WHERE DatatypeID = 2 AND DPID % 3 = 0",
                        "UPDATE DPV SET DataValue = '12.5e1' WHERE DatatypeID = 9 AND DPID % 3 = 1",
                        "UPDATE DPV SET DataSDev = 'x', DataValue = 0 WHERE DatatypeID = 5 AND DPID % 4 = 2",
                        "UPDATE DPV SET DataValue = X'00ff' WHERE Channel = 14 AND MeasureID % 2 = 1",
                        "UPDATE Measures SET MCycles = 2.75, Time = 20260504.5, Temp = '21,5', Note = 17 WHERE ID % 2 = 0",
                        "UPDATE DP_ABMN SET DPKEY = 42.5, BPosY = 'west', MPosX = 3 WHERE ID % 3 = 0"}),
                   {}},
        // Rows the statements leave out or take in.
        ChangeCase{"currentRowsMissingForSomeMeasurements",
                   sql({"DELETE FROM DPV WHERE Channel = 14 AND MeasureID % 2 = 0"}), {}},
        ChangeCase{"voltageRowsMissingForSomeMeasurements",
                   sql({"DELETE FROM DPV WHERE Channel = 13 AND MeasureID % 2 = 1"}), {}},
        ChangeCase{"unreadyDataPoints", sql({"UPDATE DP_ABMN SET ready = 0 WHERE ID % 7 = 0"}), {}},
        ChangeCase{"readyDataPointWithoutValues",
                   sql({"INSERT INTO DP_ABMN (ID, TaskID, ready, APosX, DPKEY) VALUES (99999, 1, 1, 4, 'none')",
                        "INSERT INTO DP_ABMN (ID, TaskID, ready, APosX, DPKEY) VALUES (2, 1, 1, 4, 'first')",
                        "INSERT INTO DP_ABMN (ID, TaskID, ready, APosX, DPKEY) VALUES (99997, 1, 1, 4, 'ch0')",
                        "INSERT INTO DPV ($COLUMNS) VALUES (99997, 1, $M2, 2, 0, 0, 0, 1, NULL)"}),
                   {}},
        ChangeCase{"valuesOfAMissingMeasurement", sql({"DELETE FROM Measures WHERE ID = $M2"}), {}},
        ChangeCase{"valueRowsOfAnotherTasksRecord", sql({"UPDATE DPV SET TaskID = 2 WHERE DPID = $P1"}), {}},
        ChangeCase{"rowsOfOneDataPointFromTwoMeasurements",
                   sql({"UPDATE DPV SET MeasureID = $M2 WHERE DPID = $P1 AND DatatypeID IN (5, 9)"}), {}},
        ChangeCase{"ignoredFirstRowFromAnotherMeasurement",
                   sql({"INSERT INTO DPV ($COLUMNS) VALUES ($P1, 1, $M2, 0, 0, 3, 0, 1.5, NULL)"}), {}},
        ChangeCase{"transmitterRowsOnly",
                   sql({"INSERT INTO DP_ABMN (ID, TaskID, ready, APosX, DPKEY) VALUES (99998, 1, 1, 2, 'tx')",
                        "INSERT INTO DPV ($COLUMNS) VALUES (99998, 1, $M2, 8, 0, 14, 0, 0.3, NULL)",
                        "INSERT INTO DPV ($COLUMNS) VALUES (99998, 1, $M2, 1, 0, 13, 0, 30, NULL)"}),
                   {}},
        ChangeCase{"receiverRowsOnChannel13",
                   sql({"UPDATE DPV SET Channel = 13 WHERE DPID = (SELECT MIN(ID) FROM DP_ABMN WHERE TaskID = 2 AND "
                        "ready <> 0) AND DatatypeID IN (1, 2)"}),
                   {}},
        ChangeCase{"windowsOutsideTheirRange",
                   sql({"INSERT INTO DPV ($COLUMNS) VALUES ($P1, 1, $M1, 9, 0, 1, 0, 7, NULL)",
                        "INSERT INTO DPV ($COLUMNS) VALUES ($P1, 1, $M1, 3, -2, 1, 0, 7, NULL)",
                        "INSERT INTO DPV ($COLUMNS) VALUES ($P2, 1, $M2, 3, 130, 1, 0, 7, NULL)",
                        "INSERT INTO DPV ($COLUMNS) VALUES ($P2, 1, $M2, 9, 101, 1, 0, 7, NULL)"}),
                   {}},
        ChangeCase{"windowCountFromAnotherDataType",
                   sql({"INSERT INTO DPV ($COLUMNS) VALUES ($P1, 1, $M1, 4, 9, 1, 0, 7, NULL)"}), {}},
        ChangeCase{"boreholeMeasurementWithoutPosition",
                   sql({"UPDATE Measures SET PositionID = 777 WHERE ID = $BH1",
                        "DELETE FROM DP_Measure WHERE MeasureID = $BH1 + 1"}),
                   {}},
        ChangeCase{"boreholeWindowsOfAnUnreadyMeasurement",
                   sql({"INSERT INTO DPV ($COLUMNS) SELECT DPID, 3, MeasureID, 3, 6, 1, 0, 0.1, NULL FROM DPV "
                        "WHERE MeasureID = (SELECT MeasureID FROM DP_Measure WHERE Ready = 0) AND Channel = 1 "
                        "AND DatatypeID = 5"}),
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
