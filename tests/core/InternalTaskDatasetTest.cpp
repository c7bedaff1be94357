#include "core/database/ElectrodeContactTestData.h"
#include "common/KXException.h"
#include "tests/core/InternalTaskFixture.h"

#include <cmath>

namespace {

// ---- the dataset ----

TEST_F(InternalTaskTest, DatasetIsLoadedOnceAndOutlivesTheTask)
{
    auto t = task(kxfix::IpLineTaskId);
    const std::shared_ptr<TTaskDataset> data = t->getDataset();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->number_of_datapoints(), _db.task(kxfix::IpLineTaskId).nDataValues);
    EXPECT_EQ(t->getDataset(), data) << "the same dataset, with its culling";
    data->filter.setPointIsActive(0, false);
    breakDatabase();
    EXPECT_FALSE(t->getDataset()->filter.getPointIsActive(0));
    EXPECT_TRUE(t->hasIP());

    t.reset(); // the project frees its tasks; a view still holds the dataset
    EXPECT_EQ(data->number_of_datapoints(), _db.task(kxfix::IpLineTaskId).nDataValues);
    EXPECT_FALSE(data->filter.getPointIsActive(0));
}

TEST_F(InternalTaskTest, FailedLoadKeepsNothingAndTriesAgain)
{
    const auto t = task(kxfix::IpLineTaskId);
    breakDatabase();
    EXPECT_ANY_THROW(t->getDataset());
    repairDatabase();
    const auto data = t->getDataset();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->number_of_datapoints(), _db.task(kxfix::IpLineTaskId).nDataValues);
}

TEST_F(InternalTaskTest, ResistivityTaskHasNoIP)
{
    const auto t = task(kxfix::ResLineTaskId);
    EXPECT_FALSE(t->hasIP());
    EXPECT_EQ(t->taskMode(), QStringLiteral("Resistivity"));
    EXPECT_EQ(t->getSummarisedIP(0), 0.0);
    EXPECT_TRUE(prompter.messages.isEmpty()) << "a task without windows never reads the window list";
}

// ---- IP statistics over the fixture's values ----

// The expected summarised IP of a point over windows s..e with the fixture's lengths 0.02 k.
double expectedSummarised(const kxfix::ExpectedPoint& p, int s, int e)
{
    double num = 0, den = 0;
    for (int k = std::max(s, 1); k <= std::min(e, static_cast<int>(p.ip.size())); ++k) {
        num += 0.02 * k * p.ip[static_cast<size_t>(k - 1)];
        den += 0.02 * k;
    }
    return den != 0 ? num / den : 0;
}

TEST_F(InternalTaskTest, SummarisedIPIsWeightedByWindowLength)
{
    const auto t = task(kxfix::IpLineTaskId);
    const kxfix::ExpectedTask& expected = _db.task(kxfix::IpLineTaskId);
    const auto data = t->getDataset();
    ASSERT_EQ(data->number_of_ip_values(), 5);
    for (size_t i = 0; i < expected.points.size(); ++i) {
        const kxfix::ExpectedPoint& p = expected.points[i];
        const int row = data->getIndexOfDataPointID(p.key);
        EXPECT_NEAR(t->getSummarisedIP(row), expectedSummarised(p, 1, 5), 1e-9) << i;
        EXPECT_NEAR(t->getSummarisedIP(row, 0, 99), expectedSummarised(p, 1, 5), 1e-9) << i;
        EXPECT_NEAR(t->getSummarisedIP(row, 2, 3), expectedSummarised(p, 2, 3), 1e-9) << i;
        EXPECT_EQ(t->getSummarisedIP(row, 4, 3), 0.0);
    }
}

TEST_F(InternalTaskTest, ShortWindowListFailsOutOfBounds)
{
    kxfix::execSql(_path, QStringLiteral("UPDATE AcqSettings SET Value = '0.02 0.02 0.04' WHERE Setting = 'IP_WindowSecList'"));
    const auto t = task(kxfix::IpLineTaskId);
    EXPECT_NO_THROW(t->getSummarisedIP(0, 1, 2));
    try {
        t->getSummarisedIP(0, 1, 5);
        FAIL() << "no exception";
    } catch (const KXException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("List index out of bounds (3)"));
    }
}

TEST_F(InternalTaskTest, WindowStatisticsCoverEveryRowCulledOrNot)
{
    const auto t = task(kxfix::IpLineTaskId);
    const auto data = t->getDataset();
    const int n = data->number_of_datapoints();
    for (int i = 0; i < n; i += 2)
        data->filter.setPointIsActive(i, false);

    for (int ipIndex = 0; ipIndex < 5; ++ipIndex) {
        SCOPED_TRACE(ipIndex);
        double sum = 0, lo = 1e35, hi = 1e-35, gsum = 0;
        for (int i = 0; i < n; ++i) {
            const double v = data->IP.window(i, ipIndex + 1);
            sum += v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            gsum += std::log(std::max(v, 1.0));
        }
        double mn = 0, mx = 0;
        const double mean = t->getMeanAssignMinMaxOfIP(mn, mx, ipIndex);
        EXPECT_NEAR(mean, sum / n, 1e-9);
        EXPECT_EQ(mn, lo);
        EXPECT_EQ(mx, hi);
        double ss = 0;
        for (int i = 0; i < n; ++i)
            ss += std::pow(data->IP.window(i, ipIndex + 1) - mean, 2);
        EXPECT_NEAR(t->getVarianceOfIP(mean, ipIndex), ss / (n - 1), 1e-9);
        double gm = 0, gsd = 0;
        t->getGeometricMeanAndStdDevOfIP(gm, gsd, ipIndex);
        EXPECT_NEAR(gm, std::exp(gsum / n), 1e-9);
        EXPECT_GE(gsd, 1.0);
    }
}

TEST_F(InternalTaskTest, SummarisedStatisticsAreKeptAfterTheFirstCall)
{
    const auto t = task(kxfix::IpLineTaskId);
    const auto data = t->getDataset();
    const int n = data->number_of_datapoints();
    double sum = 0, lo = 1e35, hi = 1e-35;
    for (int i = 0; i < n; ++i) {
        const double v = t->getSummarisedIP(i);
        sum += v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    double mn = 0, mx = 0;
    const double mean = t->getMeanAssignMinMaxOfIP(mn, mx);
    EXPECT_NEAR(mean, sum / n, 1e-9);
    EXPECT_EQ(mn, lo);
    EXPECT_EQ(mx, hi);
    const double variance = t->getVarianceOfIP(mean);
    EXPECT_GT(variance, 0.0);

    // Later calls return the kept values, whatever changed since.
    data->IP.setWindow(0, 1, 1e6);
    double mn2 = 0, mx2 = 0;
    EXPECT_EQ(t->getMeanAssignMinMaxOfIP(mn2, mx2), mean);
    EXPECT_EQ(mn2, lo);
    EXPECT_EQ(mx2, hi);
    EXPECT_EQ(t->getVarianceOfIP(mean + 100), variance);

    double gm = 0, gsd = 0;
    t->getGeometricMeanAndStdDevOfSummarizedIP(gm, gsd);
    EXPECT_GT(gm, 1.0) << "not kept: the changed window shows";
}

} // namespace
