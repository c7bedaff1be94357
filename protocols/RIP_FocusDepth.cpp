/*
 * Finds the depth above which half of a four-electrode array's sensitivity lies over a homogeneous
 * half-space. MedianDepthOfInvestigation turns the four positions into the distances BM, BN, AM
 * and AN. GoldenSectionMedianDepth then searches depth for the smallest HalfSensitivityMisfit,
 * which compares the share from SensitivityFractionAbove, built from four pole-pole
 * IntegratedSensitivity terms, with one half.
 */
#include "protocols/RIP_FocusDepth.h"

#include <cmath>

namespace {

// Both ratios as written: 1 - R differs from C in the last bit, and so do the depths found.
constexpr double GoldenR = 0.61803399;
constexpr double GoldenC = 0.38196601;
// The search runs from just below the surface to the largest finite distance and stops once the
// bracket is under 1% of |x1| + |x2|.
constexpr double SearchBottom = 0.001;
constexpr double SearchTolerance = 0.01;
constexpr double TargetShare = 0.5;

} // namespace

double PointDistance(const TPosition& a, const TPosition& b)
{
    // Only when both coordinates are marked missing is the 1e38 sentinel returned, which MaxFinite
    // then ignores.
    if (a.X > 1e30 && b.X > 1e30)
        return 1e38;
    const double dx = a.X - b.X;
    const double dy = a.Y - b.Y;
    return std::sqrt(dx * dx + dy * dy);
}

double MaxFinite(double a, double b)
{
    if (b >= 1e30)
        return a;
    if (a >= 1e30)
        return b;
    return b > a ? b : a;
}

double IntegratedSensitivity(double z, double r)
{
    if (std::fabs(r) <= 1e-30)
        return 1e35;
    // Rises from 0 at z = 0 to 1/r at great depth: with r = 2 and z = 1, q is 1 and the result is
    // 0.5 × (1 − 0.7071) ≈ 0.146.
    const double q = 2.0 * z / r;
    return (1.0 / r) * (1.0 - 1.0 / std::sqrt(q * q + 1.0));
}

double SensitivityFractionAbove(double z, double AN, double AM, double BN, double BM)
{
    if (BM == 0.0 || BN == 0.0 || AM == 0.0 || AN == 0.0)
        return 0.0;
    const double part = IntegratedSensitivity(z, BM) - IntegratedSensitivity(z, BN) - IntegratedSensitivity(z, AM)
                        + IntegratedSensitivity(z, AN);
    // This is the depth limit of the numerator, so the ratio is the share of the total signal
    // arising above z.
    const double total = 1.0 / BM - 1.0 / BN - 1.0 / AM + 1.0 / AN;
    return part / total;
}

double HalfSensitivityMisfit(double z, double AM, double AN, double BM, double BN)
{
    // Passes the distances in the callee's order, which differs from this function's.
    return std::fabs(SensitivityFractionAbove(z, AN, AM, BN, BM) - TargetShare);
}

void GoldenSectionMedianDepth(double AM, double AN, double BM, double BN, double& depth, double& misfit)
{
    auto g = [&](double z) { return HalfSensitivityMisfit(z, AM, AN, BM, BN); };
    const double zmax = MaxFinite(MaxFinite(AN, AM), MaxFinite(BN, BM));
    double x0 = SearchBottom;
    double x3 = zmax;
    const double b = (SearchBottom + zmax) / 2.0;
    double x1 = 0.0;
    double x2 = 0.0;
    if (std::fabs(x3 - b) > std::fabs(b - x0)) {
        x1 = b;
        x2 = b + GoldenC * (x3 - b);
    } else {
        x2 = b;
        x1 = b - GoldenC * (b - x0);
    }
    double f1 = g(x1);
    double f2 = g(x2);
    // The interval shrinks by the golden ratio each step; the cap only guards non-finite input.
    for (int step = 0; step < 400 && std::fabs(x3 - x0) > SearchTolerance * (std::fabs(x1) + std::fabs(x2)); ++step) {
        // Keeps the side of the smaller misfit; the surviving probe's misfit is reused, so each
        // step costs one evaluation.
        if (f2 < f1) {
            x0 = x1;
            x1 = x2;
            x2 = GoldenR * x1 + GoldenC * x3;
            f1 = f2;
            f2 = g(x2);
        } else {
            x3 = x2;
            x2 = x1;
            x1 = GoldenR * x2 + GoldenC * x0;
            f2 = f1;
            f1 = g(x1);
        }
    }
    if (f1 < f2) {
        depth = x1;
        misfit = f1;
    } else {
        depth = x2;
        misfit = f2;
    }
}

void MedianDepthOfInvestigation(const std::array<TPosition, 4>& positions, double& depth, double& misfit)
{
    const TPosition& A = positions[0];
    const TPosition& B = positions[1];
    const TPosition& M = positions[2];
    const TPosition& N = positions[3];
    const double BM = PointDistance(B, M);
    const double BN = PointDistance(B, N);
    const double AM = PointDistance(A, M);
    const double AN = PointDistance(A, N);
    GoldenSectionMedianDepth(AM, AN, BM, BN, depth, misfit);
}
