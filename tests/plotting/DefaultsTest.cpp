// The engine's starting values: settings sections as saved by fresh records, the palette table,
// and what each object holds right after construction.
#include "common/IniFile.h"
#include "plotting/CadAxes2D.h"
#include "plotting/CadDiagramSettings.h"
#include "plotting/CadG32Device.h"
#include "plotting/CadMesh.h"
#include "plotting/CadSurfaceDiagram2D.h"
#include "plotting/Scaling.h"
#include "plotting/Triangle.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

// Settings files written by older copies of the program are read back by these exact keys, so
// the sections of fresh records are pinned as text: names, order, defaults and encodings.
TEST(Defaults, FreshRecordsSaveTheirKnownSections)
{
    TempFolder dir;
    IniFile ini(dir.file("fresh.ini"));
    TCadSurfaceDiagram2D diagram;
    // A diagram that was never executed or linked to a canvas still saves all three sections.
    diagram.SaveSettings(ini);
    // Sections Diagram, Axes and Mesh in that order, one key per line ending in CRLF, a blank line
    // between sections and none after the last; booleans are written as 0 or 1 and format strings
    // verbatim.
    const QByteArray expected = "[Diagram]\r\n"
                                "ShowTriangles=0\r\n"
                                "TitleSize=5\r\n"
                                "SubTitleSize=3.5\r\n"
                                "TitleSpacing=2\r\n"
                                "TitleDistance=20\r\n"
                                "SubTitle=Subtitle\r\n"
                                "Title=Title\r\n"
                                "ShowLegend=1\r\n"
                                "LegendDistance=20\r\n"
                                "LegendHeight=5\r\n"
                                "LegendTextHeight=2.5\r\n"
                                "LegendTextDistance=2\r\n"
                                "LegendFormat=%g\r\n"
                                "ScaleX=500\r\n"
                                "VerticalExaggeration=1\r\n"
                                "AutoScale=1\r\n"
                                "LegendSize=1\r\n"
                                "LegendLabel=LegendLabel\r\n"
                                "LegendLabelDistance=2\r\n"
                                "LegendLabelPos=1\r\n"
                                "LegendLabelSize=2.5\r\n"
                                "\r\n"
                                "[Axes]\r\n"
                                "AutoX=1\r\n"
                                "AutoY=1\r\n"
                                "MinX=0\r\n"
                                "MaxX=1\r\n"
                                "MinY=0\r\n"
                                "MaxY=1\r\n"
                                "TickDistanceX=0.1\r\n"
                                "TickDistanceY=0.1\r\n"
                                "TickSize=0.01\r\n"
                                "TickLabelDistance=0.02\r\n"
                                "TickLabelSize=0.02\r\n"
                                "TickLabelFormat=%g\r\n"
                                "TicksTop=1\r\n"
                                "TicksBottom=0\r\n"
                                "TicksLeft=1\r\n"
                                "TicksRight=1\r\n"
                                "LabelX=x\r\n"
                                "LabelY=y\r\n"
                                "LabelUnitX=(m)\r\n"
                                "LabelUnitY=(m)\r\n"
                                "LabelSize=10\r\n"
                                "LabelUnitSize=10\r\n"
                                "LabelDistance=2\r\n"
                                "LabelDistanceX=2\r\n"
                                "LabelDistanceY=2\r\n"
                                "LabelUnitSpacing=2\r\n"
                                "LabelXVisible=1\r\n"
                                "LabelYVisible=1\r\n"
                                "LabelXJustify=0\r\n"
                                "LabelYJustify=0\r\n"
                                "LabelXPosition=0\r\n"
                                "LabelYPosition=0\r\n"
                                "LabelUnitXVisible=0\r\n"
                                "LabelUnitYVisible=0\r\n"
                                "\r\n"
                                "[Mesh]\r\n"
                                "AutoLimits=1\r\n"
                                "MaxValue=1\r\n"
                                "MinValue=-1\r\n";
    // A byte comparison, so any change to key order, spelling, number text or line ending fails
    // here.
    EXPECT_EQ(ini.toBytes(), expected);
}

TEST(Defaults, MeshRecordSettingsThatAreNotSaved)
{
    // None of these keys appear in the Mesh section above, so a loaded record relies on these
    // constructor values; Notify is on from construction.
    const TCadMeshRecord m;
    EXPECT_EQ(m.MeshType(), mtFilled);
    EXPECT_FALSE(m.ClipSurface());
    EXPECT_EQ(m.ClipSurfaceType(), scClip);
    EXPECT_FALSE(m.AlignWithSurface());
    EXPECT_TRUE(m.TriangleExecutable().isEmpty());
    EXPECT_EQ(m.TriangleImplementation(), tiInternal);
    EXPECT_EQ(m.DuplicateProcessing(), tdMean);
    EXPECT_TRUE(m.Notify());
}

TEST(Defaults, PaletteTable)
{
    const TCadG32Device d;
    // Every palette entry is fully opaque.
    const auto rgb = [](int r, int g, int b) { return qRgba(r, g, b, 255); };
    // Entries 1 to 10 form a grey ramp in steps of 25, ending at 250 for entry 10.
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(d.PaletteColor(i), rgb(25 * i, 25 * i, 25 * i)) << i;
    // Entries 11 to 18 are fixed colours; 16 and 17 are both black.
    EXPECT_EQ(d.PaletteColor(11), rgb(0, 255, 0));
    EXPECT_EQ(d.PaletteColor(12), rgb(255, 255, 0));
    EXPECT_EQ(d.PaletteColor(13), rgb(0, 0, 255));
    EXPECT_EQ(d.PaletteColor(14), rgb(255, 0, 255));
    EXPECT_EQ(d.PaletteColor(15), rgb(0, 255, 255));
    EXPECT_EQ(d.PaletteColor(16), rgb(0, 0, 0));
    EXPECT_EQ(d.PaletteColor(17), rgb(0, 0, 0));
    EXPECT_EQ(d.PaletteColor(18), rgb(255, 255, 255));
    for (int i = 19; i <= 256; ++i)
        EXPECT_EQ(d.PaletteColor(i), rgb(0, 0, 0)) << i;
    // Indexes outside 1..256 give black too, as do all entries from 19 to 256.
    for (int i : {-1, 0, 257})
        EXPECT_EQ(d.PaletteColor(i), rgb(0, 0, 0)) << i;
}

TEST(Defaults, RasterDevice)
{
    const TCadG32Device d;
    // A fresh raster device is linked to no canvas and holds no image.
    EXPECT_EQ(d.CadCanvas(), nullptr);
    EXPECT_EQ(d.Image(), nullptr);
    EXPECT_EQ(d.WindowMin().X(), 0);
    EXPECT_EQ(d.WindowMin().Y(), 0);
    // The default window spans 0..100 in both directions, the same as the 100 by 100 default
    // image.
    EXPECT_EQ(d.WindowMax().X(), 100);
    EXPECT_EQ(d.WindowMax().Y(), 100);
    EXPECT_EQ(d.ScaleFactor(), 20);
    EXPECT_TRUE(d.AutoSize());
    EXPECT_FALSE(d.DrawBackground());
    EXPECT_EQ(d.FileName(), "noname.wmf");
    EXPECT_FALSE(d.SolidOutlines());
    EXPECT_EQ(d.PointSize(), 2);
    EXPECT_EQ(d.ImageWidth(), 100);
    EXPECT_EQ(d.ImageHeight(), 100);
    EXPECT_EQ(d.MarginX(), 3);
    EXPECT_EQ(d.MarginY(), 3);
    EXPECT_TRUE(d.AutoCenter());
    EXPECT_TRUE(d.Antialias());
}

TEST(Defaults, AxesDrawerAndScaling)
{
    // The drawer's own defaults differ from the Axes section a diagram saves, for example TickSize
    // 1 here against 0.01 there, with all ticks off here.
    const TCadAxes2D a;
    EXPECT_EQ(a.MinPoint().X(), 0);
    EXPECT_EQ(a.MinPoint().Y(), 0);
    EXPECT_EQ(a.MaxPoint().X(), 1);
    EXPECT_EQ(a.MaxPoint().Y(), 1);
    EXPECT_EQ(a.TickDistanceX, 0.1);
    EXPECT_EQ(a.TickDistanceY, 0.1);
    EXPECT_EQ(a.TickSize, 1);
    EXPECT_EQ(a.TickLabelSize, 2.5);
    EXPECT_EQ(a.TickLabelDistance, 0.5);
    EXPECT_FALSE(a.TicksTop || a.TicksBottom || a.TicksLeft || a.TicksRight);
    EXPECT_EQ(a.LabelUnitY, "(m)");
    EXPECT_EQ(a.LabelX, "x");
    EXPECT_EQ(a.LabelUnitX, "(m)");
    EXPECT_EQ(a.LabelY, "y");
    EXPECT_TRUE(a.TickLabelFormat.isEmpty());
    EXPECT_EQ(a.LabelSize, 2.5);
    EXPECT_EQ(a.LabelDistanceX, 2);
    EXPECT_EQ(a.LabelDistanceY, 2);
    EXPECT_EQ(a.LabelUnitSpacing, 2);
    EXPECT_EQ(a.LabelUnitSize, 2.5);
    EXPECT_EQ(a.LabelDistance, 2);
    EXPECT_TRUE(a.LabelXVisible);
    EXPECT_TRUE(a.LabelYVisible);
    EXPECT_EQ(a.LabelXJustify, tjRight);
    EXPECT_EQ(a.LabelYJustify, tjLeft);
    EXPECT_EQ(a.LabelXPosition, 0);
    EXPECT_EQ(a.LabelYPosition, 1);
    EXPECT_FALSE(a.LabelUnitXVisible);
    EXPECT_FALSE(a.LabelUnitYVisible);

    // At the defaults, scale 500 and unit multiplier 1000, L2G halves a length and G2L doubles it
    // back; the title test's scale of 1000 makes L2G the identity.
    TScaling s;
    EXPECT_EQ(s.ScaleX(), 500);
    EXPECT_EQ(s.UnitMultiplier(), 1000);
    EXPECT_EQ(s.VerticalExaggeration(), 1);
    EXPECT_EQ(s.L2G(20), 10);
    EXPECT_EQ(s.G2L(10), 20);
}

TEST(Defaults, TriangulationAndLevels)
{
    // Constructor and Clear set different starting values: the point extents already start
    // inverted, with the maximum at -1e300 and the minimum at 1e300.
    const TTriangle t;
    EXPECT_EQ(t.TriangleImplementation(), tiInternal);
    EXPECT_TRUE(t.TriangleExecutable().isEmpty());
    EXPECT_EQ(t.Modelname(), "temp");
    EXPECT_EQ(t.DuplicateProcessing(), tdMean);
    EXPECT_FALSE(t.QualityMesh());
    EXPECT_EQ(t.MinAngle(), -1);
    EXPECT_EQ(t.MaxValue(), 0); // seeded with -1e300 / +1e300 only by Clear
    EXPECT_EQ(t.MinValue(), 0);
    EXPECT_EQ(t.MaxPoint().X(), -1e300);
    EXPECT_EQ(t.MinPoint().Y(), 1e300);
    EXPECT_FALSE(t.ClipActive());
    EXPECT_EQ(t.TriangleClipProcessing(), tpClip);
    EXPECT_FALSE(t.ClipPolyline());
    TTriangle cleared;
    cleared.Clear();
    EXPECT_EQ(cleared.MaxValue(), -1e300);
    EXPECT_EQ(cleared.MinValue(), 1e300);
    // The default clip rectangle is the square from -1 to 1 on both axes, with Top above Bottom.
    const TTriangleClipRect r;
    EXPECT_EQ(r.Left(), -1);
    EXPECT_EQ(r.Right(), 1);
    EXPECT_EQ(r.Top(), 1);
    EXPECT_EQ(r.Bottom(), -1);

    // A standalone TIsoLines has no levels and the range -1..1; 256 is the default colour of both
    // a level and an interval.
    const TIsoLines iso;
    EXPECT_EQ(iso.Size(), 0);
    EXPECT_EQ(iso.Max(), 1);
    EXPECT_EQ(iso.Min(), -1);
    EXPECT_TRUE(iso.AutoUpdate());
    EXPECT_EQ(TIsoLine().Color(), 256);
    EXPECT_EQ(TIsoLine().Value(), 0);
    EXPECT_EQ(TInterval().Color(), 256);

    // A bare TCadMesh is linked to no canvas or triangulation, and its mtTriangles type differs
    // from the record's mtFilled.
    const TCadMesh mesh;
    EXPECT_EQ(mesh.CadCavnas(), nullptr);
    EXPECT_EQ(mesh.Triangle(), nullptr);
    EXPECT_EQ(mesh.MeshType(), mtTriangles);
    EXPECT_FALSE(mesh.TriangleLayer());
}

TEST(Defaults, DiagramWiresItsPartsOnConstruction)
{
    // Construction links the parts to each other: the mesh uses the diagram's own triangulation,
    // the axes drawer its scaling, and the iso levels start at 12.
    TCadSurfaceDiagram2D d;
    EXPECT_EQ(d.CadCanvas(), nullptr);
    EXPECT_EQ(d.IsoLines()->Size(), 12);
    EXPECT_EQ(d.CadMesh().Triangle(), &d.Triangle());
    EXPECT_EQ(d.Axes2D().Scaling(), &d.Scaling());
    EXPECT_EQ(d.Triangle().TriangleImplementation(), tiInternal);
    // The shared scaling starts from the record's ScaleX, which a fresh record saves as 500.
    EXPECT_EQ(d.Scaling().ScaleX(), d.Diagram().ScaleX());
    // Linking a canvas adds the two layers without clearing it.
    TCadCanvas canvas(std::make_shared<FixedRatioTextMeasurer>());
    canvas.AddLayer("kept");
    d.SetCadCanvas(&canvas);
    // Four layers: the canvas's first layer, kept, then NOTATION and TITLES appended after them.
    ASSERT_EQ(canvas.LayerCount(), 4);
    EXPECT_EQ(canvas.Layers(1)->Name(), "kept");
    EXPECT_EQ(canvas.Layers(2)->Name(), "NOTATION");
    EXPECT_EQ(canvas.Layers(3)->Name(), "TITLES");
    // The diagram's handles to its two layers point at the same entries the canvas lists.
    EXPECT_EQ(d.NotationLayer().get(), canvas.Layers(2));
    EXPECT_EQ(d.TitleLayer().get(), canvas.Layers(3));
}
