#include "plotting/Geometry.h"

#include <algorithm>
#include <cmath>

namespace {

bool within(double v, double a, double b)
{
    return std::min(a, b) <= v && v <= std::max(a, b);
}

} // namespace

std::optional<SegmentHit> SegmentIntersection(GeoPoint p1, GeoPoint p2, GeoPoint q1, GeoPoint q2)
{
    const double dx = p2.x - p1.x, dy = p2.y - p1.y;
    // q's direction scaled to unit size, so that +-1e300 spans neither overflow nor cancel.
    double ex = q2.x - q1.x, ey = q2.y - q1.y;
    const double len = std::max(std::abs(ex), std::abs(ey));
    const bool qPoint = len == 0 || !std::isfinite(len);
    if (!qPoint) {
        ex /= len;
        ey /= len;
    }
    const bool qVertical = q1.x == q2.x;
    const bool qHorizontal = q1.y == q2.y;
    const double wx = q1.x - p1.x, wy = q1.y - p1.y;

    const auto onQ = [&](GeoPoint x) {
        if (qVertical && qHorizontal)
            return x.x == q1.x && x.y == q1.y;
        if (qVertical)
            return x.x == q1.x && within(x.y, q1.y, q2.y);
        if (qHorizontal)
            return x.y == q1.y && within(x.x, q1.x, q2.x);
        // General q: the parameter along q from the projection, closed range.
        const double qx = q2.x - q1.x, qy = q2.y - q1.y;
        const double u = ((x.x - q1.x) * qx + (x.y - q1.y) * qy) / (qx * qx + qy * qy);
        return u >= 0 && u <= 1;
    };
    const auto at = [&](double t) {
        GeoPoint x{p1.x + t * dx, p1.y + t * dy};
        if (t == 0)
            x = p1;
        else if (t == 1)
            x = p2;
        if (qVertical)
            x.x = q1.x;
        if (qHorizontal)
            x.y = q1.y;
        return x;
    };

    const double denom = qPoint ? 0 : dx * ey - dy * ex;
    if (denom != 0) {
        const double t = (wx * ey - wy * ex) / denom;
        if (!(t >= 0 && t <= 1))
            return std::nullopt;
        const GeoPoint x = at(t);
        if (!onQ(x))
            return std::nullopt;
        return SegmentHit{t, x};
    }
    // Parallel (or a degenerate segment): they meet only when collinear.
    const double pl = dx * dx + dy * dy;
    if (pl == 0) { // p is a point
        if (onQ(p1) && (qPoint ? (p1.x == q1.x && p1.y == q1.y) : (wx * ey - wy * ex) == 0))
            return SegmentHit{0, p1};
        return std::nullopt;
    }
    if (wx * dy - wy * dx != 0)
        return std::nullopt; // parallel, not collinear
    // Collinear: the overlap of [0, 1] with q's parameter range along p.
    const double ta = ((q1.x - p1.x) * dx + (q1.y - p1.y) * dy) / pl;
    const double tb = ((q2.x - p1.x) * dx + (q2.y - p1.y) * dy) / pl;
    const double lo = std::max(0.0, std::min(ta, tb));
    const double hi = std::min(1.0, std::max(ta, tb));
    if (!(lo <= hi))
        return std::nullopt;
    GeoPoint x{p1.x + lo * dx, p1.y + lo * dy};
    if (lo == 0)
        x = p1;
    return SegmentHit{lo, x};
}

bool PointInRectangle(double x, double y, double x1, double y1, double x2, double y2)
{
    return within(x, x1, x2) && within(y, y1, y2);
}
