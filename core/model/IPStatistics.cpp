/*
 * Plain statistics used by the tasks: a length-weighted average over a window range, a mean with
 * min and max, and a sample variance.
 */
#include "core/model/IPStatistics.h"

#include "common/KXException.h"

#include <algorithm>

double SummarisedIP(const TTaskDataset& data, int dpIndex, int startIndex, int endIndex,
                    const std::vector<double>& windowLengths)
{
    // Example: a range of 0..5 over 3 IP values runs k = 1..3. Entry 0 of windowLengths is never
    // used as a weight.
    const int s = std::max(startIndex, 1);
    const int e = std::min(endIndex, data.number_of_ip_values());
    double numerator = 0.0;
    double denominator = 0.0;
    for (int k = s; k <= e; ++k) {
        // The check comes before the indexing, so a list shorter than the range raises instead of
        // reading past its end.
        if (static_cast<size_t>(k) >= windowLengths.size())
            throw KXException(QStringLiteral("List index out of bounds (%1)").arg(k));
        const double length = windowLengths[static_cast<size_t>(k)];
        numerator += length * data.IP.window(dpIndex, k);
        denominator += length;
    }
    return denominator != 0.0 ? numerator / denominator : 0.0;
}

double MeanAssignMinMax(const std::vector<double>& values, double& min, double& max)
{
    min = 1e35;
    max = 1e-35;
    double sum = 0.0;
    for (const double v : values) {
        if (v > max)
            max = v;
        if (v < min)
            min = v;
        sum += v;
    }
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

double Variance(const std::vector<double>& values, double mean)
{
    double sum = 0.0;
    for (const double v : values)
        sum += (v - mean) * (v - mean);
    // With one value the sum is returned undivided, which avoids dividing by zero.
    return values.size() > 1 ? sum / static_cast<double>(values.size() - 1) : sum;
}
