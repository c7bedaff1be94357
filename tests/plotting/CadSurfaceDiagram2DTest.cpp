// Surface diagram composer: layers after Execute, drawing scale, titles, legend, exaggeration,
// change handlers and two diagrams sharing one canvas.
#include "common/IniFile.h"
#include "plotting/CadSurfaceDiagram2D.h"
#include "plotting/FloatFormat.h"
#include "tests/plotting/PlotTestData.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct DiagramFixture {
    TCadCanvas canvas{std::make_shared<FixedRatioTextMeasurer>()};
    TCadSurfaceDiagram2D diagram;
    explicit DiagramFixture(bool points = true)
    {
        // Linking the canvas is what adds NOTATION and TITLES to it, as the Defaults test shows,
        // so both layers exist before any point or Execute.
        diagram.SetCadCanvas(&canvas);
        if (points)
            for (const auto& p : plottest::wennerSchlumberger(30, 8, 2.0))
                diagram.AddPoint(p.x, p.y, p.v);
    }
    // Looks a layer up by name on the fixture's canvas; texts() checks the result for null before
    // using it.
    const TCadLayer* layer(const char* name) const { return canvas.Layers(canvas.GetLayerIndex(name)); }
    // Collects only the TCadText elements of one layer, in the order they were added, skipping
    // every other element kind; a missing layer gives an empty vector because of the null check in
    // the loop condition.
    std::vector<const TCadText*> texts(const char* layerName) const
    {
        std::vector<const TCadText*> out;
        const TCadLayer* l = layer(layerName);
        for (int i = 0; l && i < l->Count(); ++i)
            if (const auto* t = dynamic_cast<const TCadText*>(l->Elements(i)))
                out.push_back(t);
        return out;
    }
};

} // namespace

TEST(CadSurfaceDiagram2D, ExecuteBuildsTheLayersInOrder)
{
    DiagramFixture f;
    // Thirteen iso levels split the value range into fourteen bands, each on its own ZMINTERVAL
    // layer, so the canvas ends with its three fixed layers plus 14.
    f.diagram.IsoLines()->SetSize(13);
    f.diagram.Execute();
    ASSERT_EQ(f.canvas.LayerCount(), 3 + 14);
    EXPECT_EQ(f.canvas.Layers(0)->Name(), "CADCANVAS");
    EXPECT_EQ(f.canvas.Layers(0)->Count(), 0);
    EXPECT_EQ(f.canvas.Layers(1)->Name(), "NOTATION");
    EXPECT_EQ(f.canvas.Layers(2)->Name(), "TITLES");
    for (int j = 0; j < 14; ++j) {
        EXPECT_EQ(f.canvas.Layers(3 + j)->Name(), QStringLiteral("ZMINTERVAL_%1").arg(j));
        // Band j is drawn in palette colour j + 1, so the bands start at colour 1.
        EXPECT_EQ(f.canvas.Layers(3 + j)->Color(), j + 1);
    }
    // 14 legend boxes, one on each band layer, and 13 level values.
    int legendBoxes = 0;
    for (int j = 0; j < 14; ++j) {
        const TCadLayer* l = f.canvas.Layers(3 + j);
        // The test takes the last element of each band layer as its legend box: it must be a
        // TCadSolid with IsSolid3 false that takes its colour from the layer.
        const auto* last = dynamic_cast<const TCadSolid*>(l->Elements(l->Count() - 1));
        ASSERT_TRUE(last);
        legendBoxes += !last->IsSolid3();
        EXPECT_TRUE(last->ColorByLayer());
    }
    EXPECT_EQ(legendBoxes, 14);
    // Texts on NOTATION: tick labels, axis labels, 13 level values, the caption.
    int values = 0;
    for (const TCadText* t : f.texts("NOTATION"))
        values += t->Position().Y() < f.diagram.Axes2D().MinPoint().Y() - 1;
    EXPECT_EQ(values, 13 + 1);
    // Executing again starts from an empty canvas.
    f.diagram.Execute();
    // The count stays 17 rather than growing, so a second Execute removes the earlier layers
    // before building new ones.
    EXPECT_EQ(f.canvas.LayerCount(), 17);
}

// One auto-scale case: the x span of the fixed axes and the ScaleX that AutoScaleX must choose for
// it.
struct ScaleCase {
    double span;
    double expected;
};

class DiagramAutoScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(DiagramAutoScale, NearestTableEntryTiesToTheSmaller)
{
    DiagramFixture f(false);
    // With fixed limits 0..span and 0..1, the span is the only input that changes between cases.
    f.diagram.Axes().SetAutoX(false);
    f.diagram.Axes().SetAutoY(false);
    f.diagram.Axes().SetMinX(0);
    f.diagram.Axes().SetMaxX(GetParam().span);
    f.diagram.Axes().SetMinY(0);
    f.diagram.Axes().SetMaxY(1);
    // 777 is set first so that a case where AutoScaleX picks no table entry shows up as 777 left
    // in place.
    f.diagram.Diagram().SetScaleX(777);
    f.diagram.AutoScaleX();
    // Both the diagram record and the shared TScaling must hold the chosen value, so AutoScaleX
    // writes to the scaling object too.
    EXPECT_EQ(f.diagram.Diagram().ScaleX(), GetParam().expected);
    EXPECT_EQ(f.diagram.Scaling().ScaleX(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DiagramAutoScale,
                         ::testing::Values(ScaleCase{30, 200},         // target 180
                                           ScaleCase{125, 500},        // target 750: midway 500/1000
                                           ScaleCase{1e6, 100000},     // far above the table
                                           ScaleCase{1e301, 777}));    // no entry chosen: unchanged

TEST(CadSurfaceDiagram2D, TitlesStackAboveTheBox)
{
    // Runs once without and once with a subtitle, each time on a fresh fixture, so both cases
    // start from the same layout.
    for (bool withSubtitle : {false, true}) {
        DiagramFixture f;
        f.diagram.Diagram().SetAutoScale(false);
        f.diagram.Diagram().SetScaleX(1000); // L2G(v) = v
        // An empty subtitle must produce no text at all; the size check then expects the title
        // alone.
        f.diagram.Diagram().SetSubTitle(withSubtitle ? "Sub" : "");
        f.diagram.Diagram().SetTitle("Main");
        f.diagram.Execute();
        const double top = f.diagram.Axes2D().MaxPoint().Y();
        const auto t = f.texts("TITLES");
        // With a subtitle, the subtitle is the first text on TITLES and the main title the last.
        ASSERT_EQ(t.size(), withSubtitle ? 2u : 1u);
        const TCadText* title = t.back();
        EXPECT_EQ(title->TextString(), "Main");
        // Bottom-justified: the lower edge is at the anchor, the stored top-left corner one height up.
        const double base = title->Position().Y() - title->Height();
        // 20, 3.5 and 2 are the TitleDistance, SubTitleSize and TitleSpacing that a fresh record
        // saves; at scale 1000 they are used unscaled, so the subtitle's base sits 20 above the
        // box and the title's base 5.5 higher.
        EXPECT_DOUBLE_EQ(base, withSubtitle ? top + 20 + 3.5 + 2 : top + 20);
        if (withSubtitle) {
            EXPECT_DOUBLE_EQ(t[0]->Position().Y() - t[0]->Height(), top + 20);
        }
    }
}

// Input for one legend case; caption says whether the caption text must appear.
struct LegendCase {
    bool show;
    int labelPos;
    bool caption;
};

class DiagramLegend : public ::testing::TestWithParam<LegendCase> {};

TEST_P(DiagramLegend, CaptionAndVisibility)
{
    DiagramFixture f;
    f.diagram.Diagram().SetShowLegend(GetParam().show);
    f.diagram.Diagram().SetLegendLabelPos(GetParam().labelPos);
    f.diagram.Diagram().SetLegendLabel("Apparent Resistivity [ohmm]");
    f.diagram.Execute();
    int captions = 0, belowBox = 0;
    for (const TCadText* t : f.texts("NOTATION")) {
        // The caption is found by its exact string, so a count of 1 means it was drawn exactly
        // once.
        captions += t->TextString() == "Apparent Resistivity [ohmm]";
        belowBox += t->Position().Y() < f.diagram.Axes2D().MinPoint().Y() - 1;
    }
    EXPECT_EQ(captions, GetParam().caption ? 1 : 0);
    // With the legend hidden, nothing may lie more than one unit below the box; this count is
    // checked only in the hidden case.
    if (!GetParam().show) {
        EXPECT_EQ(belowBox, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DiagramLegend,
                         ::testing::Values(LegendCase{true, 0, true}, LegendCase{true, 1, true},
                                           LegendCase{true, 2, false}, LegendCase{false, 1, false}));

TEST(CadSurfaceDiagram2D, AutoYWithExaggerationHalvesTheRecordedLimits)
{
    DiagramFixture f;
    // With automatic limits, the box and the triangulation are in exaggerated units while the axes
    // record keeps real depths: a deepest point at -8 gives a box bottom of -16 and MinY -8.
    f.diagram.Diagram().SetVerticalExaggeration(2);
    f.diagram.Execute();
    const double boxMinY = f.diagram.Axes2D().MinPoint().Y();
    EXPECT_DOUBLE_EQ(boxMinY, f.diagram.Triangle().MinPoint().Y());
    EXPECT_DOUBLE_EQ(f.diagram.Axes().MinY(), boxMinY / 2);
    // deepest starts at 0, so the loop finds the most negative y, and points above zero cannot
    // change it.
    double deepest = 0;
    for (int i = 0; i < f.diagram.Points().Count(); ++i)
        deepest = std::min(deepest, f.diagram.Points().Points(i)->y);
    EXPECT_DOUBLE_EQ(boxMinY, 2 * deepest);
}

TEST(CadSurfaceDiagram2D, SameExaggerationRemeshesNothing)
{
    DiagramFixture f;
    f.diagram.Execute();
    // The address of the first triangle element is kept so the test can tell whether the mesh was
    // rebuilt.
    const TTriangleElement* before = f.diagram.Triangle().Elements(0);
    // Setting the exaggeration already in use must keep the same elements, so no new mesh is
    // built.
    f.diagram.Diagram().SetVerticalExaggeration(1);
    EXPECT_EQ(f.diagram.Triangle().Elements(0), before);
    f.diagram.Diagram().SetVerticalExaggeration(3);
    EXPECT_NE(f.diagram.Triangle().Elements(0), before);
    // After the remesh with 3, the triangulation is stretched threefold while the axes MinY stays
    // in real units.
    EXPECT_DOUBLE_EQ(f.diagram.Triangle().MinPoint().Y(), 3 * f.diagram.Axes().MinY());
}

TEST(CadSurfaceDiagram2D, LoadedExaggerationTakesEffectThroughTheAutoScale)
{
    TempFolder dir;
    // Only two keys are given; every other setting keeps its default.
    const QString path = dir.write("d.ini", "[Diagram]\r\nVerticalExaggeration=2\r\nAutoScale=1\r\n");
    DiagramFixture f;
    // The loaded exaggeration reaches the diagram record, but the shared scaling stays at 1 until
    // Execute applies it.
    f.diagram.LoadSettings(IniFile(path));
    EXPECT_EQ(f.diagram.Diagram().VerticalExaggeration(), 2);
    EXPECT_EQ(f.diagram.Scaling().VerticalExaggeration(), 1); // reading raised nothing
    f.diagram.Execute();
    EXPECT_EQ(f.diagram.Scaling().VerticalExaggeration(), 2);
    double deepest = 0;
    for (int i = 0; i < f.diagram.Points().Count(); ++i)
        deepest = std::min(deepest, f.diagram.Points().Points(i)->y);
    // After Execute, the mesh uses the loaded value, which doubles the deepest point's depth.
    EXPECT_DOUBLE_EQ(f.diagram.Triangle().MinPoint().Y(), 2 * deepest);
}

TEST(CadSurfaceDiagram2D, AxesChangesRedrawTheNotation)
{
    DiagramFixture f;
    f.diagram.Execute();
    // Number of elements on NOTATION after the first Execute, for comparison with the redraw.
    const int legendAndAxes = f.canvas.Layers(1)->Count();
    // Changing an axes setting redraws NOTATION without another Execute.
    f.diagram.Axes().SetTickDistanceX(1000); // few ticks; the legend's lines and texts are gone
    EXPECT_LT(f.canvas.Layers(1)->Count(), legendAndAxes);
    // More than four elements must remain, so NOTATION is rebuilt and not simply emptied.
    EXPECT_GT(f.canvas.Layers(1)->Count(), 4);
}

TEST(CadSurfaceDiagram2D, ShowTrianglesTogglesTheEdgeLayer)
{
    DiagramFixture f;
    // mtTriangles is the mesh type chosen here, and the assertion below requires it to produce a
    // triangle edge layer.
    f.diagram.Mesh().SetMeshType(mtTriangles);
    f.diagram.Diagram().SetShowLegend(false);
    f.diagram.Execute();
    const auto layer = f.diagram.CadMesh().TriangleLayer();
    ASSERT_TRUE(layer);
    // The toggle only changes visibility on the same layer object that was obtained before it.
    f.diagram.Diagram().SetShowTriangles(false);
    EXPECT_FALSE(layer->Visible());
    f.diagram.Diagram().SetShowTriangles(true);
    EXPECT_TRUE(layer->Visible());
}

TEST(CadSurfaceDiagram2D, TwoDiagramsOnOneCanvasNeverReachFreedLayers)
{
    TCadCanvas canvas(std::make_shared<FixedRatioTextMeasurer>());
    // Two diagrams draw on one canvas from the same points, b with values scaled by 0.01, so their
    // levels differ.
    TCadSurfaceDiagram2D a, b;
    a.SetCadCanvas(&canvas);
    b.SetCadCanvas(&canvas);
    for (const auto& p : plottest::wennerSchlumberger(20, 5, 2.0)) {
        a.AddPoint(p.x, p.y, p.v);
        b.AddPoint(p.x, p.y, p.v * 0.01);
    }
    a.Execute();
    b.Execute(); // clears the canvas: a's layers are gone
    a.Axes().SetTickDistanceX(3);         // redraw with a's stale references: nothing happens
    a.Diagram().SetVerticalExaggeration(2); // remesh onto freed band layers: nothing drawn there
    a.Diagram().SetTitle("x");
    b.Clear();
    // b is cleared first; a's Clear then runs with references to layers that b's Execute already
    // removed.
    a.Clear(); // deletes by stale references: only its own new layers remain
    EXPECT_EQ(canvas.LayerCount(), 3);
    // After all this, a can still execute normally and puts its layers back.
    a.Execute();
    EXPECT_GT(canvas.LayerCount(), 3);
}

TEST(CadSurfaceDiagram2D, EmptyDiagramExecutesWithoutData)
{
    // Without points, Execute still runs, and the notation layer keeps index 1, directly after the
    // canvas's first layer.
    DiagramFixture f(false);
    f.diagram.Execute();
    EXPECT_EQ(f.canvas.GetLayerIndex("NOTATION"), 1);
    f.diagram.Clear();
    EXPECT_EQ(f.diagram.Points().Count(), 0);
    // A diagram with no canvas accepts AddPoint, Clear and Execute; after Clear it holds no
    // points.
    TCadSurfaceDiagram2D noCanvas;
    noCanvas.AddPoint(1, 1, 1);
    noCanvas.Clear();
    noCanvas.Execute();
    EXPECT_EQ(noCanvas.Points().Count(), 0);
}

// The legend's layout at scale 1:1000 (paper millimetres equal model units): the bar centred under
// the box, one box per band on its band layer, level values under the inner boundaries and the
// caption under the values at the bar's left or right end.
TEST(CadSurfaceDiagram2D, LegendLayout)
{
    // Caption on the left (0) and on the right (1); both share the same bar geometry.
    for (int labelPos : {0, 1}) {
        DiagramFixture f;
        f.diagram.Diagram().SetAutoScale(false);
        f.diagram.Diagram().SetScaleX(1000);
        // Legend size 0.5 makes the bar half the box width, centred under the box, so x0 is the
        // centre minus a quarter of the width.
        f.diagram.Diagram().SetLegendSize(0.5);
        f.diagram.Diagram().SetLegendLabelPos(labelPos);
        f.diagram.Diagram().SetLegendLabel("Rho");
        f.diagram.Execute();
        const TCadPoint& lo = f.diagram.Axes2D().MinPoint();
        const TCadPoint& hi = f.diagram.Axes2D().MaxPoint();
        const int n = f.diagram.IsoLines()->Size();
        // The diagram's default of twelve levels, which gives thirteen boxes.
        ASSERT_EQ(n, 12);
        const double W = hi.X() - lo.X();
        const double x0 = (lo.X() + hi.X()) / 2 - W * 0.5 / 2;
        // 20 and 5 are the saved defaults LegendDistance and LegendHeight; with W = 130 the bar is
        // 65 wide, each of the 13 boxes is 5 wide, and x0 is the centre minus 32.5.
        const double y0 = lo.Y() - 20, h = 5, dx = W * 0.5 / (n + 1);
        const auto& bands = f.diagram.CadMesh().IntervalLayers();
        ASSERT_EQ(int(bands.size()), n + 1);
        for (int j = 0; j <= n; ++j) {
            const auto layer = bands[size_t(j)].lock();
            ASSERT_TRUE(layer);
            const auto* box = dynamic_cast<const TCadSolid*>(layer->Elements(layer->Count() - 1));
            ASSERT_TRUE(box);
            // Corners run top-left, top-right, bottom-right, bottom-left, and box j spans x0 +
            // j*dx to x0 + (j+1)*dx.
            const double xs[4] = {x0 + j * dx, x0 + (j + 1) * dx, x0 + (j + 1) * dx, x0 + j * dx};
            const double ys[4] = {y0, y0, y0 - h, y0 - h};
            for (int k = 0; k < 4; ++k) {
                EXPECT_DOUBLE_EQ(box->Points(k)->X(), xs[k]) << j << " " << k;
                EXPECT_DOUBLE_EQ(box->Points(k)->Y(), ys[k]) << j << " " << k;
            }
        }
        std::vector<const TCadText*> values;
        const TCadText* caption = nullptr;
        for (const TCadText* t : f.texts("NOTATION")) {
            if (t->TextString() == "Rho")
                caption = t;
            else if (t->Position().Y() < y0)
                values.push_back(t);
        }
        ASSERT_EQ(int(values.size()), n);
        for (int i = 1; i <= n; ++i) {
            const TCadText* t = values[size_t(i - 1)];
            // Value i labels the boundary between boxes i-1 and i and is printed with the default
            // LegendFormat %g.
            EXPECT_EQ(t->TextString(), FormatFloatText("%g", f.diagram.IsoLines()->GetIsoValue(i - 1)));
            EXPECT_DOUBLE_EQ(t->Height(), 2.5);
            // w converts the measured width to the 2.5 text height using the 0.6 factor as written
            // here; the text must then be centred on the boundary x0 + i*dx.
            const double w = f.canvas.Measurer().textWidth(t->TextString()) /
                             (f.canvas.Measurer().textHeight(t->TextString()) * 0.6) * 2.5;
            EXPECT_NEAR(t->Position().X(), x0 + i * dx - w / 2, 1e-9); // centred
            // The stored position is the top edge, LegendTextDistance 2 below the lower edge of
            // the boxes.
            EXPECT_DOUBLE_EQ(t->Position().Y(), y0 - h - 2);         // top edge
        }
        ASSERT_TRUE(caption);
        EXPECT_DOUBLE_EQ(caption->Height(), 2.5);
        // The caption's top lies below the values: their gap of 2, their height of 2.5, then
        // LegendLabelDistance 2.
        EXPECT_DOUBLE_EQ(caption->Position().Y(), y0 - h - 2 - 2.5 - 2);
        const double cw = f.canvas.Measurer().textWidth("Rho") / (f.canvas.Measurer().textHeight("Rho") * 0.6) * 2.5;
        // A left caption starts at the bar's left end; a right caption ends at the bar's right
        // end.
        EXPECT_NEAR(caption->Position().X(), labelPos == 0 ? x0 : x0 + W * 0.5 - cw, 1e-9);
    }
}

// Switching an axis back to automatic limits takes them from the triangulation at once (y divided
// by the exaggeration in use) and redraws the axes; switching it off keeps the limits.
TEST(CadSurfaceDiagram2D, AutoLimitsSwitchedOnTakeTheMeshExtent)
{
    DiagramFixture f;
    // Limits are set by hand with exaggeration 2 before Execute; each axis is then switched back
    // to automatic.
    f.diagram.Diagram().SetVerticalExaggeration(2);
    f.diagram.Axes().SetAutoX(false);
    f.diagram.Axes().SetAutoY(false);
    f.diagram.Axes().SetMinX(10);
    f.diagram.Axes().SetMaxX(20);
    f.diagram.Axes().SetMinY(-3);
    f.diagram.Axes().SetMaxY(-1);
    f.diagram.Execute();
    EXPECT_EQ(f.diagram.Axes2D().MinPoint().X(), 10);
    // The box shows the manual y limits times the exaggeration, so -3 becomes -6.
    EXPECT_EQ(f.diagram.Axes2D().MinPoint().Y(), -6);
    // Held by reference, so later reads see the triangulation as it is at that moment.
    const TTriangle& t = f.diagram.Triangle();
    const int before = f.layer("NOTATION")->Count();

    f.diagram.Axes().SetAutoX(true);
    EXPECT_EQ(f.diagram.Axes().MinX(), t.MinPoint().X());
    EXPECT_EQ(f.diagram.Axes().MaxX(), t.MaxPoint().X());
    EXPECT_EQ(f.diagram.Axes2D().MaxPoint().X(), t.MaxPoint().X());
    // A changed NOTATION count shows that switching AutoX on redrew the axes without an Execute.
    EXPECT_NE(f.layer("NOTATION")->Count(), before);

    f.diagram.Axes().SetAutoY(true);
    // With exaggeration 2, the recorded y limits are half the mesh extent, while the box keeps the
    // mesh's own minimum.
    EXPECT_DOUBLE_EQ(f.diagram.Axes().MinY(), t.MinPoint().Y() / 2);
    EXPECT_DOUBLE_EQ(f.diagram.Axes().MaxY(), t.MaxPoint().Y() / 2);
    EXPECT_EQ(f.diagram.Axes2D().MinPoint().Y(), t.MinPoint().Y());

    f.diagram.Axes().SetAutoX(false);
    // Switching back to manual keeps the automatic limits and does not restore 10.
    EXPECT_EQ(f.diagram.Axes().MinX(), t.MinPoint().X());
}
