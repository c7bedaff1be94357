// Contours: level sets, band layers, the filled bands against an analytic clip of each triangle,
// iso-lines and triangle edges.
#include "plotting/CadMesh.h"
#include "plotting/Geometry.h"
#include "tests/plotting/PlotTestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

struct VPt {
    double x, y, v;
};

// The part of a triangle (as a polygon with linear values) where lo <= v <= hi.
std::vector<VPt> clipToBand(std::vector<VPt> poly, double lo, double hi)
{
    const auto clip = [](const std::vector<VPt>& in, double level, bool keepAbove) {
        std::vector<VPt> out;
        const auto inside = [&](const VPt& p) { return keepAbove ? p.v >= level : p.v <= level; };
        for (size_t i = 0; i < in.size(); ++i) {
            const VPt& a = in[i];
            const VPt& b = in[(i + 1) % in.size()];
            if (inside(a))
                out.push_back(a);
            if (inside(a) != inside(b)) {
                const double t = (level - a.v) / (b.v - a.v);
                out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), level});
            }
        }
        return out;
    };
    if (std::isfinite(lo))
        poly = clip(poly, lo, true);
    if (std::isfinite(hi) && !poly.empty())
        poly = clip(poly, hi, false);
    return poly;
}

double polygonArea(const std::vector<VPt>& p)
{
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i)
        a += p[i].x * p[(i + 1) % p.size()].y - p[(i + 1) % p.size()].x * p[i].y;
    return std::abs(a) / 2;
}

double solidArea(const TCadSolid& s)
{
    const auto P = [&](int i) { return GeoPoint{s.Points(i)->X(), s.Points(i)->Y()}; };
    double a = std::abs(SignedArea2(P(0), P(1), P(2))) / 2;
    if (!s.IsSolid3())
        a += std::abs(SignedArea2(P(0), P(2), P(3))) / 2;
    return a;
}

// The mesh drawing `tri` onto `canvas` in the given style.
void wireMesh(TCadMesh& mesh, TCadCanvas& canvas, TTriangle& tri, TMeshType type)
{
    mesh.SetCadCanvas(&canvas);
    mesh.SetTriangle(&tri);
    mesh.SetMeshType(type);
}

// The value at (x, y) of the plane through the triangle's corners.
double interpolate(const TTriangleElement& e, double x, double y)
{
    const auto* a = e.TriPoints(1);
    const auto* b = e.TriPoints(2);
    const auto* c = e.TriPoints(3);
    const double d = (b->Y() - c->Y()) * (a->X() - c->X()) + (c->X() - b->X()) * (a->Y() - c->Y());
    const double l1 = ((b->Y() - c->Y()) * (x - c->X()) + (c->X() - b->X()) * (y - c->Y())) / d;
    const double l2 = ((c->Y() - a->Y()) * (x - c->X()) + (a->X() - c->X()) * (y - c->Y())) / d;
    return l1 * a->Value() + l2 * b->Value() + (1 - l1 - l2) * c->Value();
}

struct BandCheck {
    int trianglesChecked = 0;
    int mismatches = 0;
};

// For every element of the point set: the band solids drawn for it cover, band by band, exactly
// the area where the triangle's values lie in the band, and every solid corner is in its band.
BandCheck checkBands(TTriangle& tri, const std::vector<double>& levels)
{
    TCadCanvas canvas(std::make_shared<FixedRatioTextMeasurer>());
    TCadMesh mesh;
    wireMesh(mesh, canvas, tri, mtFilled);
    mesh.IsoLines()->SetSize(int(levels.size()));
    mesh.IsoLines()->SetAutoUpdate(false);
    for (size_t i = 0; i < levels.size(); ++i)
        mesh.IsoLines()->SetIsoValue(int(i), levels[i]);
    // The band layers, then one triangle at a time.
    TTriangle none;
    mesh.SetTriangle(&none);
    mesh.Execute();
    mesh.SetTriangle(&tri);
    const int bands = int(levels.size()) + 1;
    BandCheck result;
    for (int e = 0; e < tri.ElementCount(); ++e) {
        const TTriangleElement& el = *tri.Elements(e);
        std::vector<int> before(size_t(bands), 0);
        for (int j = 0; j < bands; ++j)
            before[size_t(j)] = mesh.IntervalLayers()[size_t(j)].lock()->Count();
        mesh.DrawElementBands(el);
        const double triArea = polygonArea({{el.TriPoints(1)->X(), el.TriPoints(1)->Y(), 0},
                                            {el.TriPoints(2)->X(), el.TriPoints(2)->Y(), 0},
                                            {el.TriPoints(3)->X(), el.TriPoints(3)->Y(), 0}});
        const double tol = 1e-9 * std::max(1.0, triArea);
        for (int j = 0; j < bands; ++j) {
            const double lo = j == 0 ? -std::numeric_limits<double>::infinity() : levels[size_t(j - 1)];
            const double hi = j == bands - 1 ? std::numeric_limits<double>::infinity() : levels[size_t(j)];
            std::vector<VPt> poly;
            for (int k = 1; k <= 3; ++k)
                poly.push_back({el.TriPoints(k)->X(), el.TriPoints(k)->Y(), el.TriPoints(k)->Value()});
            const double expected = polygonArea(clipToBand(poly, lo, hi));
            const auto layer = mesh.IntervalLayers()[size_t(j)].lock();
            double drawn = 0;
            for (int s = before[size_t(j)]; s < layer->Count(); ++s) {
                const auto* solid = dynamic_cast<const TCadSolid*>(layer->Elements(s));
                EXPECT_TRUE(solid);
                if (!solid)
                    continue;
                drawn += solidArea(*solid);
                const double span = std::max(1.0, std::abs(hi - lo) < 1e300 ? std::abs(hi - lo) : 1.0);
                // (A cut piece can have no area; its solids have none either and no plane to check.)
                for (int c = 0; c < 4 && triArea > 1e-12; ++c) {
                    const double v = interpolate(el, solid->Points(c)->X(), solid->Points(c)->Y());
                    EXPECT_GE(v, lo - 1e-7 * span) << "element " << e << " band " << j;
                    EXPECT_LE(v, hi + 1e-7 * span) << "element " << e << " band " << j;
                }
            }
            if (std::abs(drawn - expected) > tol) {
                ++result.mismatches;
                ADD_FAILURE() << "element " << e << " band " << j << ": drawn " << drawn << ", expected " << expected;
            }
        }
        ++result.trianglesChecked;
    }
    return result;
}

void addPoints(TTriangle& t, const std::vector<plottest::Pt>& pts)
{
    t.Clear();
    for (const auto& p : pts)
        t.AddPoint(p.x, p.y, p.v);
    t.Execute();
}

} // namespace

TEST(IsoLines, SizeMakesLevelsAndBandsWithTheirColours)
{
    TIsoLines iso;
    iso.SetSize(13);
    EXPECT_EQ(iso.IntervalSize(), 14);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(iso.GetIsoColor(i), i + 1);
        EXPECT_EQ(iso.GetIsoValue(i), 0);
    }
    for (int j = 0; j < 14; ++j)
        EXPECT_EQ(iso.GetIntervalColor(j), j + 1);
    EXPECT_EQ(iso.GetIsoColor(13), 256);
    EXPECT_EQ(iso.GetIntervalColor(14), 256);
    EXPECT_EQ(iso.GetIsoValue(-1), 0);
    iso.SetIsoValue(20, 5); // ignored
    iso.SetMin(0);
    iso.SetMax(12);
    EXPECT_DOUBLE_EQ(iso.GetIsoValue(12), 12);
    EXPECT_DOUBLE_EQ(iso.GetIsoValue(3), 3);
    iso.SetAutoUpdate(false);
    iso.SetMax(100);
    EXPECT_DOUBLE_EQ(iso.GetIsoValue(12), 12);
    EXPECT_TRUE(iso.InsideInterval(0, 0));
    EXPECT_TRUE(iso.InsideInterval(1, 0)); // a value on a level is in both bands
    EXPECT_TRUE(iso.InsideInterval(13, 12));
    EXPECT_FALSE(iso.InsideInterval(13, 11.9));
    iso.SetSize(1); // one level: no division by zero
    iso.UpdateLevels();
    EXPECT_EQ(iso.GetIsoValue(0), 0);
}

TEST(CadMesh, FilledBandsOfTheWorkedExample)
{
    // Levels 5 and 15, corners 0, 10, 20.
    TTriangle tri;
    addPoints(tri, {{0, 0, 0}, {10, 0, 10}, {5, 10, 20}});
    ASSERT_EQ(tri.ElementCount(), 1);
    TCadCanvas canvas(std::make_shared<FixedRatioTextMeasurer>());
    TCadMesh mesh;
    wireMesh(mesh, canvas, tri, mtFilled);
    mesh.IsoLines()->SetSize(2);
    mesh.IsoLines()->SetAutoUpdate(false);
    mesh.IsoLines()->SetIsoValue(0, 5);
    mesh.IsoLines()->SetIsoValue(1, 15);
    mesh.Execute();
    ASSERT_EQ(canvas.LayerCount(), 4);
    EXPECT_EQ(canvas.Layers(1)->Name(), "ZMINTERVAL_0");
    EXPECT_EQ(canvas.Layers(3)->Name(), "ZMINTERVAL_2");
    EXPECT_EQ(canvas.Layers(3)->Color(), 3);
    EXPECT_EQ(canvas.Layers(1)->Count(), 1);
    EXPECT_EQ(canvas.Layers(2)->Count(), 3);
    EXPECT_EQ(canvas.Layers(3)->Count(), 1);
    // The band solids take the canvas's current colour (by layer).
    EXPECT_TRUE(canvas.Layers(1)->Elements(0)->ColorByLayer());

    // Executing again replaces the band layers instead of piling them up.
    mesh.Execute();
    EXPECT_EQ(canvas.LayerCount(), 4);
}

TEST(CadMesh, TriangleInsideOneBandIsOneSolidInCornerOrder)
{
    TTriangle tri;
    addPoints(tri, {{0, 0, 1}, {10, 0, 2}, {5, 10, 3}});
    TCadCanvas canvas(std::make_shared<FixedRatioTextMeasurer>());
    TCadMesh mesh;
    wireMesh(mesh, canvas, tri, mtFilled);
    mesh.IsoLines()->SetSize(13);
    mesh.IsoLines()->SetMin(10);
    mesh.IsoLines()->SetMax(22);
    mesh.Execute();
    ASSERT_EQ(canvas.LayerCount(), 15);
    ASSERT_EQ(canvas.Layers(1)->Count(), 1);
    const auto* s = dynamic_cast<const TCadSolid*>(canvas.Layers(1)->Elements(0));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->IsSolid3());
    const TTriangleElement* e = tri.Elements(0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(s->Points(k)->X(), e->TriPoints(k + 1)->X());
        EXPECT_EQ(s->Points(k)->Y(), e->TriPoints(k + 1)->Y());
    }
}

TEST(CadMesh, BandsMatchTheAnalyticClipOnAPseudosection)
{
    TTriangle tri;
    addPoints(tri, plottest::wennerSchlumberger(52, 14, 5.0));
    auto& r = tri.TriangleClipRect();
    r.SetLeft(20);
    r.SetRight(230);
    r.SetTop(tri.MaxPoint().Y());
    r.SetBottom(-25);
    tri.Clip();
    ASSERT_GT(tri.ElementCount(), 500);
    // 13 logarithmic levels between the value range, none equal to a data value.
    std::vector<double> levels;
    for (int i = 0; i < 13; ++i)
        levels.push_back(25 * std::pow(180.0 / 25, i / 12.0) + 1e-7);
    const BandCheck c = checkBands(tri, levels);
    EXPECT_EQ(c.trianglesChecked, tri.ElementCount());
    EXPECT_EQ(c.mismatches, 0);
}

TEST(CadMesh, BandsMatchTheAnalyticClipOnRandomTriangles)
{
    TTriangle tri;
    addPoints(tri, plottest::randomPoints(400, 100, 100, 5));
    const BandCheck c = checkBands(tri, {20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 260});
    EXPECT_EQ(c.mismatches, 0);
}

TEST(CadMesh, BandsHaveNoHolesWhereCornersLieExactlyOnLevels)
{
    // The example that left part of band 1 unpainted: corner values 5 (a level), 10, 20.
    TTriangle single;
    addPoints(single, {{0, 0, 5}, {10, -3, 10}, {8, 9, 20}});
    EXPECT_EQ(checkBands(single, {5, 15}).mismatches, 0);

    // Whole-number values on whole-number levels: many corners and crossings coincide.
    std::vector<plottest::Pt> pts = plottest::randomPoints(300, 50, 50, 9);
    std::mt19937 rng(3);
    for (auto& p : pts)
        p.v = double(std::uniform_int_distribution<int>(0, 12)(rng));
    TTriangle tri;
    addPoints(tri, pts);
    EXPECT_EQ(checkBands(tri, {2, 4, 6, 8, 10}).mismatches, 0);
}

// Bands that lie wholly beside a triangle's values are passed over; those that only touch it at a
// level must not be: a triangle flat on a level belongs to both bands, a corner on a level to both;
// levels given in descending or equal order make empty bands that must not hide the others.
TEST(CadMesh, BandsTouchingATriangleOnlyAtALevelAreStillDrawn)
{
    const struct {
        const char* name;
        std::vector<plottest::Pt> corners;
        std::vector<double> levels;
    } cases[] = {
        {"flat on a middle level", {{0, 0, 10}, {10, 0, 10}, {5, 8, 10}}, {5, 10, 15}},
        {"flat on the lowest level", {{0, 0, 5}, {10, 0, 5}, {5, 8, 5}}, {5, 10, 15}},
        {"flat on the highest level", {{0, 0, 15}, {10, 0, 15}, {5, 8, 15}}, {5, 10, 15}},
        {"highest corner on a level", {{0, 0, 2}, {10, 0, 7}, {5, 8, 10}}, {5, 10, 15}},
        {"lowest corner on a level", {{0, 0, 10}, {10, 0, 12}, {5, 8, 20}}, {5, 10, 15}},
        {"descending levels", {{0, 0, 2}, {10, 0, 9}, {5, 8, 17}}, {15, 10, 5}},
        {"equal levels", {{0, 0, 2}, {10, 0, 10}, {5, 8, 17}}, {10, 10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTriangle tri;
        addPoints(tri, c.corners);
        ASSERT_EQ(tri.ElementCount(), 1);
        EXPECT_EQ(checkBands(tri, c.levels).mismatches, 0);
    }
}

TEST(CadMesh, IsoLinesOneSegmentPerCrossingAndEdgesOnTheLevel)
{
    TTriangle tri;
    // Two triangles sharing the edge (0,3)-(0,-3), whose corners both hold 5.
    addPoints(tri, {{-10, 0, 0}, {10, 0, 10}, {0, 3, 5}, {0, -3, 5}});
    ASSERT_EQ(tri.ElementCount(), 2);
    TCadCanvas canvas(std::make_shared<FixedRatioTextMeasurer>());
    TCadMesh mesh;
    wireMesh(mesh, canvas, tri, mtIsolines);
    mesh.IsoLines()->SetSize(2);
    mesh.IsoLines()->SetAutoUpdate(false);
    mesh.IsoLines()->SetIsoValue(0, 2.5);
    mesh.IsoLines()->SetIsoValue(1, 5);
    mesh.Execute();
    ASSERT_EQ(canvas.LayerCount(), 3);
    EXPECT_EQ(canvas.Layers(1)->Name(), "ZMISO_0");
    EXPECT_EQ(canvas.Layers(2)->Color(), 2);
    EXPECT_EQ(canvas.Layers(1)->Count(), 1); // level 2.5 crosses the left triangle only
    // Level 5: the shared edge lies on it in both triangles, and in the right triangle (values
    // 10, 5, 5) the level also "crosses" at the two corners; the left one (0, 5, 5) has no crossing.
    EXPECT_EQ(canvas.Layers(2)->Count(), 3);
    int onEdge = 0;
    for (int i = 0; i < canvas.Layers(2)->Count(); ++i) {
        const auto* l = dynamic_cast<const TCadSimpleLine*>(canvas.Layers(2)->Elements(i));
        ASSERT_TRUE(l);
        if (l->StartPoint().X() == 0 && l->EndPoint().X() == 0 && std::abs(l->StartPoint().Y() - l->EndPoint().Y()) == 6)
            ++onEdge;
    }
    EXPECT_EQ(onEdge, 3);
}

TEST(CadMesh, TriangleEdgesLayerStaysWhenBandsAreCleared)
{
    TTriangle tri;
    addPoints(tri, {{0, 0, 0}, {10, 0, 10}, {5, 10, 5}});
    TCadCanvas canvas(std::make_shared<FixedRatioTextMeasurer>());
    TCadMesh mesh;
    wireMesh(mesh, canvas, tri, mtTriangles);
    mesh.Execute();
    ASSERT_EQ(canvas.LayerCount(), 2);
    EXPECT_EQ(canvas.Layers(1)->Name(), "ZMTRIANGLES");
    const auto* pl = dynamic_cast<const TCadPolyLine*>(canvas.Layers(1)->Elements(0));
    ASSERT_TRUE(pl);
    EXPECT_EQ(pl->Count(), 4);
    EXPECT_EQ(mesh.TriangleLayer().get(), canvas.Layers(1));
    mesh.SetMeshType(mtFilled);
    mesh.Execute();
    EXPECT_EQ(canvas.GetLayerIndex("ZMTRIANGLES"), 1);
    mesh.Clear();
    EXPECT_EQ(canvas.LayerCount(), 2);
}

TEST(CadMesh, ClearAfterTheCanvasWasClearedDeletesNothingElse)
{
    TTriangle tri;
    addPoints(tri, {{0, 0, 0}, {10, 0, 10}, {5, 10, 5}});
    TCadCanvas canvas(std::make_shared<FixedRatioTextMeasurer>());
    TCadMesh mesh;
    wireMesh(mesh, canvas, tri, mtFilled);
    mesh.IsoLines()->SetSize(3);
    mesh.Execute();
    canvas.Clear(); // frees the band layers
    for (const char* name : {"NOTATION", "TITLES", "X", "Y"})
        canvas.AddLayer(name); // may reuse the freed memory
    mesh.Clear();
    EXPECT_EQ(canvas.LayerCount(), 5);
}
