#include "plotting/SeriesDecimation.h"

#include <algorithm>
#include <cmath>

namespace SeriesDecimation {

QList<QPointF> minMaxEnvelope(const QList<QPointF>& sorted, double xMin, double xMax, int pixelWidth, int threshold)
{
    if (sorted.isEmpty())
        return {};
    const auto byX = [](const QPointF& p, double x) { return p.x() < x; };
    qsizetype first = std::lower_bound(sorted.begin(), sorted.end(), xMin, byX) - sorted.begin();
    qsizetype last = std::upper_bound(sorted.begin(), sorted.end(), xMax,
                                      [](double x, const QPointF& p) { return x < p.x(); }) -
                     sorted.begin() - 1;
    // The neighbours outside the window keep the lines running to the plot's edges.
    first = std::max<qsizetype>(0, first - 1);
    last = std::min<qsizetype>(sorted.size() - 1, last + 1);
    if (last < first)
        return {};
    const qsizetype count = last - first + 1;
    if (count <= threshold || !(xMax > xMin) || pixelWidth <= 0)
        return sorted.mid(first, count);

    const int buckets = 2 * pixelWidth;
    const double width = (xMax - xMin) / buckets;
    QList<QPointF> out;
    out.reserve(2 * buckets + 4);
    qsizetype i = first;
    // The left neighbour lies outside the window: kept as it is.
    if (sorted[i].x() < xMin)
        out.append(sorted[i++]);
    while (i <= last && sorted[i].x() <= xMax) {
        const long long bucket = static_cast<long long>(std::floor((sorted[i].x() - xMin) / width));
        qsizetype lo = i;
        qsizetype hi = i;
        for (++i; i <= last && sorted[i].x() <= xMax &&
                  static_cast<long long>(std::floor((sorted[i].x() - xMin) / width)) == bucket;
             ++i) {
            if (sorted[i].y() < sorted[lo].y())
                lo = i;
            if (sorted[i].y() > sorted[hi].y())
                hi = i;
        }
        out.append(sorted[std::min(lo, hi)]);
        if (lo != hi)
            out.append(sorted[std::max(lo, hi)]);
    }
    for (; i <= last; ++i)
        out.append(sorted[i]);
    return out;
}

} // namespace SeriesDecimation
