// The electrode contact test view: the axis choice, bars and towers, the title, the text export,
// and the logarithmic axis with 0-ohm entries.
#include "app/charts/ContactTestLayout.h"
#include "app/charts/ElectrodeContactTestViewerToolFrame.h"
#include "app/charts/KxChartView.h"
#include "core/database/ElectrodeContactTestData.h"
#include "core/export/ContactTestExport.h"
#include "tests/app/ChartViewsSupport.h"
#include "tests/app/ProjectExplorerSupport.h"
#include "tests/app/TableViewSupport.h"
#include "tests/support/FakePrompter.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QValueAxis>
#include <gtest/gtest.h>

#include <cmath>

using namespace charttest;

namespace {

// Builds contact test data in memory, sized by the number of positions, with the resistances and
// currents set as given; the layout and export tests use it so they need no database.
TElectrodeContactTestData contactTest(const std::vector<TPosition>& positions, const std::vector<double>& resistances,
                                      const std::vector<double>& currents)
{
    TElectrodeContactTestData d(static_cast<int>(positions.size()));
    d.setElectrodePositions(TPositionArray(positions.begin(), positions.end()));
    d.setResistanceValues(resistances);
    d.setCurrentValues(currents);
    return d;
}

// True when any vertical axis of the chart is logarithmic. Switching the scale replaces the axis
// object, so the tests look at the axis type rather than keep a pointer to the old axis.
bool hasLogAxis(const QChart* chart)
{
    for (const QAbstractAxis* a : chart->axes(Qt::Vertical))
        if (qobject_cast<const QLogValueAxis*>(a))
            return true;
    return false;
}

// A survey whose contact tests are rewritten: positions and resistances of the grid task.
void rewriteGridTest(const WaveformProject& p, const QString& values)
{
    // Removes the grid task's existing readings so that only the rows in `values` remain, and sets
    // the task's three spacings to 1 before the new rows go in.
    kxfix::execSql(p.database.path, QStringLiteral("DELETE FROM ElectrodeTestData WHERE TaskID = %1").arg(kxfix::GridTaskId));
    kxfix::execSql(p.database.path,
                   QStringLiteral("UPDATE Tasks SET SpacingX = 1, SpacingY = 1, SpacingZ = 1 WHERE ID = %1").arg(kxfix::GridTaskId));
    // `values` must be a comma-separated list of parenthesized rows in the column order named
    // here: task ID, X, Y, Z, time, resistance, current, status. The callers write 4 as the task
    // ID.
    kxfix::execSql(p.database.path,
                   QStringLiteral("INSERT INTO ElectrodeTestData (TaskID, PosX, PosY, PosZ, time, ResistanceValue, CurrentValue, "
                                  "testStatus) VALUES ") +
                       values);
}

} // namespace

// One axis gives that axis alone and a disabled choice, two give their pair, still disabled, and
// three give the three pairs with the choice enabled and X + Y plotted first. Flags are compared
// through plottedAxes, so only the axes they name count.
TEST(ContactTestLayout, TheAxisChoiceFollowsTheAxesTheElectrodesSpreadAlong)
{
    // dims marks the axes the electrodes spread along, n counts them, and flags are the axes
    // expected to be plotted.
    const struct {
        const char* name;
        TPosition dims;
        int n;
        QStringList items;
        bool enabled;
        TPosition flags;
    } cases[] = {{"XOnly", {1, 0, 0}, 1, {"X"}, false, {1, 0, 0}},
                 {"ZOnly", {0, 0, 1}, 1, {"Z"}, false, {0, 0, 1}},
                 {"XY", {1, 1, 0}, 2, {"X + Y"}, false, {1, 1, 0}},
                 {"YZ", {0, 1, 1}, 2, {"Y + Z"}, false, {0, 1, 1}},
                 {"XYZ", {1, 1, 1}, 3, {"X + Y", "X + Z", "Y + Z"}, true, {1, 1, 0}},
                 {"None", {0, 0, 0}, 0, {}, false, {0, 0, 0}}};
    for (const auto& c : cases) {
        const ContactTestLayout::AxisChoice a = ContactTestLayout::axisChoice(c.dims, c.n);
        EXPECT_EQ(a.items, c.items) << c.name;
        EXPECT_EQ(a.enabled, c.enabled) << c.name;
        EXPECT_EQ(ContactTestLayout::plottedAxes(a.flags), ContactTestLayout::plottedAxes(c.flags)) << c.name;
    }
    // Pair index 1 is X + Z and 2 is Y + Z, the order of the items in the three-axis case.
    EXPECT_EQ(ContactTestLayout::plottedAxes(ContactTestLayout::flagsOfPair(1)), (QStringList{"X", "Z"}));
    EXPECT_EQ(ContactTestLayout::plottedAxes(ContactTestLayout::flagsOfPair(2)), (QStringList{"Y", "Z"}));
}

TEST(ContactTestLayout, TowersStandOnAGridOfTheDistinctPositionsTheLaterDuplicateWinning)
{
    // On X + Y the distinct X values 0, 5, 10 become columns and the distinct Y values 10, 20
    // become rows; value is indexed [row][column].
    const TElectrodeContactTestData d = contactTest({{0, 10, 1}, {5, 10, 1}, {0, 20, 2}, {5, 20, 2}, {5, 20, 3}, {10, 10, 1}},
                                                    {100, 200, 300, 400, 500, 600}, {0.1, 0.1, 0.1, 0.1, 0.1, 0.1});
    const ContactTestLayout::TowerGrid g = ContactTestLayout::towerGrid(d, {1, 1, 0});
    EXPECT_EQ(g.columns, (std::vector<double>{0, 5, 10}));
    EXPECT_EQ(g.rows, (std::vector<double>{10, 20}));
    EXPECT_EQ(g.value[0][0], 100);
    EXPECT_EQ(g.value[0][2], 600);
    // (5, 20) is read twice, 400 and then 500, with only the unplotted Z differing; the later 500
    // stands.
    EXPECT_EQ(g.value[1][1], 500);
    // No electrode stands at X 10, Y 20, so that cell is NaN rather than 0, which tells a missing
    // tower from a 0-ohm one.
    EXPECT_TRUE(std::isnan(g.value[1][2]));
    const ContactTestLayout::TowerGrid yz = ContactTestLayout::towerGrid(d, {0, 1, 1});
    EXPECT_EQ(yz.columns, (std::vector<double>{10, 20}));
    EXPECT_EQ(yz.rows, (std::vector<double>{1, 2, 3}));
    // No electrodes give an empty grid, not a grid of NaN.
    EXPECT_TRUE(ContactTestLayout::towerGrid(TElectrodeContactTestData(0), {1, 1, 0}).value.empty());
}

TEST(ContactTestLayout, TitleAndExportRoundToTheirSignificantDigits)
{
    // The mean 456.7 is rounded to 457 and the coefficient 12.3456 to 12.3, three significant
    // digits each.
    EXPECT_EQ(ContactTestLayout::title(QStringLiteral("P"), QStringLiteral("T"), 456.7, 12.3456),
              QStringLiteral("P - T  (mean = 457ohm, var.coef. = 12.3%)"));
    EXPECT_EQ(ContactTestExport::roundedSignificant(123.456, 5), 123.46);
    EXPECT_EQ(ContactTestExport::roundedSignificant(0.000123456, 3), 0.000123);
    EXPECT_EQ(ContactTestExport::roundedSignificant(0, 3), 0);

    // The resistance 123.456 is exported as 123.46 (five significant digits), the current 1e-7 as
    // 1E-7, and each line ends in CRLF.
    const TElectrodeContactTestData d =
        contactTest({{0, 0, 0}, {2.5, -1, 0.25}}, {123.456, 0}, {0.0125, 1e-7});
    EXPECT_EQ(ContactTestExport::contactTestText(d),
              "X[m]\tY[m]\tZ[m]\tRc[ohm]\tItest[A]\r\n"
              "0\t0\t0\t123.46\t0.0125\r\n"
              "2.5\t-1\t0.25\t0\t1E-7\r\n");
    EXPECT_EQ(ContactTestExport::contactTestText(TElectrodeContactTestData(0)), "X[m]\tY[m]\tZ[m]\tRc[ohm]\tItest[A]\r\n");
}

// The readings lie on X only: 0 ohm at 0, 100 at 5, and two at 10 (456.7, then 900 a second
// later). One axis means bars, a single disabled choice "X" and a disabled zoom.
TEST(ContactTestView, ALineOfElectrodesShowsBarsOnALogAxisThatSurvivesZeroOhm)
{
    WaveformProject p;
    FakePrompter prompter;
    ViewWindow window;
    rewriteGridTest(p, QStringLiteral("(4, 0, 0, 0, '2020-01-01 10:00:00', 0, 0.1, 4), (4, 5, 0, 0, '2020-01-01 10:00:00', 100, 0.1, 4),"
                                      "(4, 10, 0, 0, '2020-01-01 10:00:00', 456.7, 0.1, 4), (4, 10, 0, 0, '2020-01-01 10:00:01', 900, 0.1, 4)"));
    auto* v = window.dock(new TElectrodeContactTestViewerTool({}, p.project, p.indexOf(kxfix::GridTaskId)));
    // The caption numbers the task from 1, its index plus one.
    EXPECT_EQ(v->getCaption(), QStringLiteral("Survey Task: %1 Electrode Contact").arg(p.indexOf(kxfix::GridTaskId) + 1));
    ASSERT_EQ(v->ComboBox1->count(), 1);
    EXPECT_EQ(v->ComboBox1->itemText(0), QStringLiteral("X"));
    EXPECT_FALSE(v->ComboBox1->isEnabled());
    EXPECT_FALSE(v->showsTowers());
    EXPECT_FALSE(v->TrackBar1->isEnabled());
    ASSERT_NE(v->barSeries, nullptr);
    EXPECT_TRUE(hasLogAxis(v->Chart1));
    EXPECT_TRUE(v->Chart1->title().startsWith(QStringLiteral("Survey - ")));
    const QList<QAbstractAxis*> bottom = v->Chart1->axes(Qt::Horizontal);
    ASSERT_EQ(bottom.size(), 1);
    EXPECT_EQ(static_cast<QValueAxis*>(bottom[0])->titleText(), QStringLiteral("Electrode Position X [m]"));
    // Every bar stands above the log axis' foot, the 0-ohm one on it.
    for (const QPointF& pt : v->barSeries->upperSeries()->points())
        EXPECT_GT(pt.y(), 0);
    // The smallest resistance (100 ohm) still rises above the axis' foot.
    const QList<QAbstractAxis*> left = v->Chart1->axes(Qt::Vertical);
    ASSERT_EQ(left.size(), 1);
    ASSERT_NE(qobject_cast<QLogValueAxis*>(left[0]), nullptr);
    // With 100 ohm the smallest nonzero reading, the foot is at 10, so even that bar has height,
    // and the 0-ohm reading, which a log axis cannot show, stands on the foot.
    EXPECT_DOUBLE_EQ(static_cast<QLogValueAxis*>(left[0])->min(), 10);

    // RadioButton2 selects the linear scale and RadioButton1 the logarithmic one; going back
    // checks that the log axis is rebuilt.
    v->RadioButton2->setChecked(true);
    EXPECT_FALSE(hasLogAxis(v->Chart1));
    v->RadioButton1->setChecked(true);
    EXPECT_TRUE(hasLogAxis(v->Chart1));
    window.window.resize(900, 560);
    window.window.show();
    saveArtifact(window.window, QStringLiteral("contact-test-view.png"));

    // The text export of the task's test.
    const QString file = p.folder.file(QStringLiteral("contact"));
    // The prompter answers the save dialog with a name that has no extension; the view adds ".txt"
    // itself.
    prompter.fileAnswers.push_back(file);
    v->miExportAsTXT->trigger();
    const QByteArray text = readFileBytes(file + QStringLiteral(".txt"));
    EXPECT_TRUE(text.startsWith("X[m]\tY[m]\tZ[m]\tRc[ohm]\tItest[A]\r\n"));
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
}

// The four electrodes spread over X {0, 5}, Y {0, 5} and Z {0, 1, 2}, so all three pairs are
// offered and towers are drawn on X + Y first.
TEST(ContactTestView, TwoAndThreeAxesChooseTowersAndTheirPairs)
{
    WaveformProject p;
    FakePrompter prompter;
    ViewWindow window;
    rewriteGridTest(p, QStringLiteral("(4, 0, 0, 0, '2020-01-01 10:00:00', 10, 0.1, 4), (4, 5, 0, 1, '2020-01-01 10:00:00', 20, 0.1, 4),"
                                      "(4, 0, 5, 2, '2020-01-01 10:00:00', 30, 0.1, 4), (4, 5, 5, 2, '2020-01-01 10:00:00', 40, 0.1, 4)"));
    auto* v = window.dock(new TElectrodeContactTestViewerTool({}, p.project, p.indexOf(kxfix::GridTaskId)));
    ASSERT_EQ(v->ComboBox1->count(), 3);
    EXPECT_TRUE(v->ComboBox1->isEnabled());
    EXPECT_TRUE(v->showsTowers());
    EXPECT_TRUE(v->TrackBar1->isEnabled());
    EXPECT_EQ(v->towerGrid().columns, (std::vector<double>{0, 5}));
    EXPECT_EQ(v->towerGrid().rows, (std::vector<double>{0, 5}));
    v->ComboBox1->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
    // test emits it to make the view redraw.
    emit v->ComboBox1->activated(1);
    EXPECT_EQ(ContactTestLayout::plottedAxes(v->activeDimension()), (QStringList{"X", "Z"}));
    // On X + Z the rows become the Z values 0, 1, 2.
    EXPECT_EQ(v->towerGrid().rows, (std::vector<double>{0, 1, 2}));
    v->ComboBox1->setCurrentIndex(2);
    emit v->ComboBox1->activated(2);
    EXPECT_EQ(ContactTestLayout::plottedAxes(v->activeDimension()), (QStringList{"Y", "Z"}));
    EXPECT_EQ(v->towerGrid().columns, (std::vector<double>{0, 5}));
    // Every redraw starts logarithmic at zoom 100.
    v->RadioButton2->setChecked(true);
    v->TrackBar1->setValue(150);
    emit v->ComboBox1->activated(2);
    EXPECT_TRUE(v->logarithmic());
    EXPECT_EQ(v->TrackBar1->value(), 100);
}

// An empty test and a test with a repeated position and time must draw, export and copy without
// any message to the user.
TEST(ContactTestView, NoElectrodesOrDuplicatedPositionsStayUsable)
{
    WaveformProject p;
    FakePrompter prompter;
    ViewWindow window;
    kxfix::execSql(p.database.path, QStringLiteral("DELETE FROM ElectrodeTestData"));
    auto* empty = window.dock(new TElectrodeContactTestViewerTool({}, p.project, p.indexOf(kxfix::GridTaskId)));
    EXPECT_EQ(empty->ComboBox1->count(), 0);
    // With no readings the title is just the task's name, with no mean or coefficient.
    EXPECT_EQ(empty->Chart1->title(), p.task(kxfix::GridTaskId)->name());
    // The empty plot says why it is empty.
    ASSERT_NE(empty->lblNoData, nullptr);
    EXPECT_TRUE(empty->lblNoData->isVisibleTo(empty));
    EXPECT_FALSE(empty->lblNoData->text().isEmpty());
    const QString file = p.folder.file(QStringLiteral("empty.txt"));
    prompter.fileAnswers.push_back(file);
    empty->miExportAsTXT->trigger();
    // The name already ends in ".txt", so it is kept as given, and the file holds only the header.
    EXPECT_EQ(readFileBytes(file), QByteArray("X[m]\tY[m]\tZ[m]\tRc[ohm]\tItest[A]\r\n"));
    empty->RadioButton2->setChecked(true);
    empty->miCopyToClipboard->trigger();

    // Two tests of one position at the same time: both are kept, drawn on the same place.
    WaveformProject q;
    rewriteGridTest(q, QStringLiteral("(4, 0, 0, 0, '2020-01-01 10:00:00', 10, 0.1, 4), (4, 5, 0, 0, '2020-01-01 10:00:00', 20, 0.1, 4),"
                                      "(4, 5, 0, 0, '2020-01-01 10:00:00', 30, 0.1, 4)"));
    auto* same = window.dock(new TElectrodeContactTestViewerTool({}, q.project, q.indexOf(kxfix::GridTaskId)));
    // The repeated reading at X 5 is kept, so all three rows are counted rather than merged.
    EXPECT_EQ(same->electrodeData()->nDataValues(), 3);
    ASSERT_NE(same->barSeries, nullptr);
    EXPECT_FALSE(same->lblNoData->isVisibleTo(same));
    same->RadioButton2->setChecked(true);
    same->miCopyToClipboard->trigger();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
}

// Readings that share a position each show as a filled bar in the picture, on both axes: the pixels
// up the middle of the position, from just above the foot to just below the highest reading there,
// all carry the bars' colour.
TEST(ContactTestView, EveryReadingOfAPositionIsAFilledBarInThePicture)
{
    // Each case gives the grid task's rows and the position whose bar is checked, with its highest
    // reading there, where the bar's top must reach.
    struct Case {
        const char* what;
        QString rows;       // ElectrodeTestData of the grid task, all at one time
        double x;           // the position looked at
        double highest;     // the highest reading there
    };
    const QString at = QStringLiteral("'2020-01-01 10:00:00'");
    const auto row = [&](double x, double r) {
        return QStringLiteral("(4, %1, 0, 0, %2, %3, 0.1, 4)").arg(x).arg(at).arg(r);
    };
    // Position 15 carries two readings in both orders, three readings, and one reading as the
    // plain case; 10 and 20 flank it so 15 is not at the chart's edge.
    const Case cases[] = {
        {"two readings", row(10, 700) + "," + row(15, 739) + "," + row(15, 731.5) + "," + row(20, 650), 15, 739},
        {"two readings, the lower first", row(10, 700) + "," + row(15, 731.5) + "," + row(15, 739) + "," + row(20, 650),
         15, 739},
        {"three readings", row(10, 700) + "," + row(15, 500) + "," + row(15, 400) + "," + row(15, 300) + "," + row(20, 650),
         15, 500},
        {"one reading", row(10, 700) + "," + row(15, 739) + "," + row(20, 650), 15, 739},
    };
    for (const Case& c : cases) {
        // Each case is drawn on both scales, since the foot and the bar's geometry differ between
        // them.
        for (const bool logarithmic : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (logarithmic ? ", logarithmic" : ", linear"));
            WaveformProject p;
            FakePrompter prompter;
            ViewWindow window;
            rewriteGridTest(p, c.rows);
            auto* v = window.dock(new TElectrodeContactTestViewerTool({}, p.project, p.indexOf(kxfix::GridTaskId)));
            window.window.resize(900, 560);
            window.window.show();
            if (!logarithmic)
                v->RadioButton2->setChecked(true);
            // The axes of the earlier scale go with the deferred deletions, as in the event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            ASSERT_NE(v->barSeries, nullptr);
            ASSERT_EQ(v->logarithmic(), logarithmic);
            // The picture is grabbed only after the old axes are gone, so it shows the chart as
            // the event loop would leave it.
            const QImage picture = v->chartView->grab().toImage();
            const QList<QAbstractAxis*> left = v->Chart1->axes(Qt::Vertical);
            ASSERT_EQ(left.size(), 1);
            // The foot is the vertical axis' minimum, where every bar starts on either scale.
            const double foot = logarithmic ? static_cast<QLogValueAxis*>(left[0])->min()
                                            : static_cast<QValueAxis*>(left[0])->min();
            // Maps a data point through the bar series' axes to chart, scene and then view pixels,
            // so it matches the grabbed picture.
            const auto pixel = [&](double y) {
                const QPointF scene = v->Chart1->mapToScene(v->Chart1->mapToPosition(QPointF(c.x, y), v->barSeries));
                return v->chartView->mapFromScene(scene);
            };
            const QPoint bottom = pixel(foot);
            const QPoint top = pixel(c.highest);
            // At least 20 pixels of bar are needed for the colour check to mean anything.
            ASSERT_GT(bottom.y() - top.y(), 20) << "the bar is too short to look at";
            int hollow = 0;
            // Three pixels are left off each end so that the bar's edges at the foot and the top
            // are not counted.
            for (int y = top.y() + 3; y <= bottom.y() - 3; ++y) {
                const QColor colour = picture.pixelColor(bottom.x(), y);
                // A pixel counts as the bar's colour only when strongly blue with little red or
                // green; anything else is a gap in the bar.
                if (colour.blue() < 200 || colour.red() > 60 || colour.green() > 60)
                    ++hollow;
            }
            EXPECT_EQ(hollow, 0) << "pixels not of the bar's colour at x = " << bottom.x() << " between y = " << top.y()
                                 << " and " << bottom.y();
            saveArtifact(window.window, QStringLiteral("contact-test-bars.png"));
        }
    }
}

// The explorer's context menu on a task with a contact test shows the item enabled, and choosing
// it opens the view.
TEST(ContactTestView, OpensFromTheExplorerForATaskWithAContactTest)
{
    explorertest::ExplorerWorld world;
    world.groupWithImport(world.surveyDatabase(QStringLiteral("contacts")));
    const QMap<QString, bool> items = explorertest::ExplorerWorld::visibleItems(world.rightClick(world.task(0, 0, 0)));
    ASSERT_TRUE(items.contains(QStringLiteral("miTaskViewElectrodeContactTest")));
    EXPECT_TRUE(items.value(QStringLiteral("miTaskViewElectrodeContactTest")));
    ASSERT_TRUE(world.choose(world.task(0, 0, 0), QStringLiteral("miTaskViewElectrodeContactTest")));
    auto* v = world.window->findChild<TElectrodeContactTestViewerTool*>();
    ASSERT_NE(v, nullptr);
    // Only a title built from readings carries "mean = ", so this shows the data was loaded rather
    // than the empty title.
    EXPECT_TRUE(v->Chart1->title().contains(QStringLiteral("mean = ")));
}
