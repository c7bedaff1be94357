// Median depth of investigation of a four-electrode array over a homogeneous half-space.
#pragma once

#include "common/RIP_Types.h"

#include <array>

inline constexpr double MissingElectrodeCoordinate = 1e38;

void MedianDepthOfInvestigation(const std::array<TPosition, 4>& positions, double& depth, double& misfit);
// Golden-section search for the depth above which half of the signal arises.
void GoldenSectionMedianDepth(double AM, double AN, double BM, double BN, double& depth, double& misfit);
double HalfSensitivityMisfit(double z, double AM, double AN, double BM, double BN);
double SensitivityFractionAbove(double z, double AN, double AM, double BN, double BM);
// Pole-pole sensitivity at distance r integrated from the surface down to depth z.
double IntegratedSensitivity(double z, double r);
double PointDistance(const TPosition& a, const TPosition& b);
double MaxFinite(double a, double b);
