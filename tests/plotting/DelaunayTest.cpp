// Triangulation: the edge cases, and the properties of the mesh on random and grid point sets.
#include "plotting/Delaunay.h"
#include "tests/plotting/PlotTestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

using plottest::Pt;

namespace {

struct Mesh {
    std::vector<Pt> vertices; // 1-based: vertices[0] unused
    std::vector<std::array<int, 3>> triangles;
    int messages = 0;
    bool spatialOrder = false;
};

Mesh triangulate(const std::vector<Pt>& pts, TDelaunayInsertion insertion = TDelaunayInsertion::SpatialOrder)
{
    TDelaunay d;
    Mesh m;
    d.OnMessage = [&m](const QString&) { ++m.messages; };
    d.SetInsertion(insertion);
    for (const Pt& p : pts)
        d.AddPoint(p.x, p.y, p.v);
    d.Execute();
    m.vertices.push_back({0, 0, 0});
    for (int i = 1; i < d.VertexCount(); ++i) {
        const auto& v = d.GetVertex(i);
        m.vertices.push_back({v.X(), v.Y(), v.Value()});
    }
    for (int i = 1; i <= d.TriangleCount(); ++i) {
        const auto& t = d.GetTriangle(i);
        m.triangles.push_back({t.VertexIndex(0), t.VertexIndex(1), t.VertexIndex(2)});
    }
    m.spatialOrder = d.InsertedInSpatialOrder();
    return m;
}

double cross(const Pt& a, const Pt& b, const Pt& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Convex hull area (monotone chain).
double hullArea(std::vector<Pt> pts)
{
    std::sort(pts.begin(), pts.end(), [](const Pt& a, const Pt& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<Pt> h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0)
            --k;
        h[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i - 1]) <= 0)
            --k;
        h[k++] = pts[i - 1];
    }
    h.resize(k - 1);
    double a = 0;
    for (size_t i = 0; i < h.size(); ++i) {
        const Pt& p = h[i];
        const Pt& q = h[(i + 1) % h.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return std::abs(a) / 2;
}

// Every property a valid mesh of these points has.
void expectValidMesh(const std::vector<Pt>& pts, const Mesh& m)
{
    const int n = int(pts.size());
    ASSERT_EQ(int(m.vertices.size()) - 1, n);
    double area = 0;
    for (const auto& t : m.triangles) {
        for (int k : t) {
            ASSERT_GE(k, 1);
            ASSERT_LE(k, n);
        }
        const Pt& a = m.vertices[size_t(t[0])];
        const Pt& b = m.vertices[size_t(t[1])];
        const Pt& c = m.vertices[size_t(t[2])];
        const double o = cross(a, b, c);
        // Clockwise in y-up coordinates.
        EXPECT_LT(o, 0) << "triangle " << t[0] << " " << t[1] << " " << t[2];
        area += std::abs(o) / 2;
        // No point strictly inside the circumcircle (with a relative tolerance for rounding).
        const double d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
        const double ux = ((a.x * a.x + a.y * a.y) * (b.y - c.y) + (b.x * b.x + b.y * b.y) * (c.y - a.y) +
                           (c.x * c.x + c.y * c.y) * (a.y - b.y)) / d;
        const double uy = ((a.x * a.x + a.y * a.y) * (c.x - b.x) + (b.x * b.x + b.y * b.y) * (a.x - c.x) +
                           (c.x * c.x + c.y * c.y) * (b.x - a.x)) / d;
        const double r2 = (a.x - ux) * (a.x - ux) + (a.y - uy) * (a.y - uy);
        for (int i = 1; i <= n; ++i) {
            const Pt& p = m.vertices[size_t(i)];
            const double d2 = (p.x - ux) * (p.x - ux) + (p.y - uy) * (p.y - uy);
            EXPECT_GE(d2, r2 * (1 - 1e-9)) << "point " << i << " inside a circumcircle";
        }
    }
    EXPECT_LE(area, hullArea(pts) * (1 + 1e-12));
    EXPECT_GT(area, 0.9 * hullArea(pts));
}

} // namespace

TEST(Delaunay, FewerThanThreePointsGiveNoTriangle)
{
    for (int n : {0, 2}) {
        TDelaunay d;
        for (int i = 0; i < n; ++i)
            d.AddPoint(i, i * 2, 0);
        d.Execute();
        EXPECT_EQ(d.TriangleCount(), 0);
        EXPECT_EQ(d.VertexCount(), n + 1);
    }
}

TEST(Delaunay, SquareGivesTwoTriangles)
{
    const std::vector<Pt> pts = {{10, 0, 1}, {0, 0, 2}, {10, 10, 3}, {0, 10, 4}};
    const Mesh m = triangulate(pts);
    ASSERT_EQ(m.triangles.size(), 2u);
    for (const auto& t : m.triangles)
        for (int k : t) {
            EXPECT_GE(k, 1);
            EXPECT_LE(k, 4);
        }
    EXPECT_EQ(m.vertices[1].x, 0);
}

TEST(Delaunay, TiesOnACircleSplitAStaggeredLayoutAcross)
{
    // Three levels of a staggered pseudosection (0.5 m steps): each diamond of four points lies on
    // one circle. A point on a circle counts as inside it, and a triangle is complete only when its
    // circle lies strictly left of the next point; together they split every diamond along its
    // horizontal diagonal. Either rule the other way round splits them vertically, and the bands
    // drawn over them change shape.
    std::vector<Pt> pts;
    for (int level = 1; level <= 3; ++level)
        for (int i = 0; i < 5 - level; ++i)
            pts.push_back({i + level * 0.5, -level * 0.5, 0});
    const Mesh m = triangulate(pts);
    using Corner = std::pair<double, double>;
    std::set<std::set<Corner>> got;
    for (const auto& t : m.triangles) {
        std::set<Corner> corners;
        for (int k : t)
            corners.insert({m.vertices[size_t(k)].x, m.vertices[size_t(k)].y});
        got.insert(corners);
    }
    const std::set<std::set<Corner>> expected = {
        {{3, -1}, {2.5, -0.5}, {3.5, -0.5}},   {{2, -1}, {2.5, -0.5}, {3, -1}},
        {{1, -1}, {0.5, -0.5}, {1.5, -0.5}},   {{2.5, -1.5}, {2, -1}, {3, -1}},
        {{1.5, -1.5}, {2, -1}, {2.5, -1.5}},   {{2, -1}, {1.5, -0.5}, {2.5, -0.5}},
        {{1.5, -1.5}, {1, -1}, {2, -1}},       {{1, -1}, {1.5, -0.5}, {2, -1}},
    };
    EXPECT_EQ(m.triangles.size(), expected.size());
    EXPECT_EQ(got, expected);
}

TEST(Delaunay, CollinearPointsGiveNoTriangle)
{
    const std::vector<std::vector<Pt>> cases = {
        {{0, 5, 0}, {10, 5, 0}, {20, 5, 0}}, // horizontal
        {{0, 0, 0}, {10, 7, 0}, {20, 14, 0}}, // slanting
    };
    for (const auto& pts : cases)
        EXPECT_TRUE(triangulate(pts).triangles.empty());
}

TEST(Delaunay, VerticesAreSortedByXAndZeroReturnsTheResultUnchanged)
{
    TDelaunay d;
    d.AddPoint(30, 1, 3);
    d.AddPoint(10, 2, 1);
    d.AddPoint(20, 0, 2);
    d.Execute();
    const TDelaunayVertex& v1 = d.GetVertex(1);
    EXPECT_EQ(v1.X(), 10);
    EXPECT_EQ(v1.Value(), 1);
    const TDelaunayVertex& v0 = d.GetVertex(0);
    EXPECT_EQ(&v0, &v1);
    EXPECT_EQ(v0.X(), 10);
    EXPECT_EQ(d.GetVertex(3).X(), 30);
    // The slot after the last point exists and holds defined data.
    (void)d.GetVertex(d.VertexCount());
}

TEST(Delaunay, CoincidentTriangleReportsAndDoesNotCrash)
{
    // In a point set smaller than the triangulator's 1e-6 tolerance every triangle has its corners
    // "at one height": its circumcircle cannot be computed, each such test reports and counts as
    // "not inside", and the run still ends with indices in range.
    auto pts = plottest::randomPoints(5, 1, 1, 11);
    for (Pt& p : pts) {
        p.x *= 1e-7;
        p.y *= 1e-7;
    }
    for (auto insertion : {TDelaunayInsertion::SpatialOrder, TDelaunayInsertion::SearchInXOrder,
                           TDelaunayInsertion::ScanInXOrder}) {
        const Mesh m = triangulate(pts, insertion);
        EXPECT_GT(m.messages, 0);
        for (const auto& t : m.triangles)
            for (int k : t) {
                EXPECT_GE(k, 1);
                EXPECT_LE(k, 5);
            }
    }
    const Mesh scanned = triangulate(pts, TDelaunayInsertion::ScanInXOrder);
    EXPECT_TRUE(triangulate(pts, TDelaunayInsertion::SearchInXOrder).triangles == scanned.triangles);
    // Such triangles are met in x order only: the spatial order leaves the points to it.
    const Mesh spatial = triangulate(pts);
    EXPECT_FALSE(spatial.spatialOrder);
    EXPECT_TRUE(spatial.triangles == scanned.triangles);
    EXPECT_EQ(spatial.messages, scanned.messages);
}

TEST(Delaunay, SmallExtentIsMeshedCorrectlyAfterEnlargingTheSupertriangle)
{
    // Points between 0.2 and 0.9: the truncated centre is 0, and the unenlarged supertriangle
    // would not hold them all.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        auto pts = plottest::randomPoints(40, 0.7, 0.7, seed);
        for (Pt& p : pts) {
            p.x += 0.2;
            p.y += 0.2;
        }
        const Mesh m = triangulate(pts);
        expectValidMesh(pts, m);
    }
    TDelaunay d;
    for (double x : {0.2, 0.9, 0.5})
        d.AddPoint(x, x == 0.5 ? 0.9 : 0.2, 0);
    d.Execute();
    EXPECT_EQ(d.TriangleCount(), 1);
}

TEST(Delaunay, LargeExtentKeepsTheGivenSupertriangle)
{
    TDelaunay d;
    for (const Pt& p : plottest::randomPoints(200, 100, 30, 7))
        d.AddPoint(p.x, p.y, p.v);
    d.Execute();
    EXPECT_FALSE(d.SuperTriangleEnlarged());
}

// Coordinates from a broken file can span more than a double holds, which leaves the curve's
// scale at zero: the triangles are still the scan's.
TEST(Delaunay, SpanBeyondTheLargestDoubleGivesTheScansTriangles)
{
    std::vector<Pt> pts = plottest::randomPoints(40, 100, 30, 11);
    pts.push_back({-1.5e308, 0, 0});
    pts.push_back({1.5e308, 1, 0});
    pts.push_back({2, -1.7e308, 0});
    pts.push_back({3, 1.7e308, 0});
    auto spatial = triangulate(pts).triangles;
    auto scanned = triangulate(pts, TDelaunayInsertion::ScanInXOrder).triangles;
    std::sort(spatial.begin(), spatial.end());
    std::sort(scanned.begin(), scanned.end());
    EXPECT_TRUE(spatial == scanned);
}

struct PointSetCase {
    const char* name;
    std::vector<Pt> (*make)();
    // No four points on one circle (nor near enough for rounding to decide), no three level
    // corners: the spatial order serves.
    bool generalPosition;
};

class DelaunayProperties : public ::testing::TestWithParam<PointSetCase> {};

TEST_P(DelaunayProperties, MeshIsValid)
{
    const auto pts = GetParam().make();
    expectValidMesh(pts, triangulate(pts));
}

TEST_P(DelaunayProperties, SearchingAroundThePointGivesTheLiteralScansTriangles)
{
    const auto pts = GetParam().make();
    const Mesh fast = triangulate(pts, TDelaunayInsertion::SearchInXOrder);
    const Mesh literal = triangulate(pts, TDelaunayInsertion::ScanInXOrder);
    ASSERT_EQ(fast.triangles.size(), literal.triangles.size());
    EXPECT_TRUE(fast.triangles == literal.triangles);
}

// In general position the spatial order gives the scan's triangles, each with its corners in the
// scan's order, listed by their last corner; on cocircular points it leaves them to the x order,
// whose result (slots included) is the scan's.
TEST_P(DelaunayProperties, SpatialOrderGivesTheScansTrianglesWithTheirCornersInOrder)
{
    const auto pts = GetParam().make();
    const Mesh spatial = triangulate(pts);
    const Mesh literal = triangulate(pts, TDelaunayInsertion::ScanInXOrder);
    EXPECT_EQ(spatial.spatialOrder, GetParam().generalPosition);
    if (!spatial.spatialOrder) {
        EXPECT_TRUE(spatial.triangles == literal.triangles);
        return;
    }
    for (size_t i = 0; i < spatial.triangles.size(); ++i) {
        const auto& t = spatial.triangles[i];
        EXPECT_GT(t[2], std::max(t[0], t[1])) << "triangle " << i << " does not end at its last corner";
        if (i > 0) {
            EXPECT_LE(spatial.triangles[i - 1][2], t[2]) << "triangle " << i << " out of order";
        }
    }
    auto expected = literal.triangles;
    auto got = spatial.triangles;
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_TRUE(got == expected) << got.size() << " triangles against " << expected.size();
}

INSTANTIATE_TEST_SUITE_P(
    PointSets, DelaunayProperties,
    ::testing::Values(PointSetCase{"random500", [] { return plottest::randomPoints(500, 100, 30, 1); }, true},
                      PointSetCase{"random2000", [] { return plottest::randomPoints(2000, 1000, 1000, 2); }, true},
                      PointSetCase{"randomSmall", [] { return plottest::randomPoints(300, 3, 3, 3); }, true},
                      PointSetCase{"grid30x10", [] { return plottest::gridPoints(30, 10, 1.0); }, false},
                      PointSetCase{"grid50x12", [] { return plottest::gridPoints(50, 12, 2.5); }, false},
                      PointSetCase{"pseudosection", [] { return plottest::wennerSchlumberger(52, 14, 5.0); }, false},
                      // Columns of points a little apart in x (a multi-level line): every point
                      // comes in x order at a random height among its column's.
                      PointSetCase{"jitteredColumns",
                                   [] {
                                       std::vector<Pt> pts;
                                       for (int i = 0; i < 3000; ++i)
                                           pts.push_back({(i % 60) * 2.5 + ((i * 7919) % 97) / 97.0,
                                                          1 + (i / 60) * 1.25 + ((i * 104729) % 89) / 178.0, 0});
                                       return pts;
                                   },
                                   true},
                      PointSetCase{"pointOnACircleRoundedOutside", plottest::pointOnACircleRoundedOutside, false},
                      // Whole-number positions: many points on one circle, each met at its edge.
                      PointSetCase{"wholeNumberCloud",
                                   [] {
                                       std::vector<Pt> pts;
                                       for (const Pt& p : plottest::randomPoints(900, 40, 12, 5)) {
                                           const Pt q{std::round(p.x), std::round(p.y * 2) / 2, 0};
                                           if (std::none_of(pts.begin(), pts.end(),
                                                            [&](const Pt& o) { return o.x == q.x && o.y == q.y; }))
                                               pts.push_back(q);
                                       }
                                       return pts;
                                   },
                                   false}),
    [](const ::testing::TestParamInfo<PointSetCase>& info) { return std::string(info.param.name); });

// In general position the result is exactly the Delaunay triangulation without the triangles whose
// circumcircle holds a corner of the supertriangle (centre truncated, half-width 2 dmax): checked
// against a brute-force Delaunay triangulation of a small random set.
TEST(Delaunay, EqualsTheDelaunayTrianglesClearOfTheSupertriangle)
{
    for (uint32_t seed : {21u, 22u, 23u}) {
        const auto pts = plottest::randomPoints(60, 100, 30, seed);
        const Mesh m = triangulate(pts);
        double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
        for (const Pt& p : pts) {
            xmin = std::min(xmin, p.x);
            xmax = std::max(xmax, p.x);
            ymin = std::min(ymin, p.y);
            ymax = std::max(ymax, p.y);
        }
        const double dmax = std::max(xmax - xmin, ymax - ymin);
        const double xmid = std::trunc((xmax + xmin) / 2), ymid = std::trunc((ymax + ymin) / 2);
        const Pt super[3] = {{xmid - 2 * dmax, ymid - dmax, 0}, {xmid, ymid + 2 * dmax, 0}, {xmid + 2 * dmax, ymid - dmax, 0}};
        const auto strictlyInside = [](const Pt& a, const Pt& b, const Pt& c, const Pt& p) {
            // In-circle determinant, sign-corrected for the triangle's orientation.
            const double adx = a.x - p.x, ady = a.y - p.y, bdx = b.x - p.x, bdy = b.y - p.y, cdx = c.x - p.x,
                         cdy = c.y - p.y;
            const double det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) -
                               (bdx * bdx + bdy * bdy) * (adx * cdy - cdx * ady) +
                               (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
            return (cross(a, b, c) > 0 ? det : -det) > 1e-6;
        };
        std::set<std::array<double, 6>> expected, actual;
        const auto key = [](Pt a, Pt b, Pt c) {
            std::array<std::pair<double, double>, 3> v = {{{a.x, a.y}, {b.x, b.y}, {c.x, c.y}}};
            std::sort(v.begin(), v.end());
            return std::array<double, 6>{v[0].first, v[0].second, v[1].first, v[1].second, v[2].first, v[2].second};
        };
        const size_t n = pts.size();
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                for (size_t k = j + 1; k < n; ++k) {
                    if (std::abs(cross(pts[i], pts[j], pts[k])) < 1e-9)
                        continue;
                    bool empty = true;
                    for (size_t q = 0; q < n && empty; ++q)
                        if (q != i && q != j && q != k && strictlyInside(pts[i], pts[j], pts[k], pts[q]))
                            empty = false;
                    for (const Pt& s : super)
                        if (empty && strictlyInside(pts[i], pts[j], pts[k], s))
                            empty = false;
                    if (empty)
                        expected.insert(key(pts[i], pts[j], pts[k]));
                }
        for (const auto& t : m.triangles)
            actual.insert(key(m.vertices[size_t(t[0])], m.vertices[size_t(t[1])], m.vertices[size_t(t[2])]));
        EXPECT_EQ(actual.size(), m.triangles.size());
        EXPECT_TRUE(actual == expected) << "seed " << seed << ": " << actual.size() << " vs " << expected.size();
    }
}
