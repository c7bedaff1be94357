// Triangulated point set: duplicate rules, meshing extents, clipping, Split and level crossings.
#include "plotting/Geometry.h"
#include "plotting/Triangle.h"
#include "tests/plotting/PlotTestData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// An element with its own three corners.
TRef<TTriangleElement> element(double x1, double y1, double v1, double x2, double y2, double v2, double x3, double y3,
                               double v3)
{
    TRef<TTriangleElement> e(new TTriangleElement);
    e->SetTriPoints(1, new TTrianglePoint(x1, y1, v1));
    e->SetTriPoints(2, new TTrianglePoint(x2, y2, v2));
    e->SetTriPoints(3, new TTrianglePoint(x3, y3, v3));
    return e;
}

TRef<TTriangleLine> line(double x1, double y1, double x2, double y2)
{
    TRef<TTriangleLine> l(new TTriangleLine);
    l->StartPoint()->SetX(x1);
    l->StartPoint()->SetY(y1);
    l->EndPoint()->SetX(x2);
    l->EndPoint()->SetY(y2);
    return l;
}

double area(const TTriangleElement* e)
{
    const auto* a = e->TriPoints(1);
    const auto* b = e->TriPoints(2);
    const auto* c = e->TriPoints(3);
    return std::abs(SignedArea2({a->X(), a->Y()}, {b->X(), b->Y()}, {c->X(), c->Y()})) / 2;
}

} // namespace

struct DuplicateCase {
    TTriangleDuplicateProcessing rule;
    double expected;
};

class TriangleDuplicates : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(TriangleDuplicates, RepeatedPositionFollowsTheRule)
{
    TTriangle t;
    t.Clear();
    t.SetDuplicateProcessing(GetParam().rule);
    for (double v : {1.0, 2.0, 4.0})
        t.AddPoint(5, -3, v);
    ASSERT_EQ(t.PointCount(), 1);
    EXPECT_EQ(t.Points(0)->Value(), GetParam().expected);
    EXPECT_EQ(t.MaxValue(), 1);
    EXPECT_EQ(t.MinValue(), 1);
    t.AddPoint(0, 0, 0);
    t.AddPoint(10, 0, 0);
    t.Execute();
    EXPECT_EQ(t.MaxValue(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, TriangleDuplicates,
                         ::testing::Values(DuplicateCase{tdIgnore, 1}, DuplicateCase{tdReplace, 4},
                                           DuplicateCase{tdMean, 2.75}));

TEST(Triangle, FewerThanThreePointsGiveAnEmptyMesh)
{
    TTriangle t;
    t.AddPoint(0, 0, 1);
    t.AddPoint(1, 1, 1);
    t.Execute();
    EXPECT_EQ(t.ElementCount(), 0);
    EXPECT_EQ(t.MinPoint().X(), 1e300);
    EXPECT_EQ(t.MaxPoint().Y(), -1e300);
}

TEST(Triangle, ExecuteSortsPointsAndRecordsExtents)
{
    TTriangle t;
    t.Clear();
    for (const auto& p : plottest::wennerSchlumberger(20, 5, 2.0))
        t.AddPoint(p.x, p.y, p.v);
    t.Execute();
    ASSERT_GT(t.ElementCount(), 0);
    for (int i = 1; i < t.PointCount(); ++i)
        EXPECT_LE(t.Points(i - 1)->X(), t.Points(i)->X());
    EXPECT_EQ(t.MinPoint().X(), t.Points(0)->X());
    EXPECT_EQ(t.MaxPoint().X(), t.Points(t.PointCount() - 1)->X());
    for (int i = 0; i < t.ElementCount(); ++i)
        for (int k = 1; k <= 3; ++k)
            ASSERT_NE(t.Elements(i)->TriPoints(k), nullptr);
}

TEST(TriangleClip, WholeTrianglesByTheirCorners)
{
    TTriangle t;
    t.Clear();
    // Corners on the border: visible. A triangle covering the whole rectangle: dropped.
    for (const auto& p : std::vector<plottest::Pt>{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}})
        t.AddPoint(p.x, p.y, p.v);
    t.Execute();
    t.TriangleClipRect().SetLeft(0);
    t.TriangleClipRect().SetRight(10);
    t.TriangleClipRect().SetBottom(0);
    t.TriangleClipRect().SetTop(10);
    t.Clip();
    EXPECT_EQ(t.ElementCount(), 1);

    TTriangle big;
    big.Clear();
    for (const auto& p : std::vector<plottest::Pt>{{-100, -100, 0}, {100, -100, 0}, {0, 100, 0}})
        big.AddPoint(p.x, p.y, p.v);
    big.Execute();
    // Corner order does not matter.
    big.TriangleClipRect().SetLeft(1);
    big.TriangleClipRect().SetRight(-1);
    big.TriangleClipRect().SetBottom(1);
    big.TriangleClipRect().SetTop(-1);
    big.Clip();
    EXPECT_TRUE(big.ClipActive());
    EXPECT_EQ(big.ElementCount(), 0);
}

TEST(TriangleClip, CrossingOneBorderKeepsOnlyTheInnerPieces)
{
    TTriangle t;
    t.Clear();
    for (const auto& p : std::vector<plottest::Pt>{{-4, 0, 0}, {6, 0, 10}, {1, 8, 5}})
        t.AddPoint(p.x, p.y, p.v);
    t.Execute();
    auto& r = t.TriangleClipRect();
    r.SetLeft(0);
    r.SetRight(100);
    r.SetBottom(-100);
    r.SetTop(100);
    t.Clip();
    ASSERT_GT(t.ElementCount(), 0);
    double kept = 0;
    for (int i = 0; i < t.ElementCount(); ++i) {
        const TTriangleElement* e = t.Elements(i);
        for (int k = 1; k <= 3; ++k)
            EXPECT_GE(e->TriPoints(k)->X(), 0); // exactly inside, no corner an ulp outside
        kept += area(e);
    }
    // The part right of x = 0: the whole (40) minus the part left of it.
    // Left part: triangle (-4,0), (0,0), (0, y) where the edge (-4,0)-(1,8) meets x = 0 at y = 6.4.
    EXPECT_NEAR(kept, 40 - 0.5 * 4 * 6.4, 1e-9);
}

TEST(TriangleClip, OverACornerOnlyPiecesFreedByOneCutSurvive)
{
    TTriangle t;
    t.Clear();
    // One corner inside near the rectangle's lower-left corner, the others beyond both borders.
    for (const auto& p : std::vector<plottest::Pt>{{2, 2, 0}, {-4, 1, 0}, {1, -4, 0}})
        t.AddPoint(p.x, p.y, p.v);
    t.Execute();
    auto& r = t.TriangleClipRect();
    r.SetLeft(0);
    r.SetRight(100);
    r.SetBottom(0);
    r.SetTop(100);
    t.Clip();
    double kept = 0;
    for (int i = 0; i < t.ElementCount(); ++i) {
        for (int k = 1; k <= 3; ++k) {
            EXPECT_GE(t.Elements(i)->TriPoints(k)->X(), 0);
            EXPECT_GE(t.Elements(i)->TriPoints(k)->Y(), 0);
        }
        kept += area(t.Elements(i));
    }
    // The part inside is the quadrilateral (2,2), (0,5/3), (0,0), (5/3,0); no single cut separates
    // it, so less than that survives.
    const double inside = 0.5 * std::abs(SignedArea2({2, 2}, {0, 1 + 1.0 / 6 * 4}, {0, 0})) +
                          0.5 * std::abs(SignedArea2({2, 2}, {0, 0}, {1 + 1.0 / 6 * 4, 0}));
    EXPECT_LT(kept, inside);
}

struct SplitCase {
    const char* name;
    double x1, y1, x2, y2, x3, y3; // triangle
    double lx1, ly1, lx2, ly2;     // line
    double leftArea;               // area of the pieces with all corners at x <= line x (vertical lines)
};

class TriangleSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(TriangleSplit, PiecesCoverTheTriangleAndSeparateAtTheLine)
{
    const auto& k = GetParam();
    const auto e = element(k.x1, k.y1, 1, k.x2, k.y2, 2, k.x3, k.y3, 3);
    const auto l = line(k.lx1, k.ly1, k.lx2, k.ly2);
    const auto pieces = e->Split(*l);
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->Count(), 3);
    double total = 0, left = 0;
    for (int i = 0; i < 3; ++i) {
        const TTriangleElement* p = pieces->Items(i);
        total += area(p);
        bool allLeft = true, allRight = true;
        for (int c = 1; c <= 3; ++c) {
            allLeft = allLeft && p->TriPoints(c)->X() <= k.lx1;
            allRight = allRight && p->TriPoints(c)->X() >= k.lx1;
        }
        EXPECT_TRUE(allLeft || allRight) << "piece " << i << " straddles the line";
        if (allLeft && !allRight)
            left += area(p);
    }
    EXPECT_NEAR(total, area(e.get()), 1e-9);
    EXPECT_NEAR(left, k.leftArea, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TriangleSplit,
    ::testing::Values(
        // Edges 1-2 and 3-2 cut: P2 alone on the right.
        SplitCase{"edges12and32", 0, 0, 10, 0, 0, 10, 5, -1e300, 5, 1e300, 50 - 0.5 * 5 * 5},
        // Edges 1-2 and 1-3 cut: P1 alone on the left.
        SplitCase{"edges12and13", 0, 0, 10, 0, 10, 10, 5, -1e300, 5, 1e300, 0.5 * 5 * 5},
        // Edges 1-3 and 3-2 cut: P3 alone on the right.
        SplitCase{"edges13and32", 0, 0, 0, 10, 10, 5, 5, -1e300, 5, 1e300, 50 - 0.5 * 5 * 5},
        // Through P3: the border passes a corner and cuts the opposite edge.
        SplitCase{"throughP3", 0, 0, 10, 0, 5, 10, 5, -1e300, 5, 1e300, 25},
        SplitCase{"throughP1", 5, 10, 0, 0, 10, 0, 5, -1e300, 5, 1e300, 25},
        SplitCase{"throughP2", 0, 0, 5, 10, 10, 0, 5, -1e300, 5, 1e300, 25}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(TriangleSplit, LineMissingTheTriangleGivesNull)
{
    const auto e = element(0, 0, 0, 10, 0, 0, 0, 10, 0);
    EXPECT_FALSE(e->Split(*line(20, -1e300, 20, 1e300)));
}

TEST(TriangleLine, IntersectionWithAFarBorderIsExactAndInterpolated)
{
    TTriangleLine edge;
    edge.StartPoint()->SetX(0.1);
    edge.StartPoint()->SetY(0.3);
    edge.StartPoint()->SetValue(10);
    edge.EndPoint()->SetX(0.7);
    edge.EndPoint()->SetY(-0.2);
    edge.EndPoint()->SetValue(20);
    const auto border = line(0.3, -1e300, 0.3, 1e300);
    const auto p = edge.Intersection(*border);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->X(), 0.3);
    EXPECT_NEAR(p->Y(), 0.3 - 0.5 * (0.2 / 0.6), 1e-15);
    EXPECT_NEAR(p->Value(), 10 + 10 * (0.2 / 0.6), 1e-12);
    const auto horizontal = line(-1e300, 0.05, 1e300, 0.05);
    const auto q = edge.Intersection(*horizontal);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->Y(), 0.05);
    EXPECT_FALSE(edge.Intersection(*line(0.8, -1e300, 0.8, 1e300)));
}

TEST(Geometry, SegmentIntersectionEndsAndOverlaps)
{
    // Touching ends meet.
    auto h = SegmentIntersection({0, 0}, {1, 1}, {1, 1}, {2, 0});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->t, 1);
    // Collinear overlap: the first point of the overlap along the first segment.
    h = SegmentIntersection({0, 0}, {10, 0}, {12, 0}, {4, 0});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->point.x, 4);
    // Parallel apart, and collinear apart.
    EXPECT_FALSE(SegmentIntersection({0, 0}, {10, 0}, {0, 1}, {10, 1}));
    EXPECT_FALSE(SegmentIntersection({0, 0}, {10, 0}, {11, 0}, {12, 0}));
    EXPECT_TRUE(PointInRectangle(5, 5, 10, 10, 0, 0));
    EXPECT_TRUE(PointInRectangle(0, 10, 0, 0, 10, 10));
    EXPECT_FALSE(PointInRectangle(-1e-300, 5, 0, 0, 10, 10));
}

struct CrossingCase {
    const char* name;
    double v1, v2, v3, level;
    bool crosses;
    double p1x, p1y, p2x, p2y;
};

class TriangleCrossings : public ::testing::TestWithParam<CrossingCase> {};

TEST_P(TriangleCrossings, LevelCrossesTwoEdgesOrNone)
{
    const auto& k = GetParam();
    // Corners (0,0), (10,0), (0,10).
    const auto e = element(0, 0, k.v1, 10, 0, k.v2, 0, 10, k.v3);
    TTrianglePoint p1(-7, -7, -7), p2(-7, -7, -7);
    ASSERT_EQ(e->GetIntersectionPoints(k.level, p1, p2), k.crosses);
    if (!k.crosses) {
        EXPECT_EQ(p1.X(), -7);
        EXPECT_EQ(p2.Value(), -7);
        return;
    }
    EXPECT_NEAR(p1.X(), k.p1x, 1e-12);
    EXPECT_NEAR(p1.Y(), k.p1y, 1e-12);
    EXPECT_NEAR(p2.X(), k.p2x, 1e-12);
    EXPECT_NEAR(p2.Y(), k.p2y, 1e-12);
    EXPECT_EQ(p1.Value(), k.level);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TriangleCrossings,
    ::testing::Values(
        // Edges in order (P1,P2), (P1,P3), (P2,P3).
        CrossingCase{"edges12and13", 0, 10, 10, 5, true, 5, 0, 0, 5},
        CrossingCase{"edges12and23", 0, 10, 0, 5, true, 5, 0, 5, 5},
        // A level at a corner value with the others above: both points at that corner.
        CrossingCase{"atCornerOthersAbove", 5, 10, 20, 5, true, 0, 0, 0, 0},
        // With the others below: none (the range excludes its upper end).
        CrossingCase{"atCornerOthersBelow", 5, 0, 1, 5, false, 0, 0, 0, 0},
        CrossingCase{"outside", 0, 1, 2, 7, false, 0, 0, 0, 0},
        CrossingCase{"flat", 3, 3, 3, 3, false, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<CrossingCase>& info) { return std::string(info.param.name); });

// The three pieces of each cut, corner by corner: the cut triangle's own corners are shared (the
// same point objects), the crossing points carry values interpolated along their edge.
struct SplitCornersCase {
    const char* name;
    double x2, y2, x3, y3; // P1 is (0, 0); the line is x = 5
    // Pieces A, B, C; each corner as a corner number 1..3, or 0 with the crossing's (x, y, value).
    struct Corner {
        int corner;
        double x, y, v;
    };
    Corner pieces[3][3];
};

class TriangleSplitCorners : public ::testing::TestWithParam<SplitCornersCase> {};

TEST_P(TriangleSplitCorners, PiecesInTheirOrder)
{
    const auto& k = GetParam();
    const auto e = element(0, 0, 1, k.x2, k.y2, 2, k.x3, k.y3, 3);
    const auto pieces = e->Split(*line(5, -1e300, 5, 1e300));
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->Count(), 3);
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c) {
            const auto& want = k.pieces[i][c];
            const TTrianglePoint* got = pieces->Items(i)->TriPoints(c + 1);
            ASSERT_TRUE(got);
            if (want.corner) {
                EXPECT_EQ(got, e->TriPoints(want.corner)) << "piece " << i << " corner " << c;
            } else {
                EXPECT_DOUBLE_EQ(got->X(), want.x) << "piece " << i << " corner " << c;
                EXPECT_DOUBLE_EQ(got->Y(), want.y) << "piece " << i << " corner " << c;
                EXPECT_DOUBLE_EQ(got->Value(), want.v) << "piece " << i << " corner " << c;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TriangleSplitCorners,
    ::testing::Values(
        // Edges P1-P2 and P3-P2 cut: A = (P2, I32, I12), B = (P1, I12, I32), C = (P3, P1, I32).
        SplitCornersCase{"edges12and32", 10, 0, 0, 10,
                         {{{2, 0, 0, 0}, {0, 5, 5, 2.5}, {0, 5, 0, 1.5}},
                          {{1, 0, 0, 0}, {0, 5, 0, 1.5}, {0, 5, 5, 2.5}},
                          {{3, 0, 0, 0}, {1, 0, 0, 0}, {0, 5, 5, 2.5}}}},
        // Edges P1-P2 and P1-P3 cut: A = (P1, I12, I13), B = (P2, I13, I12), C = (P2, P3, I13).
        SplitCornersCase{"edges12and13", 10, 0, 10, 10,
                         {{{1, 0, 0, 0}, {0, 5, 0, 1.5}, {0, 5, 5, 2}},
                          {{2, 0, 0, 0}, {0, 5, 5, 2}, {0, 5, 0, 1.5}},
                          {{2, 0, 0, 0}, {3, 0, 0, 0}, {0, 5, 5, 2}}}},
        // Edges P1-P3 and P3-P2 cut: A = (P3, I13, I32), B = (P2, I32, P1), C = (I32, I13, P1).
        SplitCornersCase{"edges13and32", 0, 10, 10, 5,
                         {{{3, 0, 0, 0}, {0, 5, 2.5, 2}, {0, 5, 7.5, 2.5}},
                          {{2, 0, 0, 0}, {0, 5, 7.5, 2.5}, {1, 0, 0, 0}},
                          {{0, 5, 7.5, 2.5}, {0, 5, 2.5, 2}, {1, 0, 0, 0}}}}),
    [](const ::testing::TestParamInfo<SplitCornersCase>& info) { return std::string(info.param.name); });
