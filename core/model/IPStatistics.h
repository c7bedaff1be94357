// Statistics of a task's IP values: the length-weighted summarised IP of a data point, mean, spread.
#pragma once

#include "core/model/MM_Dataset.h"

#include <vector>

// The chargeability of row dpIndex averaged over windows startIndex..endIndex (numbered from 1,
// limited to 1..number_of_ip_values), each weighted by its length windowLengths[k]. 0 when the
// weights add up to 0 or the range is empty. Raises KXException "List index out of bounds (k)"
// when the list has no entry for a window k of the range.
double SummarisedIP(const TTaskDataset& data, int dpIndex, int startIndex, int endIndex,
                    const std::vector<double>& windowLengths);

// The mean of values; min starts at 1e35 and max at 1e-35 and move only past those seeds (so a
// single 0 leaves max at 1e-35). 0 for no values.
double MeanAssignMinMax(const std::vector<double>& values, double& min, double& max);

// Sum of squared deviations from the caller's mean, divided by n - 1 when n > 1 (n = 1: the sum).
double Variance(const std::vector<double>& values, double mean);
