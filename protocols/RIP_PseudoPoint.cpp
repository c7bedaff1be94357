/*
 * Computes where a four-electrode measurement lies on the line and how deep it looks.
 * ComputePseudoPoint places each electrode in the shared PseudoPointElectrodes array at X equal to
 * its number. It feeds those X values, with y of zero, to PseudoPointPosition, then passes the
 * same array to MedianDepthOfInvestigation.
 */
#include "protocols/RIP_PseudoPoint.h"

#include "protocols/RIP_FocusDepth.h"

#include <cmath>

std::array<TPosition, 4> PseudoPointElectrodes{};

namespace {

// A coordinate of 1e30 or more counts as absent, that is, a remote electrode.
bool present(double v)
{
    return v < 1e30;
}

} // namespace

void PseudoPointPosition(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                         double& x)
{
    double cx = 0.0, cy = 0.0, px = 0.0, py = 0.0;
    if (!present(x1)) {
        cx = x2;
        cy = y2;
    } else if (!present(x2)) {
        cx = x1;
        cy = y1;
    } else {
        cx = (x1 + x2) / 2.0;
        cy = (y1 + y2) / 2.0;
    }
    if (!present(x3)) {
        px = x4;
        py = y4;
    } else if (!present(x4)) {
        px = x3;
        py = y3;
    } else {
        px = (x3 + x4) / 2.0;
        py = (y3 + y4) / 2.0;
    }
    const bool allPresent = present(x1) && present(x2) && present(x3) && present(x4);
    // Nested means both potential electrodes lie strictly between the current ones; x is then the
    // potential centre shifted by the C1 to C2 slope, so on the line C1 1, C2 6, P1 3, P2 4 gives
    // 3.5.
    const bool nested = allPresent
                        && ((x1 < x3 && x1 < x4 && x3 < x2 && x4 < x2) || (x2 < x3 && x2 < x4 && x3 < x1 && x4 < x1));
    if (nested) {
        const double d = std::fabs(px - x1) <= std::fabs(x2 - px) ? px - x1 : x2 - px;
        x = px + d * (y2 - y1) / (x2 - x1);
    } else {
        // Otherwise it is the mean of both centres, corrected for their y: C1 1, C2 2, P1 3, P2 4
        // on the line gives (1.5 + 3.5) / 2 = 2.5.
        x = (cx + px + cy + py) / 2.0 - py;
    }
}

void ComputePseudoPoint(int C1, int C2, int P1, int P2, double& x, double& depth, double& misfit)
{
    const int numbers[4] = {C1, C2, P1, P2};
    for (int i = 0; i < 4; ++i)
        PseudoPointElectrodes[static_cast<size_t>(i)] =
            TPosition{numbers[i] >= 1 ? static_cast<double>(numbers[i]) : MissingElectrodeCoordinate, 0.0, 0.0};
    const auto& e = PseudoPointElectrodes;
    PseudoPointPosition(e[0].X, 0.0, e[1].X, 0.0, e[2].X, 0.0, e[3].X, 0.0, x);
    // Depth and misfit are zero when both current numbers are zero; otherwise the depth routine
    // reads the array filled just above.
    if (C1 != 0 || C2 != 0) {
        MedianDepthOfInvestigation(PseudoPointElectrodes, depth, misfit);
    } else {
        depth = 0.0;
        misfit = 0.0;
    }
}
