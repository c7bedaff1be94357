// The pseudosection view on generated surveys, offscreen: creation, quantities and their options,
// the colour scale, the info tabs, the settings files, the picture export and bad input.
#include "common/FloatText.h"
#include "common/IniFile.h"
#include "common/KXException.h"
#include "app/table/ViewInTableToolFrame.h"
#include "core/model/MM_Dataset.h"
#include "tests/app/PseudoSectionSupport.h"
#include "tests/support/FakePrompter.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace pseudotest;
using namespace PseudoSection;

namespace {

// The keys of each settings-file section in the order they are written. Whole lists are compared,
// so adding, removing or reordering a key means changing the list here.
const QStringList DiagramKeys{"ShowTriangles", "TitleSize", "SubTitleSize", "TitleSpacing", "TitleDistance", "SubTitle",
                              "Title", "ShowLegend", "LegendDistance", "LegendHeight", "LegendTextHeight",
                              "LegendTextDistance", "LegendFormat", "ScaleX", "VerticalExaggeration", "AutoScale",
                              "LegendSize", "LegendLabel", "LegendLabelDistance", "LegendLabelPos", "LegendLabelSize"};
const QStringList AxesKeys{"AutoX", "AutoY", "MinX", "MaxX", "MinY", "MaxY", "TickDistanceX", "TickDistanceY", "TickSize",
                           "TickLabelDistance", "TickLabelSize", "TickLabelFormat", "TicksTop", "TicksBottom",
                           "TicksLeft", "TicksRight", "LabelX", "LabelY", "LabelUnitX", "LabelUnitY", "LabelSize",
                           "LabelUnitSize", "LabelDistance", "LabelDistanceX", "LabelDistanceY", "LabelUnitSpacing",
                           "LabelXVisible", "LabelYVisible", "LabelXJustify", "LabelYJustify", "LabelXPosition",
                           "LabelYPosition", "LabelUnitXVisible", "LabelUnitYVisible"};
const QStringList MeshKeys{"AutoLimits", "MaxValue", "MinValue"};
// The same order the model test checks for a quantity's own section.
const QStringList LocalKeys{"SettingsVersion", "ScalingOption", "IPWindowIndex", "BoundsOption", "NoOfStdDev",
                            "SignificantDigits", "DoSumIP", "UserDefMin", "UserDefMax"};

// Reads the diagram's 13 iso values into an array that compares directly with what isoLevels
// returns.
std::array<double, 13> levelsOf(TCadSurfaceDiagram2D& d)
{
    std::array<double, 13> l{};
    for (int i = 0; i < 13; ++i)
        l[size_t(i)] = d.IsoLines()->GetIsoValue(i);
    return l;
}

// Every test gets a prompter that collects messages for inspection, and a shown 1200 x 800 window
// to dock views in.
struct ViewTest : ::testing::Test {
    FakePrompter prompter;
    PseudoWindow window;
};

} // namespace

TEST_F(ViewTest, OpensOnTheResistivitySectionOfATask)
{
    PseudoProject p;
    TPseudoSectionToolBaseFrame* v = window.open(p, kxfix::IpLineTaskId);
    ASSERT_NE(v, nullptr);
    const kxfix::ExpectedTask& t = p.database.task(kxfix::IpLineTaskId);
    EXPECT_EQ(v->getCaption(), QStringLiteral("Survey Task: 1 Pseudosection"));
    EXPECT_EQ(v->getHint(), QStringLiteral("Pseudosection tip"));
    EXPECT_EQ(v->currentDiagram(), &v->CadSurfaceDiagram2DResistivity);
    EXPECT_EQ(v->currentQuantity(), Resistivity);
    TCadSurfaceDiagram2D& res = v->CadSurfaceDiagram2DResistivity;
    EXPECT_EQ(res.Diagram().Title(), t.name);
    EXPECT_EQ(res.Diagram().SubTitle(), QStringLiteral("DIPOLE-DIPOLE Pseudosection"));
    EXPECT_EQ(res.Diagram().LegendLabel(), QStringLiteral("Apparent Resistivity [ohmm]"));
    EXPECT_EQ(v->CadSurfaceDiagram2DChargeability.Diagram().LegendLabel(), QStringLiteral("Apparent Chargeability [mV/V]"));
    EXPECT_EQ(res.Points().Count(), t.nDataValues);
    EXPECT_EQ(v->txtTitle->text(), t.name);
    // Automatic limits from spacing 5: x in multiples of 100 around the points, y down from 0.
    const TDiagramData& s = v->resistivityStats();
    EXPECT_LE(res.Axes().MinX(), s.xMin);
    EXPECT_GE(res.Axes().MaxX(), s.xMax);
    // A remainder of 0 shows that MinX is a whole multiple of 100, the unit for spacing 5.
    EXPECT_EQ(std::fmod(res.Axes().MinX(), 100), 0);
    EXPECT_EQ(res.Axes().TickDistanceX(), 100);
    EXPECT_EQ(res.Axes().MaxY(), 0);
    EXPECT_LE(res.Axes().MinY(), s.yMin);
    // The fixture's depths are made positive, yet every point's y is below 0, so depths are drawn
    // downwards.
    EXPECT_LT(s.yMax, 0);
    // Logarithmic levels from the data, the palette of the bands.
    EXPECT_TRUE(v->rbLogarithmic->isChecked());
    EXPECT_TRUE(v->rbMaxMin->isChecked());
    // The default levels come from the data's own min and max, with two digits and a log scale.
    EXPECT_EQ(levelsOf(res), isoLevels(s.Min, s.Max, 2, true));
    // Palette indices run one above the band indices: band j is palette entry j + 1.
    for (int j = 0; j < 14; ++j) {
        const auto& c = BandColours[size_t(j)];
        EXPECT_EQ(v->CadG32Device.PaletteColor(j + 1), qRgba(c[0], c[1], c[2], 255));
    }
    // The picture fills the control and holds band colours.
    const QImage& picture = v->Image32->bitmap();
    EXPECT_EQ(picture.size(), v->Image32->size());
    // Every fourth pixel in each direction is sampled, and more than 200 of them must match a band
    // colour within the tolerance of bandOfPixel.
    int banded = 0;
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4)
            banded += bandOfPixel(picture.pixel(x, y)) >= 0;
    EXPECT_GT(banded, 200);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
    // A task without IP: the chargeability cannot be chosen.
    TPseudoSectionToolBaseFrame* r = window.open(p, kxfix::ResLineTaskId);
    EXPECT_FALSE(r->rdoPlotIP->isEnabled());
    EXPECT_TRUE(v->rdoPlotIP->isEnabled());
}

// Each quantity keeps its own scale, bounds and digits: they are stored when the quantity is left
// and restored when it is chosen again. The info tabs, such as the title here, carry over from the
// diagram left.
TEST_F(ViewTest, QuantitiesKeepTheirOwnOptions)
{
    PseudoProject p;
    TPseudoSectionToolBaseFrame* v = window.open(p, kxfix::IpLineTaskId);
    ASSERT_NE(v, nullptr);
    // Resistivity: linear, user-defined 10 .. 100, three digits.
    v->rbLinear->setChecked(true);
    v->rbMaxMinUserDef->setChecked(true);
    v->edtMinVal->setText(QStringLiteral("10"));
    v->edtMaxVal->setText(QStringLiteral("100"));
    v->spnLegendDecimals->setValue(3);
    // Each control change rebuilds the levels at once: linear, user-defined 10..100, three digits.
    EXPECT_EQ(levelsOf(v->CadSurfaceDiagram2DResistivity), isoLevels(10, 100, 3, false));
    v->txtTitle->setText(QStringLiteral("Carried over"));

    v->rdoPlotIP->setChecked(true);
    EXPECT_EQ(v->currentDiagram(), &v->CadSurfaceDiagram2DChargeability);
    // ValueScalingOption 0 goes with the linear scale and BoundsOption 2 with user-defined bounds.
    EXPECT_EQ(v->resistivityOptions().ValueScalingOption, 0);
    EXPECT_EQ(v->resistivityOptions().BoundsOption, 2);
    EXPECT_EQ(v->resistivityOptions().UserDefMax, 100);
    EXPECT_EQ(v->resistivityOptions().SignificantDigits, 3);
    // The chargeability's own options: mean +- 1 standard deviation, two digits, linear (0).
    EXPECT_TRUE(v->rbStdDev->isChecked());
    EXPECT_TRUE(v->rbLinear->isChecked());
    EXPECT_EQ(v->spnLegendDecimals->value(), 2);
    EXPECT_TRUE(v->cbSumIP->isEnabled());
    // The info tabs of the diagram left went into the new one.
    EXPECT_EQ(v->CadSurfaceDiagram2DChargeability.Diagram().Title(), QStringLiteral("Carried over"));
    // "From max/min data" for chargeability starts the levels at 0.
    v->rbMaxMin->setChecked(true);
    v->rbLogarithmic->setChecked(true);
    v->rbLinear->setChecked(true);
    EXPECT_EQ(v->CadSurfaceDiagram2DChargeability.IsoLines()->GetIsoValue(0), 0);

    // Choosing resistivity again while it is chosen changes nothing; switching back restores.
    v->rdoPlotIP->click();
    v->rdoPlotResistivity->setChecked(true);
    EXPECT_TRUE(v->rbLinear->isChecked());
    EXPECT_TRUE(v->rbMaxMinUserDef->isChecked());
    EXPECT_EQ(v->edtMinVal->text(), QStringLiteral("10"));
    EXPECT_EQ(v->edtMaxVal->text(), QStringLiteral("100"));
    EXPECT_EQ(v->spnLegendDecimals->value(), 3);
    EXPECT_FALSE(v->cbSumIP->isEnabled());
    // Chargeability's options were stored on the way out with BoundsOption 0, the min/max choice
    // made above.
    EXPECT_EQ(v->chargeabilityOptions().BoundsOption, 0);
    // A click on the chosen resistivity button must not copy the controls over either quantity's
    // stored options.
    v->rdoPlotResistivity->click();
    EXPECT_EQ(v->chargeabilityOptions().BoundsOption, 0);
    EXPECT_EQ(v->resistivityOptions().BoundsOption, 2);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
}

// survey(96, 4) gives four IP windows. Statistics slot 0 holds the summed IP and slots 1..4 the
// single windows, so slot 5 is nullptr.
TEST_F(ViewTest, IPWindowsAndTheSummedIP)
{
    PseudoProject p(survey(96, 4));
    TPseudoSectionToolBaseFrame* v = window.open(p, kxfix::IpLineTaskId);
    ASSERT_NE(v, nullptr);
    const auto data = p.task(kxfix::IpLineTaskId)->getDataset();
    v->rdoPlotIP->setChecked(true);
    v->cbSumIP->setChecked(true);
    // Summing disables the window choice, since a single window plays no part in it.
    EXPECT_FALSE(v->spnIPWindowIndex->isEnabled());
    ASSERT_TRUE(v->chargeabilityStatsIsAssigned(0));
    // The summed IP of each point: the task's own rule.
    const auto task = p.task(kxfix::IpLineTaskId);
    const TTrianglePointList& pts = v->CadSurfaceDiagram2DChargeability.Points();
    ASSERT_EQ(pts.Count(), data->number_of_datapoints());
    // Every seventh point is compared with the task's own summed IP.
    for (int i = 0; i < pts.Count(); i += 7)
        EXPECT_DOUBLE_EQ(pts.Points(i)->value, task->getSummarisedIP(i)) << i;
    // The view's mean and variance must equal what the task computes itself.
    double min = 0, max = 0;
    const double mean = task->getMeanAssignMinMaxOfIP(min, max);
    EXPECT_DOUBLE_EQ(v->chargeabilityStats(0)->Mean, mean);
    EXPECT_DOUBLE_EQ(v->chargeabilityStats(0)->Variance, task->getVarianceOfIP(mean));

    v->cbSumIP->setChecked(false);
    EXPECT_TRUE(v->spnIPWindowIndex->isEnabled());
    EXPECT_EQ(v->spnIPWindowIndex->maximum(), 4);
    v->spnIPWindowIndex->setValue(3);
    ASSERT_TRUE(v->chargeabilityStatsIsAssigned(3));
    for (int i = 0; i < pts.Count(); i += 7)
        EXPECT_DOUBLE_EQ(v->CadSurfaceDiagram2DChargeability.Points().Points(i)->value, data->IP.window(i, 3));
    EXPECT_EQ(v->chargeabilityStats(5), nullptr);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
}

// Each Update button writes its tab's edits in order and stops at the first bad one with a
// message, so the fields before it are already applied.
TEST_F(ViewTest, InfoTabsAndTheirBadInput)
{
    PseudoProject p;
    TPseudoSectionToolBaseFrame* v = window.open(p, kxfix::IpLineTaskId);
    ASSERT_NE(v, nullptr);
    TCadAxesRecord& axes = v->CadSurfaceDiagram2DResistivity.Axes();
    const double tick = axes.TickDistanceX();
    v->txtTitle->setText(QStringLiteral("North line"));
    v->XMinEdit->setText(QStringLiteral("-50"));
    v->YMaxEdit->setText(QStringLiteral("abc"));
    v->btnUpdateGeometricalLimits->click();
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages.last(), QStringLiteral("'abc' is not a valid floating point value"));
    // Written up to the failing field.
    EXPECT_EQ(v->CadSurfaceDiagram2DResistivity.Diagram().Title(), QStringLiteral("North line"));
    EXPECT_EQ(axes.MinX(), -50);
    // A label interval that is no step never reaches the axes.
    v->YMaxEdit->setText(QStringLiteral("0"));
    // Both 0 and -5 leave the x tick at the value it had when the view opened.
    for (const char* bad : {"0", "-5"}) {
        v->txtLabelIntervalX->setText(QString::fromLatin1(bad));
        v->btnUpdateBasicInfo->click();
        EXPECT_EQ(prompter.messages.last(), QStringLiteral("Label intervals must be numbers above 0"));
        EXPECT_EQ(axes.TickDistanceX(), tick);
    }
    v->txtLabelIntervalX->setText(QStringLiteral("50"));
    v->btnUpdateBasicInfo->click();
    EXPECT_EQ(axes.TickDistanceX(), 50);

    // "Auto" sets the limits and the edits, and draws nothing until "Update".
    const QImage before = v->Image32->bitmap().copy();
    v->AutoXCheck->setChecked(true);
    EXPECT_FALSE(v->XMinEdit->isEnabled());
    EXPECT_EQ(axes.MinX(), 0);
    EXPECT_EQ(axes.TickDistanceX(), 100);
    EXPECT_EQ(v->XMinEdit->text(), QStringLiteral("0"));
    EXPECT_EQ(v->Image32->bitmap(), before);
    // The checkbox fills in the limits once but leaves the axes' own AutoX flag off.
    EXPECT_FALSE(axes.AutoX());

    // A user-defined bound that is no number: the message, and the data bounds.
    const size_t shown = size_t(prompter.messages.size());
    v->rbMaxMinUserDef->setChecked(true);
    v->edtMinVal->setText(QStringLiteral("low"));
    v->edtMaxVal->setText(QStringLiteral("500"));
    v->UpdateButton->click();
    ASSERT_EQ(size_t(prompter.messages.size()), shown + 1);
    EXPECT_EQ(prompter.messages.last(), QStringLiteral("Value user defined min/max must be numeric"));
    const TDiagramData& s = v->resistivityStats();
    // A bound that is not a number falls back to the data's own, so the levels match the data
    // range.
    EXPECT_EQ(levelsOf(v->CadSurfaceDiagram2DResistivity), isoLevels(s.Min, s.Max, 2, true));
    v->edtMinVal->setText(QStringLiteral("1"));
    v->edtMaxVal->setText(QStringLiteral("high"));
    v->UpdateButton->click();
    // Each bound falls back on its own: the valid 1 stays the minimum, while "high" gives way to
    // the data maximum.
    EXPECT_EQ(levelsOf(v->CadSurfaceDiagram2DResistivity), isoLevels(1, s.Max, 2, true));
    // The view keeps working: switching quantity with a bad edit left in a tab.
    v->XMaxEdit->setText(QStringLiteral("x"));
    v->rdoPlotIP->setChecked(true);
    EXPECT_EQ(v->currentDiagram(), &v->CadSurfaceDiagram2DChargeability);
    // Switching refills the tabs from the new diagram, which drops the bad text without a message.
    EXPECT_NE(v->XMaxEdit->text(), QStringLiteral("x"));
}

// Limits whose "Min" is not below "Max" would draw an empty frame with a reversed colour bar:
// refused with a message, like a label interval that is no step, and nothing of the tab is written.
TEST_F(ViewTest, ReversedLimitsAreRefusedAndNothingIsWritten)
{
    PseudoProject p;
    TPseudoSectionToolBaseFrame* v = window.open(p, kxfix::IpLineTaskId);
    ASSERT_NE(v, nullptr);
    TCadAxesRecord& axes = v->CadSurfaceDiagram2DResistivity.Axes();
    // Captured once: every refused case must leave all four limits exactly as they are.
    const double minX = axes.MinX(), maxX = axes.MaxX(), minY = axes.MinY(), maxY = axes.MaxY();
    ASSERT_LT(minX, maxX);
    ASSERT_LT(minY, maxY);
    // Equal min and max count as reversed too, and the last row checks the y axis's own message.
    const struct {
        const char* name;
        QLineEdit* edit;
        QString text;
        const char* message;
    } cases[] = {
        {"x min above max", v->XMinEdit, floatToStr(maxX + 10), "The X limits are reversed: \"Min\" must be below \"Max\"."},
        {"x max below min", v->XMaxEdit, floatToStr(minX - 10), "The X limits are reversed: \"Min\" must be below \"Max\"."},
        {"x min equal to max", v->XMinEdit, floatToStr(maxX), "The X limits are reversed: \"Min\" must be below \"Max\"."},
        {"y min above max", v->YMinEdit, floatToStr(maxY + 5), "The Y limits are reversed: \"Min\" must be below \"Max\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.messages.clear();
        // fillInfoTabs resets the edits from the diagram, so the previous case's bad text does not
        // linger.
        v->fillInfoTabs();
        v->txtTitle->setText(QStringLiteral("Reversed"));
        c.edit->setText(c.text);
        const QImage before = v->Image32->bitmap().copy();
        v->btnUpdateGeometricalLimits->click();
        EXPECT_EQ(prompter.messages, QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(axes.MinX(), minX);
        EXPECT_EQ(axes.MaxX(), maxX);
        EXPECT_EQ(axes.MinY(), minY);
        EXPECT_EQ(axes.MaxY(), maxY);
        EXPECT_NE(v->CadSurfaceDiagram2DResistivity.Diagram().Title(), QStringLiteral("Reversed"));
        // A refused update draws nothing.
        EXPECT_EQ(v->Image32->bitmap(), before);
    }
    // Limits in order are taken.
    prompter.messages.clear();
    v->fillInfoTabs();
    // A min 10 below the old one keeps the limits in order, so it is written without a message.
    v->XMinEdit->setText(floatToStr(minX - 10));
    v->btnUpdateGeometricalLimits->click();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
    EXPECT_EQ(axes.MinX(), minX - 10);
}

// A borehole log has no line to contour over: the view says so and is not made.
TEST_F(ViewTest, ABoreholeTaskIsRefusedWithAMessage)
{
    PseudoProject p;
    // The constructor throws a KXException naming the task, and the prompter stays silent, so the
    // message is left to the caller.
    try {
        TPseudoSectionToolBaseFrame view(TWindowBaseParams{}, p.project, p.task(kxfix::BoreholeTaskId));
        ADD_FAILURE() << "a pseudosection of a borehole task was made";
    } catch (const KXException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Pseudosections are drawn for surface tasks only; \"") +
                                   p.task(kxfix::BoreholeTaskId)->name() + QStringLiteral("\" is a borehole task."));
    }
    EXPECT_TRUE(prompter.messages.isEmpty());
}

// Closing a view writes one file per quantity. With the fixture's distinct task names the file
// name is the task name plus the quantity, with no id.
TEST_F(ViewTest, SettingsFilesRoundTrip)
{
    PseudoProject p;
    const auto task = p.task(kxfix::IpLineTaskId);
    const QString folder = AddTrailingPathDelimiter(p.project->getPath());
    const QString resFile = folder + task->name() + QStringLiteral("_Resistivity.ini");
    const QString chFile = folder + task->name() + QStringLiteral("_Chargeability.ini");
    {
        TPseudoSectionToolBaseFrame* v = window.open(p, kxfix::IpLineTaskId);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->settingsFile(Resistivity), resFile);
        v->txtTitle->setText(QStringLiteral("Changed title"));
        v->btnUpdateBasicInfo->click();
        v->rbLinear->setChecked(true);
        v->spnLegendDecimals->setValue(4);
        // Closing the page writes both files.
        window.closeLast();
    }
    ASSERT_TRUE(QFileInfo(resFile).isFile());
    ASSERT_TRUE(QFileInfo(chFile).isFile());
    for (const auto& [file, quantity] : {std::pair{resFile, Resistivity}, std::pair{chFile, Chargeability}}) {
        const IniFile ini(file);
        // Sections come in a fixed order: the three engine sections, then the quantity's own.
        EXPECT_EQ(ini.readSections(), (QStringList{"Diagram", "Axes", "Mesh", localSection(quantity)}));
        EXPECT_EQ(ini.readSection(QStringLiteral("Diagram")), DiagramKeys);
        EXPECT_EQ(ini.readSection(QStringLiteral("Axes")), AxesKeys);
        EXPECT_EQ(ini.readSection(QStringLiteral("Mesh")), MeshKeys);
        EXPECT_EQ(ini.readSection(localSection(quantity)), LocalKeys);
        EXPECT_EQ(ini.readString(localSection(quantity), QStringLiteral("SettingsVersion")), QStringLiteral("1.0"));
        EXPECT_EQ(ini.readString(QStringLiteral("Axes"), QStringLiteral("LabelUnitY")), QStringLiteral("Focus depth [m]"));
    }
    EXPECT_EQ(IniFile(resFile).readString(QStringLiteral("LocalProperties_Resistivity"), QStringLiteral("ScalingOption")),
              QStringLiteral("0"));

    // Reopened (as after a restart): the title, the limits and the options come back.
    p.reopen();
    {
        TPseudoSectionToolBaseFrame* v = window.open(p, kxfix::IpLineTaskId);
        EXPECT_EQ(v->CadSurfaceDiagram2DResistivity.Diagram().Title(), QStringLiteral("Changed title"));
        EXPECT_EQ(v->txtTitle->text(), QStringLiteral("Changed title"));
        EXPECT_TRUE(v->rbLinear->isChecked());
        EXPECT_EQ(v->spnLegendDecimals->value(), 4);
        window.closeLast();
    }

    // A file of another version is ignored entirely, its engine sections too.
    QByteArray text = readFileBytes(resFile);
    text.replace("SettingsVersion=1.0", "SettingsVersion=2.0");
    {
        QFile f(resFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    {
        TPseudoSectionToolBaseFrame* v = window.open(p, kxfix::IpLineTaskId);
        // The whole file is ignored, so the title returns to the task name and the scale, digits
        // and x tick return to their defaults.
        EXPECT_EQ(v->CadSurfaceDiagram2DResistivity.Diagram().Title(), task->name());
        EXPECT_TRUE(v->rbLogarithmic->isChecked());
        EXPECT_EQ(v->spnLegendDecimals->value(), 2);
        EXPECT_EQ(v->CadSurfaceDiagram2DResistivity.Axes().TickDistanceX(), 100);
        window.closeLast();
    }
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();

    // A task without IP still writes its chargeability file.
    const auto res = p.task(kxfix::ResLineTaskId);
    window.open(p, kxfix::ResLineTaskId);
    window.closeLast();
    EXPECT_TRUE(QFileInfo(folder + res->name() + QStringLiteral("_Chargeability.ini")).isFile());
}

TEST_F(ViewTest, BrokenSettingsFilesLeaveTheDefaults)
{
    // sizeof(Garbage) - 1 below keeps every byte up to the terminator, including the embedded NUL
    // that a plain char* length would stop at.
    static const char Garbage[] = "\x00\x01\xff\xfe[[[=\n\r\x7f garbage";
    PseudoProject p;
    const auto task = p.task(kxfix::IpLineTaskId);
    const QString folder = AddTrailingPathDelimiter(p.project->getPath());
    const QString resFile = folder + task->name() + QStringLiteral("_Resistivity.ini");
    const QString chFile = folder + task->name() + QStringLiteral("_Chargeability.ini");
    const struct {
        const char* name;
        QByteArray content;
    } files[] = {
        {"garbage", QByteArray(Garbage, sizeof(Garbage) - 1)},
        {"empty", QByteArray()},
        {"no numbers", "[LocalProperties_Resistivity]\r\nSettingsVersion=1.0\r\nSignificantDigits=many\r\nScalingOption=x\r\n"
                       "IPWindowIndex=99999\r\n[Axes]\r\nTickDistanceX=0\r\nMinX=abc\r\n[Diagram]\r\nTitle=Kept\r\n"},
    };
    // Each broken file still gives two digits and an x tick of 100. In "no numbers" the version is
    // right but its values do not parse, and the zero tick is not taken.
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        {
            QFile out(resFile);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(f.content);
        }
        TPseudoSectionToolBaseFrame* v = window.open(p, kxfix::IpLineTaskId);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->spnLegendDecimals->value(), 2);
        EXPECT_GT(v->CadSurfaceDiagram2DResistivity.Axes().TickDistanceX(), 0);
        EXPECT_EQ(v->CadSurfaceDiagram2DResistivity.Axes().TickDistanceX(), 100);
        // Closing writes the file again as a whole, so a broken file has version 1.0 afterwards.
        window.closeLast();
        EXPECT_EQ(IniFile(resFile).readString(QStringLiteral("LocalProperties_Resistivity"), QStringLiteral("SettingsVersion")),
                  QStringLiteral("1.0"));
    }
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();

    // A settings file that cannot be written (a folder of that name): said, the view still closes.
    QFile::remove(chFile);
    ASSERT_TRUE(QDir().mkpath(chFile));
    window.open(p, kxfix::IpLineTaskId);
    window.closeLast();
    // The tab is gone even though saving failed, and exactly one message names the chargeability
    // settings.
    EXPECT_EQ(window.tabs->count(), 0);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages.last().startsWith(QStringLiteral("The chargeability settings of the pseudosection could "
                                                                   "not be saved")))
        << prompter.messages.last().toStdString();
}

TEST_F(ViewTest, PictureExportAndClipboard)
{
    PseudoProject p;
    TPseudoSectionToolBaseFrame* v = window.open(p, kxfix::IpLineTaskId);
    ASSERT_NE(v, nullptr);
    TempFolder dir;
    // The prompter answers the save dialog with "section", and the file appears as "section.png".
    prompter.fileAnswers.push_back(dir.file(QStringLiteral("section")));
    v->miExportAsPNG->trigger();
    const QString file = dir.file(QStringLiteral("section.png"));
    ASSERT_TRUE(QFileInfo(file).isFile()) << prompter.messages.join(QLatin1Char('|')).toStdString();
    const QImage png(file);
    ASSERT_FALSE(png.isNull());
    // The export is cropped from the drawn bitmap, so it is smaller in both directions but not
    // trivially small.
    const QImage& full = v->Image32->bitmap();
    EXPECT_LT(png.width(), full.width());
    EXPECT_LT(png.height(), full.height());
    EXPECT_GT(png.width(), 100);
    EXPECT_GT(png.height(), 50);
    // Cropped tight: every edge row and column holds something that is not white.
    const auto inked = [&](int x0, int y0, int dx, int dy, int n) {
        for (int i = 0; i < n; ++i)
            if (png.pixel(x0 + i * dx, y0 + i * dy) != 0xFFFFFFFFu)
                return true;
        return false;
    };
    EXPECT_TRUE(inked(0, 0, 1, 0, png.width()));
    EXPECT_TRUE(inked(0, png.height() - 1, 1, 0, png.width()));
    EXPECT_TRUE(inked(0, 0, 0, 1, png.height()));
    EXPECT_TRUE(inked(png.width() - 1, 0, 0, 1, png.height()));
    // Only when the environment variable names a folder is the picture copied there for a person
    // to look at; the test does not depend on it.
    if (const QByteArray artifacts = qgetenv("KX_TEST_ARTIFACTS"); !artifacts.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(artifacts));
        QFile::copy(file, QString::fromLocal8Bit(artifacts) + QStringLiteral("/pseudosection-view-export.png"));
    }

    // Cancelled: nothing written, nothing said.
    v->miExportAsPNG->trigger();
    EXPECT_TRUE(prompter.messages.isEmpty());

    v->miCopyToClipboard->trigger();
    // The clipboard gets the same cropped picture as the file.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), png.size());
    EXPECT_FALSE(v->miChartSettings->isVisible());
}

// Data the triangulation and the colour scale must survive: the view opens, draws and closes.
TEST_F(ViewTest, SurvivesAwkwardData)
{
    // Each case builds its own survey of the NoReadyPoints variant plus one SQL change. "one
    // point" keeps only the lowest-id ready point of task 2; the others give coincident, flat,
    // constant, negative or enormous data.
    const struct {
        const char* name;
        const char* sql;
        int taskId;
    } cases[] = {
        {"one point",
         "UPDATE DP_ABMN SET ready = 0 WHERE TaskID = 2 AND ID <> (SELECT MIN(ID) FROM DP_ABMN WHERE TaskID = 2 AND ready <> 0);",
         kxfix::ResLineTaskId},
        {"all at one depth", "UPDATE DP_ABMN SET FocusZ = 5 WHERE TaskID = 2;", kxfix::ResLineTaskId},
        {"all equal values", "UPDATE DPV SET DataValue = 42 WHERE DatatypeID = 2 AND TaskID = 2;", kxfix::ResLineTaskId},
        {"negative resistivities", "UPDATE DPV SET DataValue = -1 - abs(DataValue) WHERE DatatypeID = 2 AND TaskID = 2;",
         kxfix::ResLineTaskId},
        {"duplicated focus points", "UPDATE DP_ABMN SET FocusX = 10, FocusZ = 3 WHERE TaskID = 2 AND ID % 2 = 0;",
         kxfix::ResLineTaskId},
        {"spacing 0", "UPDATE Tasks SET SpacingX = 0 WHERE ID = 1;", kxfix::IpLineTaskId},
        {"spacing 0.01", "UPDATE Tasks SET SpacingX = 0.01 WHERE ID = 1;", kxfix::IpLineTaskId},
        {"huge positions", "UPDATE DP_ABMN SET FocusX = FocusX * 1e250 WHERE TaskID = 1;", kxfix::IpLineTaskId},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kxfix::SurveyOptions options = survey(48, 3);
        options.variant = kxfix::Variant::NoReadyPoints;
        PseudoProject p(options, QString::fromLatin1(c.sql));
        prompter.messages.clear();
        TPseudoSectionToolBaseFrame* v = window.open(p, c.taskId);
        ASSERT_NE(v, nullptr);
        const TCadAxesRecord& axes = v->CadSurfaceDiagram2DResistivity.Axes();
        // Whatever the data, the limits stay ordered, the ticks positive and all 13 levels finite.
        EXPECT_LT(axes.MinX(), axes.MaxX());
        EXPECT_LT(axes.MinY(), axes.MaxY());
        EXPECT_GT(axes.TickDistanceX(), 0);
        EXPECT_GT(axes.TickDistanceY(), 0);
        for (int i = 0; i < 13; ++i)
            EXPECT_TRUE(std::isfinite(v->CadSurfaceDiagram2DResistivity.IsoLines()->GetIsoValue(i)));
        // Only the triangulation's own warning may be said (once per drawing, through the prompter).
        for (const QString& m : prompter.messages)
            EXPECT_EQ(m, QStringLiteral("INCIRCUM - F - Points are coincident !!"));
        EXPECT_LE(prompter.messages.size(), 3);
        // Every control still works.
        v->rbLinear->setChecked(true);
        v->rbStdDev->setChecked(true);
        v->UpdateButton->click();
        v->AutoXCheck->setChecked(true);
        v->AutoYCheck->setChecked(true);
        v->btnUpdateGeometricalLimits->click();
        v->resize(500, 300);
        PseudoWindow::settle();
        window.closeLast();
    }
}

// Points that span no area leave an empty frame: the view says why above it, for either quantity,
// and says nothing above a section it could contour.
TEST_F(ViewTest, ASectionWithNothingToContourSaysSo)
{
    // earthModel and soundingPoints add the sounding task whose points stand in one column.
    kxfix::SurveyOptions options = survey(48, 3);
    options.earthModel = true;
    options.soundingPoints = 19;
    const QString oneColumn = QStringLiteral("Nothing to contour: all focus points of this task stand in one column "
                                             "(as a sounding's do), so they span no area.");
    const QString oneLine = QStringLiteral("Nothing to contour: the focus points of this task lie on one line, so they "
                                           "span no area.");
    const struct {
        const char* name;
        const char* sql;
        int taskId;
        QString note; // empty: no note
    } cases[] = {
        {"a sounding", "", kxfix::SoundingTaskId, oneColumn},
        {"all at one depth", "UPDATE DP_ABMN SET FocusZ = 5 WHERE TaskID = 2;", kxfix::ResLineTaskId, oneLine},
        {"a line", "", kxfix::IpLineTaskId, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoProject p(options, QString::fromLatin1(c.sql));
        TPseudoSectionToolBaseFrame* v = window.open(p, c.taskId);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->lblNothingToContour->isVisible(), !c.note.isEmpty());
        if (!c.note.isEmpty()) {
            EXPECT_EQ(v->lblNothingToContour->text(), c.note);
            // Above the picture, whole.
            EXPECT_LE(v->lblNothingToContour->geometry().bottom(), v->Image32->geometry().top());
            // The label is at least as tall as its wrapped text needs at its width, so no line is
            // cut off.
            EXPECT_GE(v->lblNothingToContour->height(),
                      v->lblNothingToContour->heightForWidth(v->lblNothingToContour->width()));
        }
        // Only tasks with IP can switch; the chargeability diagram shows the same note.
        if (v->rdoPlotIP->isEnabled()) {
            v->rdoPlotIP->click();
            EXPECT_EQ(v->currentQuantity(), Chargeability);
            EXPECT_EQ(v->lblNothingToContour->isVisible(), !c.note.isEmpty());
            v->rdoPlotResistivity->click();
        }
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
        window.closeLast();
    }
}

TEST_F(ViewTest, TheTriangulationsWarningIsShownOncePerDrawing)
{
    PseudoProject p;
    TPseudoSectionToolBaseFrame* v = window.open(p, kxfix::IpLineTaskId);
    ASSERT_NE(v, nullptr);
    // OnMessage is the triangulation's warning hook. The view holds the warning back and says it
    // once on the next redraw, then clears it, so a second redraw with no new warning says
    // nothing.
    const auto warn = v->CadSurfaceDiagram2DResistivity.Triangle().OnMessage;
    ASSERT_TRUE(warn);
    // Raised many times while one picture is made: said once, when it is drawn.
    for (int i = 0; i < 50; ++i)
        warn(QStringLiteral("INCIRCUM - F - Points are coincident !!"));
    EXPECT_TRUE(prompter.messages.isEmpty());
    v->redraw();
    EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("INCIRCUM - F - Points are coincident !!")});
    v->redraw();
    EXPECT_EQ(prompter.messages.size(), 1);
}

TEST_F(ViewTest, ATaskWithoutDataIsRefusedWithTheLoadersMessage)
{
    kxfix::SurveyOptions options = survey(24, 3);
    options.variant = kxfix::Variant::NoReadyPoints;
    PseudoProject p(options);
    try {
        TPseudoSectionToolBaseFrame view(TWindowBaseParams{}, p.project, p.task(kxfix::UnreadyTaskId));
        ADD_FAILURE() << "a view without data was made";
    } catch (const KXException& e) {
        // The loader's own text is passed through as the exception's message.
        EXPECT_EQ(e.message(), QStringLiteral("No datavalues for specified task!"));
    }
    EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST_F(ViewTest, MoreThanAHundredIPWindowsAreClamped)
{
    // 104 IP windows are clamped to 100: the spin box ends at 100, slot 100 is filled and slot 101
    // does not exist.
    PseudoProject p(survey(16, 104));
    TPseudoSectionToolBaseFrame* v = window.open(p, kxfix::IpLineTaskId);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->spnIPWindowIndex->maximum(), 100);
    v->rdoPlotIP->setChecked(true);
    v->cbSumIP->setChecked(false);
    v->spnIPWindowIndex->setValue(100);
    EXPECT_TRUE(v->chargeabilityStatsIsAssigned(100));
    EXPECT_EQ(v->chargeabilityStats(101), nullptr);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(ViewTest, ResizesAreDrawnOnceTheySettle)
{
    PseudoProject p;
    TPseudoSectionToolBaseFrame* v = window.open(p, kxfix::IpLineTaskId);
    ASSERT_NE(v, nullptr);
    int renders = 0;
    // OnRendered counts pictures, so the ten resize steps below must merge into one or two
    // drawings once events settle.
    v->CadG32Device.OnRendered = [&] { ++renders; };
    for (int w = 900; w < 1000; w += 10)
        window.window.resize(w, 700);
    PseudoWindow::settle();
    // Ten resizes, one picture (two when the layout settles in two steps).
    EXPECT_GE(renders, 1);
    EXPECT_LE(renders, 2);
    EXPECT_EQ(v->Image32->bitmap().size(), v->Image32->size());
    // Hiding the property panel gives the picture the room.
    const int before = v->Image32->width();
    // The button hides the panel and changes its text to "<"; the picture widens and its bitmap
    // follows the new width.
    v->ExpandButton->click();
    PseudoWindow::settle();
    EXPECT_EQ(v->ExpandButton->text(), QStringLiteral("<"));
    EXPECT_GT(v->Image32->width(), before);
    EXPECT_EQ(v->Image32->bitmap().width(), v->Image32->width());
}

TEST_F(ViewTest, TheTableViewsHiddenItemOpensTheTasksPseudosection)
{
    PseudoProject p;
    auto* table = window.dock(new TViewInTableTool(TWindowBaseParams{}, p.project, p.indexOf(kxfix::IpLineTaskId),
                                                   window.tabs, TExportDialogState{}));
    // Hidden (so it cannot be chosen), its command opens the view beside the table.
    EXPECT_FALSE(table->miViewPseudoSection->isVisible());
    // The menu item is hidden, but its handler still docks a pseudosection of the same task as the
    // second tab and makes it current.
    table->miViewPseudoSectionClick();
    ASSERT_EQ(window.tabs->count(), 2);
    auto* v = dynamic_cast<TPseudoSectionToolBaseFrame*>(window.tabs->getPage(1)->getFrame());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(window.tabs->currentIndex(), 1);
    EXPECT_EQ(v->CadSurfaceDiagram2DResistivity.Points().Count(), p.database.task(kxfix::IpLineTaskId).nDataValues);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
}

// The settings panel beside the section: every tab's caption is shown whole (no scroll arrows
// hiding the last ones) and every page fits the panel's width.
TEST_F(ViewTest, TheSettingsPanelShowsEveryTabCaptionAndPageWhole)
{
    PseudoProject p;
    TPseudoSectionToolBaseFrame* v = window.open(p, kxfix::IpLineTaskId);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->PropertyPages, nullptr);
    QTabBar* bar = v->PropertyPages->tabBar();
    // Four property pages; each is made current and laid out before its sizes are read.
    ASSERT_EQ(v->PropertyPages->count(), 4);
    for (int i = 0; i < v->PropertyPages->count(); ++i) {
        v->PropertyPages->setCurrentIndex(i);
        PseudoWindow::settle();
        const QString caption = v->PropertyPages->tabText(i);
        // The bar is as wide as all its tabs want, so none is scrolled out of sight.
        EXPECT_GE(bar->width(), bar->sizeHint().width()) << caption.toStdString();
        QWidget* page = v->PropertyPages->widget(i);
        EXPECT_LE(page->minimumSizeHint().width(), page->width()) << caption.toStdString();
        // Saves a picture of the panel for each page only when the variable names a folder.
        if (const QByteArray artifacts = qgetenv("KX_TEST_ARTIFACTS"); !artifacts.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(artifacts));
            v->PropertyPanel->grab().save(QString::fromLocal8Bit(artifacts) +
                                          QStringLiteral("/pseudosection-panel-%1.png").arg(i + 1));
        }
    }
    // The section keeps most of the width.
    EXPECT_GT(v->Image32->width(), v->PropertyPanel->width());
}
