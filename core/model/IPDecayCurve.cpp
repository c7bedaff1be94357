/*
 * Builds decay-curve points from a dataset's IP windows and formats measure ids. windowLength
 * gives decayPoints the length of each window.
 */
#include "core/model/IPDecayCurve.h"

#include "common/RIP_Types.h"
#include "core/model/MM_Dataset.h"

#include <algorithm>
#include <cstdlib>

namespace IPDecayCurve {

double windowLength(const std::vector<double>& windowList, int w)
{
    if (windowList.empty() || w < 0)
        return 0.0;
    // Example: a list of 4 entries with w = 6 gives entry 3.
    return windowList[static_cast<size_t>(std::min<int>(w, static_cast<int>(windowList.size()) - 1))];
}

QList<QPointF> decayPoints(const TTaskDataset& dataset, int row, const std::vector<double>& windowList)
{
    QList<QPointF> points;
    const int windows = std::min(dataset.number_of_ip_values(), MaxIPWindows);
    points.reserve(windows);
    double t = 0.0;
    for (int w = 1; w <= windows; ++w) {
        const double len = windowLength(windowList, w);
        // t is the running sum in ms. Example: lengths 0.02 and 0.04 s give x = 10 ms for window 1
        // and 20 + 20 = 40 ms for window 2.
        points.append(QPointF(t + 0.5 * len * 1000.0, dataset.IP.window(row, w)));
        t += len * 1000.0;
    }
    return points;
}

QString measureIdText(int measureId)
{
    // The value is widened to long long before abs, so the smallest int can be negated. Example:
    // -7 gives "-000007".
    const QString digits = QString::number(std::abs(static_cast<long long>(measureId))).rightJustified(6, QLatin1Char('0'));
    return measureId < 0 ? QLatin1Char('-') + digits : digits;
}

} // namespace IPDecayCurve
