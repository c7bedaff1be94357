// End to end: a pseudosection of a Wenner-Schlumberger line composed, rendered offscreen and saved
// as PNG, with the band colours probed at measuring points whose value is known.
#include "plotting/CadG32Device.h"
#include "plotting/CadSurfaceDiagram2D.h"
#include "tests/plotting/PlotTestData.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The band colours the pseudosection view puts into palette entries 1..14.
constexpr int kBandRgb[14][3] = {{0, 0, 128},   {0, 32, 192},  {0, 100, 112}, {0, 128, 76}, {0, 152, 52},
                                 {172, 152, 0}, {255, 176, 0}, {255, 128, 0}, {255, 76, 0}, {240, 0, 0},
                                 {192, 0, 0},   {168, 0, 0},   {144, 0, 0},   {128, 0, 0}};

int nearestBand(QRgb c)
{
    int best = -1;
    double bestD = 1e300;
    for (int j = 0; j < 14; ++j) {
        const double d = std::pow(qRed(c) - kBandRgb[j][0], 2) + std::pow(qGreen(c) - kBandRgb[j][1], 2) +
                         std::pow(qBlue(c) - kBandRgb[j][2], 2);
        if (d < bestD) {
            bestD = d;
            best = j;
        }
    }
    return bestD < 40 * 40 ? best : -1;
}

} // namespace

TEST(PseudosectionRender, WennerSchlumbergerLineRendersItsBands)
{
    const auto points = plottest::wennerSchlumberger(52, 14, 5.0);
    ASSERT_GT(points.size(), 480u);

    TCadCanvas canvas; // measured with the picture's own font
    TCadG32Device device;
    device.SetCadCanvas(&canvas);
    device.SetAutoCenter(true);
    device.SetDrawBackground(true);
    device.SetMarginX(40);
    device.SetMarginY(40);
    device.SetAntialias(true);
    QImage image(1200, 700, QImage::Format_ARGB32_Premultiplied);
    device.SetImage(&image);

    // The settings the pseudosection view gives its diagrams.
    TCadSurfaceDiagram2D diagram;
    diagram.SetCadCanvas(&canvas);
    TCadAxesRecord& ax = diagram.Axes();
    ax.SetAutoX(false);
    ax.SetAutoY(false);
    ax.SetTickSize(1);
    ax.SetTickLabelDistance(2);
    ax.SetTickLabelSize(3);
    ax.SetTicksBottom(false);
    ax.SetLabelX(" ");
    ax.SetLabelY(" ");
    ax.SetLabelUnitX("Distance [m]");
    ax.SetLabelUnitY("Focus depth [m]");
    ax.SetLabelSize(3);
    ax.SetLabelUnitSize(3);
    ax.SetLabelDistanceX(8);
    ax.SetLabelDistanceY(3);
    ax.SetLabelUnitSpacing(0.5);
    ax.SetLabelXJustify(tjRight);
    ax.SetLabelYPosition(1);
    ax.SetLabelUnitXVisible(true);
    ax.SetLabelUnitYVisible(true);
    // Automatic limits for spacing 5: x 0..300 every 100, y -28..0 every 6.
    ax.SetMinX(0);
    ax.SetMaxX(300);
    ax.SetTickDistanceX(100);
    ax.SetMaxY(0);
    ax.SetMinY(-28);
    ax.SetTickDistanceY(6);
    TCadDiagramRecord& dg = diagram.Diagram();
    dg.SetTitle("Line 7 north");
    dg.SetSubTitle("Wenner-Schlumberger, 52 electrodes, 5 m");
    dg.SetTitleDistance(15);
    dg.SetLegendDistance(12);
    dg.SetLegendTextHeight(3);
    dg.SetLegendTextDistance(1);
    dg.SetScaleX(2000);
    const double ve = 2;
    dg.SetVerticalExaggeration(ve);
    dg.SetLegendLabel("Apparent Resistivity [ohmm]");
    diagram.Mesh().SetClipSurfaceType(scRemoveCrossing);
    diagram.Mesh().SetDuplicateProcessing(tdMean);

    diagram.Clear();
    for (const auto& p : points)
        diagram.AddPoint(p.x, p.y, p.v);
    // 13 logarithmic levels, rounded to 2 significant digits, and the band colours.
    double lo = 1e300, hi = -1e300;
    for (const auto& p : points) {
        lo = std::min(lo, p.v);
        hi = std::max(hi, p.v);
    }
    std::vector<double> levels;
    diagram.IsoLines()->SetSize(13);
    diagram.IsoLines()->SetAutoUpdate(false);
    for (int i = 0; i < 13; ++i) {
        const double v = std::exp(std::log(lo) + (std::log(hi) - std::log(lo)) * (i + 1) / 14.0);
        const double mag = std::pow(10, std::floor(std::log10(v)) - 1);
        levels.push_back(std::round(v / mag) * mag);
        diagram.IsoLines()->SetIsoValue(i, levels.back());
    }
    for (int j = 0; j < 14; ++j)
        device.SetPaletteColor(j + 1, qRgba(kBandRgb[j][0], kBandRgb[j][1], kBandRgb[j][2], 255));

    diagram.Execute();
    device.ZoomExtent();
    device.Render();

    TempFolder dir;
    const QString png = dir.file("pseudosection.png");
    ASSERT_TRUE(image.save(png, "PNG"));
    if (const QByteArray artifacts = qgetenv("KX_TEST_ARTIFACTS"); !artifacts.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(artifacts));
        image.save(QString::fromLocal8Bit(artifacts) + QStringLiteral("/pseudosection.png"), "PNG");
    }
    QImage back(png);
    ASSERT_EQ(back.size(), image.size());

    // Probe at measuring points inside the section, well away from a band edge.
    const auto bandOf = [&](double v) {
        int j = 0;
        while (j < 13 && v > levels[size_t(j)])
            ++j;
        return j;
    };
    int probed = 0, matched = 0;
    for (const auto& p : points) {
        if (p.x < 40 || p.x > 215 || p.y > -3 || p.y < -22)
            continue;
        const int j = bandOf(p.v);
        const double below = j == 0 ? -1e300 : levels[size_t(j - 1)];
        const double above = j == 13 ? 1e300 : levels[size_t(j)];
        const double margin = 0.2 * ((j > 0 && j < 13) ? above - below : levels[1] - levels[0]);
        if (p.v - below < margin || above - p.v < margin)
            continue;
        int sx = 0, sy = 0;
        device.W2S(TCadPoint(p.x, p.y * ve), sx, sy);
        ++probed;
        if (nearestBand(back.pixel(sx, sy)) == j)
            ++matched;
        else
            ADD_FAILURE() << "point (" << p.x << ", " << p.y << ") value " << p.v << " band " << j << " pixel " << std::hex
                          << back.pixel(sx, sy);
    }
    EXPECT_GT(probed, 100);
    EXPECT_EQ(matched, probed);

    // The legend: box j (below the section) in band colour j.
    const TCadAxes2D& axes = diagram.Axes2D();
    const double W = axes.MaxPoint().X() - axes.MinPoint().X();
    const double x0 = (axes.MinPoint().X() + axes.MaxPoint().X()) / 2 - W / 2;
    const double y0 = axes.MinPoint().Y() - diagram.Scaling().L2G(12);
    const double h = diagram.Scaling().L2G(5);
    for (int j = 0; j < 14; ++j) {
        int sx = 0, sy = 0;
        device.W2S(TCadPoint(x0 + (j + 0.5) * W / 14, y0 - h / 2), sx, sy);
        EXPECT_EQ(back.pixel(sx, sy), qRgba(kBandRgb[j][0], kBandRgb[j][1], kBandRgb[j][2], 255)) << "legend box " << j;
    }

    // The title: dark pixels in a band above the box.
    int sx0 = 0, syTop = 0, sx1 = 0, syBox = 0;
    device.W2S(TCadPoint(axes.MinPoint().X(), axes.MaxPoint().Y() + diagram.Scaling().L2G(40)), sx0, syTop);
    device.W2S(TCadPoint(axes.MaxPoint().X(), axes.MaxPoint().Y() + diagram.Scaling().L2G(12)), sx1, syBox);
    int ink = 0;
    for (int y = std::max(0, syTop); y < syBox; ++y)
        for (int x = sx0; x < sx1; ++x)
            ink += qGray(back.pixel(x, y)) < 100;
    EXPECT_GT(ink, 200);
    // White background in the corner, inside the margin.
    EXPECT_EQ(back.pixel(5, 5), 0xFFFFFFFFu);
}

namespace {

// A multi-level line: columns of points a little apart in x, at jittered heights.
std::vector<plottest::Pt> multiLevelLine()
{
    std::vector<plottest::Pt> columns;
    for (int i = 0; i < 3000; ++i) {
        const double x = (i % 60) * 2.5 + ((i * 7919) % 97) / 97.0;
        const double y = -(1 + (i / 60) * 1.25 + ((i * 104729) % 89) / 178.0);
        columns.push_back({x, y, plottest::fieldValue(x, y)});
    }
    return columns;
}

QImage renderSection(const std::vector<plottest::Pt>& points, TDelaunayInsertion insertion, bool* spatialOrder = nullptr)
{
    TCadCanvas canvas;
    TCadG32Device device;
    device.SetCadCanvas(&canvas);
    device.SetDrawBackground(true);
    device.SetMarginX(40);
    device.SetMarginY(40);
    QImage image(900, 500, QImage::Format_ARGB32_Premultiplied);
    device.SetImage(&image);
    TCadSurfaceDiagram2D diagram;
    diagram.SetCadCanvas(&canvas);
    diagram.Triangle().SetInsertion(insertion);
    diagram.Mesh().SetClipSurfaceType(scRemoveCrossing);
    for (const auto& p : points)
        diagram.AddPoint(p.x, p.y, p.v);
    diagram.IsoLines()->SetSize(13);
    for (int j = 0; j < 14; ++j)
        device.SetPaletteColor(j + 1, qRgba(kBandRgb[j][0], kBandRgb[j][1], kBandRgb[j][2], 255));
    diagram.Execute();
    device.ZoomExtent();
    device.Render();
    if (spatialOrder)
        *spatialOrder = diagram.Triangle().InsertedInSpatialOrder();
    return image;
}

struct PictureDifference {
    int pixels = 0;      // pixels that differ at all
    int largestStep = 0; // the largest difference in one colour channel
};

PictureDifference compare(const QImage& a, const QImage& b)
{
    PictureDifference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (p == q)
                continue;
            ++d.pixels;
            d.largestStep = std::max({d.largestStep, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                      std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return d;
}

} // namespace

// The triangulation finds each point's cavity around the point; the scan of every triangle is the
// reference. Both must give the same picture, pixel for pixel, on a regular line (many points on
// one circle) and on a multi-level line of a few thousand points.
TEST(PseudosectionRender, CavitySearchPaintsTheScansPicture)
{
    for (const auto& points : {plottest::wennerSchlumberger(52, 14, 5.0), multiLevelLine()}) {
        const QImage scanned = renderSection(points, TDelaunayInsertion::ScanInXOrder);
        const QImage searched = renderSection(points, TDelaunayInsertion::SearchInXOrder);
        ASSERT_EQ(scanned.size(), searched.size());
        EXPECT_EQ(compare(scanned, searched).pixels, 0) << points.size() << " points";
        // The picture shows the section, not only the background.
        int coloured = 0;
        for (int y = 0; y < searched.height(); y += 4)
            for (int x = 0; x < searched.width(); x += 4)
                coloured += nearestBand(searched.pixel(x, y)) >= 0;
        EXPECT_GT(coloured, 1000) << points.size() << " points";
    }
}

// Inserted along a curve through the points, the mesh has the scan's triangles in another order.
// Pieces of one band share one colour, so the order shows only where two antialiased edges of a
// band meet and their blend rounds the other way: seam pixels a step or two apart. A triangle lost,
// added or painted in the wrong band would differ by far more than that. The regular line, and a
// point on a circle that rounding puts outside it, have points on one circle, which the x order
// meshes: their pictures are the scan's exactly.
TEST(PseudosectionRender, SpatialOrderPaintsTheScansPictureButForEdgeRounding)
{
    const struct {
        const char* name;
        std::vector<plottest::Pt> points;
        bool spatialOrder;
    } cases[] = {{"regular line", plottest::wennerSchlumberger(52, 14, 5.0), false},
                 {"multi-level line", multiLevelLine(), true},
                 {"point on a circle rounded outside", plottest::pointOnACircleRoundedOutside(), false}};
    for (const auto& c : cases) {
        bool spatialOrder = !c.spatialOrder;
        const QImage scanned = renderSection(c.points, TDelaunayInsertion::ScanInXOrder);
        const QImage spatial = renderSection(c.points, TDelaunayInsertion::SpatialOrder, &spatialOrder);
        ASSERT_EQ(scanned.size(), spatial.size());
        EXPECT_EQ(spatialOrder, c.spatialOrder) << c.name;
        const PictureDifference d = compare(scanned, spatial);
        std::printf("%s: %d pixels differ, by up to %d\n", c.name, d.pixels, d.largestStep);
        if (!c.spatialOrder) {
            EXPECT_EQ(d.pixels, 0) << c.name;
        }
        // The multi-level line packs 3,000 points into the frame: seams run through every band.
        EXPECT_LE(d.pixels, 900 * 500 / 50) << c.name;
        EXPECT_LE(d.largestStep, 2) << c.name;
    }
}
