// Bad input through the explorer: one clear message each, the program keeps working and nothing
// on disk changes.
#include "tests/app/ProjectExplorerSupport.h"

#include "core/model/InternalProject.h"
#include "core/model/InternalProjectGroup.h"

#include "app/table/ViewInTableModel.h"
#include "app/table/ViewInTableToolFrame.h"

#include <QFile>
#include <QLabel>
#include <QTest>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace explorertest;

namespace {

// Each case names a file under the sources folder, a function that writes bad content into it, and
// whether the explorer links the file (true) or imports it (false).
struct NotADatabaseCase {
    const char* name;
    const char* fileName;
    std::function<void(const QString&)> make;
    bool link;
};

void garbage(const QString& path)
{
    kxfix::makeGarbageFile(path);
}

// Opening for writing creates the file, and the QFile closes it at scope end, leaving zero bytes.
// A failing ASSERT here returns only from this helper, not from the calling test.
void emptyFile(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

void otherDatabase(const QString& path)
{
    // A sound SQLite file, but not the instrument's.
    kxfix::makeEmptyDatabase(path);
    // Without the Tasks table the file still opens as SQLite, so the rejection has to come from
    // the project check, not from the file format.
    kxfix::execSql(path, QStringLiteral("DROP TABLE Tasks;"));
}

const NotADatabaseCase notADatabaseCases[] = {
    {"ImportGarbage", "notes/project.db", garbage, false},
    {"ImportEmptyFile", "empty/project.db", emptyFile, false},
    {"ImportOtherDatabase", "other/project.db", otherDatabase, false},
    {"LinkGarbage", "notes/project.db", garbage, true},
    {"LinkOtherDatabase", "other/project.db", otherDatabase, true},
};

class ExplorerNotADatabaseTest : public ::testing::TestWithParam<NotADatabaseCase> {};

} // namespace

// One group is made and the bad file is written; its bytes and the home layout are saved. The file
// dialog is answered with the bad file, and the import or link command runs. Exactly one message
// must name the file, no project may be added, nothing on disk may change, the tree must be
// enabled again and no override cursor may be left.
TEST_P(ExplorerNotADatabaseTest, OneMessageNothingAddedNothingWritten)
{
    const NotADatabaseCase& c = GetParam();
    ExplorerWorld world;
    world.choose(world.groupsNode(), QStringLiteral("miProjectGroupRootNewProjectGroup"));
    const QString file = world.sources.file(QLatin1String(c.fileName));
    QDir().mkpath(QFileInfo(file).absolutePath());
    c.make(file);
    const QByteArray bytes = readFileBytes(file);
    // This is a snapshot of everything under the home folder, compared after the command to prove
    // that nothing was created, moved or deleted.
    const auto before = layout(world.home.path());

    // The next file dialog takes its answer from this queue, so the command receives the bad file
    // without any user input.
    world.prompter.fileAnswers.push_back(file);
    ASSERT_TRUE(world.choose(world.group(0), c.link ? QStringLiteral("miProjectLinkDatabase")
                                                    : QStringLiteral("miProjectGroupNewProject")));
    ASSERT_EQ(world.messages().size(), 1) << world.messages().join('\n').toStdString();
    EXPECT_TRUE(world.messages().front().contains(file)) << world.messages().front().toStdString();
    // It says what the file is, with SQLite's own words after it.
    EXPECT_TRUE(world.messages().front().contains(QStringLiteral("Not an instrument project database (SQLite Error ")))
        << world.messages().front().toStdString();
    EXPECT_EQ(world.group(0)->childCount(), 0);
    EXPECT_EQ(layout(world.home.path()), before);
    EXPECT_EQ(readFileBytes(file), bytes);
    EXPECT_TRUE(world.tree().isEnabled());
    // A null override cursor shows that the wait cursor set during the command was taken down on
    // the failure path too.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The program goes on: a sound database is taken next.
    world.prompter.messages.clear();
    world.prompter.fileAnswers.push_back(world.surveyDatabase(QStringLiteral("KX_good"), QStringLiteral("Good")));
    ASSERT_TRUE(world.choose(world.group(0), c.link ? QStringLiteral("miProjectLinkDatabase")
                                                    : QStringLiteral("miProjectGroupNewProject")));
    EXPECT_EQ(world.group(0)->childCount(), 1);
    // The sound survey's project shows four task nodes under it once it is loaded.
    EXPECT_EQ(world.project(0, 0)->childCount(), 4);
}

INSTANTIATE_TEST_SUITE_P(Files, ExplorerNotADatabaseTest, ::testing::ValuesIn(notADatabaseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The task's popup is built while the data table still exists. Then the DPV table is dropped, so
// the export command finds no data. The replaced dialog only records that it was shown. The dialog
// must never appear, exactly one message must follow, and the disk, tree and cursor must be left
// as they were.
TEST(ExplorerBadInput, ExportOfATaskWhoseDataCannotBeLoaded)
{
    ExplorerWorld world;
    world.groupWithImport(world.surveyDatabase(QStringLiteral("KX_line"), QStringLiteral("Line")));
    const auto project = world.handler().ProjectGroups().front()->ProjectsList().front();
    // The popup reads the task's numbers first; then the data table goes.
    QMenu* menu = world.rightClick(world.task(0, 0, 0));
    ASSERT_NE(menu, nullptr);
    // Dropping DPV after the popup is built keeps the export entry available, so the failure
    // happens inside the command and not in the menu.
    kxfix::execSql(project->databaseFilePath(), QStringLiteral("DROP TABLE DPV;"));
    const auto before = layout(world.home.path());
    bool shown = false;
    // If the dialog were shown, returning 0 would also end it without exporting; the flag alone
    // tells whether it was reached.
    world.explorer().execExportDialog = [&shown](TExportForm&) {
        shown = true;
        return 0;
    };
    ASSERT_TRUE(world.choose(world.task(0, 0, 0), QStringLiteral("miTaskExportFiltered")));
    EXPECT_FALSE(shown);
    EXPECT_EQ(world.messages().size(), 1) << world.messages().join('\n').toStdString();
    EXPECT_EQ(layout(world.home.path()), before);
    EXPECT_TRUE(world.tree().isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Two projects are imported into one group: the broken one first, at index 0, and the sound one
// second, at index 1. The double click on the broken task must give one message and open no tab.
// The same click on the sound project's task must then open exactly one tab with no message.
TEST(ExplorerBadInput, DoubleClickOnATaskWhoseDataCannotBeLoaded)
{
    ExplorerWorld world;
    world.groupWithImport(world.surveyDatabase(QStringLiteral("KX_broken"), QStringLiteral("Broken")));
    world.prompter.fileAnswers.push_back(world.surveyDatabase(QStringLiteral("KX_sound"), QStringLiteral("Sound")));
    ASSERT_TRUE(world.choose(world.group(0), QStringLiteral("miProjectGroupNewProject")));
    // ProjectsList().front() is the project imported first, which is project(0, 0) in the tree, so
    // the damage hits the task that is double clicked next.
    const auto broken = world.handler().ProjectGroups().front()->ProjectsList().front();
    kxfix::execSql(broken->databaseFilePath(), QStringLiteral("DROP TABLE DPV;"));
    // The messages from the two imports are cleared so that the count checks only the double
    // click.
    world.prompter.messages.clear();
    const auto before = layout(world.home.path());

    world.doubleClick(world.task(0, 0, 0));
    EXPECT_EQ(world.messages().size(), 1) << world.messages().join('\n').toStdString();
    EXPECT_EQ(world.window->tabHost()->count(), 0);
    EXPECT_TRUE(world.tree().isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(layout(world.home.path()), before);

    // The program goes on: the other project's task opens.
    world.prompter.messages.clear();
    world.doubleClick(world.task(0, 1, 0));
    EXPECT_TRUE(world.messages().isEmpty()) << world.messages().join('\n').toStdString();
    EXPECT_EQ(world.window->tabHost()->count(), 1);
}

// The test opens the task's table and clears its selection. Then Ctrl+H and Ctrl+S are each
// pressed. Each press must give exactly one message and leave the filtered label and the disk
// unchanged. Afterwards one selected row does get culled.
TEST(ExplorerBadInput, CullingWithNothingSelected)
{
    ExplorerWorld world;
    world.groupWithImport(world.surveyDatabase(QStringLiteral("KX_line"), QStringLiteral("Line")));
    world.doubleClick(world.task(0, 0, 0));
    ASSERT_EQ(world.window->tabHost()->count(), 1);
    auto* view = dynamic_cast<TViewInTableTool*>(world.window->tabHost()->getPage(0)->getFrame());
    ASSERT_NE(view, nullptr);
    view->gridDataValues->clearSelection();
    const QString label = view->lblFiltered->text();
    const auto before = layout(world.home.path());
    // Messages are cleared on each pass, so each key must raise its own single message.
    for (Qt::Key key : {Qt::Key_H, Qt::Key_S}) {
        world.prompter.messages.clear();
        QTest::keyClick(view->gridDataValues, key, Qt::ControlModifier);
        EXPECT_EQ(world.messages().size(), 1) << world.messages().join('\n').toStdString();
        EXPECT_EQ(view->lblFiltered->text(), label);
    }
    EXPECT_EQ(layout(world.home.path()), before);
    // Selected rows still cull.
    view->gridDataValues->selectRow(2);
    QTest::keyClick(view->gridDataValues, Qt::Key_H, Qt::ControlModifier);
    // Culling one selected row makes the label count one filtered point out of all the model's
    // rows, for example "1 of 40" for a 40-row table.
    EXPECT_EQ(view->lblFiltered->text(),
              QStringLiteral("Filtered datapoints: 1 of %1").arg(view->model()->rowCount()));
}
