#include "core/model/IPStatistics.h"
#include "common/KXException.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// One row with windows 1..w holding ipValues[k-1].
std::unique_ptr<TTaskDataset> rowWithWindows(const std::vector<double>& ipValues)
{
    auto d = std::make_unique<TTaskDataset>(2);
    d->setNumberOfIPValues(static_cast<int>(ipValues.size()));
    for (size_t k = 0; k < ipValues.size(); ++k)
        d->IP.setWindow(0, static_cast<int>(k) + 1, ipValues[k]);
    return d;
}

struct SumCase {
    std::vector<double> ip;
    std::vector<double> lengths; // entry 0 the delay, entry k window k
    int start, end;
    double expected;
};

class SummarisedIPTest : public ::testing::TestWithParam<SumCase> {};

TEST_P(SummarisedIPTest, WeighsWindowsByTheirLength)
{
    const SumCase& c = GetParam();
    const auto d = rowWithWindows(c.ip);
    EXPECT_NEAR(SummarisedIP(*d, 0, c.start, c.end, c.lengths), c.expected, 1e-12);
    EXPECT_EQ(SummarisedIP(*d, 1, c.start, c.end, c.lengths), 0.0) << "a row of zeros";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SummarisedIPTest,
    ::testing::Values(SumCase{{10, 40}, {0.01, 0.02, 0.04}, 1, 2, 30.0},
                      // the range is limited to the task's windows 1..5
                      SumCase{{1, 2, 3, 4, 5}, {9, 1, 1, 1, 1, 1}, 0, 99, 3.0},
                      SumCase{{1, 2, 3, 4, 5}, {9, 1, 1, 1, 1, 2}, -3, 5, 20.0 / 6.0},
                      SumCase{{7, 8, 9}, {0, 1, 1, 1}, 2, 2, 8.0},
                      // an empty range or zero weights give 0
                      SumCase{{7, 8, 9}, {0, 1, 1, 1}, 3, 2, 0.0}, SumCase{{7, 8, 9}, {0, 0, 0, 0}, 1, 3, 0.0},
                      SumCase{{}, {}, 1, 10, 0.0}));

TEST(SummarisedIP, ShortWindowListRaisesOutOfBounds)
{
    const auto d = rowWithWindows({1, 2, 3});
    try {
        SummarisedIP(*d, 0, 1, 3, {0.01, 0.02, 0.04});
        FAIL() << "no exception";
    } catch (const KXException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("List index out of bounds (3)"));
    }
}

struct MeanCase {
    std::vector<double> values;
    double mean, min, max;
};

class MeanMinMaxTest : public ::testing::TestWithParam<MeanCase> {};

TEST_P(MeanMinMaxTest, StartsFromTheSeeds)
{
    const MeanCase& c = GetParam();
    double mn = 0, mx = 0;
    EXPECT_DOUBLE_EQ(MeanAssignMinMax(c.values, mn, mx), c.mean);
    EXPECT_EQ(mn, c.min);
    EXPECT_EQ(mx, c.max);
}

INSTANTIATE_TEST_SUITE_P(Table, MeanMinMaxTest,
                         ::testing::Values(MeanCase{{5, 1, 3}, 3, 1, 5}, MeanCase{{0}, 0, 0, 1e-35},
                                           MeanCase{{-2, -4}, -3, -4, 1e-35}, MeanCase{{2e35}, 2e35, 1e35, 2e35},
                                           MeanCase{{}, 0, 1e35, 1e-35}));

struct VarianceCase {
    std::vector<double> values;
    double mean;
    double expected;
};

class VarianceTest : public ::testing::TestWithParam<VarianceCase> {};

TEST_P(VarianceTest, UsesTheSampleFormAndTheCallersMean)
{
    const VarianceCase& c = GetParam();
    EXPECT_DOUBLE_EQ(Variance(c.values, c.mean), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, VarianceTest,
                         ::testing::Values(VarianceCase{{7}, 7, 0}, VarianceCase{{7}, 5, 4},
                                           VarianceCase{{1, 2, 3}, 2, 1}, VarianceCase{{1, 2, 3}, 0, 7},
                                           VarianceCase{{}, 3, 0}));

} // namespace
