// Pseudo position and median depth of investigation against published depths and the exact root.
#include "protocols/RIP_FocusDepth.h"
#include "protocols/RIP_PseudoPoint.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct Array {
    std::string name;
    int C1, C2, P1, P2;
    double edwards; // Edwards (1977), median depth of investigation over the unit spacing
    double x;       // pseudo position
};

std::vector<Array> publishedArrays()
{
    std::vector<Array> a;
    a.push_back({"Wenner alpha", 1, 4, 2, 3, 0.519, 2.5});
    const double dd[] = {0.416, 0.697, 0.962, 1.220, 1.476, 1.730, 1.983, 2.236};
    for (int n = 1; n <= 8; ++n)
        a.push_back({"dipole-dipole n=" + std::to_string(n), 1, 2, 2 + n, 3 + n, dd[n - 1], 2.0 + n / 2.0});
    const double ws[] = {0.519, 0.925, 1.318, 1.706, 2.093, 2.478, 2.863, 3.247, 3.632, 4.015};
    for (int n = 1; n <= 10; ++n)
        a.push_back({"Wenner-Schlumberger n=" + std::to_string(n), 1, 2 + 2 * n, 1 + n, 2 + n, ws[n - 1], 1.5 + n});
    // Pole-dipole shares its distances with Wenner-Schlumberger of the same n.
    for (int n = 1; n <= 8; ++n)
        a.push_back({"pole-dipole n=" + std::to_string(n), 1, 0, 1 + n, 2 + n, ws[n - 1], (1.0 + 1.5 + n) / 2.0});
    a.push_back({"pole-pole", 1, 0, 2, 0, 0.867, 1.5});
    return a;
}

// The share of the signal above z, with the pole-pole sensitivity integrated in closed form, in
// long double; remote electrodes drop out.
long double shareAbove(long double z, int C1, int C2, int P1, int P2)
{
    auto f = [&](int a, int m) -> std::pair<long double, long double> {
        if (a < 1 || m < 1)
            return {0.0L, 0.0L};
        const long double r = std::fabs(static_cast<long double>(a - m));
        const long double q = 2.0L * z / r;
        return {(1.0L - 1.0L / std::sqrt(q * q + 1.0L)) / r, 1.0L / r};
    };
    const auto am = f(C1, P1), an = f(C1, P2), bm = f(C2, P1), bn = f(C2, P2);
    return (bm.first - bn.first - am.first + an.first) / (bm.second - bn.second - am.second + an.second);
}

// The depth where half of the signal lies above, by bisection to the last bit.
double exactMedianDepth(int C1, int C2, int P1, int P2)
{
    long double lo = 1e-9L, hi = 1000.0L;
    for (int i = 0; i < 200; ++i) {
        const long double mid = (lo + hi) / 2.0L;
        (shareAbove(mid, C1, C2, P1, P2) < 0.5L ? lo : hi) = mid;
    }
    return static_cast<double>((lo + hi) / 2.0L);
}

} // namespace

TEST(DepthOfInvestigation, MatchesEdwardsAndTheExactRoot)
{
    for (const Array& a : publishedArrays()) {
        SCOPED_TRACE(a.name);
        double x = 0, depth = 0, misfit = 0;
        ComputePseudoPoint(a.C1, a.C2, a.P1, a.P2, x, depth, misfit);
        const double exact = exactMedianDepth(a.C1, a.C2, a.P1, a.P2);
        EXPECT_NEAR(x, a.x, 1e-12);
        EXPECT_NEAR(depth, a.edwards, 0.01 * a.edwards);
        // The root itself agrees with the published values to their three decimals.
        EXPECT_NEAR(exact, a.edwards, 0.003 * a.edwards);
        // The search stops at a relative tolerance of 1 %; it lands well inside that.
        EXPECT_NEAR(depth, exact, 0.005 * exact);
        EXPECT_NEAR(std::fabs(static_cast<double>(shareAbove(depth, a.C1, a.C2, a.P1, a.P2)) - 0.5), misfit, 1e-9);
        EXPECT_LT(misfit, 0.01);
    }
}

TEST(DepthOfInvestigation, GoldenSectionSearchValuesStayPut)
{
    // Values of the search as it stands (step by step, not the exact root): a change of constants,
    // bracket or stopping rule shows here.
    struct Case {
        int C1, C2, P1, P2;
        double depth, misfit;
    };
    const Case cases[] = {
        {1, 4, 2, 3, 0.518555142245749, 0.000479087170873083},
        {1, 2, 3, 4, 0.415943248425, -1},
        {1, 0, 2, 0, 0.864880338584, -1},
    };
    for (const Case& c : cases) {
        double x = 0, depth = 0, misfit = 0;
        ComputePseudoPoint(c.C1, c.C2, c.P1, c.P2, x, depth, misfit);
        EXPECT_NEAR(depth, c.depth, 1e-9) << c.C1 << c.C2 << c.P1 << c.P2;
        if (c.misfit >= 0) {
            EXPECT_NEAR(misfit, c.misfit, 1e-12);
        }
    }
}

TEST(DepthOfInvestigation, GradientPairsAreSymmetric)
{
    const double depths[] = {0.53484, 1.01799, 1.49609, 1.70539, 1.49609, 1.01799, 0.53484};
    for (int k = 2; k <= 8; ++k) {
        double x = 0, depth = 0, misfit = 0;
        ComputePseudoPoint(1, 10, k, k + 1, x, depth, misfit);
        EXPECT_DOUBLE_EQ(x, k + 0.5);
        EXPECT_NEAR(depth, depths[k - 2], 5e-6) << k;
    }
}

TEST(DepthOfInvestigation, DegenerateElectrodes)
{
    double x = 0, depth = 1, misfit = 1;
    ComputePseudoPoint(0, 0, 2, 3, x, depth, misfit);
    EXPECT_EQ(depth, 0.0);
    EXPECT_EQ(misfit, 0.0);

    // A current electrode on a potential electrode: no share anywhere, the misfit is the whole half.
    ComputePseudoPoint(1, 4, 1, 3, x, depth, misfit);
    EXPECT_DOUBLE_EQ(misfit, 0.5);
    EXPECT_TRUE(std::isfinite(depth));

    EXPECT_EQ(IntegratedSensitivity(1.0, 0.0), 1e35);
    EXPECT_EQ(PointDistance(TPosition{1e38, 0, 0}, TPosition{1e38, 0, 0}), 1e38);
    EXPECT_EQ(PointDistance(TPosition{1, 0, 0}, TPosition{4, 4, 0}), 5.0);
    EXPECT_EQ(MaxFinite(3, 1e38), 3);
    EXPECT_EQ(MaxFinite(1e38, 2), 2);
    EXPECT_EQ(MaxFinite(2, 5), 5);
    // The total sensitivity of a pole-pole pair at distance r is 1/r.
    EXPECT_NEAR(IntegratedSensitivity(1e12, 2.0), 0.5, 1e-9);
}

TEST(PseudoPoint, NestedAndOuterPotentialPairs)
{
    double x = 0;
    PseudoPointPosition(1, 0, 10, 0, 3, 0, 4, 0, x); // gradient: nested, the potential centre
    EXPECT_DOUBLE_EQ(x, 3.5);
    PseudoPointPosition(1, 0, 2, 0, 5, 0, 6, 0, x); // dipole-dipole: mean of the centres
    EXPECT_DOUBLE_EQ(x, 3.5);
    PseudoPointPosition(1, 0, 1e38, 0, 3, 0, 4, 0, x); // pole-dipole: C1 is the current centre
    EXPECT_DOUBLE_EQ(x, 2.25);
    PseudoPointPosition(10, 0, 1, 0, 4, 0, 3, 0, x); // reversed order still nested
    EXPECT_DOUBLE_EQ(x, 3.5);
}

TEST(PseudoPoint, QuartersAreThePositionTimesFour)
{
    // Every arrangement of four electrodes among 0 (remote) to 7, in any order, and a few far out
    // on a long line: the whole-number rule must give the general rule's value exactly.
    const auto at = [](int n) { return n >= 1 ? static_cast<double>(n) : MissingElectrodeCoordinate; };
    const std::vector<int> numbers = {0, 1, 2, 3, 4, 5, 6, 7};
    int compared = 0;
    for (const int C1 : numbers)
        for (const int C2 : numbers)
            for (const int P1 : numbers)
                for (const int P2 : numbers) {
                    double x = 0;
                    PseudoPointPosition(at(C1), 0, at(C2), 0, at(P1), 0, at(P2), 0, x);
                    const auto quarters = PseudoPointQuarters(C1, C2, P1, P2);
                    if ((C1 < 1 && C2 < 1) || (P1 < 1 && P2 < 1)) {
                        EXPECT_FALSE(quarters) << C1 << ' ' << C2 << ' ' << P1 << ' ' << P2;
                        continue;
                    }
                    ASSERT_TRUE(quarters) << C1 << ' ' << C2 << ' ' << P1 << ' ' << P2;
                    EXPECT_EQ(static_cast<double>(*quarters) / 4.0, x) << C1 << ' ' << C2 << ' ' << P1 << ' ' << P2;
                    ++compared;
                }
    EXPECT_GT(compared, 3000);
    for (const auto& [C1, C2, P1, P2] : std::vector<std::array<int, 4>>{
             {1, 1024, 511, 512}, {1023, 1, 2, 3}, {9999, 0, 9998, 9997}, {0, 9999, 1, 0}, {500, 700, 0, 600}})
    {
        double x = 0;
        PseudoPointPosition(at(C1), 0, at(C2), 0, at(P1), 0, at(P2), 0, x);
        EXPECT_EQ(static_cast<double>(PseudoPointQuarters(C1, C2, P1, P2).value_or(-1)) / 4.0, x);
    }
}
