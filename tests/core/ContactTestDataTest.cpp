// Electrode contact test data: statistics, getters and the reader's latest-test query.
#include "core/database/ElectrodeContactTestData.h"
#include "core/database/MM_DatabaseHandler.h"
#include "tests/fixtures/SurveyFixture.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

using namespace kxfix;

namespace {

struct StatsCase {
    std::vector<double> values;
    double mean, sd, vc;
};

class ContactTestStatisticsTest : public ::testing::TestWithParam<StatsCase> {};

TEST_P(ContactTestStatisticsTest, MeanSpreadAndVariation)
{
    TElectrodeContactTestData data(static_cast<int>(GetParam().values.size()));
    data.setResistanceValues(GetParam().values);
    EXPECT_NEAR(static_cast<double>(data.averageResistance()), GetParam().mean, 1e-9);
    EXPECT_NEAR(static_cast<double>(data.standardDeviation()), GetParam().sd, 1e-9);
    EXPECT_NEAR(static_cast<double>(data.variationCoefficient()), GetParam().vc, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, ContactTestStatisticsTest,
                         ::testing::Values(StatsCase{{100, 200, 300}, 200, 100, 50}, StatsCase{{500}, 500, 500, 100},
                                           StatsCase{{0, 0, 0}, 0, 0, 0}, StatsCase{{}, 0, 0, 0},
                                           // trailing zeros of never-passed electrodes count like the others
                                           StatsCase{{300, 300, 0}, 200, std::sqrt(30000.0), 50 * std::sqrt(3.0)},
                                           StatsCase{{-100, 100}, 0, std::sqrt(20000.0), 0}));

TEST(ContactTestDataTest, GettersOutsideTheArraysGiveMinusOne)
{
    TElectrodeContactTestData data(2);
    data.setElectrodePositions({{1, 2, 3}, {4, 5, 6}});
    data.setResistanceValues({10, 20});
    data.setCurrentValues({0.1, 0.2});
    EXPECT_EQ(data.nDataValues(), 2);
    EXPECT_EQ(data.getResistanceValue(1), 20);
    EXPECT_EQ(data.getCurrentValue(0), 0.1);
    EXPECT_EQ(data.getElectrodePosition(1).Y, 5);
    for (const int index : {-1, 2, 1000}) {
        EXPECT_EQ(data.getResistanceValue(index), -1);
        EXPECT_EQ(data.getCurrentValue(index), -1);
        const TPosition p = data.getElectrodePosition(index);
        EXPECT_EQ(std::make_tuple(p.X, p.Y, p.Z), std::make_tuple(-1.0, -1.0, -1.0));
    }
    EXPECT_EQ(data.getNumberDimension(), 0);
    data.setHasXValues(true);
    const TPosition d = data.getDimensions();
    EXPECT_EQ(std::make_tuple(d.X, d.Y, d.Z), std::make_tuple(1.0, 0.0, 0.0));
    EXPECT_EQ(data.getNumberDimension(), 1);
    data.setHasYValues(true);
    data.setHasZValues(true);
    EXPECT_EQ(data.getNumberDimension(), 3);
}

// The reader's contact test of a task against what the fixture wrote for it.
void expectContactTest(const TElectrodeContactTestData& got, const ExpectedContactTest& want)
{
    ASSERT_EQ(got.nDataValues(), want.n);
    const size_t passed = want.passed.size();
    ASSERT_LE(passed, static_cast<size_t>(want.n));
    using Entry = std::tuple<double, double, double, double, double>;
    std::vector<Entry> gotEntries, wantEntries;
    for (size_t i = 0; i < passed; ++i) {
        const TPosition p = got.getElectrodePosition(static_cast<int>(i));
        gotEntries.emplace_back(p.X, p.Y, p.Z, got.getResistanceValue(static_cast<int>(i)),
                                got.getCurrentValue(static_cast<int>(i)));
        const ExpectedContactEntry& e = want.passed[i];
        wantEntries.emplace_back(e.position.X, e.position.Y, e.position.Z, e.resistance, e.current);
    }
    std::sort(gotEntries.begin(), gotEntries.end());
    std::sort(wantEntries.begin(), wantEntries.end());
    EXPECT_EQ(gotEntries, wantEntries);
    std::vector<double> all;
    for (int i = 0; i < want.n; ++i) {
        if (static_cast<size_t>(i) >= passed) { // never passed: zeros at the end
            const TPosition p = got.getElectrodePosition(i);
            EXPECT_EQ(std::make_tuple(p.X, p.Y, p.Z, got.getResistanceValue(i), got.getCurrentValue(i)),
                      std::make_tuple(0.0, 0.0, 0.0, 0.0, 0.0));
        }
        all.push_back(got.getResistanceValue(i));
    }
    TElectrodeContactTestData reference(want.n);
    reference.setResistanceValues(all);
    EXPECT_EQ(got.averageResistance(), reference.averageResistance());
    EXPECT_EQ(got.hasXValues(), want.hasX);
    EXPECT_EQ(got.hasYValues(), want.hasY);
    EXPECT_EQ(got.hasZValues(), want.hasZ);
}

TEST(ContactTestReaderTest, LatestTestPerElectrodeOfEachTask)
{
    FakePrompter fake;
    TempFolder tmp;
    const SurveyDatabase db = makeSurveyDatabase(tmp.file(QStringLiteral("project.db")));
    TDatabaseHandler reader(db.path);
    for (const ExpectedTask& t : db.tasks) {
        SCOPED_TRACE(t.name.toStdString());
        const auto data = reader.getElectrodeContactTestData(t.id);
        ASSERT_TRUE(data);
        expectContactTest(*data, t.contactTest);
    }
    // The IP line: 12 electrodes, one of them tested twice at its latest time, one never passed.
    const auto ip = reader.getElectrodeContactTestData(IpLineTaskId);
    EXPECT_EQ(ip->nDataValues(), 13);
    EXPECT_EQ(ip->getResistanceValue(12), 0.0);
    EXPECT_EQ(ip->getNumberDimension(), 1);
    // The grid spreads along x and y.
    const auto grid = reader.getElectrodeContactTestData(GridTaskId);
    const TPosition d = grid->getDimensions();
    EXPECT_EQ(std::make_tuple(d.X, d.Y, d.Z), std::make_tuple(1.0, 1.0, 0.0));
    // A task without tests.
    const auto bh = reader.getElectrodeContactTestData(BoreholeTaskId);
    EXPECT_EQ(bh->nDataValues(), 0);
    EXPECT_EQ(bh->averageResistance(), 0);
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST(ContactTestReaderTest, OtherTasksTestedAtTheSamePositionsAndTimesDoNotMixIn)
{
    // The resistivity line was tested at the IP line's positions and times, three times at the time
    // of one of its last passed tests: the IP line's latest-test query must see its own rows only,
    // and can never get more rows than it counted.
    TempFolder tmp;
    const SurveyDatabase db = makeSurveyDatabase(tmp.file(QStringLiteral("project.db")));
    TDatabaseHandler reader(db.path);
    const auto ip = reader.getElectrodeContactTestData(IpLineTaskId);
    ASSERT_EQ(ip->nDataValues(), db.task(IpLineTaskId).contactTest.n);
    for (int i = 0; i < ip->nDataValues(); ++i)
        EXPECT_LT(ip->getResistanceValue(i), 5000.0) << "a row of the resistivity line at " << i;
    const auto res = reader.getElectrodeContactTestData(ResLineTaskId);
    for (int i = 0; i < res->nDataValues(); ++i)
        EXPECT_GE(res->getResistanceValue(i), 5000.0) << "a row of the IP line at " << i;
}

TEST(ContactTestReaderTest, FourPositionsOneNeverPassed)
{
    TempFolder tmp;
    const QString path = tmp.file(QStringLiteral("project.db"));
    makeEmptyDatabase(path);
    execSql(path, QStringLiteral(
                      "INSERT INTO Tasks (ID, Name, Time, ArrayCode, SpacingX, SpacingY, SpacingZ) "
                      "VALUES (7, 'short', '2026-01-02 03:04:05', 3, 2.0, 0, 0);"
                      "INSERT INTO ElectrodeTestData (TaskID, PosX, PosY, PosZ, time, ResistanceValue, CurrentValue, "
                      "testStatus) VALUES "
                      "(7, 0, 0, 0, '2026-01-02 03:00:00', 100, 0.01, 4),"
                      "(7, 1, 0, 0, '2026-01-02 03:00:00', 200, 0.01, 4),"
                      "(7, 2, 0, 0, '2026-01-02 03:00:00', 300, 0.01, 4),"
                      "(7, 3, 0, 0, '2026-01-02 03:00:00', 9999, 0, 1),"
                      "(7, 1, 0, 0, '2026-01-02 02:00:00', 999, 0.01, 4);"));
    TDatabaseHandler reader(path);
    const auto data = reader.getElectrodeContactTestData(7);
    ASSERT_EQ(data->nDataValues(), 4);
    std::vector<double> r;
    for (int i = 0; i < 3; ++i)
        r.push_back(data->getResistanceValue(i));
    std::sort(r.begin(), r.end());
    EXPECT_EQ(r, (std::vector<double>{100, 200, 300}));
    EXPECT_EQ(data->getResistanceValue(3), 0.0);
    EXPECT_EQ(data->getElectrodePosition(3).X, 0.0);
    // Positions are scaled by the spacing; the never-passed electrode's zero is in the mean.
    double maxX = 0;
    for (int i = 0; i < 3; ++i)
        maxX = std::max(maxX, data->getElectrodePosition(i).X);
    EXPECT_EQ(maxX, 4.0);
    EXPECT_NEAR(static_cast<double>(data->averageResistance()), 150.0, 1e-12);
    EXPECT_TRUE(data->hasXValues());
    EXPECT_FALSE(data->hasYValues());
}

} // namespace
