// The few plane geometry functions the mesh clipping needs (segment intersection, rectangle test).
#pragma once

#include <optional>

struct GeoPoint {
    double x = 0;
    double y = 0;
};

// Where the closed segments p1-p2 and q1-q2 meet, as the parameter t along p1-p2 (0..1) and the
// point. Touching ends meet. For collinear overlapping segments the point is the first point of
// the overlap along p1-p2. The point is computed along p1-p2, so a very long q (a border line
// spanning +-1e300) costs no precision; on an axis-parallel q the point is put exactly on q's line.
struct SegmentHit {
    double t = 0;
    GeoPoint point;
};
std::optional<SegmentHit> SegmentIntersection(GeoPoint p1, GeoPoint p2, GeoPoint q1, GeoPoint q2);

// Whether the point lies in the rectangle spanned by two corners, borders included, whatever the
// order of the corners.
bool PointInRectangle(double x, double y, double x1, double y1, double x2, double y2);

// Twice the signed area of the triangle (positive when a, b, c run counter-clockwise).
inline double SignedArea2(GeoPoint a, GeoPoint b, GeoPoint c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}
