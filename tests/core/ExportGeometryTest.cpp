// Res3Dinv grid lines and well-log depth lines: whole counts, termination, matching by grid index.
#include "core/export/ExportDepthLog.h"
#include "core/export/ExportGrid.h"
#include "common/KXException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

struct GridCase {
    double smallest, largest, spacing;
    int count;
    double last;
};

class Res3dinvGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(Res3dinvGrid, CountEqualsPositionsAndEndsAtTheLargestCoordinate)
{
    const GridCase c = GetParam();
    const TGridAxis axis = res3dinvGridAxis(c.smallest, c.largest, c.spacing, "X");
    EXPECT_EQ(axis.count, c.count);
    EXPECT_DOUBLE_EQ(axis.position(0), c.smallest);
    EXPECT_NEAR(axis.position(axis.count - 1), c.last, 1e-9);
    EXPECT_LE(axis.position(axis.count - 1), c.largest + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, Res3dinvGrid,
                         ::testing::Values(GridCase{0, 20, 2, 21, 20},   // 10 + 10 + 1 positions
                                           GridCase{0, 10, 2, 11, 10},   // 10 + 1
                                           GridCase{0, 9, 2, 10, 9},     // exactly ten: one full line
                                           GridCase{0, 2, 0.2, 21, 2},   // 0.1 m steps must not drop the last line
                                           GridCase{0, 0.7, 0.2, 8, 0.7},
                                           GridCase{-5, 5, 1, 21, 5},
                                           GridCase{0, 10.3, 2, 11, 10}, // off the grid: only lines up to the end
                                           GridCase{3, 3, 2, 1, 3},      // no extent
                                           GridCase{0, 0, 0, 1, 0}));    // line survey across: spacing 0, no extent

TEST(Res3dinvGridRefusals, ZeroSpacingWithExtentAndRunawayCountsRaiseAClearError)
{
    // A zero spacing with electrodes spread along the axis would never reach the end of the grid.
    try {
        res3dinvGridAxis(0, 10, 0, "Y");
        FAIL() << "no error";
    } catch (const KXException& e) {
        EXPECT_TRUE(e.message().contains("Y electrode spacing of the task is 0")) << e.message().toStdString();
    }
    EXPECT_THROW(res3dinvGridAxis(0, 10, -1, "X"), KXException);
    EXPECT_THROW(res3dinvGridAxis(0, 10, std::nan(""), "X"), KXException);
    EXPECT_THROW(res3dinvGridAxis(0, 1e21, 1, "X"), KXException); // a far (remote) electrode
    EXPECT_THROW(res3dinvGridAxis(1e38, -1e38, 1, "X"), KXException); // no electrodes at all
    // A subnormal spacing passes "spacing > 0" but its half step is 0: no grid along an extent,
    // one line without one, and never a count that is not a number.
    for (const double tiny : {4.9e-324, 1e-323}) {
        EXPECT_THROW(res3dinvGridAxis(0, 10, tiny, "X"), KXException) << tiny;
        EXPECT_EQ(res3dinvGridAxis(3, 3, tiny, "X").count, 1) << tiny;
    }
}

std::vector<double> range(double from, double to, double step)
{
    std::vector<double> v;
    const int n = static_cast<int>(std::lround((to - from) / step)) + 1;
    for (int k = 0; k < n; ++k)
        v.push_back(from + k * step); // accumulated float noise on purpose
    return v;
}

std::vector<double> concat(std::vector<double> a, const std::vector<double>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct DepthCase {
    const char* name;
    std::vector<double> depths;
    double step;
    bool pad;
    std::vector<double> data;      // depths of the data section
    std::vector<bool> dataIsNull;  // which of them are null lines (empty: none)
    std::vector<double> excluded;
    double start, stop;
};

class WellLogDepths : public ::testing::TestWithParam<DepthCase> {};

TEST_P(WellLogDepths, DataSectionExcludedRowsAndRange)
{
    const DepthCase& c = GetParam();
    const TDepthLog log(c.depths, c.step);
    const TDepthLog::Plan plan = log.plan(c.pad);
    ASSERT_EQ(plan.data.size(), c.data.size());
    for (size_t i = 0; i < c.data.size(); ++i) {
        EXPECT_NEAR(plan.data[i].depth, c.data[i], 1e-9) << i;
        const bool isNull = !c.dataIsNull.empty() && c.dataIsNull[i];
        EXPECT_EQ(plan.data[i].line < 0, isNull) << i;
    }
    ASSERT_EQ(plan.excluded.size(), c.excluded.size());
    for (size_t i = 0; i < c.excluded.size(); ++i)
        EXPECT_NEAR(plan.excluded[i].depth, c.excluded[i], 1e-9) << i;
    EXPECT_NEAR(plan.start, c.start, 1e-9);
    EXPECT_NEAR(plan.stop, c.stop, 1e-9);
}

const std::vector<double> kGap = concat(range(-1, -5, -1), range(-8, -10, -1));

INSTANTIATE_TEST_SUITE_P(
    Table, WellLogDepths,
    ::testing::Values(
        DepthCase{"regular", range(-1, -10, -1), -1, false, range(-1, -10, -1), {}, {}, -1, -10},
        DepthCase{"gap_pad_off", kGap, -1, false, range(-8, -10, -1), {}, range(-1, -5, -1), -8, -10},
        DepthCase{"gap_pad_on", kGap, -1, true, range(-1, -10, -1),
                  {false, false, false, false, false, true, true, false, false, false}, {}, -1, -10},
        DepthCase{"decimetre_steps", range(-0.1, -2.0, -0.1), -0.1, false, range(-0.1, -2.0, -0.1), {}, {}, -0.1, -2.0},
        DepthCase{"decimetre_gap_pad_on", concat(range(-0.1, -0.5, -0.1), range(-0.9, -1.2, -0.1)), -0.1, true,
                  range(-0.1, -1.2, -0.1),
                  {false, false, false, false, false, true, true, true, false, false, false, false}, {}, -0.1, -1.2},
        DepthCase{"same_depth_twice", {-1, -2, -2.0000000001, -3}, -1, false, {-1, -2, -3}, {}, {}, -1, -3},
        DepthCase{"off_grid_depth_pad_on", {-1, -2, -2.5, -3.5, -4.5}, -1, true, {-2.5, -3.5, -4.5}, {}, {-1, -2},
                  -2.5, -4.5},
        DepthCase{"positive_spacing_sign_ignored", range(-1, -3, -1), 1, false, range(-1, -3, -1), {}, {}, -1, -3},
        DepthCase{"single_depth", {-4}, -1, true, {-4}, {}, {}, -4, -4}),
    [](const ::testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.name); });

TEST(WellLogDepthLines, PaddingOneWrongDepthIsRefusedInsteadOfFillingMemory)
{
    // One stored depth of 1e7 m in 0.1 m steps, and one beyond the range of an int.
    for (const auto& [depths, step] : {std::pair{std::vector<double>{-1, -2, -1e7}, -0.1},
                                       std::pair{std::vector<double>{-1, -2, -1e12}, -1.0}}) {
        const TDepthLog log(depths, step);
        try {
            log.plan(true);
            ADD_FAILURE() << "padded to " << depths.back();
        } catch (const KXException& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("more than 1000000 depth lines"))) << e.message().toStdString();
        }
        // Without padding the wrong depth is simply a line of its own.
        EXPECT_EQ(log.plan(false).data.size(), 1u);
    }
    // A real borehole with a gap is still padded.
    EXPECT_EQ(TDepthLog({-1, -2, -3000}, -0.1).plan(true).data.size(), 29991u);
}

TEST(WellLogDepthLines, MatchByGridIndexWithTolerance)
{
    const TDepthLog log(range(-0.1, -1.0, -0.1), -0.1);
    EXPECT_EQ(log.lineOf(-0.3), 2);  // -0.1 + 2 x -0.1 is -0.30000000000000004
    EXPECT_EQ(log.lineOf(-0.30000001), 2);
    EXPECT_EQ(log.lineOf(-0.35), -1);
    EXPECT_EQ(log.lineOf(-5), -1);
    EXPECT_EQ(log.runStarts().size(), 1u);
}

} // namespace
