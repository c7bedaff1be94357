// The decay the demo records between the IP windows of its database: windows of 0 or below next to
// positive ones (an instrument stores them for noisy receivers) still give finite samples, on the
// straight line between the two windows.
#include "tools/DemoDecay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(DemoDecay, WindowsOfZeroOrBelowBesidePositiveOnesGiveFiniteSamples)
{
    const std::vector<double> mids = {10, 30, 50};
    const struct Case {
        const char* what;
        std::vector<double> ip;
        double t;
        double expected;
    } cases[] = {
        {"zero, then positive: at the zero", {0, 8, 4}, 10, 0},
        {"zero, then positive: half way", {0, 8, 4}, 20, 4},
        {"positive, then zero: at the positive", {8, 0, 4}, 10, 8},
        {"positive, then zero: half way", {8, 0, 4}, 20, 4},
        {"positive, then zero: at the zero", {8, 0, 4}, 30, 0},
        {"negative, then positive: half way", {-2, 8, 4}, 20, 3},
        {"positive, then negative: half way", {8, -2, 4}, 20, 3},
        {"positive, then negative: past the last window", {8, 4, -2}, 60, -5},
        {"before the first window, zero beside positive", {0, 8, 4}, 0, -4},
        {"both positive: exponential, half way", {8, 2, 1}, 20, 4},
        {"all zero", {0, 0, 0}, 25, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double value = demo::chargeabilityAt(mids, c.ip, c.t);
        EXPECT_TRUE(std::isfinite(value)) << value;
        EXPECT_NEAR(value, c.expected, 1e-9);
    }
}
