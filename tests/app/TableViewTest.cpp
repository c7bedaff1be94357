// The table view on generated survey databases loaded through the real data load: its columns and
// boxes per kind of task, culling with the keys, sorting, and the cut of long numbers.
#include "tests/app/TableViewSupport.h"

#include "app/table/ViewInTableModel.h"
#include "app/table/ViewInTableToolFrame.h"
#include "common/KXException.h"
#include "core/model/MM_Dataset.h"

#include "tests/support/FakePrompter.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

namespace {

// The title of every data type 0..35 as the grid heads its columns; IP and IP voltage per window.
const QStringList kTitles = {
    "Time", "MeasID", "DPID", "Channel", "A(x)", "A(y)", "A(z)", "B(x)", "B(y)", "B(z)", "M(x)", "M(y)", "M(z)",
    "N(x)", "N(y)", "N(z)", "F(x)", "F(y)", "F(z)", "Note", "I(mA)", "Uout(V)", "U(V)", "R(\u03A9)", "Var(%)",
    "Rho-a(\u03A9m)", "Cycles", "IP Delay Window(mV/V)", "IP #?(mV/V)", "IP \u0394 U #?(mV)", "Pint(V)", "Pext(V)",
    "T int(\u00B0C)", "T log(\u00B0C)", "Latitude", "Longitude"};

// Builds the header list the grid should show from kTitles. It skips the three IP types when there
// is no IP, I(mA) when there is no current and Uout(V) when there is no transmitter voltage. Each
// per-window title is expanded once per window, with '?' replaced by the window number. Example:
// windows=2 and ip=true give "IP #1(mV/V)", "IP #2(mV/V)", then "IP Δ U #1(mV)", "IP Δ U #2(mV)".
// All of one type's windows come before the next type's.
QStringList expectedHeaders(int windows, bool ip, bool current, bool voltage)
{
    QStringList h;
    for (int type = 0; type < kTitles.size(); ++type) {
        // Type 27, the delay window, goes with the IP types but is never expanded per window.
        // Types 20 and 21 are the current and transmitter-voltage columns.
        if ((!ip && (type == 27 || type == 28 || type == 29)) || (!current && type == 20) || (!voltage && type == 21))
            continue;
        if (type == 28 || type == 29) {
            // The title is copied before replace(), because QString::replace changes its object in
            // place and kTitles is const.
            for (int w = 1; w <= windows; ++w)
                h << QString(kTitles[type]).replace('?', QString::number(w));
        } else {
            h << kTitles[type];
        }
    }
    return h;
}

// Reads the model's horizontal header texts in column order. Hidden columns are counted too,
// because hiding is done on the grid, not in the model.
QStringList headers(const TViewInTableTool& view)
{
    QStringList h;
    for (int c = 0; c < view.model()->columnCount(); ++c)
        h << view.model()->headerData(c, Qt::Horizontal).toString();
    return h;
}

// Asks the grid, not the model, which columns are hidden. A set is returned, so comparisons ignore
// column order.
QSet<QString> hiddenHeaders(const TViewInTableTool& view)
{
    QSet<QString> hidden;
    for (int c = 0; c < view.model()->columnCount(); ++c)
        if (view.gridDataValues->isColumnHidden(c))
            hidden << view.model()->headerData(c, Qt::Horizontal).toString();
    return hidden;
}

// Reads the brush colour of the ForegroundRole; the culling tests compare it with Silver for
// culled points and black for active ones.
QColor textColour(const TViewInTableTool& view, int row, int column)
{
    return view.model()->data(view.model()->index(row, column), Qt::ForegroundRole).value<QBrush>().color();
}

// The grey the tests expect for the text of every cell on a culled point's row.
const QColor Silver(0xC0, 0xC0, 0xC0);

struct ColumnCase {
    const char* name;
    int taskId;
    int windows;
    kxfix::Variant variant;
    // Titles expected hidden right after the load, compared as a set with hiddenHeaders.
    QStringList hiddenAtStart;
};

class TableViewColumns : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(TableViewColumns, HeadersPositionsBoxesAndHiddenColumnsFollowTheTask)
{
    const ColumnCase& c = GetParam();
    kxfix::SurveyOptions options;
    options.ipWindows = c.windows;
    options.variant = c.variant;
    SurveyProject survey(options);
    const kxfix::ExpectedTask& expected = survey.database.task(c.taskId);
    RecordingProgress progress;
    TWindowBaseParams params;
    params.statusbarController = &progress;
    // A null tab host builds the view without docking it, and the default export state is used.
    // The RecordingProgress passed in params captures the load's progress calls.
    TViewInTableTool view(params, survey.project, survey.indexOf(c.taskId), nullptr, TExportDialogState{});

    // Without IP data no per-window columns exist, so the window count is forced to 0 for both the
    // expected headers and the Pint position.
    const int windows = expected.hasIP ? c.windows : 0;
    const QStringList want = expectedHeaders(windows, expected.hasIP, expected.hasCurrent, expected.hasVoltage);
    EXPECT_EQ(headers(view), want);
    EXPECT_EQ(view.model()->rowCount(), expected.nDataValues);
    // P int follows the IP columns; without IP data it moves up to 27 (less a missing I or Uout).
    const int pInt = expected.hasIP ? 28 + 2 * windows : 27;
    EXPECT_EQ(view.columnOfDatatype(DataType::Pint), pInt - (expected.hasCurrent ? 0 : 1) - (expected.hasVoltage ? 0 : 1));
    EXPECT_EQ(hiddenHeaders(view), QSet<QString>(c.hiddenAtStart.begin(), c.hiddenAtStart.end()));

    // The three IP boxes are enabled only for a task with IP. IP starts checked with it, while the
    // delay-window box always starts unchecked, which matches "IP Delay Window(mV/V)" in
    // hiddenAtStart.
    EXPECT_EQ(view.cbIP->isEnabled(), expected.hasIP);
    EXPECT_EQ(view.cbIPdelta->isEnabled(), expected.hasIP);
    EXPECT_EQ(view.cbIpDelayWindow->isEnabled(), expected.hasIP);
    EXPECT_EQ(view.cbIP->isChecked(), expected.hasIP);
    EXPECT_FALSE(view.cbIpDelayWindow->isChecked());
    // The logger-temperature box is enabled and checked only for a borehole task. The channel box
    // is the reverse, since the borehole case hides Channel.
    EXPECT_EQ(view.cbLTemp->isEnabled(), expected.isBH);
    EXPECT_EQ(view.cbLTemp->isChecked(), expected.isBH);
    EXPECT_EQ(view.cbChannel->isChecked(), !expected.isBH);

    // The caption numbers tasks from one, so it shows the task's index plus one.
    EXPECT_EQ(view.getCaption(), QStringLiteral("Survey Task:%1 Table").arg(survey.indexOf(c.taskId) + 1));
    EXPECT_EQ(view.getHint(), expected.name);
    EXPECT_EQ(view.lblFiltered->text(), QStringLiteral("Filtered datapoints: 0 of %1").arg(expected.nDataValues));
    // One progress run over the shown data types, IP and IP voltage counting twice, then "Done".
    ASSERT_FALSE(progress.calls.isEmpty());
    // The count of data types the dataset's filter has enabled after the load. The progress run is
    // expected to be initialised with exactly this maximum.
    const int types = static_cast<int>(view.dataset()->filter.getEnableDatatypes().size());
    int steps = 0;
    // Adds up the lengths of all "step n" calls. RecordingProgress also logs "stale id" if a step
    // uses an id other than the last one init returned.
    for (const QString& call : progress.calls)
        if (call.startsWith("step "))
            steps += call.mid(5).toInt();
    EXPECT_TRUE(progress.calls.contains(QStringLiteral("init %1 Loading to table ...").arg(types)));
    // IP and IP voltage each add one extra step when present, so a task with IP totals types + 2.
    EXPECT_EQ(steps, types + (expected.hasIP ? 2 : 0));
    EXPECT_EQ(progress.calls.last(), "text Done");
}

// For a borehole the x and y columns of the electrodes and of the focus are hidden, and so is
// Channel; the z columns stay shown.
const QStringList kBoreholeHidden = {"A(x)", "A(y)", "B(x)", "B(y)", "M(x)", "M(y)",   "N(x)",
                                     "N(y)", "F(x)", "F(y)", "Channel"};

// The last lambda names each instance after ColumnCase::name, so a failure reads, for example,
// ".../Borehole".
INSTANTIATE_TEST_SUITE_P(
    Tasks, TableViewColumns,
    ::testing::Values(
        ColumnCase{"IpLineThreeWindows", kxfix::IpLineTaskId, 3, kxfix::Variant::None,
                   {"IP Delay Window(mV/V)", "T log(\u00B0C)"}},
        ColumnCase{"ResistivityLine", kxfix::ResLineTaskId, 3, kxfix::Variant::None, {"T log(\u00B0C)"}},
        ColumnCase{"Borehole", kxfix::BoreholeTaskId, 3, kxfix::Variant::None, kBoreholeHidden},
        ColumnCase{"IpLineWithoutCurrent", kxfix::IpLineTaskId, 3, kxfix::Variant::NoCurrentRows,
                   {"IP Delay Window(mV/V)", "T log(\u00B0C)"}},
        ColumnCase{"IpLineWithoutTransmitterVoltage", kxfix::IpLineTaskId, 2, kxfix::Variant::NoVoltageRows,
                   {"IP Delay Window(mV/V)", "T log(\u00B0C)"}}),
    [](const ::testing::TestParamInfo<ColumnCase>& info) { return std::string(info.param.name); });

// Every box hides exactly the columns of its own data types, also when the task has no current or
// no transmitter-voltage column and the later columns sit one place earlier.
struct BoxCase {
    const char* name;
    kxfix::Variant variant;
};

class TableViewBoxes : public ::testing::TestWithParam<BoxCase> {};

// The IP line is loaded with three windows and, in turn, no current rows or no transmitter-voltage
// rows. This checks that each box finds its columns by data type and not by a fixed position.
TEST_P(TableViewBoxes, EachBoxHidesExactlyItsOwnColumns)
{
    kxfix::SurveyOptions options;
    options.ipWindows = 3;
    options.variant = GetParam().variant;
    SurveyProject survey(options);
    TViewInTableTool view(TWindowBaseParams{}, survey.project, survey.indexOf(kxfix::IpLineTaskId), nullptr,
                          TExportDialogState{});
    // The delay-window and logger-temperature boxes start off, and the latter disabled, for this
    // task. They are switched on first so that no column is hidden before the loop.
    view.cbIpDelayWindow->setChecked(true);
    view.cbLTemp->setEnabled(true);
    view.cbLTemp->setChecked(true);
    ASSERT_TRUE(hiddenHeaders(view).isEmpty());

    // Each box is paired with every title it should hide. Titles of columns the dataset does not
    // have are filtered out below.
    const std::vector<std::pair<QCheckBox*, QStringList>> boxes = {
        {view.cbTime, {"Time"}},
        {view.cbMeasureID, {"MeasID"}},
        {view.cbDatapointID, {"DPID"}},
        {view.cbChannel, {"Channel"}},
        {view.cbElectrodesX, {"A(x)", "B(x)", "M(x)", "N(x)"}},
        {view.cbElectrodesY, {"A(y)", "B(y)", "M(y)", "N(y)"}},
        {view.cbElectrodesZ, {"A(z)", "B(z)", "M(z)", "N(z)"}},
        {view.cbFocusX, {"F(x)"}},
        {view.cbFocusY, {"F(y)"}},
        {view.cbFocusZ, {"F(z)"}},
        {view.cbNote, {"Note"}},
        {view.cbCurrent, {"I(mA)"}},
        {view.cbVoltageOut, {"Uout(V)"}},
        {view.cbVoltageIn, {"U(V)"}},
        {view.cbResistance, {"R(\u03A9)"}},
        {view.cbVariance, {"Var(%)"}},
        {view.cbAppResistance, {"Rho-a(\u03A9m)"}},
        {view.cbCycles, {"Cycles"}},
        {view.cbIpDelayWindow, {"IP Delay Window(mV/V)"}},
        {view.cbIP, {"IP #1(mV/V)", "IP #2(mV/V)", "IP #3(mV/V)"}},
        {view.cbIPdelta, {"IP \u0394 U #1(mV)", "IP \u0394 U #2(mV)", "IP \u0394 U #3(mV)"}},
        {view.cbPInt, {"Pint(V)"}},
        {view.cbPExt, {"Pext(V)"}},
        {view.cbTemp, {"T int(\u00B0C)"}},
        {view.cbLTemp, {"T log(\u00B0C)"}},
        {view.cbLongLat, {"Latitude", "Longitude"}},
    };
    // Headers present after the load. In the NoCurrent case "I(mA)" is absent, so cbCurrent is
    // expected to hide nothing.
    const QStringList present = headers(view);
    for (const auto& [box, titles] : boxes) {
        QSet<QString> want;
        for (const QString& t : titles)
            if (present.contains(t))
                want << t;
        // Unchecking hides exactly this box's present columns, and checking it again must show
        // them all. The next box then starts from an empty hidden set.
        box->setChecked(false);
        EXPECT_EQ(hiddenHeaders(view), want) << box->objectName().toStdString();
        box->setChecked(true);
        EXPECT_TRUE(hiddenHeaders(view).isEmpty()) << box->objectName().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Datasets, TableViewBoxes,
                         ::testing::Values(BoxCase{"Complete", kxfix::Variant::None},
                                           BoxCase{"NoCurrent", kxfix::Variant::NoCurrentRows},
                                           BoxCase{"NoTransmitterVoltage", kxfix::Variant::NoVoltageRows}),
                         [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// "Electrode coords" and "Focus coords" set their three axes; clearing the three axes one after
// another clears the group's box.
TEST(TableView, CoordinateGroupBoxesCascade)
{
    SurveyProject survey;
    TViewInTableTool view(TWindowBaseParams{}, survey.project, survey.indexOf(kxfix::IpLineTaskId), nullptr,
                          TExportDialogState{});
    struct Group {
        QCheckBox* group;
        std::vector<QCheckBox*> axes;
        QStringList columns;
    };
    // Each group box is paired with its three axis boxes and all the columns those axes cover
    // together.
    const std::vector<Group> groups = {
        {view.cbElectrodeCoords,
         {view.cbElectrodesX, view.cbElectrodesY, view.cbElectrodesZ},
         {"A(x)", "A(y)", "A(z)", "B(x)", "B(y)", "B(z)", "M(x)", "M(y)", "M(z)", "N(x)", "N(y)", "N(z)"}},
        {view.cbFocusCoords, {view.cbFocusX, view.cbFocusY, view.cbFocusZ}, {"F(x)", "F(y)", "F(z)"}},
    };
    // The columns hidden at the start (the delay window and T log for this task) form the
    // baseline. Every check below adds to it or returns to it.
    const QSet<QString> before = hiddenHeaders(view);
    for (const Group& g : groups) {
        SCOPED_TRACE(g.group->objectName().toStdString());
        // The group stays checked while any axis is still checked, and only the third cleared axis
        // clears it.
        g.axes[0]->setChecked(false);
        g.axes[1]->setChecked(false);
        EXPECT_TRUE(g.group->isChecked());
        g.axes[2]->setChecked(false);
        EXPECT_FALSE(g.group->isChecked());
        EXPECT_EQ(hiddenHeaders(view), before + QSet<QString>(g.columns.begin(), g.columns.end()));

        // Checking the group checks all three axes and shows its columns again. Unchecking it
        // clears them all and hides every column.
        g.group->setChecked(true);
        for (QCheckBox* axis : g.axes)
            EXPECT_TRUE(axis->isChecked());
        EXPECT_EQ(hiddenHeaders(view), before);
        g.group->setChecked(false);
        for (QCheckBox* axis : g.axes)
            EXPECT_FALSE(axis->isChecked());
        EXPECT_EQ(hiddenHeaders(view), before + QSet<QString>(g.columns.begin(), g.columns.end()));
        // Each group is left checked, so the next group starts from the baseline hidden set.
        g.group->setChecked(true);
    }
}

// The keys are typed into the grid of a docked view in an active window whose menu has its own
// Ctrl+S ("Save"): the grid gets the keys, "Save" never runs.
class TableViewCulling : public ::testing::Test {
protected:
    // The window gets its own Ctrl+S and Ctrl+A actions, and each trigger is counted. A count that
    // stays 0 shows the grid took the key before the window's shortcut could.
    void SetUp() override
    {
        save = new QAction(QStringLiteral("Save"), &host.window);
        save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        host.window.addAction(save);
        QObject::connect(save, &QAction::triggered, [this] { ++saves; });
        selectAll = new QAction(QStringLiteral("Select all elsewhere"), &host.window);
        selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
        host.window.addAction(selectAll);
        QObject::connect(selectAll, &QAction::triggered, [this] { ++otherSelectAlls; });
    }
    // Docks and shows the view, waits until the window is active, and gives the grid focus.
    // processEvents lets the focus change land before any key is sent.
    TViewInTableTool* open()
    {
        auto* view = host.dock(new TViewInTableTool(TWindowBaseParams{}, survey.project,
                                                    survey.indexOf(kxfix::IpLineTaskId), host.tabs, TExportDialogState{}));
        host.window.show();
        host.window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host.window));
        view->gridDataValues->setFocus();
        QCoreApplication::processEvents();
        return view;
    }
    // Clears the old selection, then selects whole rows through their column-0 index with the Rows
    // flag. The rows given need not be adjacent.
    static void selectRows(TViewInTableTool& view, std::initializer_list<int> rows)
    {
        QItemSelectionModel* s = view.gridDataValues->selectionModel();
        s->clearSelection();
        for (int r : rows)
            s->select(view.model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Sends Ctrl plus the key straight to the grid, the focused widget after open().
    static void key(TViewInTableTool& view, Qt::Key k)
    {
        QTest::keyClick(view.gridDataValues, k, Qt::ControlModifier);
    }

    SurveyProject survey;
    ViewWindow host;
    QAction* save = nullptr;
    QAction* selectAll = nullptr;
    int saves = 0;
    int otherSelectAlls = 0;
};

TEST_F(TableViewCulling, CtrlHCullsExactlyTheSelectedRowsAndCtrlSRestoresThem)
{
    TViewInTableTool& view = *open();
    const int n = view.model()->rowCount();
    const int columns = view.model()->columnCount();
    // At least 11 rows are needed for the row numbers used in this test.
    ASSERT_GT(n, 10);
    // Three rows with unselected rows between them: only these three are culled.
    selectRows(view, {1, 4, 6});
    key(view, Qt::Key_H);
    EXPECT_EQ(view.lblFiltered->text(), QStringLiteral("Filtered datapoints: 3 of %1").arg(n));
    for (int r = 0; r < n; ++r) {
        const bool culled = r == 1 || r == 4 || r == 6;
        // Culling is kept per dataset point, so each grid row is mapped to its point through
        // datasetRow before the filter is asked.
        EXPECT_EQ(view.dataset()->filter.getPointIsActive(view.model()->datasetRow(r)), !culled) << r;
        for (int c = 0; c < columns; ++c)
            ASSERT_EQ(textColour(view, r, c), culled ? Silver : QColor(Qt::black)) << r << "," << c;
    }

    // The same three rows are still selected, so Ctrl+S makes them active again and the count
    // returns to 0. The window's "Save" is not run.
    key(view, Qt::Key_S);
    EXPECT_EQ(view.lblFiltered->text(), QStringLiteral("Filtered datapoints: 0 of %1").arg(n));
    for (int r : {1, 4, 6}) {
        EXPECT_TRUE(view.dataset()->filter.getPointIsActive(view.model()->datasetRow(r)));
        EXPECT_EQ(textColour(view, r, 0), QColor(Qt::black));
    }
    EXPECT_EQ(saves, 0);

    // Ctrl+A selects every row; culling them all counts every point.
    key(view, Qt::Key_A);
    // The grid's Ctrl+A selects all n rows, and the window's own select-all is not run.
    EXPECT_EQ(view.gridDataValues->selectionModel()->selectedRows().size(), n);
    EXPECT_EQ(otherSelectAlls, 0);
    key(view, Qt::Key_H);
    EXPECT_EQ(view.lblFiltered->text(), QStringLiteral("Filtered datapoints: %1 of %1").arg(n));
    key(view, Qt::Key_S);
    EXPECT_EQ(view.lblFiltered->text(), QStringLiteral("Filtered datapoints: 0 of %1").arg(n));

    // With the focus outside the grid the window's own Ctrl+S runs.
    view.lblFiltered->parentWidget()->setFocusPolicy(Qt::StrongFocus);
    view.lblFiltered->parentWidget()->setFocus();
    // Once a widget outside the grid has the focus, the same Ctrl+S goes to the window's action
    // and saves becomes 1.
    QTest::keyClick(view.lblFiltered->parentWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 1);
}

TEST_F(TableViewCulling, PopupCommandsCullAndASecondViewShowsTheCulledRowsGrey)
{
    TViewInTableTool& first = *open();
    const int n = first.model()->rowCount();
    selectRows(first, {2, 3, 9});
    first.miHidedatapoints->trigger();
    // Points, not rows, are recorded, so the second view can be checked by point whatever its row
    // order.
    std::vector<int> culledPoints;
    for (int r : {2, 3, 9})
        culledPoints.push_back(first.model()->datasetRow(r));
    EXPECT_EQ(first.lblFiltered->text(), QStringLiteral("Filtered datapoints: 3 of %1").arg(n));

    // The task keeps its dataset: a second view of it shows the same points grey on their rows.
    auto* second = host.dock(new TViewInTableTool(TWindowBaseParams{}, survey.project,
                                                  survey.indexOf(kxfix::IpLineTaskId), host.tabs, TExportDialogState{}));
    // Both views hold the same dataset pointer, which is why the culling made in the first shows
    // in the second.
    EXPECT_EQ(second->dataset(), first.dataset());
    EXPECT_EQ(second->lblFiltered->text(), QStringLiteral("Filtered datapoints: 3 of %1").arg(n));
    for (int r = 0; r < n; ++r) {
        const int point = second->model()->datasetRow(r);
        const bool culled = std::find(culledPoints.begin(), culledPoints.end(), point) != culledPoints.end();
        for (int c = 0; c < second->model()->columnCount(); ++c)
            ASSERT_EQ(textColour(*second, r, c), culled ? Silver : QColor(Qt::black)) << r << "," << c;
    }
    // Restoring them in the second view shows in the first at once: its label and its colours.
    QSignalSpy repaints(first.model(), &QAbstractItemModel::dataChanged);
    selectRows(*second, {2, 3, 9});
    second->miShowdatapoints->trigger();
    EXPECT_EQ(second->lblFiltered->text(), QStringLiteral("Filtered datapoints: 0 of %1").arg(n));
    EXPECT_EQ(first.lblFiltered->text(), QStringLiteral("Filtered datapoints: 0 of %1").arg(n));
    // One dataChanged signal covering rows 0 to n-1 is expected: the first view repaints its whole
    // table once, not each restored row.
    ASSERT_EQ(repaints.size(), 1);
    EXPECT_EQ(repaints[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(repaints[0][1].toModelIndex().row(), n - 1);
    for (int r = 0; r < n; ++r)
        ASSERT_EQ(textColour(first, r, 0), QColor(Qt::black)) << r;
    // A closed view is told nothing any more.
    host.tabs->closePage(host.tabs->count() - 1);
    selectRows(first, {0});
    first.miHidedatapoints->trigger();
    EXPECT_EQ(first.lblFiltered->text(), QStringLiteral("Filtered datapoints: 1 of %1").arg(n));

    // The full waveform needs the project's raw data, which this project has not; the decay
    // curves are always offered.
    first.gridDataValuesContextPopup();
    EXPECT_FALSE(first.miViewPseudoSection->isVisible());
    EXPECT_FALSE(first.miViewWaveform->isEnabled());
    for (QAction* a : {first.miViewIPCurve, first.miViewIPDecayForMeasureID})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    // The popup actions carry the Ctrl+H, Ctrl+S and Ctrl+A shortcuts the culling test types into
    // the grid.
    EXPECT_EQ(first.miHidedatapoints->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    EXPECT_EQ(first.miShowdatapoints->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(first.miSelectAll->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
}

TEST_F(TableViewCulling, SortingByAHeaderKeepsCullingOnTheRightPoints)
{
    TViewInTableTool& view = *open();
    const int rColumn = view.columnOfDatatype(DataType::R);
    QHeaderView* header = view.gridDataValues->horizontalHeader();
    const TTaskDataset& d = *view.dataset();
    const int n = view.model()->rowCount();

    selectRows(view, {0});
    const int selectedPoint = view.model()->datasetRow(0);
    // Clicks 5 pixels inside the R section at mid-height of the header viewport; the first click
    // sorts ascending.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(rColumn) + 5, header->height() / 2));
    // The order is checked through SortRole as a double, because the displayed text is cut and
    // would not compare as numbers.
    for (int r = 1; r < n; ++r)
        ASSERT_LE(view.model()->data(view.model()->index(r - 1, rColumn), TDatasetTableModel::SortRole).toDouble(),
                  view.model()->data(view.model()->index(r, rColumn), TDatasetTableModel::SortRole).toDouble());
    // The selection followed its point to the row it moved to.
    const QModelIndexList selected = view.gridDataValues->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(view.model()->datasetRow(selected[0].row()), selectedPoint);

    // A second click sorts descending; culling after a sort culls the points shown on those rows.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(rColumn) + 5, header->height() / 2));
    // Descending order is checked on the dataset's own R values of the first and last rows'
    // points.
    EXPECT_GE(d.R[static_cast<size_t>(view.model()->datasetRow(0))],
              d.R[static_cast<size_t>(view.model()->datasetRow(n - 1))]);
    selectRows(view, {0, n - 1});
    key(view, Qt::Key_H);
    for (int p = 0; p < n; ++p) {
        // The loop runs over points 0..n-1, so the grid is assumed to show one row per point. Only
        // the points on the first and last sorted rows are culled.
        const bool culled = p == view.model()->datasetRow(0) || p == view.model()->datasetRow(n - 1);
        EXPECT_EQ(d.filter.getPointIsActive(p), !culled) << p;
    }
    // The grey rows are the culled points: the first and last rows of the sorted grid, nothing else.
    for (int r = 0; r < n; ++r)
        EXPECT_EQ(textColour(view, r, rColumn), r == 0 || r == n - 1 ? Silver : QColor(Qt::black)) << r;
    // Sorting back ascending moves the grey with the culled points.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(rColumn) + 5, header->height() / 2));
    // After the third click the grey is checked against the filter point by point, so it has to
    // follow each culled point to its new row.
    for (int r = 0; r < n; ++r) {
        const bool culled = !d.filter.getPointIsActive(view.model()->datasetRow(r));
        EXPECT_EQ(textColour(view, r, rColumn), culled ? Silver : QColor(Qt::black)) << r;
    }
    // The filter's own row order is not the grid's sort.
    EXPECT_EQ(view.dataset()->filter.getSorterArray(n)[0], 0);
}

// Long numbers are cut to 9 or 5 characters of their text; an exponent is kept.
struct CutCase {
    double value;
    int width;
    const char* text;
};

class TableViewCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(TableViewCut, TextOfTheCutNumber)
{
    const CutCase& c = GetParam();
    // The text is cut, not rounded: 1234.56789012 at width 9 gives "1234.5678", and a minus sign
    // takes one of the characters. An exponent is kept while the mantissa shrinks:
    // 1.2345678901234e20 gives "1.2345E20". A value shorter than the width, such as 12.5, stays as
    // it is.
    EXPECT_EQ(cutNumberText(c.value, c.width), QString::fromLatin1(c.text));
}

INSTANTIATE_TEST_SUITE_P(Numbers, TableViewCut,
                         ::testing::Values(CutCase{1234.56789012, 9, "1234.5678"}, CutCase{0.123456789, 9, "0.1234567"},
                                           CutCase{-0.123456789, 9, "-0.123456"}, CutCase{1.23456, 5, "1.234"},
                                           CutCase{-12.3456, 5, "-12.3"}, CutCase{12.5, 9, "12.5"},
                                           CutCase{123456789.5, 9, "123456789"}, CutCase{12345678.9, 9, "12345678"},
                                           CutCase{0.00001234567, 9, "0.0000123"}, CutCase{1e20, 9, "1E20"},
                                           CutCase{1.23456789012e-6, 9, "1.2345E-6"},
                                           CutCase{-1.23456789012e-6, 9, "-1.234E-6"}, CutCase{1.5e-7, 5, "1E-7"},
                                           CutCase{1.2345678901234e20, 9, "1.2345E20"}, CutCase{0, 5, "0"}));

TEST(TableView, CellsShowCutNumbersWithTheirExponent)
{
    SurveyProject survey;
    const int index = survey.indexOf(kxfix::IpLineTaskId);
    // Values the instrument can give, put into the loaded dataset the view will show.
    const auto dataset = survey.project->tasks()[static_cast<size_t>(index)]->getDataset();
    dataset->R[0] = 1234.56789012;
    dataset->VarCoef[0] = 1.23456;
    // Window 1 of point 0 is set here, and the column is looked up below as the Vip column of
    // window 1.
    dataset->Vip.setWindow(0, 1, 1.23456789012e-6);
    dataset->Rho[0] = -0.000123456789;
    dataset->ElectrodeArrayA[0].X = 12.3456789012; // coordinates are not cut
    dataset->Pint[0] = 12.75;
    TViewInTableTool view(TWindowBaseParams{}, survey.project, index, nullptr, TExportDialogState{});
    // Grid row of dataset point 0. A negative value would mean the point is not shown.
    const int row = view.model()->gridRowOf(0);
    ASSERT_GE(row, 0);
    // Each column is paired with its expected text. R, VarCoef, Vip and Rho are cut like
    // cutNumberText, while the coordinate, Pint and DPID keep their full text.
    const std::vector<std::pair<int, QString>> cells = {
        {view.columnOfDatatype(DataType::R), "1234.5678"},
        {view.columnOfDatatype(DataType::VarCoef), "1.234"},
        {view.columnOfDatatype(DataType::Vip, 1), "1.2345E-6"},
        {view.columnOfDatatype(DataType::Rho), "-0.000123"},
        {view.columnOfDatatype(DataType::AX), "12.3456789012"},
        {view.columnOfDatatype(DataType::Pint), "12.75"},
        {view.columnOfDatatype(DataType::DPID), QString::number(dataset->DPID[0])},
    };
    for (const auto& [column, text] : cells) {
        ASSERT_GE(column, 0);
        EXPECT_EQ(view.model()->data(view.model()->index(row, column)).toString(), text) << column;
    }
}

TEST(TableView, ShowHideButtonHidesTheBoxesAndGivesTheGridTheirWidth)
{
    SurveyProject survey;
    ViewWindow host;
    auto* view = host.dock(new TViewInTableTool(TWindowBaseParams{}, survey.project, survey.indexOf(kxfix::IpLineTaskId),
                                                host.tabs, TExportDialogState{}));
    host.window.show();
    QCoreApplication::processEvents();
    // The width is read after processEvents, so the layout has been applied.
    const int gridWidth = view->gridDataValues->width();
    QTest::mouseClick(view->btnShowHide, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->grpShowData->isVisible());
    EXPECT_EQ(view->btnShowHide->text(), "<");
    // With the boxes hidden, the grid takes over their whole width, and the button then shows "<".
    // Clicking again restores both the boxes and the grid's width.
    EXPECT_EQ(view->gridDataValues->width(), gridWidth + view->grpShowData->width());
    QTest::mouseClick(view->btnShowHide, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->grpShowData->isVisible());
    EXPECT_EQ(view->btnShowHide->text(), ">");
    EXPECT_EQ(view->gridDataValues->width(), gridWidth);
}

TEST(TableView, ATaskIndexOutsideTheProjectIsRefused)
{
    SurveyProject survey;
    // Task indices past the end and below zero both throw KXException from the constructor.
    EXPECT_THROW(TViewInTableTool(TWindowBaseParams{}, survey.project, 99, nullptr, TExportDialogState{}), KXException);
    EXPECT_THROW(TViewInTableTool(TWindowBaseParams{}, survey.project, -1, nullptr, TExportDialogState{}), KXException);
}

TEST(TableView, PictureOfTheViewForReview)
{
    // Saved only when KX_TEST_ARTIFACTS names a folder: a picture for people to look at.
    const QString folder = qEnvironmentVariable("KX_TEST_ARTIFACTS");
    kxfix::SurveyOptions options;
    options.ipPoints = 60;
    options.ipWindows = 3;
    SurveyProject survey(options, QStringLiteral("Lakeside survey"));
    ViewWindow host;
    host.window.resize(1200, 640);
    auto* view = host.dock(new TViewInTableTool(TWindowBaseParams{}, survey.project, survey.indexOf(kxfix::IpLineTaskId),
                                                host.tabs, TExportDialogState{}));
    host.window.show();
    QItemSelectionModel* s = view->gridDataValues->selectionModel();
    // Three rows are culled and row 6 is selected, so the picture shows grey rows next to a
    // selected one.
    for (int r : {3, 4, 8})
        s->select(view->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->miHidedatapointsClick();
    s->clearSelection();
    s->select(view->model()->index(6, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCoreApplication::processEvents();
    const QPixmap picture = host.window.grab();
    // The grab covers the whole window. The file is written only when the folder variable is set.
    EXPECT_EQ(picture.size(), host.window.size());
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(picture.save(folder + QStringLiteral("/table-view.png")));
    }
}

} // namespace

namespace {

// A task none of whose data points is ready: the load's failure reaches the command that opens
// the view, and nothing is kept; a dataset without rows gives an empty grid that culls nothing.
TEST(TableView, ATaskWithoutReadyPointsRaisesAndAnEmptyDatasetShowsNoRows)
{
    FakePrompter prompter;
    kxfix::SurveyOptions options;
    options.variant = kxfix::Variant::NoReadyPoints;
    SurveyProject survey(options);
    const int index = survey.indexOf(kxfix::UnreadyTaskId);
    // The view is built twice and both attempts throw the same message, so nothing from the failed
    // first load changes the second.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            TViewInTableTool view(TWindowBaseParams{}, survey.project, index, nullptr, TExportDialogState{});
            // Reached only if the constructor returns without throwing.
            ADD_FAILURE() << "no failure";
        } catch (const KXException& e) {
            EXPECT_EQ(e.message(), "No datavalues for specified task!");
        }
    }

    // A dataset of zero points. Initialising its disabled data types lets the model work out its
    // columns without any rows.
    auto empty = std::make_shared<TTaskDataset>(0);
    empty->initDisabledDatatypesToFilter(empty->filter);
    TDatasetTableModel model(empty);
    model.fill();
    EXPECT_EQ(model.rowCount(), 0);
    // Without the IP columns Pint would be at 27, and the missing current and transmitter-voltage
    // columns move it two places earlier, to 25.
    EXPECT_EQ(model.columnOf(DataType::Pint), 25); // no IP, current or transmitter voltage
    // Asking for a grid row that does not exist gives -1.
    EXPECT_EQ(model.datasetRow(0), -1);
    // Sorting an empty model keeps it empty and raises nothing.
    model.sort(model.columnOf(DataType::R), Qt::DescendingOrder);
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
