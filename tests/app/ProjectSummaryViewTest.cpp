// The project summary view on generated project databases: rows, progress, the width of "Name",
// and a second opening that needs no database.
#include "tests/app/TableViewSupport.h"

#include "app/table/ProjectSummaryToolFrame.h"
#include "common/FloatText.h"
#include "common/KXException.h"
#include "core/ui/MM_StatusBarController.h"

#include "tests/support/FakePrompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QHeaderView>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

QStringList rowTexts(const TProjectSummaryFrame& view, int row)
{
    QStringList texts;
    for (int c = 0; c < view.gridTasks->columnCount(); ++c) {
        const QTableWidgetItem* item = view.gridTasks->item(row, c);
        texts << (item ? item->text() : QStringLiteral("<none>"));
    }
    return texts;
}

QStringList headerTexts(const TProjectSummaryFrame& view)
{
    QStringList texts;
    for (int c = 0; c < view.gridTasks->columnCount(); ++c)
        texts << view.gridTasks->horizontalHeaderItem(c)->text();
    return texts;
}

TEST(ProjectSummary, OneRowPerTaskInSummaryOrder)
{
    FakePrompter prompter;
    SurveyProject survey({}, QStringLiteral("Harbour"));
    TProjectSummaryFrame view(TWindowBaseParams{}, survey.project, nullptr);
    // The display name "Harbour" appears in both the caption and the hint.
    EXPECT_EQ(view.getCaption(), "Harbour Project summary");
    EXPECT_EQ(view.getHint(), "Harbour");
    EXPECT_EQ(headerTexts(view), QStringList({"No", "Name", "Date & Time", "X spac.", "Y spac.", "Z spac.",
                                              "No of data", "Mode"}));
    // There is one row per fixture task, compared cell by cell in the fixture's order.
    ASSERT_EQ(view.gridTasks->rowCount(), static_cast<int>(survey.database.tasks.size()));
    for (size_t i = 0; i < survey.database.tasks.size(); ++i) {
        const kxfix::ExpectedTask& t = survey.database.tasks[i];
        EXPECT_EQ(rowTexts(view, static_cast<int>(i)),
                  QStringList({QString::number(t.id), t.name, t.time, floatToStr(t.spacing.X), floatToStr(t.spacing.Y),
                               floatToStr(t.spacing.Z), QString::number(t.nDataValues), t.mode}))
            << i;
    }
    // Column 1 ("Name") is left out, since its width follows the grid's width, as tested below.
    for (int c : {0, 2, 3, 4, 5, 6, 7})
        EXPECT_EQ(view.gridTasks->columnWidth(c), TProjectSummaryFrame::ColumnWidths[c]) << c;
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.log.join('\n').toStdString();
}

// Progress: 100 steps, 50 % once the summary is read, then 50 div tasks per row. More than 50
// tasks give a step of 0: the bar stays at 50 %. No tasks: no step at all.
struct ProgressCase {
    // Also used as the gtest parameter name.
    const char* name;
    int extraTasks;   // Tasks rows added to the standard four
    // When true the database holds no tasks, and extraTasks is not used.
    bool emptyDatabase;
    int expectedStep; // 0: no steps
};

class ProjectSummaryProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProjectSummaryProgress, ReportsReadingThenOneStepPerRow)
{
    const ProgressCase& c = GetParam();
    FakePrompter prompter;
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("project.db"));
    if (c.emptyDatabase) {
        kxfix::makeEmptyDatabase(path);
    } else {
        kxfix::makeSurveyDatabase(path);
        // The extra tasks get IDs from 100 up: 46 extras use 100 to 145.
        for (int i = 0; i < c.extraTasks; ++i)
            kxfix::execSql(path, QStringLiteral("INSERT INTO Tasks(ID, Name, Time, ArrayCode, SpacingX, SpacingY, SpacingZ) "
                                                 "VALUES(%1, 'Extra %1', '2024-06-01 08:00:00', 3, 1, 0, 0)")
                                      .arg(100 + i));
    }
    auto project = std::make_shared<TInternalProject>(QString(), QString(), path, QStringLiteral("P"), true, false);
    // The row count is taken from the project, so the expected calls follow however many tasks it
    // holds.
    const int tasks = static_cast<int>(project->tasks().size());
    RecordingProgress progress;
    TWindowBaseParams params;
    params.statusbarController = &progress;
    TProjectSummaryFrame view(params, project, nullptr);

    // Every case starts with init 100 and percent 50, then has one step call per row when the step
    // is positive.
    QStringList want = {"init 100 Reading project information from database ...", "percent 50 Populate grid ..."};
    if (c.expectedStep > 0)
        for (int i = 0; i < tasks; ++i)
            want << QStringLiteral("step %1").arg(c.expectedStep);
    want << "text Showing project summary";
    EXPECT_EQ(progress.calls, want);
    EXPECT_EQ(view.gridTasks->rowCount(), tasks);
    EXPECT_EQ(view.gridTasks->columnCount(), 8);
}

// The step is 50 div tasks. Four tasks give 12; 46 extras make 50 tasks and give 1; 56 extras make
// 60 and give 0, so no step calls; an empty database has no rows.
INSTANTIATE_TEST_SUITE_P(Projects, ProjectSummaryProgress,
                         ::testing::Values(ProgressCase{"FourTasks", 0, false, 12},
                                           ProgressCase{"FiftyTasks", 46, false, 1},
                                           ProgressCase{"SixtyTasks", 56, false, 0},
                                           ProgressCase{"NoTasks", 0, true, 0}),
                         [](const ::testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

TEST(ProjectSummary, TheStatusBarMovesFromFiftyInEqualSteps)
{
    FakePrompter prompter;
    SurveyProject survey;
    QStatusBar statusBar;
    TStatusBarControllerClass status(&statusBar);
    QList<int> values;
    // Every value the bar takes is recorded, so the intermediate positions can be checked.
    QObject::connect(status.progressBar(), &QProgressBar::valueChanged, [&](int v) { values << v; });
    TWindowBaseParams params;
    params.statusbarController = &status;
    TProjectSummaryFrame view(params, survey.project, nullptr);
    ASSERT_EQ(survey.project->tasks().size(), 4u);
    // 50 div 4 = 12 per row: 62, 74, 86 and 98 after the rows, never 100.
    ASSERT_TRUE(values.contains(50));
    for (int v : {62, 74, 86})
        EXPECT_TRUE(values.contains(v)) << v;
    // The last value is 98, not 100: 50 + 4 × 12 = 98, and the remainder of 50 div 4 is never
    // added.
    EXPECT_EQ(values.last(), 98);
    EXPECT_EQ(*std::max_element(values.begin(), values.end()), 98);
    // Panel 2 holds the final status text.
    EXPECT_EQ(status.panel(2)->text(), "Showing project summary");
}

TEST(ProjectSummary, ASecondOpeningNeedsNoDatabase)
{
    FakePrompter prompter;
    SurveyProject survey;
    std::vector<QStringList> first;
    {
        // The first view lives in its own scope, so it is destroyed before the database is moved.
        TProjectSummaryFrame view(TWindowBaseParams{}, survey.project, nullptr);
        for (int r = 0; r < view.gridTasks->rowCount(); ++r)
            first.push_back(rowTexts(view, r));
    }
    // The database is gone: the project's kept summary is all the second view reads.
    ASSERT_TRUE(QFile::rename(survey.database.path, survey.database.path + QStringLiteral(".away")));
    TProjectSummaryFrame again(TWindowBaseParams{}, survey.project, nullptr);
    ASSERT_EQ(again.gridTasks->rowCount(), static_cast<int>(first.size()));
    for (size_t r = 0; r < first.size(); ++r)
        EXPECT_EQ(rowTexts(again, static_cast<int>(r)), first[r]);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.log.join('\n').toStdString();
    // Confirms that the database was still away while the second view was built.
    EXPECT_FALSE(QFileInfo::exists(survey.database.path));
}

TEST(ProjectSummary, NameTakesTheWidthTheOtherColumnsLeaveLess37)
{
    FakePrompter prompter;
    SurveyProject survey;
    ViewWindow host;
    auto* view = host.dock(new TProjectSummaryFrame(TWindowBaseParams{}, survey.project, nullptr));
    for (const QSize size : {QSize(1100, 600), QSize(900, 500)}) {
        host.window.resize(size);
        host.window.show();
        QCoreApplication::processEvents();
        // Name gets the grid's width less 505 and 37: a grid 1000 wide gives a Name column 458
        // wide.
        EXPECT_EQ(view->gridTasks->columnWidth(1), view->gridTasks->width() - 505 - 37) << size.width();
    }
    // Too narrow a grid still leaves the name readable.
    host.window.resize(400, 300);
    QCoreApplication::processEvents();
    // At 400×300 the formula would give less than MinimumNameWidth, so that minimum is used
    // instead.
    EXPECT_EQ(view->gridTasks->columnWidth(1), TProjectSummaryFrame::MinimumNameWidth);
}

TEST(ProjectSummary, AMissingProjectIsRefused)
{
    // A null project is refused with a KXException during construction.
    EXPECT_THROW(TProjectSummaryFrame(TWindowBaseParams{}, nullptr, nullptr), KXException);
}

} // namespace

namespace {

// A task time that is no date-time fails the summary read: the reader's failure reaches the
// command that opens the view (which reports it), and the next opening reads again.
TEST(ProjectSummary, AFailedSummaryReadReachesTheCommandEachTime)
{
    FakePrompter prompter;
    kxfix::SurveyOptions options;
    // This variant gives a task a time that is no date-time.
    options.variant = kxfix::Variant::MalformedTaskTime;
    SurveyProject survey(options);
    RecordingProgress progress;
    TWindowBaseParams params;
    params.statusbarController = &progress;
    // Two attempts show that a failed read is not remembered: each opening starts a new read.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            TProjectSummaryFrame view(params, survey.project, nullptr);
            ADD_FAILURE() << "no failure";
        } catch (const KXException& e) {
            EXPECT_EQ(e.message(), "'yesterday 25:99' is not a valid date and time");
        }
    }
    // Two init calls mean that each attempt started reading.
    EXPECT_EQ(progress.calls.count("init 100 Reading project information from database ..."), 2);
    // The grid is never populated, since no percent 50 call appears.
    EXPECT_FALSE(progress.calls.contains("percent 50 Populate grid ..."));
    // Each failed read ends its report: the status bar does not go on saying it reads.
    ASSERT_FALSE(progress.calls.isEmpty());
    // Each failed read ends with an empty text call, which clears the status text.
    EXPECT_EQ(progress.calls.last(), "text ");
    EXPECT_EQ(progress.calls.count("text "), 2);

    QStatusBar statusBar;
    TStatusBarControllerClass status(&statusBar);
    params.statusbarController = &status;
    // With a real status bar controller the same failure leaves panel 2 empty.
    EXPECT_THROW(TProjectSummaryFrame(params, survey.project, nullptr), KXException);
    EXPECT_EQ(status.panel(2)->text(), QString());
    EXPECT_EQ(status.panelWidth(1), 0); // no report runs any more
}

} // namespace
