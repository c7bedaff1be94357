// Axes: tick positions and the end tick, y labels through the exaggeration, label places, guards.
#include "plotting/CadAxes2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Wires one axes object to a canvas with a fixed-ratio text measurer and to a scaling. Tick labels
// print with %g, and both axis labels are hidden, so texts() holds tick labels only unless a test
// turns the labels on.
struct AxesFixture {
    TCadCanvas canvas{std::make_shared<FixedRatioTextMeasurer>()};
    TScaling scaling;
    TCadAxes2D axes;
    AxesFixture()
    {
        axes.SetCadCanvas(&canvas);
        axes.SetScaling(&scaling);
        axes.TickLabelFormat = QStringLiteral("%g");
        axes.LabelXVisible = false;
        axes.LabelYVisible = false;
    }
    std::vector<QString> texts() const
    {
        std::vector<QString> out;
        // Only layer 0 is read; texts() and lines() keep the order in which Execute added the
        // elements.
        const TCadLayer* l = canvas.Layers(0);
        for (int i = 0; i < l->Count(); ++i)
            if (const auto* t = dynamic_cast<const TCadText*>(l->Elements(i)))
                out.push_back(t->TextString());
        return out;
    }
    int lines() const
    {
        int n = 0;
        const TCadLayer* l = canvas.Layers(0);
        for (int i = 0; i < l->Count(); ++i)
            n += dynamic_cast<const TCadSimpleLine*>(l->Elements(i)) != nullptr;
        return n;
    }
};

// Turns UTF-8 literals into the QString list the tests compare against.
std::vector<QString> strings(std::initializer_list<const char*> l)
{
    std::vector<QString> out;
    for (const char* s : l)
        out.push_back(QString::fromUtf8(s));
    return out;
}

} // namespace

// One row of the x tick table: the box's right edge, the scale denominator passed to SetScaleX,
// and the tick labels expected along the top.
struct XTickCase {
    const char* name;
    double maxX, scaleX;
    std::vector<QString> labels;
};

class AxesXTicks : public ::testing::TestWithParam<XTickCase> {};

TEST_P(AxesXTicks, TicksFromMinXAndTheEndRule)
{
    const auto& k = GetParam();
    AxesFixture f;
    f.scaling.SetScaleX(k.scaleX);
    f.axes.MinPoint() = TCadPoint(0, 0);
    f.axes.MaxPoint() = TCadPoint(k.maxX, 10);
    // Draws a box from 0 to maxX with a tick every 20 model units, along the top only.
    f.axes.TickDistanceX = 20;
    f.axes.TicksTop = true;
    f.axes.Execute();
    EXPECT_EQ(f.texts(), k.labels);
    // Each label comes with one tick line, and four more lines are drawn besides.
    EXPECT_EQ(f.lines(), 4 + int(k.labels.size()));
}

// "end" and "endLeftOut" differ only in scale: at 1:1000 the right edge 100 gets its tick and
// label, and at 1:2000 it does not. In "short" the edge 90 is off the 20 grid, so 80 is the last
// label.
INSTANTIATE_TEST_SUITE_P(Table, AxesXTicks,
                         ::testing::Values(XTickCase{"end", 100, 1000, strings({"0", "20", "40", "60", "80", "100"})},
                                           XTickCase{"endLeftOut", 100, 2000, strings({"0", "20", "40", "60", "80"})},
                                           XTickCase{"short", 90, 1000, strings({"0", "20", "40", "60", "80"})}),
                         [](const ::testing::TestParamInfo<XTickCase>& info) { return std::string(info.param.name); });

TEST(CadAxes2D, YLabelsShowTheUnexaggeratedValue)
{
    AxesFixture f;
    f.scaling.SetScaleX(1000);
    f.scaling.SetVerticalExaggeration(2);
    // With exaggeration 2, the box -40..0 stands for real depths -20..0, which is what the labels
    // show.
    f.axes.MinPoint() = TCadPoint(0, -40);
    f.axes.MaxPoint() = TCadPoint(10, 0);
    f.axes.TickDistanceY = 5;
    f.axes.TicksLeft = true;
    f.axes.Execute();
    // Ticks every 10 model units; the end tick at 0 needs a gap of L(5) = 5: 0 - (-10) = 10.
    EXPECT_EQ(f.texts(), strings({"-20", "-15", "-10", "-5", "0"}));
}

// Labels stand one even step apart from a round start (the multiples of the step), whatever the
// box's edges: an edge off that grid gets no label of its own, since the step before it would be
// shorter. Scale 1:1000 (L(v) = v) unless a case says otherwise.
struct EvenStepCase {
    // min, max and step are real values. ve is the vertical exaggeration, applied to the box only
    // on the y axis, and yAxis picks left ticks instead of top ones.
    const char* name;
    double min, max, step, ve;
    bool yAxis;
    std::vector<QString> labels;
};

class AxesEvenSteps : public ::testing::TestWithParam<EvenStepCase> {};

TEST_P(AxesEvenSteps, LabelsStandOnMultiplesOfTheStep)
{
    const auto& k = GetParam();
    AxesFixture f;
    f.scaling.SetScaleX(1000);
    f.scaling.SetVerticalExaggeration(k.ve);
    if (k.yAxis) {
        // The box is stretched by the exaggeration while the tick distance stays in real units.
        // The same real range must therefore give the same labels whatever ve is, as
        // depthFromTheSurface and depthExaggerated check.
        f.axes.MinPoint() = TCadPoint(0, k.min * k.ve);
        f.axes.MaxPoint() = TCadPoint(10, k.max * k.ve);
        f.axes.TickDistanceY = k.step;
        f.axes.TicksLeft = true;
    } else {
        f.axes.MinPoint() = TCadPoint(k.min, 0);
        f.axes.MaxPoint() = TCadPoint(k.max, 10);
        f.axes.TickDistanceX = k.step;
        f.axes.TicksTop = true;
    }
    f.axes.Execute();
    EXPECT_EQ(f.texts(), k.labels);
}

// In bothEdgesOffTheGrid, 7 and 93 are not multiples of 20, so labels run from 20 to 80.
// negativeRange gives -90, -60 and -30 inside -95..-5. narrowerThanAStep keeps only 0, the single
// multiple of 1 in -0.5..0.
INSTANTIATE_TEST_SUITE_P(
    Table, AxesEvenSteps,
    ::testing::Values(
        // A sounding's depth axis: 39 m deep, a label every 9 m from the surface (not -39, -30 ... -3, 0).
        EvenStepCase{"depthFromTheSurface", -39, 0, 9, 1, true, strings({"-36", "-27", "-18", "-9", "0"})},
        EvenStepCase{"depthExaggerated", -39, 0, 9, 2, true, strings({"-36", "-27", "-18", "-9", "0"})},
        EvenStepCase{"depthOnTheGrid", -40, 0, 10, 1, true, strings({"-40", "-30", "-20", "-10", "0"})},
        EvenStepCase{"bothEdgesOffTheGrid", 7, 93, 20, 1, false, strings({"20", "40", "60", "80"})},
        EvenStepCase{"negativeRange", -95, -5, 30, 1, false, strings({"-90", "-60", "-30"})},
        EvenStepCase{"acrossZero", -25, 25, 10, 1, false, strings({"-20", "-10", "0", "10", "20"})},
        EvenStepCase{"fractionalStep", 0.1, 1, 0.25, 1, false, strings({"0.25", "0.5", "0.75", "1"})},
        // 3 x 0.1 is 0.30000000000000004: the edge 0.3 is still on the grid.
        EvenStepCase{"edgeOnTheGridBarelyMissed", 0, 0.3, 0.1, 1, false, strings({"0", "0.1", "0.2", "0.3"})},
        EvenStepCase{"narrowerThanAStep", -0.5, 0, 1, 1, true, strings({"0"})}),
    [](const ::testing::TestParamInfo<EvenStepCase>& info) { return std::string(info.param.name); });

// The same rule over many ranges: every label is a whole multiple of the step, neighbours are one
// step apart, and no multiple inside the box is left out.
TEST(CadAxes2D, LabelsAreEvenStepsForAnyRange)
{
    const double steps[] = {0.2, 1, 2.5, 9, 100};
    const double edges[] = {-1234.5, -39, -17.25, -1, 0, 0.3, 7.5, 312.5, 1000};
    for (const double step : steps)
        for (const double min : edges)
            for (const double max : edges) {
                // Every step is paired with every ordered pair of distinct edges; boxes wider than
                // 500 steps are skipped.
                if (!(min < max) || (max - min) / step > 500)
                    continue;
                SCOPED_TRACE("box " + std::to_string(min) + " .. " + std::to_string(max) + ", step " +
                             std::to_string(step));
                AxesFixture f;
                f.scaling.SetScaleX(1000);
                f.axes.MinPoint() = TCadPoint(min, 0);
                f.axes.MaxPoint() = TCadPoint(max, 10);
                f.axes.TickDistanceX = step;
                f.axes.TicksBottom = true;
                f.axes.Execute();
                std::vector<double> values;
                for (const QString& t : f.texts())
                    values.push_back(t.toDouble());
                // Expects labels from the first multiple at or above min to the last at or below
                // max, with a tolerance of 1e-9 of a step so that 0.3 / 0.1 counts as 3. For
                // -17.25..7.5 at step 2.5 that is -6 to 3, ten labels.
                const double first = std::ceil(min / step - 1e-9);
                const double last = std::floor(max / step + 1e-9);
                ASSERT_EQ(values.size(), size_t(last - first + 1));
                for (size_t i = 0; i < values.size(); ++i) {
                    const double multiple = values[i] / step;
                    // %g prints six significant digits, so the value read back is checked against
                    // a whole multiple with a loose tolerance.
                    EXPECT_NEAR(multiple, std::round(multiple), 1e-4) << values[i];
                    if (i > 0) {
                        // The gap tolerance grows with the step, so large steps are not held to an
                        // absolute 1e-4.
                        EXPECT_NEAR(values[i] - values[i - 1], step, 1e-4 * std::max(1.0, step));
                    }
                }
            }
}

TEST(CadAxes2D, BothEdgesGetTicksAndTexts)
{
    AxesFixture f;
    f.scaling.SetScaleX(1000);
    f.axes.MinPoint() = TCadPoint(0, 0);
    f.axes.MaxPoint() = TCadPoint(40, 10);
    f.axes.TickDistanceX = 20;
    f.axes.TicksTop = true;
    f.axes.TicksBottom = true;
    f.axes.Execute();
    // Labels 0, 20 and 40 appear once along the top and once along the bottom, six in all.
    EXPECT_EQ(f.texts().size(), 6u);
}

TEST(CadAxes2D, NothingWithoutScaling)
{
    AxesFixture f;
    f.axes.SetScaling(nullptr);
    f.axes.Execute();
    // Without a scaling, Execute adds nothing to the layer, not even lines.
    EXPECT_EQ(f.canvas.Layers(0)->Count(), 0);
}

// In these rows xPos 0 draws the x label above, 1 below, 2 beside and 3 nowhere. yPos 0 and 1
// place the y label, and yPos 2 draws none.
struct LabelCase {
    const char* name;
    int xPos, yPos;
    bool unitX;
    std::vector<QString> texts;
};

class AxesLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(AxesLabels, LabelPositions)
{
    const auto& k = GetParam();
    AxesFixture f;
    f.axes.LabelXVisible = true;
    f.axes.LabelYVisible = true;
    f.axes.LabelXPosition = k.xPos;
    f.axes.LabelYPosition = k.yPos;
    f.axes.LabelUnitXVisible = k.unitX;
    f.axes.LabelX = QStringLiteral("Distance");
    f.axes.LabelY = QStringLiteral("Depth");
    f.axes.LabelUnitX = QStringLiteral("(m)");
    f.axes.Execute();
    // Texts come in drawing order. Above or below the box the x unit precedes the x label, but
    // beside it the unit follows the label and appears even though unitX is false; the y label
    // comes last.
    EXPECT_EQ(f.texts(), k.texts);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AxesLabels,
    ::testing::Values(LabelCase{"above", 0, 0, false, strings({"Distance", "Depth"})},
                      LabelCase{"aboveWithUnit", 0, 1, true, strings({"(m)", "Distance", "Depth"})},
                      LabelCase{"belowWithUnit", 1, 1, true, strings({"(m)", "Distance", "Depth"})},
                      LabelCase{"besideAlwaysWithUnit", 2, 0, false, strings({"Distance", "(m)", "Depth"})},
                      LabelCase{"none", 3, 2, true, strings({})}),
    [](const ::testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

TEST(CadAxes2D, LabelAboveTheBoxSitsOnItsLowerEdge)
{
    AxesFixture f;
    f.scaling.SetScaleX(1000); // L(v) = v
    f.axes.LabelXVisible = true;
    f.axes.LabelXPosition = 0;
    f.axes.LabelXJustify = tjRight;
    f.axes.LabelSize = 3;
    f.axes.LabelDistanceX = 2;
    f.axes.MinPoint() = TCadPoint(0, 0);
    f.axes.MaxPoint() = TCadPoint(50, 20);
    f.axes.Execute();
    // The fifth element of layer 0 is taken as the x label.
    const auto* t = dynamic_cast<const TCadText*>(f.canvas.Layers(0)->Elements(4));
    ASSERT_TRUE(t);
    // Anchor (50, 20 + 2 + 3), bottom-justified: the top-left corner is 3 higher, right-justified.
    EXPECT_DOUBLE_EQ(t->Position().Y(), 28);
    EXPECT_DOUBLE_EQ(t->Position().X(), 50 - f.canvas.TextSizeX("x"));
}

struct GuardCase {
    const char* name;
    // maxTexts is an upper bound on the texts drawn; in the sums, 11 stands for the y labels 0 to
    // 10 at step 1.
    double stepX, stepY, ve, minX, maxX;
    int maxTexts;
};

class AxesGuards : public ::testing::TestWithParam<GuardCase> {};

TEST_P(AxesGuards, UnusableStepsEndTheLoops)
{
    const auto& k = GetParam();
    AxesFixture f;
    f.scaling.SetVerticalExaggeration(k.ve);
    f.axes.MinPoint() = TCadPoint(k.minX, 0);
    f.axes.MaxPoint() = TCadPoint(k.maxX, 10);
    f.axes.TickDistanceX = k.stepX;
    f.axes.TickDistanceY = k.stepY;
    f.axes.TicksTop = true;
    f.axes.TicksLeft = true;
    f.axes.Execute();
    // Only an upper bound is checked: unusable steps or exaggerations must end the loops rather
    // than draw without limit.
    EXPECT_LE(int(f.texts().size()), k.maxTexts);
}

// Zero, negative and NaN steps draw no text. veZero and veNan keep the 11 x labels 0..100 but stop
// the y loop. tinyStep would need 1e11 ticks and is held by kMaxTicks. At 1e17, adding a step of 1
// leaves a double unchanged (its spacing there is 16), so noProgress must be stopped by kMaxTicks
// as well.
INSTANTIATE_TEST_SUITE_P(
    Table, AxesGuards,
    ::testing::Values(GuardCase{"zero", 0, 0, 1, 0, 100, 0}, GuardCase{"negative", -5, -1, 1, 0, 100, 0},
                      GuardCase{"nan", std::nan(""), std::nan(""), 1, 0, 100, 0},
                      GuardCase{"infinite", std::numeric_limits<double>::infinity(), 1, 1, 0, 100, 1 + 1 + 11},
                      GuardCase{"veZero", 10, 1, 0, 0, 100, 11 + 1},
                      GuardCase{"veNan", 10, 1, std::nan(""), 0, 100, 11 + 1},
                      GuardCase{"tinyStep", 1e-9, 1, 1, 0, 100, 2 * TCadAxes2D::kMaxTicks + 1 + 11},
                      GuardCase{"noProgress", 1, 1, 1, 1e17, 1e17 + 1e6, TCadAxes2D::kMaxTicks + 1 + 11}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

// Where the axis labels and unit texts go, at scale 1:1000 (L(v) = v), for a box (0, 0)-(50, 20):
// label height 3, unit height 4, gaps 2 (x label), 1.5 (y label) and 0.5 (label to unit).
struct LabelPlace {
    // Holds the expected text, its height, the anchor point, and the horizontal and vertical
    // justification the drawing should use at that anchor.
    const char* text;
    double height;
    double anchorX, anchorY;
    TCadTextJustify jx, jy;
};

// A negative xPos or yPos hides that label; the two justify fields go to LabelXJustify and
// LabelYJustify.
struct LabelGeometryCase {
    const char* name;
    int xPos, yPos;
    bool unitX, unitY;
    TCadTextJustify xJustify, yJustify;
    std::vector<LabelPlace> places;
};

class AxesLabelGeometry : public ::testing::TestWithParam<LabelGeometryCase> {};

TEST_P(AxesLabelGeometry, AnchorsAndJustification)
{
    const auto& k = GetParam();
    AxesFixture f;
    f.scaling.SetScaleX(1000);
    f.axes.MinPoint() = TCadPoint(0, 0);
    f.axes.MaxPoint() = TCadPoint(50, 20);
    f.axes.LabelXVisible = k.xPos >= 0;
    f.axes.LabelYVisible = k.yPos >= 0;
    f.axes.LabelXPosition = k.xPos;
    f.axes.LabelYPosition = k.yPos;
    f.axes.LabelUnitXVisible = k.unitX;
    f.axes.LabelUnitYVisible = k.unitY;
    f.axes.LabelXJustify = k.xJustify;
    f.axes.LabelYJustify = k.yJustify;
    f.axes.LabelX = QStringLiteral("Dist");
    f.axes.LabelUnitX = QStringLiteral("(m)");
    f.axes.LabelY = QStringLiteral("Depth");
    f.axes.LabelUnitY = QStringLiteral("[m]");
    f.axes.LabelSize = 3;
    f.axes.LabelUnitSize = 4;
    f.axes.LabelDistanceX = 2;
    f.axes.LabelDistanceY = 1.5;
    f.axes.LabelUnitSpacing = 0.5;
    f.axes.LabelDistance = 99; // not used by the drawing
    f.axes.Execute();

    std::vector<const TCadText*> texts;
    const TCadLayer* l = f.canvas.Layers(0);
    for (int i = 0; i < l->Count(); ++i)
        if (const auto* t = dynamic_cast<const TCadText*>(l->Elements(i)))
            texts.push_back(t);
    ASSERT_EQ(texts.size(), k.places.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        const LabelPlace& p = k.places[i];
        const TCadText* t = texts[i];
        EXPECT_EQ(t->TextString(), QString::fromUtf8(p.text));
        EXPECT_DOUBLE_EQ(t->Height(), p.height) << p.text;
        // Every label and unit text is expected in color 255.
        EXPECT_EQ(t->Color(), 255);
        // The fixed-ratio measurer: width = height x characters / 1.2.
        const double w = p.height * double(std::strlen(p.text)) / 1.2;
        // Position is the text's top-left corner, worked out from the anchor. Left keeps x, center
        // moves it back by half the width, and right by the whole width. Top keeps y, center
        // raises it by half the height, and bottom by the full height.
        const double x = p.jx == tjLeft ? p.anchorX : p.jx == tjCenter ? p.anchorX - w / 2 : p.anchorX - w;
        const double y = p.jy == tjTop ? p.anchorY : p.jy == tjCenter ? p.anchorY + p.height / 2 : p.anchorY + p.height;
        EXPECT_NEAR(t->Position().X(), x, 1e-12) << p.text;
        EXPECT_NEAR(t->Position().Y(), y, 1e-12) << p.text;
    }
}

// Above the box, a unit sits at edge + gap (20 + 2 = 22 for x, 20 + 1.5 = 21.5 for y), and its
// label sits at unit anchor + label height + spacing (22 + 3 + 0.5 = 25.5). Without a unit, the
// label sits at edge + gap + height (20 + 2 + 3 = 25). Below mirrors this downward with top
// justification (-2 - 3 - 0.5 = -5.5). x texts anchor at x 50 and y texts at x 0, justified as the
// row asks.
INSTANTIATE_TEST_SUITE_P(
    Table, AxesLabelGeometry,
    ::testing::Values(
        LabelGeometryCase{"aboveWithUnits", 0, 0, true, true, tjCenter, tjRight,
                          {{"(m)", 4, 50, 22, tjCenter, tjBottom},
                           {"Dist", 3, 50, 25.5, tjCenter, tjBottom},
                           {"[m]", 4, 0, 21.5, tjRight, tjBottom},
                           {"Depth", 3, 0, 25, tjRight, tjBottom}}},
        LabelGeometryCase{"aboveWithoutUnits", 0, 0, false, false, tjLeft, tjLeft,
                          {{"Dist", 3, 50, 25, tjLeft, tjBottom}, {"Depth", 3, 0, 24.5, tjLeft, tjBottom}}},
        LabelGeometryCase{"belowWithUnits", 1, 1, true, true, tjRight, tjLeft,
                          {{"(m)", 4, 50, -2, tjRight, tjTop},
                           {"Dist", 3, 50, -5.5, tjRight, tjTop},
                           {"[m]", 4, 0, -1.5, tjLeft, tjTop},
                           {"Depth", 3, 0, -5, tjLeft, tjTop}}},
        LabelGeometryCase{"belowWithoutUnits", 1, 1, false, false, tjCenter, tjCenter,
                          {{"Dist", 3, 50, -5, tjCenter, tjTop}, {"Depth", 3, 0, -4.5, tjCenter, tjTop}}},
        // Beside the lower right corner, right-justified, the unit text always drawn after the label.
        LabelGeometryCase{"beside", 2, -1, false, false, tjLeft, tjLeft,
                          {{"Dist", 3, 52, 0, tjRight, tjCenter},
                           {"(m)", 4, 52 + 4 * 3 / 1.2 + 0.5, 0, tjRight, tjCenter}}}),
    [](const ::testing::TestParamInfo<LabelGeometryCase>& info) { return std::string(info.param.name); });
