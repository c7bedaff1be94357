// The task data load: generated databases load into exactly the datasets the fixture wrote.
#include "common/KXException.h"
#include "core/database/MM_DatabaseHandler.h"
#include "core/model/MM_Dataset.h"
#include "core/database/MM_TaskDataLoad.h"
#include "core/database/SqliteDb.h"
#include "common/ProgressService.h"
#include "tests/fixtures/SurveyFixture.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>

using namespace kxfix;

namespace {

// Records what the load reports to the status bar.
class FakeProgress : public ProgressService {
public:
    // Registers this recorder as the status bar controller for its lifetime and unregisters it on
    // destruction. LoadsWithoutAStatusBar asserts a null controller, which holds only once every
    // earlier FakeProgress is gone.
    FakeProgress() { setStatusBarController(this); }
    ~FakeProgress() override { setStatusBarController(nullptr); }

    // Records each init with its maximum and text, and hands back the fixed id 42.
    // progessBarStepProcess then requires that id, so a step reported under any other id fails the
    // test.
    int progressBarInitProcess(int maxValue, const QString& textString) override
    {
        inits.emplace_back(maxValue, textString);
        return 42;
    }
    // Sums the step lengths so a test can compare the total with the init's maximum, for example 2
    // * nDataValues.
    void progessBarStepProcess(int progressId, int stepLength) override
    {
        EXPECT_EQ(progressId, 42);
        steps += stepLength;
    }
    void progressBarShowPercent(int, int, const QString&) override {}
    // Keeps every status text in order. A successful load is expected to leave exactly one, and a
    // failed load that had started its progress is expected to leave a single empty string.
    void statusBarShowText(const QString& textString) override { texts << textString; }

    // One pair per progressBarInitProcess call. Tests clear this list between loads so each load
    // is judged on its own reports.
    std::vector<std::pair<int, QString>> inits;
    int steps = 0;
    QStringList texts;
};

// Packs a position's three coordinates into a tuple, so EXPECT_EQ can compare two positions
// component by component and print both on a mismatch.
auto xyz(const TPosition& p)
{
    return std::make_tuple(p.X, p.Y, p.Z);
}

// Every column of every row against the fixture's expectations.
void expectDataset(const TTaskDataset& d, const ExpectedTask& t)
{
    // ASSERT returns from this void helper when the counts differ, so the row loop never indexes
    // past the end of the dataset's columns.
    const int n = static_cast<int>(t.points.size());
    ASSERT_EQ(d.number_of_datapoints(), n);
    EXPECT_EQ(d.isBHData, t.isBH);
    EXPECT_EQ(d.hasIP, t.hasIP);
    EXPECT_EQ(d.hasCurrent, t.hasCurrent);
    EXPECT_EQ(d.hasVoltage, t.hasVoltage);
    // The IP window count is capped at MaxIPWindows. The windowsAbove100 case writes 103 windows
    // per point and therefore expects the cap, not 103.
    EXPECT_EQ(d.number_of_ip_values(), std::min(t.nWindows, MaxIPWindows));
    // The key-to-row map must hold exactly one entry per row, leaving no room for duplicate keys
    // or entries left over from rows that were dropped.
    EXPECT_EQ(d.dataPointIDtoIndex.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Every failure inside this iteration is tagged with its row number, which makes a single
        // wrong cell easy to find.
        SCOPED_TRACE("row " + std::to_string(i));
        const ExpectedPoint& p = t.points[static_cast<size_t>(i)];
        const size_t r = static_cast<size_t>(i);
        EXPECT_EQ(d.DPID[r], p.key);
        // Checks that the map inverts DPID: the key stored at row i must map back to i.
        EXPECT_EQ(d.getIndexOfDataPointID(p.key), i);
        EXPECT_EQ(d.MeasID[r], p.measureId);
        EXPECT_EQ(d.Channel[r], p.channel);
        EXPECT_EQ(d.MeasTime[r], p.time);
        EXPECT_EQ(d.Note[r], p.note);
        EXPECT_EQ(xyz(d.ElectrodeArrayA[r]), xyz(p.A));
        EXPECT_EQ(xyz(d.ElectrodeArrayB[r]), xyz(p.B));
        EXPECT_EQ(xyz(d.ElectrodeArrayM[r]), xyz(p.M));
        EXPECT_EQ(xyz(d.ElectrodeArrayN[r]), xyz(p.N));
        EXPECT_EQ(xyz(d.FocusPoint[r]), xyz(p.focus));
        EXPECT_EQ(d.I[r], p.I);
        EXPECT_EQ(d.Vout[r], p.Vout);
        EXPECT_EQ(d.Vr[r], p.Vr);
        EXPECT_EQ(d.R[r], p.R);
        EXPECT_EQ(d.VarCoef[r], p.VarCoef);
        EXPECT_EQ(d.Rho[r], p.Rho);
        EXPECT_EQ(d.Cycles[r], p.cycles);
        // For every row, the fixture's expectations hold IPDelayWindow at 0.0 and Vip's count at
        // 0. Vip's windows are still compared one by one below.
        EXPECT_EQ(d.IPDelayWindow[r], 0.0);
        EXPECT_EQ(d.IP.nIP(i), p.nIP);
        EXPECT_EQ(d.Vip.nIP(i), 0);
        // IP windows are 1-based while the fixture vectors are 0-based. With 3 windows, k runs
        // 0..2 and reads windows 1..3.
        for (size_t k = 0; k < p.ip.size(); ++k) {
            EXPECT_EQ(d.IP.window(i, static_cast<int>(k + 1)), p.ip[k]) << "window " << k + 1;
            EXPECT_EQ(d.Vip.window(i, static_cast<int>(k + 1)), p.vip[k]) << "window " << k + 1;
        }
        // The window just past the last one written must read 0.0, so no value spills into the
        // next slot. With 3 windows, window 4 is checked.
        EXPECT_EQ(d.IP.window(i, static_cast<int>(p.ip.size()) + 1), 0.0);
        EXPECT_EQ(d.Pint[r], p.Pint);
        EXPECT_EQ(d.Pext[r], p.Pext);
        EXPECT_EQ(d.Temp[r], p.Temp);
        EXPECT_EQ(d.LTemp[r], p.LTemp);
        EXPECT_EQ(d.Latitude[r], p.latitude);
        EXPECT_EQ(d.Longitude[r], p.longitude);
        EXPECT_EQ(d.DpKey[r], p.dpKey);
        EXPECT_EQ(d.Mode[r], p.mode);
    }
}

// The exact SQL the load must leave for currentView. It is compared verbatim with schemaSqlOf, so
// any change of spacing or clause order fails the views tests.
const char* const CurrentViewSql = "CREATE VIEW currentView AS SELECT DataValue AS currentValue, MeasureID FROM DPV "
                                   "WHERE (Channel = 14 AND DatatypeId = 6) ORDER BY MeasureID";
const char* const VoltageViewSql = "CREATE VIEW voltageView AS SELECT DataValue AS voltageValue, MeasureID FROM DPV "
                                   "WHERE (Channel = 13 AND DatatypeId = 7) ORDER BY MeasureID";
// The borehole definition also takes channel-13 rows of DataTypeID 1 as voltage, unlike
// VoltageViewSql.
const char* const VoltageViewBHSql =
    "CREATE VIEW voltageView AS SELECT DataValue AS voltageValue, MeasureID FROM DPV WHERE (Channel = 13 AND "
    "DatatypeId = 7) OR (Channel = 13 AND DataTypeID = 1) ORDER BY MeasureID";

// One file setup per case: name becomes the test suffix, variant selects the fixture's variation,
// and ipWindows sets how many IP windows the fixture writes per point.
struct LoadCase {
    const char* name;
    Variant variant;
    int ipWindows;
};

class TaskDataLoadTest : public ::testing::TestWithParam<LoadCase> {};

// Every task of the standard file and of the variants that still load loads exactly.
TEST_P(TaskDataLoadTest, EveryTaskLoadsExactlyAsWritten)
{
    // Collects any message shown during the loads. The test ends by requiring that there are none.
    FakePrompter fake;
    TempFolder tmp;
    SurveyOptions options;
    options.variant = GetParam().variant;
    options.ipWindows = GetParam().ipWindows;
    const SurveyDatabase db = makeSurveyDatabase(tmp.file(QStringLiteral("project.db")), options);
    TDatabaseHandler reader(db.path);
    // Each task is loaded by its id with its own borehole flag. ASSERT_TRUE ends the test on a
    // null result before it is dereferenced.
    for (const ExpectedTask& t : db.tasks) {
        SCOPED_TRACE(t.name.toStdString());
        const auto dataset = reader.getTaskValues(t.id, t.isBH);
        ASSERT_TRUE(dataset);
        expectDataset(*dataset, t);
    }
    // Any prompt from any load fails the case, and the messages are joined with '|' as the failure
    // text.
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join(QLatin1Char('|')).toStdString();
}

// The name generator makes each case appear as, for example,
// Files/TaskDataLoadTest.EveryTaskLoadsExactlyAsWritten/standard.
INSTANTIATE_TEST_SUITE_P(
    Files, TaskDataLoadTest,
    ::testing::Values(LoadCase{"standard", Variant::None, 3}, LoadCase{"tenWindows", Variant::None, 10},
                      // more windows than a data point holds: clamped to 100, no write beyond
                      LoadCase{"windowsAbove100", Variant::None, 103},
                      LoadCase{"noCurrentRows", Variant::NoCurrentRows, 3},
                      LoadCase{"noVoltageRows", Variant::NoVoltageRows, 3},
                      // one measurement lacks its transmitter voltage: its points keep their data
                      // (voltage 0) and no position moves onto another point
                      LoadCase{"measurementWithoutVoltage", Variant::MeasurementWithoutVoltage, 3},
                      LoadCase{"staleViews", Variant::StaleViews, 3}, LoadCase{"nullADRange", Variant::NullADRange, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TaskDataLoadDetailTest, ValuesThatNeedCare)
{
    TempFolder tmp;
    const SurveyDatabase db = makeSurveyDatabase(tmp.file(QStringLiteral("project.db")));
    TDatabaseHandler reader(db.path);
    // A resistance of 0 gives a variation coefficient of 0, not infinity.
    const auto res = reader.getTaskValues(ResLineTaskId, false);
    // Row 3 of the resistance line holds the zero resistance. Both R and VarCoef must read exactly
    // 0.0 there.
    EXPECT_EQ(res->R[3], 0.0);
    EXPECT_EQ(res->VarCoef[3], 0.0);
    // A task written without IP windows reports hasIP false and zero IP values.
    EXPECT_FALSE(res->hasIP);
    EXPECT_EQ(res->number_of_ip_values(), 0);
    // A receiver voltage and its transmitter voltage both of type 1/7: the channel-13 row neither
    // sets the received voltage nor the data point's channel, even when it sorts first.
    const auto bh = reader.getTaskValues(BoreholeTaskId, true);
    const ExpectedTask& t = db.task(BoreholeTaskId);
    for (int i = 0; i < bh->number_of_datapoints(); ++i) {
        // Every borehole row keeps channel 1. If the channel-13 transmitter row had won, this
        // would read 13.
        EXPECT_EQ(bh->Channel[static_cast<size_t>(i)], 1);
        EXPECT_EQ(bh->Vr[static_cast<size_t>(i)], t.points[static_cast<size_t>(i)].Vr);
    }
    // Data points keyed by measurement; depths from the positions.
    EXPECT_EQ(bh->DPID.front(), t.measureIds.front());
    // A's depth is looked up in the fixture's depth table under the first measurement id, which is
    // also the first row's key.
    EXPECT_EQ(bh->ElectrodeArrayA.front().Z, t.depths.at(t.measureIds.front()));
}

TEST(TaskDataLoadDetailTest, MeasurementWithoutVoltageDoesNotShiftPositions)
{
    TempFolder tmp;
    SurveyOptions options;
    options.variant = Variant::MeasurementWithoutVoltage;
    const SurveyDatabase db = makeSurveyDatabase(tmp.file(QStringLiteral("project.db")), options);
    TDatabaseHandler reader(db.path);
    const auto d = reader.getTaskValues(IpLineTaskId, false);
    const ExpectedTask& t = db.task(IpLineTaskId);
    ASSERT_EQ(d->number_of_datapoints(), static_cast<int>(t.points.size()));
    // Rows of the task's second measurement are expected to carry Vout 0, and every other row a
    // positive Vout.
    const int silent = t.measureIds[1];
    int withoutVoltage = 0;
    for (size_t i = 0; i < t.points.size(); ++i) {
        const ExpectedPoint& p = t.points[i];
        // Rows are found through the id map, not by position, so the check still holds if the
        // order of rows differs.
        const int row = d->getIndexOfDataPointID(p.dpid);
        EXPECT_EQ(d->ElectrodeArrayM[static_cast<size_t>(row)].X, p.M.X) << "data point " << p.dpid;
        EXPECT_EQ(d->DpKey[static_cast<size_t>(row)], p.dpKey);
        EXPECT_EQ(d->Rho[static_cast<size_t>(row)], p.Rho);
        if (p.measureId == silent) {
            EXPECT_EQ(d->Vout[static_cast<size_t>(row)], 0.0);
            ++withoutVoltage;
        } else {
            EXPECT_GT(d->Vout[static_cast<size_t>(row)], 0.0);
        }
    }
    // The number of zero-voltage rows must equal the default ipChannels, so neither fewer nor more
    // rows than that lose their voltage.
    EXPECT_EQ(withoutVoltage, SurveyOptions{}.ipChannels);
}

// A borehole measurement without its transmitter voltage keeps its data point, values and depth.
TEST(TaskDataLoadDetailTest, BoreholeMeasurementWithoutVoltageKeepsItsDataPoint)
{
    TempFolder tmp;
    const SurveyDatabase db = makeSurveyDatabase(tmp.file(QStringLiteral("project.db")));
    const ExpectedTask& t = db.task(BoreholeTaskId);
    // At least three points make index 1 a middle point, with rows on both sides that a shift
    // would disturb.
    ASSERT_GE(t.points.size(), 3u);
    const int silent = t.points[1].measureId;
    // The transmitter voltage is removed straight from the file before the reader opens, by
    // deleting that measurement's channel-13 rows.
    execSql(db.path, QStringLiteral("DELETE FROM DPV WHERE Channel = 13 AND MeasureID = %1").arg(silent));
    TDatabaseHandler reader(db.path);
    const auto d = reader.getTaskValues(BoreholeTaskId, true);
    ASSERT_EQ(d->number_of_datapoints(), static_cast<int>(t.points.size()));
    // The other measurements still have voltage rows, so the dataset as a whole keeps hasVoltage.
    EXPECT_TRUE(d->hasVoltage);
    for (size_t i = 0; i < t.points.size(); ++i) {
        const ExpectedPoint& p = t.points[i];
        SCOPED_TRACE("measurement " + std::to_string(p.measureId));
        EXPECT_EQ(d->DPID[i], p.key);
        EXPECT_EQ(d->R[i], p.R);
        EXPECT_EQ(d->Mode[i], p.mode);
        EXPECT_EQ(xyz(d->ElectrodeArrayM[i]), xyz(p.M));
        EXPECT_EQ(d->DpKey[i], p.dpKey);
        // Only the silent measurement's Vout drops to 0; every other value in its row, and every
        // other row, stays as written.
        EXPECT_EQ(d->Vout[i], p.measureId == silent ? 0.0 : p.Vout);
    }
}

TEST(TaskDataLoadViewsTest, TwoLoadsLeaveOneViewOfEachName)
{
    TempFolder tmp;
    SurveyOptions options;
    options.variant = Variant::StaleViews;
    const SurveyDatabase db = makeSurveyDatabase(tmp.file(QStringLiteral("project.db")), options);
    TDatabaseHandler reader(db.path);
    // On the StaleViews file, each load replaces the views. Two loads in a row still leave exactly
    // one view of each name, carrying the current definition rather than the stale one.
    reader.getTaskValues(IpLineTaskId, false);
    reader.getTaskValues(IpLineTaskId, false);
    EXPECT_EQ(countSchemaObjects(db.path, QStringLiteral("view"), QStringLiteral("currentView")), 1);
    EXPECT_EQ(countSchemaObjects(db.path, QStringLiteral("view"), QStringLiteral("voltageView")), 1);
    EXPECT_EQ(schemaSqlOf(db.path, QStringLiteral("currentView")), QLatin1String(CurrentViewSql));
    EXPECT_EQ(schemaSqlOf(db.path, QStringLiteral("voltageView")), QLatin1String(VoltageViewSql));
    // The views are defined for the kind of task loaded last.
    reader.getTaskValues(BoreholeTaskId, true);
    EXPECT_EQ(schemaSqlOf(db.path, QStringLiteral("voltageView")), QLatin1String(VoltageViewBHSql));
    EXPECT_EQ(countSchemaObjects(db.path, QStringLiteral("view"), QStringLiteral("voltageView")), 1);
}

TEST(TaskDataLoadViewsTest, NothingButTheViewsChanges)
{
    TempFolder tmp;
    const SurveyDatabase db = makeSurveyDatabase(tmp.file(QStringLiteral("project.db")));
    const QString before = dumpTables(db.path);
    // A non-empty dump keeps the final comparison from passing trivially on two empty strings.
    ASSERT_FALSE(before.isEmpty());
    TDatabaseHandler reader(db.path);
    for (const ExpectedTask& t : db.tasks)
        reader.getTaskValues(t.id, t.isBH);
    EXPECT_TRUE(dumpTables(db.path) == before);
}

TEST(TaskDataLoadProgressTest, ReportsTwoStepsPerDataPoint)
{
    FakeProgress progress;
    TempFolder tmp;
    const SurveyDatabase db = makeSurveyDatabase(tmp.file(QStringLiteral("project.db")));
    TDatabaseHandler reader(db.path);
    for (const ExpectedTask& t : db.tasks) {
        // The recorder is reset before each task so that every load's reports are counted on their
        // own.
        progress.inits.clear();
        progress.steps = 0;
        progress.texts.clear();
        reader.getTaskValues(t.id, t.isBH);
        ASSERT_EQ(progress.inits.size(), 1u);
        // One init per load with two steps per data value. For example, a task with 50 values must
        // init with 100 and step a total of 100.
        EXPECT_EQ(progress.inits[0], std::make_pair(2 * t.nDataValues, QStringLiteral("Reading database...")));
        EXPECT_EQ(progress.steps, 2 * t.nDataValues);
        // A successful load ends with this single status text.
        EXPECT_EQ(progress.texts, QStringList{QStringLiteral("Loading data from database completed")});
    }
}

TEST(TaskDataLoadProgressTest, LoadsWithoutAStatusBar)
{
    // Requires that no controller is registered, which is true only when no FakeProgress is alive.
    // The load must then run without a status bar.
    ASSERT_EQ(StatusBarController(), nullptr);
    TempFolder tmp;
    const SurveyDatabase db = makeSurveyDatabase(tmp.file(QStringLiteral("project.db")));
    EXPECT_EQ(TDatabaseHandler(db.path).getTaskValues(IpLineTaskId, false)->number_of_datapoints(),
              db.task(IpLineTaskId).nDataValues);
}

// --- failures: each gives its text, leaves no report on the status bar and crashes nothing.

struct FailureCase {
    // name is the test suffix. isBH is passed to the load, message is the exact exception text
    // expected, and progressStarted tells whether the load had begun its progress before failing.
    const char* name;
    // Writes the file and returns the task id to load; `hold` keeps a lock alive during the load.
    std::function<int(const QString& path, std::shared_ptr<void>& hold)> prepare;
    bool isBH;
    const char* message;
    bool progressStarted;
};

class TaskDataLoadFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(TaskDataLoadFailureTest, RaisesItsText)
{
    FakePrompter fake;
    // The recorder exists before prepare runs, so a preparing load also reports into it; hence the
    // clears below.
    FakeProgress progress;
    TempFolder tmp;
    const QString path = tmp.file(QStringLiteral("project.db"));
    // Declared before the reader, so the lock held here outlives both the load and the reader's
    // destruction.
    std::shared_ptr<void> hold;
    const int taskId = GetParam().prepare(path, hold);
    progress.inits.clear(); // what a preparing load reported
    progress.texts.clear();
    TDatabaseHandler reader(path);
    try {
        reader.getTaskValues(taskId, GetParam().isBH);
        // Reached only if no exception was thrown. Any exception other than KXException escapes
        // the catch, and gtest reports it as a failure.
        FAIL() << "no exception";
    } catch (const KXException& e) {
        EXPECT_EQ(e.message().toStdString(), GetParam().message);
    }
    // If progress had started, the failed load must have made one init and reset the status text
    // to an empty string. Otherwise it must have reported nothing.
    if (GetParam().progressStarted) {
        EXPECT_EQ(progress.inits.size(), 1u);
        EXPECT_EQ(progress.texts, QStringList{QString()});
    } else {
        EXPECT_TRUE(progress.inits.empty());
        EXPECT_TRUE(progress.texts.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TaskDataLoadFailureTest,
    ::testing::Values(
        FailureCase{"taskWithoutReadyPoints",
                    [](const QString& p, std::shared_ptr<void>&) {
                        SurveyOptions o;
                        o.variant = Variant::NoReadyPoints;
                        makeSurveyDatabase(p, o);
                        // Task UnreadyTaskId is loaded from a NoReadyPoints file, and the expected
                        // result is the same "no datavalues" text as an unknown task.
                        return UnreadyTaskId;
                    },
                    false, "No datavalues for specified task!", false},
        FailureCase{"unknownTask",
                    [](const QString& p, std::shared_ptr<void>&) {
                        makeSurveyDatabase(p);
                        // Id 99 is loaded from the standard file and gives the same message as a
                        // task that has no values.
                        return 99;
                    },
                    false, "No datavalues for specified task!", false},
        FailureCase{"surfaceTaskLoadedAsBorehole",
                    [](const QString& p, std::shared_ptr<void>&) {
                        makeSurveyDatabase(p);
                        // The surface task loaded with the borehole flag finds no values, rather
                        // than loading the wrong kind of data.
                        return IpLineTaskId;
                    },
                    true, "No datavalues for specified task!", false},
        FailureCase{"emptyDatabase",
                    [](const QString& p, std::shared_ptr<void>&) {
                        makeEmptyDatabase(p);
                        return 1;
                    },
                    false, "No datavalues for specified task!", false},
        FailureCase{"oldViewLocked",
                    [](const QString& p, std::shared_ptr<void>& hold) {
                        // a second connection writes: the old view cannot be dropped
                        makeSurveyDatabase(p);
                        // A first load creates the views, so the failing load has an old view to
                        // remove. The write lock taken next then blocks the removal, after the
                        // progress has begun.
                        TDatabaseHandler(p).getTaskValues(IpLineTaskId, false);
                        hold = std::make_shared<WriteLock>(p);
                        return IpLineTaskId;
                    },
                    false, "Could not remove old view!", true},
        FailureCase{"newViewLocked",
                    [](const QString& p, std::shared_ptr<void>& hold) {
                        makeSurveyDatabase(p);
                        // The same write lock without an earlier load. Here the expected failure
                        // comes at creating the view, again after the progress has begun.
                        hold = std::make_shared<WriteLock>(p);
                        return IpLineTaskId;
                    },
                    false, "Could not create view!", true},
        FailureCase{"exclusivelyLocked",
                    [](const QString& p, std::shared_ptr<void>& hold) {
                        makeSurveyDatabase(p);
                        // With the exclusive lock, the load fails with SQLite's code 5 text and
                        // before any progress is reported.
                        hold = std::make_shared<ExclusiveLock>(p);
                        return IpLineTaskId;
                    },
                    false, "SQLite Error 5 - database is locked", false},
        FailureCase{"garbageFile",
                    [](const QString& p, std::shared_ptr<void>&) {
                        // A file that is not SQLite fails with code 26, before any progress.
                        makeGarbageFile(p);
                        return 1;
                    },
                    false, "SQLite Error 26 - file is not a database", false},
        FailureCase{"boreholeWithoutPositionsTable",
                    [](const QString& p, std::shared_ptr<void>&) {
                        makeSurveyDatabase(p);
                        // Without Positions, only the borehole load fails. It fails with SQLite's
                        // code 1 text, after its progress has started.
                        execSql(p, QStringLiteral("DROP TABLE Positions"));
                        return BoreholeTaskId;
                    },
                    true, "SQLite Error 1 - no such table: Positions", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST(TaskDataLoadSqlTest, ViewsWithoutRowsAreReplacedByZeroColumns)
{
    // The arguments are a borehole flag followed by the current and voltage flags. When neither
    // view has rows, the query selects two constant 0 columns instead of joining either view.
    const QString neither = TaskDataLoadSql::mainQuery(false, false, false);
    EXPECT_TRUE(neither.contains(QStringLiteral("0 as DummyData1")));
    EXPECT_TRUE(neither.contains(QStringLiteral("0 as DummyData2")));
    EXPECT_FALSE(neither.contains(QStringLiteral("currentValue"), Qt::CaseInsensitive));
    EXPECT_FALSE(neither.contains(QStringLiteral("voltageView"), Qt::CaseInsensitive));
    const QString both = TaskDataLoadSql::mainQuery(false, true, true);
    // With both views, current is joined on MeasureID and voltage by a natural left join, so data
    // values without a matching view row are kept.
    EXPECT_TRUE(both.contains(QStringLiteral(" LEFT JOIN currentView ON DPV.MeasureID = currentView.MeasureID")));
    EXPECT_TRUE(both.contains(QStringLiteral(" NATURAL LEFT JOIN voltageView WHERE")));
    // Grouping by data point, data type, sequence number and channel ends the query, which is
    // ordered by DPID.
    EXPECT_TRUE(both.endsWith(QStringLiteral("GROUP BY DPID, DatatypeId, DPV.SeqNum, Channel ORDER BY DPID;")));
    // The borehole query selects Mode right after the voltage value.
    EXPECT_TRUE(TaskDataLoadSql::mainQuery(true, false, false).contains(QStringLiteral("voltageValue, Mode from")));
}

} // namespace

namespace {

// A file that gains a data point between the count and the value rows: the statements see one data
// point more than they counted, and the load keeps exactly the counted ones.
class GrowingFileProgress : public FakeProgress {
public:
    explicit GrowingFileProgress(QString path)
        : _path(std::move(path))
    {
    }
    // The load calls init after counting and before reading the value rows. Inserting data point
    // 99999 here makes the statements see one data point more than they counted.
    int progressBarInitProcess(int maxValue, const QString& textString) override
    {
        // A data point whose id sorts after every other, with a value row and a position.
        execSql(_path, QStringLiteral("INSERT INTO DP_ABMN (ID, TaskID, ready, APosX, DPKEY) VALUES (99999, %1, 1, 7, "
                                      "'late')")
                           .arg(IpLineTaskId));
        // Copies TaskID and MeasureID from one existing value row of the task, so exactly one row
        // of data type 2, channel 1 and value 555.0 is added for the late point.
        execSql(_path, QStringLiteral("INSERT INTO DPV (DPID, TaskID, MeasureID, DatatypeID, SeqNum, Channel, "
                                      "DataValue) SELECT 99999, TaskID, MeasureID, 2, 0, 1, 555.0 FROM DPV WHERE "
                                      "TaskID = %1 LIMIT 1")
                           .arg(IpLineTaskId));
        // The insert happens first; the init is then recorded as usual.
        return FakeProgress::progressBarInitProcess(maxValue, textString);
    }

private:
    QString _path;
};

TEST(TaskDataLoadGuardTest, MoreDataPointsThanCountedStopAtTheDatasetsEnd)
{
    TempFolder tmp;
    const SurveyDatabase db = makeSurveyDatabase(tmp.file(QStringLiteral("project.db")));
    const ExpectedTask& t = db.task(IpLineTaskId);
    std::unique_ptr<TTaskDataset> d;
    {
        // The block ends the lives of both the progress hook and the connection before the checks
        // and before the later fresh load.
        GrowingFileProgress progress(db.path);
        SqliteDb connection(db.path);
        // The load is called directly with Way::Statements, the path that counts first and then
        // reads value rows.
        d = TaskDataLoad::load(connection, t.id, false, t.spacing, TaskDataLoad::Way::Statements).dataset;
    }
    ASSERT_TRUE(d);
    // Every counted data point exactly as written, and nothing of the late one.
    expectDataset(*d, t);
    // The late data point left no entry in the key map.
    EXPECT_EQ(d->dataPointIDtoIndex.count(99999), 0u);
    // The late data point is in the file: the next load has it.
    EXPECT_EQ(TDatabaseHandler(db.path).getTaskValues(t.id, false)->number_of_datapoints(),
              static_cast<int>(t.points.size()) + 1);
}

} // namespace

namespace {

// Counts the steps reported before the load has made its views, that is while it still reads.
class StepsWhileReading : public FakeProgress {
public:
    StepsWhileReading(QString path, QString staleView)
        : _path(std::move(path))
        , _staleView(std::move(staleView))
    {
    }
    void progessBarStepProcess(int progressId, int stepLength) override
    {
        FakeProgress::progessBarStepProcess(progressId, stepLength);
        // While currentView still holds its stale SQL, the load has not yet replaced the views.
        // Steps reported at that moment count as reported while reading.
        if (schemaSqlOf(_path, QStringLiteral("currentView")) == _staleView)
            stepsWhileReading += stepLength;
    }
    int stepsWhileReading = 0;

private:
    QString _path, _staleView;
};

// The report moves while the value rows are read (most of a load's time), not only afterwards.
TEST(TaskDataLoadProgressTest, MovesWhileTheRowsAreRead)
{
    TempFolder tmp;
    SurveyOptions options;
    options.variant = Variant::StaleViews;
    const SurveyDatabase db = makeSurveyDatabase(tmp.file(QStringLiteral("project.db")), options);
    const QString stale = schemaSqlOf(db.path, QStringLiteral("currentView"));
    ASSERT_FALSE(stale.isEmpty());
    const ExpectedTask& t = db.task(IpLineTaskId);
    StepsWhileReading progress(db.path, stale);
    TDatabaseHandler(db.path).getTaskValues(t.id, false);
    EXPECT_EQ(progress.steps, 2 * t.nDataValues);
    // At least half of the 2 * nDataValues steps must come before the views are made, so the bar
    // moves during reading and not only afterwards.
    EXPECT_GE(progress.stepsWhileReading, t.nDataValues);
}

} // namespace
