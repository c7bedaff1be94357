// The pseudosection view's rules without widgets: subtitles, automatic limits, colour levels, the
// settings file names and the view's own ini section.
#include "app/pseudosection/PseudoSectionModel.h"
#include "common/IniFile.h"
#include "common/MM_Common.h"
#include "plotting/CadDiagramSettings.h"
#include "tests/app/TableViewSupport.h"
#include "tests/support/TempFolder.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace PseudoSection;

// Codes 7, 18, 1 and 3 get their array's name. Every other code falls back to "ARRAYCODE: <code>",
// including 0, a negative code and a large one, so only those four codes are named.
TEST(PseudoSectionModel, SubtitleNamesTheArrayOrItsCode)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {{7, "SCHLUMBERGER Pseudosection"},
                 {18, "GAMMA Pseudosection"},
                 {1, "WENNER Pseudosection"},
                 {3, "DIPOLE-DIPOLE Pseudosection"},
                 {19, "ARRAYCODE: 19 Pseudosection"},
                 {0, "ARRAYCODE: 0 Pseudosection"},
                 {-4, "ARRAYCODE: -4 Pseudosection"},
                 {1001, "ARRAYCODE: 1001 Pseudosection"}};
    for (const auto& c : cases)
        EXPECT_EQ(subtitle(c.code), QString::fromLatin1(c.text)) << c.code;
}

namespace {

// Builds a statistics record with only the four focus-point bounds set; every other field keeps
// the defaults of TDiagramData.
TDiagramData extent(double xMin, double xMax, double yMin, double yMax)
{
    TDiagramData s;
    s.xMin = xMin;
    s.xMax = xMax;
    s.yMin = yMin;
    s.yMax = yMax;
    return s;
}

} // namespace

// The x unit is twenty electrode spacings. At spacing 5 that is 100, so xMin 7.5 floors to 0, xMax
// 312.5 rounds up to 400 and the x tick is 100. Y always tops out at 0, and its floor is the whole
// metre below yMin, so -23.4 becomes -24.
TEST(PseudoSectionModel, AutomaticLimitsSnapToTwentySpacings)
{
    // Rows of note: spacing 0.01 gives a unit of 0.2, below one metre. Its x limits therefore snap
    // to whole metres (0.015..0.455 to 0..1) while the tick stays 0.2. Spacing 0 or NaN gives
    // whole metres and a tick of 1 (7.5..312.5 to 7..313). A single point at 100 gets a max one
    // unit higher, 200. Depths at the surface, or no points at all, give y from -1 to 0.
    const struct {
        const char* name;
        double spacing;
        TDiagramData stats;
        double minX, maxX, tickX, minY, maxY, tickY;
    } cases[] = {
        {"spacing 5", 5, extent(7.5, 312.5, -23.4, -2), 0, 400, 100, -24, 0, 5},
        {"from -37.5", 5, extent(-37.5, 312.5, -23.4, -2), -100, 400, 100, -24, 0, 5},
        {"whole multiples", 5, extent(100, 300, -24, -1), 100, 300, 100, -24, 0, 6},
        {"shallow", 5, extent(10, 90, -3.5, -1), 0, 100, 100, -4, 0, 1},
        {"spacing 2.5", 2.5, extent(3.75, 96.25, -10, -1), 0, 100, 50, -10, 0, 2},
        // Below a unit of 1 the x limits snap to whole metres, ticks every 20 spacings.
        {"spacing 0.01", 0.01, extent(0.015, 0.455, -0.12, -0.01), 0, 1, 0.2, -1, 0, 1},
        // No spacing at all: whole metres, ticks every metre.
        {"spacing 0", 0, extent(7.5, 312.5, -23.4, -2), 7, 313, 1, -24, 0, 5},
        // One point: the box still has a span.
        {"one point", 5, extent(100, 100, -5, -5), 100, 200, 100, -5, 0, 1},
        {"at the surface", 5, extent(10, 90, 0, 0), 0, 100, 100, -1, 0, 1},
        // No points (the seeds): a box one step wide at 0, never the 1e300 seeds.
        {"no points", 5, TDiagramData{}, 0, 100, 100, -1, 0, 1},
        {"no points, no spacing", 0, TDiagramData{}, 0, 1, 1, -1, 0, 1},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), extent(7.5, 312.5, -23.4, -2), 7, 313, 1, -24, 0, 5},
    };
    // Each case starts from a fresh axes record, so no limit or tick from an earlier case can
    // carry into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCadAxesRecord axes;
        setAutoLimits(axes, c.stats, c.spacing);
        EXPECT_DOUBLE_EQ(axes.MinX(), c.minX);
        EXPECT_DOUBLE_EQ(axes.MaxX(), c.maxX);
        EXPECT_DOUBLE_EQ(axes.TickDistanceX(), c.tickX);
        EXPECT_DOUBLE_EQ(axes.MinY(), c.minY);
        EXPECT_DOUBLE_EQ(axes.MaxY(), c.maxY);
        EXPECT_DOUBLE_EQ(axes.TickDistanceY(), c.tickY);
        // Both tick steps must be positive for every row, including NaN spacing and the empty
        // seeds.
        EXPECT_GT(axes.TickDistanceX(), 0);
        EXPECT_GT(axes.TickDistanceY(), 0);
    }
}

// snapXLimits uses the spacing the same way setAutoLimits does; snapYLimits needs none. It forces
// MaxY to 0 even though 5 was set, and floors MinY to a whole metre, so a positive 3 becomes -1.
// It then sets the y tick to a quarter of the depth: -24 gives 6, -8 gives 2 and -1 gives 0.25.
TEST(PseudoSectionModel, DialogSnapsThePresentLimits)
{
    // The "huge" row expects limits of ±1e300 to come back unchanged, with an x tick of 100 and a
    // y tick of 2.5e299, a quarter of the depth.
    const struct {
        const char* name;
        double spacing, minX, maxX, minY;
        double snappedMinX, snappedMaxX, tickX, snappedMinY, tickY;
    } cases[] = {
        {"spacing 5", 5, 7.5, 312.5, -23.4, 0, 400, 100, -24, 6},
        {"from -37.5", 5, -37.5, 312.5, -8, -100, 400, 100, -8, 2},
        {"positive depth", 5, 0, 100, 3, 0, 100, 100, -1, 0.25},
        {"huge", 5, -1e300, 1e300, -1e300, -1e300, 1e300, 100, -1e300, 2.5e299},
        {"spacing 0", 0, 7.5, 312.5, -23.4, 7, 313, 1, -24, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCadAxesRecord axes;
        axes.SetMinX(c.minX);
        axes.SetMaxX(c.maxX);
        axes.SetMinY(c.minY);
        axes.SetMaxY(5);
        snapXLimits(axes, c.spacing);
        snapYLimits(axes);
        EXPECT_DOUBLE_EQ(axes.MinX(), c.snappedMinX);
        EXPECT_DOUBLE_EQ(axes.MaxX(), c.snappedMaxX);
        EXPECT_DOUBLE_EQ(axes.TickDistanceX(), c.tickX);
        EXPECT_DOUBLE_EQ(axes.MinY(), c.snappedMinY);
        EXPECT_DOUBLE_EQ(axes.MaxY(), 0);
        EXPECT_DOUBLE_EQ(axes.TickDistanceY(), c.tickY);
    }
}

TEST(PseudoSectionModel, ColourLevels)
{
    // Logarithmic from the data 0.05 .. 1000: 0.1 .. 1000 evenly in log10, rounded.
    const auto log = isoLevels(0.05, 1000, 2, true);
    // Before rounding, level i sits at 10^(-1 + 4i/12). So i = 3 gives exactly 1, and i = 4 gives
    // 10^(1/3) ≈ 2.154, which two significant digits turn into 2.2.
    for (int i = 0; i < LevelCount; ++i)
        EXPECT_DOUBLE_EQ(log[size_t(i)], RoundToSignificant(2, std::pow(10.0, -1 + 4.0 * i / 12))) << i;
    EXPECT_DOUBLE_EQ(log[0], 0.1);
    EXPECT_DOUBLE_EQ(log[12], 1000);
    EXPECT_DOUBLE_EQ(log[3], 1);
    EXPECT_DOUBLE_EQ(log[4], 2.2);

    // Linear levels step by (max - min)/12 and are then rounded: 0..1 steps by 0.0833, so level 1
    // is 0.083 and level 2 (0.1667) is 0.17. Equal bounds give thirteen copies of the value. A log
    // range wholly under the 0.1 floor, such as -5..0.01, still comes out rising from 0.1 to 0.2.
    // One significant digit over 1..1e12 gives exact decades.
    const struct {
        const char* name;
        double min, max;
        int digits;
        bool logarithmic;
        std::array<double, 13> levels;
    } cases[] = {
        {"linear 0..120", 0, 120, 2, false, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}},
        {"linear rounded", 0, 1, 2, false, {0, 0.083, 0.17, 0.25, 0.33, 0.42, 0.5, 0.58, 0.67, 0.75, 0.83, 0.92, 1}},
        {"linear equal", 42, 42, 2, false, {42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42}},
        {"log below the floor", -5, 0.01, 2, true, {0.1, 0.11, 0.11, 0.12, 0.13, 0.13, 0.14, 0.15, 0.16, 0.17, 0.18, 0.19, 0.2}},
        {"log decades", 1, 1e12, 1, true, {1, 10, 100, 1000, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto levels = isoLevels(c.min, c.max, c.digits, c.logarithmic);
        for (int i = 0; i < LevelCount; ++i)
            EXPECT_NEAR(levels[size_t(i)], c.levels[size_t(i)], 1e-9 * std::max(1.0, std::abs(c.levels[size_t(i)]))) << i;
    }
}

// The eight values sum to 40, so the mean is 5. Their squared deviations are 9+1+1+1+0+0+4+16 =
// 32. The variance divides by n - 1 = 7, giving 32/7 rather than the population value 4.
TEST(PseudoSectionModel, StatisticsOfAQuantity)
{
    TDiagramData s;
    computeStatistics({2, 4, 4, 4, 5, 5, 7, 9}, s);
    EXPECT_DOUBLE_EQ(s.Mean, 5);
    EXPECT_DOUBLE_EQ(s.Min, 2);
    EXPECT_DOUBLE_EQ(s.Max, 9);
    EXPECT_DOUBLE_EQ(s.Variance, 32.0 / 7);
    EXPECT_DOUBLE_EQ(s.StdDev, std::sqrt(32.0 / 7));
    // Only a bound is checked for the geometric mean. For these values it is about 4.6, above 4
    // and below the arithmetic mean 5.
    EXPECT_GT(s.GeometricMean, 4);
    // One value: the plain sum of squares (0); none: no division by zero.
    computeStatistics({3}, s);
    EXPECT_EQ(s.Variance, 0);
    // With no values, Min and Max stay at their seeds 1e35 and 1e-35 and the mean is 0.
    computeStatistics({}, s);
    EXPECT_EQ(s.Mean, 0);
    EXPECT_EQ(s.Min, 1e35);
    EXPECT_EQ(s.Max, 1e-35);
    EXPECT_TRUE(std::isfinite(s.StdDev));
    // All negative: the maximum keeps its seed.
    computeStatistics({-3, -1}, s);
    // The maximum's seed 1e-35 is positive, so no negative value exceeds it and Max reports the
    // seed rather than -1. Min, seeded high, does take -3.
    EXPECT_EQ(s.Max, 1e-35);
    EXPECT_EQ(s.Min, -3);
}

TEST(PseudoSectionModel, SettingsFilesAreOnePerTaskInsideTheProjectFolder)
{
    SurveyProject survey;
    // The fixture's tasks get names that clash or would leave the folder.
    kxfix::execSql(survey.database.path, QStringLiteral("UPDATE Tasks SET Name = 'Line 1' WHERE ID IN (1, 2);"
                                                        "UPDATE Tasks SET Name = '../../escape' WHERE ID = 3;"
                                                        "UPDATE Tasks SET Name = 'Line 1_Task2' WHERE ID = 4;"));
    // The project is rebuilt after the SQL so that its task list is read again with the new names.
    survey.project = std::make_shared<TInternalProject>(QString(), QString(), survey.database.path,
                                                        QStringLiteral("Survey"), true, false);
    const TInternalTaskArray& tasks = survey.project->tasks();
    ASSERT_GE(tasks.size(), 4u);
    QStringList files;
    for (const auto& task : tasks) {
        const QString file = settingsFileName(*survey.project, *task, Resistivity);
        EXPECT_TRUE(file.startsWith(AddTrailingPathDelimiter(survey.project->getPath()))) << file.toStdString();
        EXPECT_EQ(file.count(QLatin1Char('/')), AddTrailingPathDelimiter(survey.project->getPath()).count(QLatin1Char('/')));
        EXPECT_FALSE(files.contains(file)) << file.toStdString();
        files << file;
    }
    // files holds the names in the order of tasks(), and indexOf gives a task id's position in
    // that order.
    const auto nameOf = [&](int i) { return QFileInfo(files.at(i)).fileName(); };
    EXPECT_EQ(nameOf(survey.indexOf(1)), QStringLiteral("Line 1_Task1_Resistivity.ini"));
    EXPECT_EQ(nameOf(survey.indexOf(2)), QStringLiteral("Line 1_Task2_Resistivity.ini"));
    EXPECT_EQ(nameOf(survey.indexOf(3)), QStringLiteral(".._.._escape_Task3_Resistivity.ini"));
    EXPECT_EQ(nameOf(survey.indexOf(4)), QStringLiteral("Line 1_Task2_Task4_Resistivity.ini"));

    // A name of its own is kept as it is.
    kxfix::execSql(survey.database.path, QStringLiteral("UPDATE Tasks SET Name = 'North line' WHERE ID = 1;"));
    survey.project = std::make_shared<TInternalProject>(QString(), QString(), survey.database.path,
                                                        QStringLiteral("Survey"), true, false);
    // Once task 1's name is unique and holds no path characters, its file name is just the name
    // and the quantity, with no task id.
    const auto& task = survey.project->tasks()[size_t(survey.indexOf(1))];
    EXPECT_EQ(QFileInfo(settingsFileName(*survey.project, *task, Chargeability)).fileName(),
              QStringLiteral("North line_Chargeability.ini"));
}

// Chargeability settings go to the section LocalProperties_Chargeability, with the keys in a fixed
// order led by SettingsVersion. A bool is written as 1, and 1500.25 keeps its decimals.
TEST(PseudoSectionModel, OwnSectionRoundTripAndVersionGate)
{
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("t_Chargeability.ini"));
    TLocalDiagramSettings written;
    written.DoSumIP = true;
    written.IPWindowIndex = 4;
    written.ValueScalingOption = 1;
    written.BoundsOption = 2;
    written.NoOfStdDev = 3;
    written.UserDefMin = 0.5;
    written.UserDefMax = 1500.25;
    written.SignificantDigits = 4;
    {
        IniFile ini(path);
        writeLocalSettings(ini, Chargeability, written);
        ini.updateFile();
    }
    const IniFile ini(path);
    EXPECT_EQ(ini.readSection(QStringLiteral("LocalProperties_Chargeability")),
              (QStringList{"SettingsVersion", "ScalingOption", "IPWindowIndex", "BoundsOption", "NoOfStdDev",
                           "SignificantDigits", "DoSumIP", "UserDefMin", "UserDefMax"}));
    EXPECT_EQ(ini.readString(QStringLiteral("LocalProperties_Chargeability"), QStringLiteral("UserDefMax")),
              QStringLiteral("1500.25"));
    EXPECT_EQ(ini.readString(QStringLiteral("LocalProperties_Chargeability"), QStringLiteral("DoSumIP")), QStringLiteral("1"));
    TLocalDiagramSettings read;
    ASSERT_TRUE(readLocalSettings(ini, Chargeability, read));
    EXPECT_EQ(read.DoSumIP, true);
    EXPECT_EQ(read.IPWindowIndex, 4);
    EXPECT_EQ(read.ValueScalingOption, 1);
    EXPECT_EQ(read.BoundsOption, 2);
    EXPECT_EQ(read.NoOfStdDev, 3);
    EXPECT_EQ(read.UserDefMin, 0.5);
    EXPECT_EQ(read.UserDefMax, 1500.25);
    EXPECT_EQ(read.SignificantDigits, 4);
    // The other quantity's section is absent: nothing read.
    TLocalDiagramSettings untouched;
    untouched.SignificantDigits = 2;
    // readLocalSettings returns false for a missing section and leaves every field as it was, so
    // the caller's defaults survive.
    EXPECT_FALSE(readLocalSettings(ini, Resistivity, untouched));
    EXPECT_EQ(untouched.SignificantDigits, 2);

    // Another version, and values that are no numbers.
    const QString other =
        dir.write(QStringLiteral("other.ini"), "[LocalProperties_Resistivity]\r\nSettingsVersion=2.0\r\nSignificantDigits=7\r\n");
    // A SettingsVersion of 2.0 refuses the whole section, so the 7 in it is never taken.
    EXPECT_FALSE(readLocalSettings(IniFile(other), Resistivity, untouched));
    EXPECT_EQ(untouched.SignificantDigits, 2);
    // With version 1.0 the section is read field by field. "seven" and the overflowing 1e99999 are
    // skipped, so their fields keep 2 and 3, while BoundsOption=2 is read.
    dir.write(QStringLiteral("other.ini"), "[LocalProperties_Resistivity]\r\nSettingsVersion=1.0\r\nSignificantDigits=seven\r\n"
                                           "UserDefMin=1e99999\r\nBoundsOption=2\r\n");
    untouched.UserDefMin = 3;
    ASSERT_TRUE(readLocalSettings(IniFile(other), Resistivity, untouched));
    EXPECT_EQ(untouched.SignificantDigits, 2);
    EXPECT_EQ(untouched.UserDefMin, 3);
    EXPECT_EQ(untouched.BoundsOption, 2);
}
