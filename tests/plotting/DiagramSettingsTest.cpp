// Settings records: change events, Assign, and the ini sections with their fallbacks.
#include "common/IniFile.h"
#include "plotting/CadDiagramSettings.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

IniFile iniFromText(const TempFolder& dir, const char* text)
{
    return IniFile(dir.write(QStringLiteral("settings.ini"), QByteArray(text)));
}

} // namespace

TEST(DiagramSettings, EveryWriteRaisesItsEventWithoutComparing)
{
    TCadDiagramRecord d;
    int value = 0, triangles = 0;
    d.SetOnChangeShowTriangles([&](TCadDiagramRecord& r) {
        EXPECT_EQ(&r, &d);
        ++triangles;
    });
    d.SetOnChangeValue([&](TCadDiagramRecord&) { ++value; });
    EXPECT_EQ(value, 1); // assigning the handler raises it at once
    d.SetTitle("Line 1");
    d.SetTitle("Line 1");
    EXPECT_EQ(value, 3);
    d.SetShowTriangles(true);
    EXPECT_EQ(triangles, 1);
    EXPECT_EQ(value, 3);
}

TEST(DiagramSettings, LockIsASingleFlag)
{
    TCadAxesRecord a;
    int value = 0;
    a.SetOnChangeValue([&](TCadAxesRecord&) { ++value; });
    EXPECT_EQ(value, 0); // the axes record does not raise on assignment
    a.LockNotify();
    a.LockNotify();
    a.SetMinX(5);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(a.MinX(), 5);
    a.UnlockNotify();
    a.SetMinX(6);
    EXPECT_EQ(value, 1);
}

TEST(DiagramSettings, AxesEventsByProperty)
{
    TCadAxesRecord a;
    int x = 0, y = 0, v = 0;
    a.SetOnChangeAutoX([&](TCadAxesRecord&) { ++x; });
    a.SetOnChangeAutoY([&](TCadAxesRecord&) { ++y; });
    a.SetOnChangeValue([&](TCadAxesRecord&) { ++v; });
    a.SetAutoX(false);
    a.SetAutoY(false);
    a.SetLabelXJustify(tjCenter);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(v, 1);
}

TEST(DiagramSettings, MeshRecordAssignKeepsClipTypeAndAlignment)
{
    TCadMeshRecord a, b;
    int events = 0;
    b.SetOnChangeValue([&](TCadMeshRecord&) { ++events; });
    EXPECT_EQ(events, 1);
    a.SetMeshType(mtIsolines);
    a.SetClipSurfaceType(scRemoveCrossing);
    a.SetAlignWithSurface(true);
    a.SetMaxValue(9);
    a.SetDuplicateProcessing(tdReplace);
    b.Assign(a);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(b.MeshType(), mtIsolines);
    EXPECT_EQ(b.MaxValue(), 9);
    EXPECT_EQ(b.DuplicateProcessing(), tdReplace);
    EXPECT_EQ(b.ClipSurfaceType(), scClip);
    EXPECT_FALSE(b.AlignWithSurface());
    b.SetAlignWithSurface(true); // raises nothing
    EXPECT_EQ(events, 1);
}

TEST(DiagramSettings, AllKeysRoundTripInOrderWithoutEvents)
{
    TempFolder dir;
    TCadDiagramRecord d;
    TCadAxesRecord a;
    TCadMeshRecord m;
    d.SetTitle("Line 1, north");
    d.SetSubTitle("");
    d.SetScaleX(2000);
    d.SetVerticalExaggeration(2.5);
    d.SetLegendFormat("%.3g ohm m");
    d.SetLegendLabelPos(0);
    d.SetShowLegend(false);
    a.SetMinX(1.25e-7);
    a.SetMaxX(123456789.125);
    a.SetTickLabelFormat("%.1f");
    a.SetLabelXJustify(tjRight);
    a.SetLabelYJustify(tjCenter);
    a.SetLabelXPosition(2);
    a.SetTicksBottom(true);
    a.SetLabelX(" ");
    m.SetAutoLimits(false);
    m.SetMinValue(-3.5);

    IniFile ini(dir.file("out.ini"));
    int events = 0;
    d.SetOnChangeValue([&](TCadDiagramRecord&) { ++events; });
    a.SetOnChangeValue([&](TCadAxesRecord&) { ++events; });
    m.SetOnChangeValue([&](TCadMeshRecord&) { ++events; });
    events = 0;
    d.SaveToIni(ini);
    a.SaveToIni(ini);
    m.SaveToIni(ini);
    EXPECT_EQ(ini.readSection("Diagram"),
              QStringList({"ShowTriangles", "TitleSize", "SubTitleSize", "TitleSpacing", "TitleDistance", "SubTitle",
                           "Title", "ShowLegend", "LegendDistance", "LegendHeight", "LegendTextHeight",
                           "LegendTextDistance", "LegendFormat", "ScaleX", "VerticalExaggeration", "AutoScale",
                           "LegendSize", "LegendLabel", "LegendLabelDistance", "LegendLabelPos", "LegendLabelSize"}));
    EXPECT_EQ(ini.readSection("Axes"),
              QStringList({"AutoX", "AutoY", "MinX", "MaxX", "MinY", "MaxY", "TickDistanceX", "TickDistanceY",
                           "TickSize", "TickLabelDistance", "TickLabelSize", "TickLabelFormat", "TicksTop",
                           "TicksBottom", "TicksLeft", "TicksRight", "LabelX", "LabelY", "LabelUnitX", "LabelUnitY",
                           "LabelSize", "LabelUnitSize", "LabelDistance", "LabelDistanceX", "LabelDistanceY",
                           "LabelUnitSpacing", "LabelXVisible", "LabelYVisible", "LabelXJustify", "LabelYJustify",
                           "LabelXPosition", "LabelYPosition", "LabelUnitXVisible", "LabelUnitYVisible"}));
    EXPECT_EQ(ini.readSection("Mesh"), QStringList({"AutoLimits", "MaxValue", "MinValue"}));
    EXPECT_EQ(ini.readString("Diagram", "ShowLegend"), "0");
    EXPECT_EQ(ini.readString("Axes", "LabelXJustify"), "2");
    EXPECT_EQ(ini.readString("Axes", "LabelYJustify"), "1");
    ini.updateFile();

    const IniFile back(dir.file("out.ini"));
    TCadDiagramRecord d2;
    TCadAxesRecord a2;
    TCadMeshRecord m2;
    d2.SetOnChangeValue([&](TCadDiagramRecord&) { ++events; });
    events = 0;
    d2.ReadFromIni(back);
    a2.ReadFromIni(back);
    m2.ReadFromIni(back);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(d2.Title(), "Line 1, north");
    EXPECT_EQ(d2.SubTitle(), "");
    EXPECT_EQ(d2.ScaleX(), 2000);
    EXPECT_EQ(d2.VerticalExaggeration(), 2.5);
    EXPECT_EQ(d2.LegendFormat(), "%.3g ohm m");
    EXPECT_EQ(d2.LegendLabelPos(), 0);
    EXPECT_FALSE(d2.ShowLegend());
    EXPECT_EQ(a2.MinX(), 1.25e-7);
    EXPECT_EQ(a2.MaxX(), 123456789.125);
    EXPECT_EQ(a2.TickLabelFormat(), "%.1f");
    EXPECT_EQ(a2.LabelXJustify(), tjRight);
    EXPECT_EQ(a2.LabelYJustify(), tjCenter);
    EXPECT_EQ(a2.LabelXPosition(), 2);
    EXPECT_TRUE(a2.TicksBottom());
    EXPECT_FALSE(m2.AutoLimits());
    EXPECT_EQ(m2.MinValue(), -3.5);
    EXPECT_EQ(events, 0);
}

TEST(DiagramSettings, JustificationCodes)
{
    TempFolder dir;
    TCadAxesRecord a;
    a.SetLabelXJustify(tjBottom);
    IniFile ini(dir.file("j.ini"));
    a.SaveToIni(ini);
    EXPECT_FALSE(ini.valueExists("Axes", "LabelXJustify"));
    TCadAxesRecord fresh;
    fresh.SetLabelXJustify(tjRight);
    fresh.ReadFromIni(ini);
    EXPECT_EQ(fresh.LabelXJustify(), tjLeft); // a missing key reads as left

    const IniFile seven = iniFromText(dir, "[Axes]\r\nLabelYJustify=7\r\n");
    TCadAxesRecord b;
    b.SetLabelYJustify(tjCenter);
    b.ReadFromIni(seven);
    EXPECT_EQ(b.LabelYJustify(), tjCenter);
}

struct FallbackCase {
    const char* name;
    const char* text;
    double scaleX;
    bool showLegend;
};

class DiagramSettingsFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(DiagramSettingsFallback, UnreadableValuesKeepTheSetting)
{
    TempFolder dir;
    const IniFile ini = iniFromText(dir, GetParam().text);
    TCadDiagramRecord d;
    d.SetScaleX(1234);
    d.ReadFromIni(ini);
    EXPECT_EQ(d.ScaleX(), GetParam().scaleX);
    EXPECT_EQ(d.ShowLegend(), GetParam().showLegend);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DiagramSettingsFallback,
    ::testing::Values(FallbackCase{"wordScale", "[Diagram]\r\nScaleX=big\r\n", 1234, true},
                      FallbackCase{"nanScale", "[Diagram]\r\nScaleX=nan\r\n", 1234, true},
                      FallbackCase{"infScale", "[Diagram]\r\nScaleX=inf\r\n", 1234, true},
                      FallbackCase{"goodScale", "[diagram]\r\nscalex=250\r\n", 250, true},
                      FallbackCase{"legendTwo", "[Diagram]\r\nShowLegend=2\r\n", 1234, true},
                      FallbackCase{"legendZero", "[Diagram]\r\nShowLegend=0\r\n", 1234, false},
                      FallbackCase{"legendWord", "[Diagram]\r\nShowLegend=yes\r\n", 1234, true},
                      FallbackCase{"missing", "[Other]\r\nScaleX=1\r\n", 1234, true}),
    [](const ::testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

TEST(DiagramSettings, MeshSectionChangesOnlyItsThreeKeys)
{
    TempFolder dir;
    const IniFile ini = iniFromText(dir, "[Mesh]\r\nAutoLimits=0\r\nMaxValue=5\r\nMinValue=2\r\nMeshType=0\r\n");
    TCadMeshRecord m;
    m.SetMeshType(mtFilled);
    m.SetClipSurface(true);
    m.ReadFromIni(ini);
    EXPECT_FALSE(m.AutoLimits());
    EXPECT_EQ(m.MaxValue(), 5);
    EXPECT_EQ(m.MinValue(), 2);
    EXPECT_EQ(m.MeshType(), mtFilled);
    EXPECT_TRUE(m.ClipSurface());
}

TEST(DiagramSettings, FormatStringsFromAFileMustBeSafe)
{
    TempFolder dir;
    const IniFile ini = iniFromText(dir, "[Diagram]\r\nLegendFormat=%s%n%x\r\n[Axes]\r\nTickLabelFormat=%5.2f m\r\n");
    TCadDiagramRecord d;
    TCadAxesRecord a;
    d.ReadFromIni(ini);
    a.ReadFromIni(ini);
    EXPECT_EQ(d.LegendFormat(), "%g");
    EXPECT_EQ(a.TickLabelFormat(), "%5.2f m");
}

TEST(DiagramSettings, LineBreaksInTextsDoNotAddKeys)
{
    TempFolder dir;
    TCadDiagramRecord d;
    d.SetTitle("Task\r\nLegendFormat=%s\nScaleX=1e-300");
    IniFile ini(dir.file("t.ini"));
    d.SaveToIni(ini);
    ini.updateFile();
    const IniFile back(dir.file("t.ini"));
    EXPECT_EQ(back.readSection("Diagram").size(), 21);
    TCadDiagramRecord d2;
    d2.ReadFromIni(back);
    EXPECT_EQ(d2.LegendFormat(), "%g");
    EXPECT_EQ(d2.ScaleX(), 500);
    EXPECT_FALSE(d2.Title().contains('\n'));
}

// Assign copies every saved setting (the two sections come out equal), raises nothing, and keeps
// the target's handlers and its notification switch.
TEST(DiagramSettings, AssignCopiesEverySettingSilently)
{
    TempFolder dir;
    TCadDiagramRecord d;
    TCadAxesRecord a;
    d.SetShowTriangles(true);
    d.SetTitleSize(6);
    d.SetSubTitleSize(4);
    d.SetTitleSpacing(3);
    d.SetTitleDistance(21);
    d.SetSubTitle("S");
    d.SetTitle("T");
    d.SetShowLegend(false);
    d.SetLegendDistance(22);
    d.SetLegendHeight(6);
    d.SetLegendTextDistance(3);
    d.SetLegendTextHeight(3.5);
    d.SetLegendFormat("%.2f");
    d.SetScaleX(2000);
    d.SetVerticalExaggeration(3);
    d.SetAutoScale(false);
    d.SetLegendSize(0.5);
    d.SetLegendLabel("L");
    d.SetLegendLabelDistance(3);
    d.SetLegendLabelPos(0);
    d.SetLegendLabelSize(3.5);
    a.SetAutoX(false);
    a.SetAutoY(false);
    a.SetMinX(-5);
    a.SetMaxY(7);
    a.SetMaxX(50);
    a.SetMinY(-30);
    a.SetTickSize(1.5);
    a.SetTickDistanceX(10);
    a.SetTickDistanceY(5);
    a.SetTickLabelDistance(0.5);
    a.SetTickLabelSize(2.5);
    a.SetTicksTop(false);
    a.SetTicksBottom(true);
    a.SetTicksLeft(false);
    a.SetTicksRight(false);
    a.SetLabelSize(3);
    a.SetLabelDistance(4);
    a.SetLabelDistanceX(5);
    a.SetLabelDistanceY(6);
    a.SetLabelUnitSpacing(1);
    a.SetLabelUnitSize(2);
    a.SetLabelUnitX("[m]");
    a.SetLabelX("Distance");
    a.SetLabelY("Depth");
    a.SetLabelUnitY("[km]");
    a.SetTickLabelFormat("%.1f");
    a.SetLabelXVisible(false);
    a.SetLabelYVisible(false);
    a.SetLabelUnitXVisible(true);
    a.SetLabelXJustify(tjCenter);
    a.SetLabelUnitYVisible(true);
    a.SetLabelYJustify(tjRight);
    a.SetLabelXPosition(2);
    a.SetLabelYPosition(1);

    TCadDiagramRecord d2;
    TCadAxesRecord a2;
    int events = 0;
    d2.SetOnChangeValue([&](TCadDiagramRecord&) { ++events; });
    d2.SetOnChangeShowTriangles([&](TCadDiagramRecord&) { ++events; });
    a2.SetOnChangeValue([&](TCadAxesRecord&) { ++events; });
    a2.SetOnChangeAutoX([&](TCadAxesRecord&) { ++events; });
    a2.SetOnChangeAutoY([&](TCadAxesRecord&) { ++events; });
    a2.LockNotify();
    events = 0;
    d2.Assign(d);
    a2.Assign(a);
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(a2.Notify()); // the switch is not copied
    EXPECT_TRUE(d2.Notify());

    IniFile source(dir.file("a.ini")), target(dir.file("b.ini"));
    d.SaveToIni(source);
    a.SaveToIni(source);
    d2.SaveToIni(target);
    a2.SaveToIni(target);
    EXPECT_EQ(target.toBytes(), source.toBytes());
    EXPECT_EQ(a2.LabelXJustify(), tjCenter);

    // The handlers stay the target's own.
    a2.UnlockNotify();
    d2.SetTitle("again");
    a2.SetAutoX(true);
    EXPECT_EQ(events, 2);
}
