// How a demo receiver decays after the switch-off between the IP windows its database holds.
#pragma once

#include <vector>

namespace demo {

// The chargeability (mV/V) t milliseconds after the switch-off, given the IP windows' mid times
// (ms, ascending) and values: exponential through the two windows around t, straight where one of
// them is not positive (so a window of 0 or below never gives a NaN), held within three times the
// largest value.
double chargeabilityAt(const std::vector<double>& mids, const std::vector<double>& ip, double t);

} // namespace demo
