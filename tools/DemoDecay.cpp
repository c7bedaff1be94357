#include "tools/DemoDecay.h"

#include <algorithm>
#include <cmath>

namespace demo {

double chargeabilityAt(const std::vector<double>& mids, const std::vector<double>& ip, double t)
{
    const size_t n = std::min(mids.size(), ip.size());
    if (n == 0)
        return 0.0;
    if (n == 1)
        return ip[0];
    size_t b = 1;
    while (b + 1 < n && mids[b] < t)
        ++b;
    const size_t a = b - 1;
    const double span = mids[b] - mids[a];
    double value = ip[a];
    if (span > 0) {
        if (ip[a] > 0 && ip[b] > 0)
            value = ip[a] * std::exp(std::log(ip[b] / ip[a]) / span * (t - mids[a]));
        else
            value = ip[a] + (ip[b] - ip[a]) / span * (t - mids[a]);
    }
    double largest = 0;
    for (size_t k = 0; k < n; ++k)
        largest = std::max(largest, std::abs(ip[k]));
    return std::clamp(value, -3 * largest, 3 * largest);
}

} // namespace demo
