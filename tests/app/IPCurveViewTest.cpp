// The IP decay curve view: mid times, the measurement box, channel items, axes, and opening it
// from the explorer and the table view.
#include "app/charts/ViewIPCurveToolFrame.h"
#include "app/table/ViewInTableModel.h"
#include "app/table/ViewInTableToolFrame.h"
#include "core/model/IPDecayCurve.h"
#include "core/model/MM_Dataset.h"
#include "tests/app/ChartViewsSupport.h"
#include "tests/app/ProjectExplorerSupport.h"
#include "tests/app/TableViewSupport.h"
#include "tests/support/FakePrompter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QTest>
#include <gtest/gtest.h>

#include <set>

using namespace charttest;

namespace {

std::vector<double> xs(const QList<QPointF>& points)
{
    std::vector<double> x;
    for (const QPointF& p : points)
        x.push_back(p.x());
    return x;
}

// Numbers are 1-based (i + 1) to match channel numbers of the expected points.
QList<int> checkedItems(const TViewIPCurveTool& v)
{
    QList<int> items;
    for (int i = 0; i < v.cbxChannels->count(); ++i)
        if (v.cbxChannels->item(i)->checkState() == Qt::Checked)
            items << i + 1;
    return items;
}

QList<int> enabledItems(const TViewIPCurveTool& v)
{
    QList<int> items;
    for (int i = 0; i < v.cbxChannels->count(); ++i)
        if (v.cbxChannels->item(i)->flags() & Qt::ItemIsEnabled)
            items << i + 1;
    return items;
}

QList<int> visibleSeries(const TViewIPCurveTool& v)
{
    QList<int> s;
    // One series per channel, indexed by channel − 1.
    for (int i = 0; i < TViewIPCurveTool::ChannelCount; ++i)
        if (v.series[static_cast<size_t>(i)]->isVisible())
            s << i + 1;
    return s;
}

// Types into the measurement box as a user does, then Enter.
void typeMeasure(TViewIPCurveTool& v, const QString& text)
{
    QLineEdit* edit = v.cboMeasurementID->lineEdit();
    // Selecting all first makes the typed text replace the box's content; Return then commits it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

TEST(IPDecayCurve, MidTimesLeaveOutTheDelayAndWindowsBeyondTheListTakeItsLastLength)
{
    TTaskDataset data(1);
    // One row with three IP values: windows 1..3 hold 10, 20, 30.
    data.setNumberOfIPValues(3);
    for (int w = 1; w <= 3; ++w)
        data.IP.setWindow(0, w, 10.0 * w);
    // The first length (0.05) is the delay; windows of 20, 40, 80 ms give mid times 10, 20+20=40
    // and 60+40=100 ms.
    const QList<QPointF> full = IPDecayCurve::decayPoints(data, 0, {0.05, 0.02, 0.04, 0.08});
    EXPECT_EQ(xs(full), (std::vector<double>{10, 40, 100}));
    ASSERT_EQ(full.size(), 3);
    // The y of a point is the stored window value, here window 3's 30.
    EXPECT_EQ(full[2].y(), 30.0);
    // With one window length 0.02, all windows take 20 ms: mid times 10, 30, 50.
    EXPECT_EQ(xs(IPDecayCurve::decayPoints(data, 0, {0.05, 0.02})), (std::vector<double>{10, 30, 50}));
    EXPECT_EQ(xs(IPDecayCurve::decayPoints(data, 0, {})), (std::vector<double>{0, 0, 0}));
    // Ids are zero-padded to six digits; longer ids are not cut.
    EXPECT_EQ(IPDecayCurve::measureIdText(7), QStringLiteral("000007"));
    EXPECT_EQ(IPDecayCurve::measureIdText(1234567), QStringLiteral("1234567"));
}

TEST(IPDecayCurve, MoreThanAHundredWindowsAreClampedToTheStoredOnes)
{
    TTaskDataset data(1);
    data.setNumberOfIPValues(250);
    // Asking for 250 values yields no more points than MaxIPWindows.
    EXPECT_EQ(IPDecayCurve::decayPoints(data, 0, {0.01, 0.01}).size(), MaxIPWindows);
}

TEST(IPCurveView, ListsEachMeasureOnceAndDrawsItsChannels)
{
    WaveformProject p;
    FakePrompter prompter;
    ViewWindow window;
    const kxfix::ExpectedTask& expected = p.database.task(kxfix::IpLineTaskId);
    auto* v = window.dock(new TViewIPCurveTool({}, p.project, p.task(kxfix::IpLineTaskId)));
    QStringList ids;
    for (const int id : expected.measureIds)
        ids << IPDecayCurve::measureIdText(id);
    // Sorting as text matches numeric order here because measureIdText pads ids to six digits.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(v->measures(), ids);
    EXPECT_EQ(v->getCaption(), QStringLiteral("Survey Task: 1 IP decay"));
    // Before DrawIP no channel item is enabled and no series is visible.
    EXPECT_TRUE(enabledItems(*v).isEmpty());
    EXPECT_TRUE(visibleSeries(*v).isEmpty());

    v->DrawIP();
    // DrawIP draws the first measure of the sorted list.
    const int first = ids.front().toInt();
    std::set<int> channels;
    for (const kxfix::ExpectedPoint& pt : expected.points)
        if (pt.measureId == first)
            channels.insert(pt.channel);
    // std::set sorts and drops duplicates, matching the ascending, unique lists the helpers
    // return.
    const QList<int> expectedChannels(channels.begin(), channels.end());
    EXPECT_EQ(enabledItems(*v), expectedChannels);
    EXPECT_EQ(checkedItems(*v), expectedChannels);
    EXPECT_EQ(visibleSeries(*v), expectedChannels);
    ASSERT_FALSE(expectedChannels.isEmpty());
    const QLineSeries* s = v->series[static_cast<size_t>(expectedChannels.front() - 1)];
    // One point per IP window.
    ASSERT_EQ(s->count(), expected.nWindows);
    // Window k lasts 0.02 k seconds: mid times 10, 40, 90 ms ...
    EXPECT_DOUBLE_EQ(s->at(0).x(), 10);
    EXPECT_DOUBLE_EQ(s->at(1).x(), 40);
    EXPECT_DOUBLE_EQ(s->at(2).x(), 90);
    // The x axis runs from 0 to the last mid time.
    EXPECT_DOUBLE_EQ(v->axisBottom->min(), 0);
    EXPECT_DOUBLE_EQ(v->axisBottom->max(), s->at(s->count() - 1).x());
    EXPECT_LE(v->axisLeft->min(), 0);

    // Unchecking an item hides its curve.
    v->cbxChannels->item(expectedChannels.front() - 1)->setCheckState(Qt::Unchecked);
    // An item's check state drives its series' visibility.
    EXPECT_FALSE(s->isVisible());

    // A typed measure id that is no number: a message, the plot as it was.
    typeMeasure(*v, QStringLiteral("12x"));
    EXPECT_EQ(prompter.messages.size(), 1);
    // A failed conversion leaves the enabled channels as they were.
    EXPECT_EQ(enabledItems(*v), expectedChannels);
    // A measure without data points draws nothing.
    typeMeasure(*v, QStringLiteral("999999"));
    EXPECT_TRUE(enabledItems(*v).isEmpty());
    EXPECT_TRUE(visibleSeries(*v).isEmpty());
}

// What is typed into the measurement box is shown and never joins the list: a measure of the list
// typed without its leading zeros selects it; a word is reported once.
TEST(IPCurveView, TypedMeasureIdsAreShownAndNeverJoinTheList)
{
    WaveformProject p;
    FakePrompter prompter;
    ViewWindow window;
    auto* v = window.dock(new TViewIPCurveTool({}, p.project, p.task(kxfix::IpLineTaskId)));
    window.window.show();
    const QStringList list = v->measures();
    ASSERT_GE(list.size(), 2);
    const QString second = list[1];
    // The title shows the id without leading zeros.
    const QString secondTitle = QStringLiteral(" Measure ID: ") + QString::number(second.toInt());
    const struct {
        QString typed;
        QString shown;    // the box's text afterwards
        int messages;     // conversion errors said
        QString title;    // the end of the chart's title afterwards
    } cases[] = {
        {QString::number(second.toInt()), second, 0, secondTitle},
        {QStringLiteral("abc"), QStringLiteral("abc"), 1, secondTitle}, // the plot stays
        {QStringLiteral("999999"), QStringLiteral("999999"), 0, QStringLiteral(" Measure ID: 999999")},
        {second, second, 0, secondTitle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        prompter.messages.clear();
        typeMeasure(*v, c.typed);
        // The count stays at the list's size: typed ids are never inserted.
        EXPECT_EQ(v->cboMeasurementID->count(), list.size());
        EXPECT_EQ(v->cboMeasurementID->currentText(), c.shown);
        EXPECT_EQ(prompter.messages.size(), c.messages) << prompter.messages.join('|').toStdString();
        EXPECT_TRUE(v->chtIPCurve->title().endsWith(c.title)) << v->chtIPCurve->title().toStdString();
    }
    EXPECT_EQ(v->measures(), list);
    // A choice from the list draws it.
    v->cboMeasurementID->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the user's choice is emitted by hand.
    emit v->cboMeasurementID->activated(0);
    EXPECT_TRUE(v->chtIPCurve->title().endsWith(QStringLiteral(" Measure ID: ") + QString::number(list[0].toInt())));
}

TEST(IPCurveView, UserDefinedAxisIsAppliedByResetAndAWordChangesNothing)
{
    WaveformProject p;
    FakePrompter prompter;
    ViewWindow window;
    auto* v = window.dock(new TViewIPCurveTool({}, p.project, p.task(kxfix::IpLineTaskId)));
    v->DrawIP();
    // The limit fields are disabled until the user-defined box is checked.
    EXPECT_FALSE(v->edtMaxY->isEnabled());
    v->cbYAxisUserDefined->setChecked(true);
    EXPECT_TRUE(v->edtMaxY->isEnabled());
    v->edtMinY->setText(QStringLiteral("-5"));
    v->edtMaxY->setText(QStringLiteral("50"));
    // Typed limits take effect only when Reset is clicked.
    v->btnReset->click();
    EXPECT_DOUBLE_EQ(v->axisLeft->min(), -5);
    EXPECT_DOUBLE_EQ(v->axisLeft->max(), 50);
    v->edtMaxY->setText(QStringLiteral("lots"));
    v->btnReset->click();
    EXPECT_EQ(prompter.messages.size(), 1);
    // A non-numeric limit gives one message and keeps the previous 50.
    EXPECT_DOUBLE_EQ(v->axisLeft->max(), 50);
    window.window.resize(1000, 600);
    window.window.show();
    saveArtifact(window.window, QStringLiteral("ip-decay-view.png"));
}

TEST(IPCurveView, OpensFromTheExplorerWithTheFirstMeasurementAndFromTheTableForOnePoint)
{
    explorertest::ExplorerWorld world;
    world.groupWithImport(world.surveyDatabase(QStringLiteral("ipsurvey")));
    // The command is chosen by its action name on the task's explorer node.
    ASSERT_TRUE(world.choose(world.task(0, 0, 0), QStringLiteral("miViewIPDecayCurves")));
    auto* fromExplorer = world.window->findChild<TViewIPCurveTool*>();
    ASSERT_NE(fromExplorer, nullptr);
    EXPECT_FALSE(visibleSeries(*fromExplorer).isEmpty());
    EXPECT_EQ(fromExplorer->cboMeasurementID->currentIndex(), 0);

    WaveformProject p;
    FakePrompter prompter;
    ViewWindow window;
    const kxfix::ExpectedPoint& point = p.database.task(kxfix::IpLineTaskId).points.at(3);
    auto* table = window.dock(new TViewInTableTool({}, p.project, p.indexOf(kxfix::IpLineTaskId), window.tabs,
                                                   TExportDialogState{}));
    // gridRowOf maps the point's index to its row in the grid.
    table->gridDataValues->selectRow(table->model()->gridRowOf(3));
    table->miViewIPCurve->trigger();
    auto* one = window.window.findChild<TViewIPCurveTool*>();
    ASSERT_NE(one, nullptr);
    // For one point only its channel is shown and checked, while more channels of the measure are
    // enabled.
    EXPECT_EQ(visibleSeries(*one), QList<int>{point.channel});
    EXPECT_EQ(checkedItems(*one), QList<int>{point.channel});
    EXPECT_GT(enabledItems(*one).size(), 1);
    EXPECT_EQ(one->cboMeasurementID->currentText(), IPDecayCurve::measureIdText(point.measureId));
    // Deleting the first view lets findChild below find only the new one.
    delete one->dockableWindow();

    table->miViewIPDecayForMeasureID->trigger();
    auto* all = window.window.findChild<TViewIPCurveTool*>();
    ASSERT_NE(all, nullptr);
    EXPECT_GT(visibleSeries(*all).size(), 1);
    EXPECT_TRUE(all->chtIPCurve->title().endsWith(QStringLiteral("Measure ID: ") + QString::number(point.measureId)));
    // Without a selected row the commands say so.
    table->gridDataValues->clearSelection();
    table->miViewIPCurve->trigger();
    // The command without a selected row raises one message.
    EXPECT_EQ(prompter.messages.size(), 1);
}

// A measurement without IP values (the resistivity line) says so above its empty axes; one with
// IP values does not.
TEST(IPCurveView, AMeasurementWithoutIPValuesSaysSo)
{
    WaveformProject p;
    FakePrompter prompter;
    ViewWindow window;
    auto* res = window.dock(new TViewIPCurveTool({}, p.project, p.task(kxfix::ResLineTaskId)));
    ASSERT_NE(res->lblNoIP, nullptr);
    // The label is hidden until something is drawn.
    EXPECT_FALSE(res->lblNoIP->isVisibleTo(res));
    res->DrawIP();
    // The resistivity task still lists measures, but has no IP values to draw.
    ASSERT_GT(res->cboMeasurementID->count(), 0);
    EXPECT_TRUE(res->lblNoIP->isVisibleTo(res));
    EXPECT_FALSE(res->lblNoIP->text().isEmpty());
    window.window.show();
    saveArtifact(window.window, QStringLiteral("ip-decay-view-without-ip.png"));

    auto* ip = window.dock(new TViewIPCurveTool({}, p.project, p.task(kxfix::IpLineTaskId)));
    ip->DrawIP();
    // With IP values the label stays hidden and no message is raised.
    EXPECT_FALSE(ip->lblNoIP->isVisibleTo(ip));
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
}
