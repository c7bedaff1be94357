// Raster device: scale and window, palette, layer order and visibility, outlines, background, text, antialiasing by kind of element.
#include "plotting/CadG32Device.h"
#include "plotting/QtTextMeasurer.h"

#include <QFontInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kWhite = 0xFFFFFFFFu;

QImage whiteImage(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(kWhite);
    return img;
}

// Pixel of a model point.
QRgb pixelAt(const TCadG32Device& d, const QImage& img, double x, double y)
{
    int sx = 0, sy = 0;
    d.W2S(TCadPoint(x, y), sx, sy);
    return img.pixel(sx, sy);
}

} // namespace

TEST(CadG32Device, ScaleAndWindowOfTheExample)
{
    TCadG32Device d;
    d.SetImageSize(100, 100);
    d.SetWindow(TCadPoint(0, 0), TCadPoint(10, 5));
    EXPECT_DOUBLE_EQ(d.ScaleFactor(), 9.4);
    EXPECT_DOUBLE_EQ(d.WindowMin().X(), 0);
    EXPECT_DOUBLE_EQ(d.WindowMin().Y(), -1 / 9.4);
    EXPECT_DOUBLE_EQ(d.WindowMax().X(), 10);
    EXPECT_DOUBLE_EQ(d.WindowMax().Y(), 93 / 9.4);
}

TEST(CadG32Device, ZoomThenRenderStartsTwoPixelsBelowTheExtents)
{
    TCadCanvas c;
    c.Solid4(0, 0, 10, 0, 10, 5, 0, 5);
    TCadG32Device d;
    d.SetCadCanvas(&c);
    QImage img = whiteImage(100, 100);
    d.SetImage(&img);
    d.ZoomExtent();
    d.Render();
    EXPECT_DOUBLE_EQ(d.WindowMin().X(), 0);
    EXPECT_NEAR(d.WindowMin().Y(), -2 / d.ScaleFactor(), 1e-12);
}

TEST(CadG32Device, DegenerateWindowsLeaveTheScaleAloneOrZeroIt)
{
    TCadG32Device d;
    d.SetImageSize(100, 100);
    const double s = d.ScaleFactor();
    d.SetWindow(TCadPoint(0, 0), TCadPoint(10, 0)); // zero height: scale and window unchanged
    EXPECT_EQ(d.ScaleFactor(), s);
    EXPECT_EQ(d.WindowMax().X(), 10);
    EXPECT_EQ(d.WindowMin().Y(), 0);
    TCadCanvas empty;
    d.SetCadCanvas(&empty);
    d.ZoomExtent(); // seeds: negative scale, window (0, 0)-(0, 0)
    EXPECT_LT(d.ScaleFactor(), 0);
    EXPECT_EQ(d.WindowMin().X(), 0);
    EXPECT_EQ(d.WindowMax().Y(), 0);
}

TEST(CadG32Device, PaletteDefaultsAndWrites)
{
    TCadG32Device d;
    EXPECT_EQ(d.PaletteColor(1), qRgba(25, 25, 25, 255));
    EXPECT_EQ(d.PaletteColor(10), qRgba(250, 250, 250, 255));
    EXPECT_EQ(d.PaletteColor(11), qRgba(0, 255, 0, 255));
    EXPECT_EQ(d.PaletteColor(13), qRgba(0, 0, 255, 255));
    EXPECT_EQ(d.PaletteColor(18), qRgba(255, 255, 255, 255));
    EXPECT_EQ(d.PaletteColor(255), qRgba(0, 0, 0, 255));
    EXPECT_EQ(d.PaletteColor(0), qRgba(0, 0, 0, 255));
    const QRgb c = qRgba(1, 2, 3, 255);
    d.SetPaletteColor(255, c);
    d.SetPaletteColor(256, c);
    d.SetPaletteColor(0, c);
    EXPECT_EQ(d.PaletteColor(255), c);
    EXPECT_EQ(d.PaletteColor(256), qRgba(0, 0, 0, 255));
    EXPECT_EQ(d.PaletteColor(0), qRgba(0, 0, 0, 255));
}

struct AutoCenterCase {
    const char* name;
    bool autoCenter;
    double modelW, modelH;
    int sx, sy; // pixel of the model's lower-left corner
};

class CadG32DeviceW2S : public ::testing::TestWithParam<AutoCenterCase> {};

TEST_P(CadG32DeviceW2S, CentringFollowsTheModelsAspect)
{
    const auto& k = GetParam();
    TCadCanvas c;
    c.MoveTo(0, 0);
    c.LineTo(k.modelW, k.modelH);
    TCadG32Device d;
    d.SetCadCanvas(&c);
    d.SetAutoCenter(k.autoCenter);
    d.SetImageSize(100, 100);
    // A window 20 x 20 with scale 4.7: a model narrower or flatter than it gets shifted.
    d.SetWindow(TCadPoint(0, 0), TCadPoint(20, 20));
    int sx = 0, sy = 0;
    d.W2S(TCadPoint(0, 0), sx, sy);
    EXPECT_EQ(sx, k.sx);
    EXPECT_EQ(sy, k.sy);
}

INSTANTIATE_TEST_SUITE_P(
    Branches, CadG32DeviceW2S,
    ::testing::Values(
        // Off: no shift. s = 94/20 = 4.7; WindowMin.Y = -1/4.7, so y = 0 is N(1) = 1 above the bottom row.
        AutoCenterCase{"off", false, 10, 5, 3, 100 - 3 - 1 - 1},
        // Wider than high: shifted up by N((wdy/2 - mdy/2) s), wdy = 20, mdy = 5.
        AutoCenterCase{"wide", true, 10, 5, 3, 100 - 3 - int(std::nearbyint((10 - 2.5) * 4.7)) - 1 - 1},
        // Higher than wide: shifted right by N((wdx/2 - mdx/2) s), wdx = 20, mdx = 5.
        AutoCenterCase{"tall", true, 5, 10, int(std::nearbyint((10 - 2.5) * 4.7)) + 3, 100 - 3 - 1 - 1}),
    [](const ::testing::TestParamInfo<AutoCenterCase>& info) { return std::string(info.param.name); });

TEST(CadG32Device, ColoursByLayerAndByIndex)
{
    TCadCanvas c;
    auto green = c.AddLayer("green");
    green->SetColor(11);
    c.SetCurrentLayer(green.get());
    c.Solid4(0, 0, 10, 0, 10, 10, 0, 10); // colour 256: the layer's
    c.SetCurrentColor(0);
    c.Solid4(20, 0, 30, 0, 30, 10, 20, 10); // colour 0: black
    TCadG32Device d;
    d.SetCadCanvas(&c);
    d.SetDrawBackground(true);
    QImage img = whiteImage(200, 100);
    d.SetImage(&img);
    d.ZoomExtent();
    d.Render();
    EXPECT_EQ(pixelAt(d, img, 5, 5), qRgba(0, 255, 0, 255));
    EXPECT_EQ(pixelAt(d, img, 25, 5), qRgba(0, 0, 0, 255));
    EXPECT_EQ(pixelAt(d, img, 15, 5), kWhite);
}

TEST(CadG32Device, FirstLayerOnTopAndInvisibleLayersSkipped)
{
    TCadCanvas c;
    c.SetCurrentColor(13); // layer 0: blue
    c.Solid4(0, 0, 10, 0, 10, 10, 0, 10);
    auto l1 = c.AddLayer("under");
    c.SetCurrentLayer(l1.get());
    c.SetCurrentColor(12); // yellow, overlapping and larger
    c.Solid4(5, 0, 20, 0, 20, 10, 5, 10);
    auto l2 = c.AddLayer("hidden");
    l2->SetVisible(false);
    c.SetCurrentLayer(l2.get());
    c.SetCurrentColor(14);
    c.Solid4(0, 12, 20, 12, 20, 20, 0, 20);
    TCadG32Device d;
    d.SetCadCanvas(&c);
    d.SetDrawBackground(true);
    QImage img = whiteImage(200, 200);
    d.SetImage(&img);
    d.ZoomExtent();
    d.Render();
    EXPECT_EQ(pixelAt(d, img, 7.5, 5), qRgba(0, 0, 255, 255));
    EXPECT_EQ(pixelAt(d, img, 15, 5), qRgba(255, 255, 0, 255));
    EXPECT_EQ(pixelAt(d, img, 10, 16), kWhite);
}

TEST(CadG32Device, OutlinesAndKeptBackground)
{
    TCadCanvas c;
    c.SetCurrentColor(13);
    c.Solid4(0, 0, 10, 0, 10, 10, 0, 10);
    TCadG32Device d;
    d.SetCadCanvas(&c);
    d.SetSolidOutlines(true);
    QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(qRgba(255, 0, 0, 255)); // earlier contents, DrawBackground off
    d.SetImage(&img);
    d.ZoomExtent();
    d.Render();
    EXPECT_EQ(pixelAt(d, img, 5, 5), qRgba(255, 0, 0, 255)); // hollow: the old red shows
    int sx = 0, sy = 0;
    d.W2S(TCadPoint(0, 5), sx, sy);
    EXPECT_EQ(img.pixel(sx, sy), qRgba(0, 0, 255, 255)); // the outline
    EXPECT_EQ(img.pixel(1, 1), qRgba(255, 0, 0, 255));
}

TEST(CadG32Device, LinesPointsAndTextLeaveInk)
{
    TCadCanvas c;
    c.SetCurrentColor(255);
    c.MoveTo(0, 0);
    c.LineTo(100, 0);
    c.SetTextHeight(10);
    c.TextOut(0, 50, "Pseudosection");
    TCadG32Device d;
    d.SetCadCanvas(&c);
    d.SetDrawBackground(true);
    d.SetMarginX(10);
    d.SetMarginY(10);
    QImage img = whiteImage(400, 300);
    d.SetImage(&img);
    d.ZoomExtent();
    d.Render();
    EXPECT_EQ(pixelAt(d, img, 50, 0), qRgba(0, 0, 0, 255));
    // Some dark pixels inside the text's box, none far right of it.
    const double w = c.TextSizeX("Pseudosection");
    int sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
    d.W2S(TCadPoint(0, 50), sx0, sy0);
    d.W2S(TCadPoint(w, 40), sx1, sy1);
    int dark = 0;
    for (int y = sy0; y <= sy1 + 4; ++y)
        for (int x = sx0; x <= sx1; ++x)
            if (qGray(img.pixel(x, y)) < 128)
                ++dark;
    EXPECT_GT(dark, 20);
}

// Solids follow the Antialias setting; lines are antialiased always. The device changes the hint
// only when the next element needs the other one, so every order of solids and lines must leave
// each element drawn as its kind wants: the pixels a solid touches are its colour or the
// background with antialiasing off, and a slanted line has blended pixels either way.
TEST(CadG32Device, SolidsFollowTheAntialiasSettingLinesAreAlwaysAntialiased)
{
    const struct {
        const char* order; // S a solid, L a line, drawn in this order, one per 20 model units
        bool antialias;
    } cases[] = {{"LS", false}, {"SL", false}, {"SLS", false}, {"LSL", false}, {"S", false},
                 {"LS", true},  {"SL", true},  {"SLS", true},  {"L", true}};
    constexpr QRgb kBlue = 0xFF0000FFu;
    constexpr QRgb kBlack = 0xFF000000u;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.order) + (c.antialias ? " antialiased" : " not antialiased"));
        const std::string order = c.order;
        TCadCanvas canvas;
        for (size_t i = 0; i < order.size(); ++i) {
            const double x = 20.0 * double(i);
            if (order[i] == 'S') {
                canvas.SetCurrentColor(13);
                canvas.Solid3(x, 0, x + 15, 4, x + 3, 15);
            } else {
                canvas.SetCurrentColor(0);
                canvas.MoveTo(x, 1);
                canvas.LineTo(x + 15, 12);
            }
        }
        TCadG32Device d;
        d.SetCadCanvas(&canvas);
        d.SetDrawBackground(true);
        d.SetAntialias(c.antialias);
        d.SetMarginX(20);
        d.SetMarginY(20);
        QImage img = whiteImage(40 + 160 * int(order.size()), 160);
        d.SetImage(&img);
        d.ZoomExtent();
        d.Render();
        for (size_t i = 0; i < order.size(); ++i) {
            const QRgb ink = order[i] == 'S' ? kBlue : kBlack;
            int sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
            d.W2S(TCadPoint(20.0 * double(i) - 1, 16), sx0, sy0);
            d.W2S(TCadPoint(20.0 * double(i) + 16, -1), sx1, sy1);
            int inked = 0, blended = 0;
            for (int y = std::max(sy0, 0); y <= std::min(sy1, img.height() - 1); ++y)
                for (int x = std::max(sx0, 0); x <= std::min(sx1, img.width() - 1); ++x) {
                    const QRgb p = img.pixel(x, y);
                    inked += p == ink;
                    blended += p != ink && p != kWhite;
                }
            if (order[i] == 'S')
                EXPECT_GT(inked, 10) << "element " << i;
            if (order[i] == 'L' || c.antialias)
                EXPECT_GT(blended, 10) << "element " << i;
            else
                EXPECT_EQ(blended, 0) << "element " << i;
        }
    }
}

TEST(CadG32Device, FailingScaleDivisionGivesScaleZeroAndAnEmptyWindow)
{
    TCadG32Device d;
    d.SetImageSize(100, 100);
    d.SetWindow(TCadPoint(0, 0), TCadPoint(10, std::nan("")));
    EXPECT_EQ(d.ScaleFactor(), 0);
    EXPECT_EQ(d.WindowMin().X(), 0);
    EXPECT_EQ(d.WindowMin().Y(), 0);
    EXPECT_EQ(d.WindowMax().X(), 0);
    EXPECT_EQ(d.WindowMax().Y(), 0);
    int sx = -1, sy = -1;
    d.W2S(TCadPoint(5, 5), sx, sy); // defined pixels, no overflow
    EXPECT_EQ(sx, 3);
}

TEST(QtTextMeasurer, MeasuresInThePinnedFace)
{
    EXPECT_EQ(QFontInfo(plotFont(32)).family(), QStringLiteral("Liberation Sans"));
    QtTextMeasurer m;
    EXPECT_GT(m.textWidth("Distance [m]"), m.textWidth("m"));
    EXPECT_GT(m.textHeight("x"), 30);
    EXPECT_LT(m.textHeight("x"), 45);
    // A canvas made while the application object exists measures with the real font.
    TCadCanvas c;
    EXPECT_NE(c.TextSizeX("iiii"), c.TextSizeX("WWWW"));
}
