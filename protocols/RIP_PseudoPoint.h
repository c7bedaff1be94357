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
std::optional<long long> PseudoPointQuarters(int C1, int C2, int P1, int P2);
