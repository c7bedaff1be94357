// Display list: state after creation and Clear, drawing operations, text placement, layer identity.
#include "plotting/CadCanvas.h"

#include <gtest/gtest.h>

namespace {

// Each canvas in this file gets its own fixed-ratio measurer, so the expected text widths can be
// worked out by hand, as in the justification cases below.
std::shared_ptr<const TextMeasurer> halfWidth()
{
    return std::make_shared<FixedRatioTextMeasurer>(0.5);
}

} // namespace

TEST(CadCanvas, NewAndClearedCanvasHaveOneDefaultLayer)
{
    TCadCanvas c(halfWidth());
    // The same checks run on the new canvas and again after Clear. Together they pin what Clear
    // restores: a single layer, colour 256, text height 5 and extents with min at 1e300 and max at
    // -1e300.
    const auto check = [&] {
        ASSERT_EQ(c.LayerCount(), 1);
        EXPECT_EQ(c.Layers(0)->Name(), "CADCANVAS");
        EXPECT_EQ(c.Layers(0)->Color(), 1);
        EXPECT_TRUE(c.Layers(0)->Visible());
        EXPECT_EQ(c.CurrentLayer(), c.Layers(0));
        EXPECT_EQ(c.CurrentColor(), 256);
        EXPECT_EQ(c.TextHeight(), 5);
        // The extents start inverted, so the first point drawn replaces both min and max.
        EXPECT_EQ(c.ModelMax().X(), -1e300);
        EXPECT_EQ(c.ModelMax().Y(), -1e300);
        EXPECT_EQ(c.ModelMin().X(), 1e300);
        EXPECT_EQ(c.ModelMin().Y(), 1e300);
    };
    check();
    // This changes every kind of state before Clear: an extra layer, drawing settings and an
    // element.
    c.AddLayer("A");
    c.SetTextHeight(9);
    c.SetCurrentColor(3);
    c.SetTextRotation(45);
    c.SetTextTweakFactor(0.8);
    c.SetTextJustifyX(tjRight);
    c.SetTextJustifyY(tjBottom);
    c.LineTo(4, 4);
    c.Clear();
    check();
    // Text rotation, tweak factor and both justifications survive Clear, while the pen goes back
    // to x 0 after the LineTo(4, 4).
    EXPECT_EQ(c.TextRotation(), 45);
    EXPECT_EQ(c.TextTweakFactor(), 0.8);
    EXPECT_EQ(c.TextJustifyX(), tjRight);
    EXPECT_EQ(c.TextJustifyY(), tjBottom);
    EXPECT_EQ(c.PenPosition().X(), 0);
}

TEST(CadCanvas, LinesMoveThePenAndGrowTheExtents)
{
    TCadCanvas c(halfWidth());
    c.SetCurrentColor(7);
    // MoveTo adds no element, so the layer ends with just the two lines.
    c.MoveTo(1, 2);
    c.LineTo(3, 4);
    c.LineTo(5, 0);
    ASSERT_EQ(c.Layers(0)->Count(), 2);
    const auto* l1 = dynamic_cast<const TCadSimpleLine*>(c.Layers(0)->Elements(0));
    const auto* l2 = dynamic_cast<const TCadSimpleLine*>(c.Layers(0)->Elements(1));
    ASSERT_TRUE(l1 && l2);
    EXPECT_EQ(l1->Color(), 7);
    EXPECT_EQ(l1->StartPoint().X(), 1);
    EXPECT_EQ(l1->EndPoint().Y(), 4);
    // The second line starts where the first ended, at (3, 4).
    EXPECT_EQ(l2->StartPoint().X(), 3);
    EXPECT_EQ(l2->StartPoint().Y(), 4);
    // The minimum x 1 comes from the MoveTo point and the minimum y 0 from the last LineTo, so the
    // extents include points that only moved the pen.
    EXPECT_EQ(c.ModelMin().X(), 1);
    EXPECT_EQ(c.ModelMin().Y(), 0);
    EXPECT_EQ(c.ModelMax().X(), 5);
    EXPECT_EQ(c.ModelMax().Y(), 4);
}

TEST(CadCanvas, SolidsKnowWhetherTheyHaveThreeCorners)
{
    TCadCanvas c(halfWidth());
    c.Solid3(0, 0, 1, 0, 1, 1);
    c.Solid4(0, 0, 1, 0, 1, 1, 0, 1);
    const auto* s3 = dynamic_cast<const TCadSolid*>(c.Layers(0)->Elements(0));
    const auto* s4 = dynamic_cast<const TCadSolid*>(c.Layers(0)->Elements(1));
    ASSERT_TRUE(s3 && s4);
    EXPECT_TRUE(s3->IsSolid3());
    EXPECT_FALSE(s4->IsSolid3());
    EXPECT_EQ(s4->Count(), 4);
    // Corner indices run from 0 to 3, so index 4 on a four-corner solid gives nullptr.
    EXPECT_EQ(s4->Points(4), nullptr);
}

// Solids are kept in blocks apart from the other elements: the layer must still hand them back in
// drawing order with their own corners, past several blocks, and drop them all on Clear.
TEST(CadCanvas, ManySolidsKeepTheirOrderAndCornersAmongOtherElements)
{
    TCadCanvas c(halfWidth());
    constexpr int Solids = 1000;
    for (int i = 0; i < Solids; ++i) {
        c.Solid3(i, 0, i + 1, 0, i + 1, 1);
        if (i % 100 == 0)
            c.LineTo(i, -1);
    }
    const TCadLayer* layer = c.Layers(0);
    // There are 1000 solids plus a line at i = 0, 100, …, 900, which makes 1010 elements.
    ASSERT_EQ(layer->Count(), Solids + Solids / 100);
    int solid = 0;
    for (int e = 0; e < layer->Count(); ++e) {
        if (const auto* line = dynamic_cast<const TCadSimpleLine*>(layer->Elements(e))) {
            // The line drawn after solid i = 100k ends at x 100k. By the time it is reached, the
            // counter has already passed that solid, so 100k equals solid - 1.
            EXPECT_EQ(line->EndPoint().X(), solid - 1) << "element " << e;
            continue;
        }
        const auto* s = dynamic_cast<const TCadSolid*>(layer->Elements(e));
        ASSERT_TRUE(s) << "element " << e;
        EXPECT_EQ(s->Points(0)->X(), solid);
        EXPECT_EQ(s->Points(1)->X(), solid + 1);
        EXPECT_TRUE(s->IsSolid3());
        ++solid;
    }
    EXPECT_EQ(solid, Solids);
    // The layer is cleared directly, and the pointer taken before the Clear is read afterwards.
    c.Layers(0)->Clear();
    EXPECT_EQ(layer->Count(), 0);
    // After the layer's Clear, a new solid is drawn at index 0 and keeps its own corners.
    c.Solid3(5, 5, 6, 5, 6, 6);
    ASSERT_EQ(layer->Count(), 1);
    EXPECT_EQ(dynamic_cast<const TCadSolid*>(layer->Elements(0))->Points(0)->X(), 5);
}

// A solid drawn with no current layer is dropped but still counts for the extents.
TEST(CadCanvas, SolidWithoutCurrentLayerGrowsTheExtentsOnly)
{
    TCadCanvas c(halfWidth());
    auto a = c.AddLayer("A");
    c.SetCurrentLayer(a.get());
    // Deleting the current layer leaves the canvas with no current layer, as the deletion test at
    // the end shows.
    c.DeleteLayer(a.get());
    // For the corners (-2, -3), (4, 0) and (1, 7), the extents take each coordinate's min and max
    // over all three: (-2, -3) to (4, 7).
    c.Solid3(-2, -3, 4, 0, 1, 7);
    EXPECT_EQ(c.Layers(0)->Count(), 0);
    EXPECT_EQ(c.ModelMin().X(), -2);
    EXPECT_EQ(c.ModelMin().Y(), -3);
    EXPECT_EQ(c.ModelMax().X(), 4);
    EXPECT_EQ(c.ModelMax().Y(), 7);
}

TEST(CadCanvas, PolylineLifecycle)
{
    TCadCanvas c(halfWidth());
    auto other = c.AddLayer("other");
    c.AddPoint(50, 50); // nothing open: ignored
    c.BeginPolyLine();
    c.AddPoint(1, 1);
    c.AddPoint(2, 3);
    // The layer is switched before EndPolyLine, and the polyline lands on "other". So the layer in
    // force at End is the one that counts, not the one at Begin.
    c.SetCurrentLayer(other.get());
    c.EndPolyLine();
    EXPECT_EQ(c.Layers(0)->Count(), 0);
    ASSERT_EQ(other->Count(), 1);
    EXPECT_EQ(dynamic_cast<const TCadPolyLine*>(other->Elements(0))->Count(), 2);
    EXPECT_EQ(c.ModelMax().X(), 2);
    c.EndPolyLine(); // nothing open
    c.BeginPolyLine();
    c.AddPoint(9, 9);
    c.Clear(); // an open polyline is dropped
    c.EndPolyLine();
    // After Clear, this EndPolyLine has nothing to close, so no element appears.
    EXPECT_EQ(c.Layers(0)->Count(), 0);
}

// The fields are the justification pair, then the expected stored position and the expected
// extents of the text box.
struct JustifyCase {
    TCadTextJustify x, y;
    double px, py, minX, minY, maxX, maxY;
};

class CadCanvasText : public ::testing::TestWithParam<JustifyCase> {};

TEST_P(CadCanvasText, PositionAndExtentsFollowTheJustification)
{
    // Fixed ratio 0.5 at tweak 0.6: "abc" is 5 x (3 x 12) / (24 x 0.6) = 12.5 wide.
    const JustifyCase& k = GetParam();
    TCadCanvas c(halfWidth());
    c.SetTextJustifyX(k.x);
    c.SetTextJustifyY(k.y);
    c.TextOut(10, 20, "abc");
    const auto* t = dynamic_cast<const TCadText*>(c.Layers(0)->Elements(0));
    ASSERT_TRUE(t);
    EXPECT_DOUBLE_EQ(t->Position().X(), k.px);
    EXPECT_DOUBLE_EQ(t->Position().Y(), k.py);
    EXPECT_DOUBLE_EQ(c.ModelMin().X(), k.minX);
    EXPECT_DOUBLE_EQ(c.ModelMin().Y(), k.minY);
    EXPECT_DOUBLE_EQ(c.ModelMax().X(), k.maxX);
    EXPECT_DOUBLE_EQ(c.ModelMax().Y(), k.maxY);
    // The height is the canvas default of 5, because it is never set here.
    EXPECT_EQ(t->Height(), 5);
    EXPECT_EQ(t->TextString(), "abc");
}

// The stored position is the box's left x and greater y. For example, centred both ways: x = 10 -
// 12.5 / 2 = 3.75 and y = 20 + 5 / 2 = 22.5, giving a box from 3.75 to 16.25 by 17.5 to 22.5.
INSTANTIATE_TEST_SUITE_P(AllNine, CadCanvasText,
                         ::testing::Values(JustifyCase{tjLeft, tjTop, 10, 20, 10, 15, 22.5, 20},
                                           JustifyCase{tjCenter, tjTop, 3.75, 20, 3.75, 15, 16.25, 20},
                                           JustifyCase{tjRight, tjTop, -2.5, 20, -2.5, 15, 10, 20},
                                           JustifyCase{tjLeft, tjCenter, 10, 22.5, 10, 17.5, 22.5, 22.5},
                                           JustifyCase{tjCenter, tjCenter, 3.75, 22.5, 3.75, 17.5, 16.25, 22.5},
                                           JustifyCase{tjRight, tjCenter, -2.5, 22.5, -2.5, 17.5, 10, 22.5},
                                           JustifyCase{tjLeft, tjBottom, 10, 25, 10, 20, 22.5, 25},
                                           JustifyCase{tjCenter, tjBottom, 3.75, 25, 3.75, 20, 16.25, 25},
                                           JustifyCase{tjRight, tjBottom, -2.5, 25, -2.5, 20, 10, 25}));

TEST(CadCanvas, TextSizeFollowsTheMeasuredRatio)
{
    TCadCanvas c(halfWidth());
    // Four characters give 5 × 48 / 14.4 ≈ 16.67.
    EXPECT_DOUBLE_EQ(c.TextSizeX("abcd"), 5 * (4 * 12.0) / (24 * 0.6));
    EXPECT_EQ(c.TextSizeY("whatever"), 5);
    c.SetTextTweakFactor(0);
    // With tweak 0, the expected width is the text height 5, with no division by zero.
    EXPECT_EQ(c.TextSizeX("abcd"), 5);
}

TEST(CadCanvas, LayerIdentity)
{
    TCadCanvas c(halfWidth());
    TCadCanvas foreign(halfWidth());
    auto a1 = c.AddLayer("A");
    auto a2 = c.AddLayer("A");
    // Duplicate names are accepted, so the canvas holds three layers.
    EXPECT_EQ(c.LayerCount(), 3);
    // Lookup returns the first match and is case-sensitive, as the "a" query shows.
    EXPECT_EQ(c.GetLayerIndex("A"), 1);
    EXPECT_EQ(c.GetLayerIndex("a"), -1);
    EXPECT_EQ(c.Layers(3), nullptr);
    EXPECT_EQ(c.Layers(-1), nullptr);

    c.SetCurrentLayer(a2.get());
    EXPECT_EQ(c.CurrentLayer(), a2.get());
    // A layer owned by another canvas is not taken; layer 0 becomes current instead of a2.
    c.SetCurrentLayer(foreign.Layers(0));
    EXPECT_EQ(c.CurrentLayer(), c.Layers(0));

    c.DeleteLayer(foreign.Layers(0)); // not ours: nothing happens
    EXPECT_EQ(c.LayerCount(), 3);
    // An out-of-range index is ignored.
    c.DeleteLayerIndex(7);
    EXPECT_EQ(c.LayerCount(), 3);
    c.DeleteLayer(a1.get());
    EXPECT_EQ(c.LayerCount(), 2);
    // Deleting a layer shifts the later ones down, so a2 moves from index 2 to index 1.
    EXPECT_EQ(c.Layers(1), a2.get());
}

TEST(CadCanvas, ReferencesToFreedLayersExpire)
{
    TCadCanvas c(halfWidth());
    // The weak reference watches the shared layer that AddLayer returns.
    std::weak_ptr<TCadLayer> weak = c.AddLayer("ZMINTERVAL_0");
    c.SetCurrentLayer(weak.lock().get());
    c.Clear();
    EXPECT_TRUE(weak.expired());
    // A new layer may reuse the freed memory; the expired reference still deletes nothing.
    auto fresh = c.AddLayer("NOTATION");
    // The expired reference locks to nullptr, so the fresh layer is not deleted even if it shares
    // the old address.
    c.DeleteLayer(weak.lock().get());
    EXPECT_EQ(c.LayerCount(), 2);
    EXPECT_EQ(c.Layers(1), fresh.get());
}

TEST(CadCanvas, DeletingTheCurrentLayerStopsDrawingUntilAnotherIsChosen)
{
    TCadCanvas c(halfWidth());
    auto a = c.AddLayer("A");
    c.SetCurrentLayer(a.get());
    c.DeleteLayer(a.get());
    // Deleting the current layer leaves none selected, so drawing has nowhere to go.
    EXPECT_EQ(c.CurrentLayer(), nullptr);
    c.LineTo(1, 1); // dropped, no crash
    EXPECT_EQ(c.Layers(0)->Count(), 0);
    // Passing nullptr makes layer 0 current again, which is why the next line lands there.
    c.SetCurrentLayer(nullptr);
    c.LineTo(2, 2);
    EXPECT_EQ(c.Layers(0)->Count(), 1);
}
