// Where a four-electrode measurement "looks": its pseudo position and median depth of investigation.
#pragma once

#include "common/RIP_Types.h"

#include <array>
#include <optional>

// C1, C2, P1, P2 of the last ComputePseudoPoint (only X is set).
extern std::array<TPosition, 4> PseudoPointElectrodes;

// Electrode numbers lie at X = number; a number below 1 is a remote electrode (a pole).
void ComputePseudoPoint(int C1, int C2, int P1, int P2, double& x, double& depth, double& misfit);
void PseudoPointPosition(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                         double& x);
// The pseudo position of electrodes on the line given by number, in quarter electrode spacings and
// whole numbers: PseudoPointPosition's value times four, exactly, for a large protocol's many
// receivers. nullopt when both current or both potential electrodes are remote (no centre).
inline std::optional<long long> PseudoPointQuarters(int C1, int C2, int P1, int P2)
{
    const bool c1 = C1 >= 1, c2 = C2 >= 1, p1 = P1 >= 1, p2 = P2 >= 1;
    if ((!c1 && !c2) || (!p1 && !p2))
        return std::nullopt;
    // Centres of two electrodes are half-numbers, so every value is a whole number of quarters.
    const long long current = !c1 ? 4LL * C2 : !c2 ? 4LL * C1 : 2LL * (static_cast<long long>(C1) + C2);
    const long long potential = !p1 ? 4LL * P2 : !p2 ? 4LL * P1 : 2LL * (static_cast<long long>(P1) + P2);
    const bool nested = c1 && c2 && p1 && p2
                        && ((C1 < P1 && C1 < P2 && P1 < C2 && P2 < C2) || (C2 < P1 && C2 < P2 && P1 < C1 && P2 < C1));
    // Nested: the potential centre (the line's y of 0 adds nothing); else the mean of both centres,
    // whose sum is even.
    return nested ? potential : (current + potential) / 2;
}

