// A new user's first road through the real main window: a project group, an imported survey, its
// summary, a task's table, three culled rows and the visible data exported to Res2Dinv.
#include "tests/app/ProjectExplorerSupport.h"

#include "app/table/ProjectSummaryToolFrame.h"
#include "app/table/ViewInTableModel.h"
#include "app/table/ViewInTableToolFrame.h"
#include "core/model/GlobalVariables.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalProjectGroup.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>

using namespace explorertest;

namespace {

template <typename View>
View* viewOnTab(const TfBrontavaneUtilitySoftwareMain& window, int tab)
{
    TfDockableWindow* page = window.tabHost()->getPage(tab);
    return page ? dynamic_cast<View*>(page->getFrame()) : nullptr;
}

// Clicks a row of the grid (its first visible column), with Ctrl to add it to the selection.
void clickRow(TViewInTableTool& view, int row, Qt::KeyboardModifiers modifiers)
{
    TDataValuesGrid* grid = view.gridDataValues;
    int column = 0;
    while (grid->isColumnHidden(column))
        ++column;
    const QModelIndex index = view.model()->index(row, column);
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, grid->visualRect(index).center());
}

// "Export visible" with Res2Dinv chosen in the dialog and the file name typed in the save dialog.
void exportVisible(TViewInTableTool& view, FakePrompter& prompter, const QString& file)
{
    view.execExportDialog = [&](TExportForm& form) {
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.rb2Dinv, Qt::LeftButton);
        prompter.fileAnswers.push_back(file);
        QTest::mouseClick(form.btnExport, Qt::LeftButton);
        return form.result();
    };
    view.miExportVisible->trigger();
}

QStringList fileLines(const QString& path)
{
    return QString::fromLatin1(readFileBytes(path)).split(QStringLiteral("\r\n"));
}

// The data lines of a Res2Dinv file: its tab-separated lines.
QStringList dataLines(const QStringList& lines)
{
    QStringList data;
    for (const QString& line : lines)
        if (line.contains(QLatin1Char('\t')))
            data << line;
    return data;
}

} // namespace

TEST(EndToEnd, FromADatabaseFileToAnExportOfTheVisibleData)
{
    ExplorerWorld world;
    TfBrontavaneUtilitySoftwareMain& window = *world.window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString database = world.surveyDatabase(QStringLiteral("KX_20260611_Line1"), QStringLiteral("Line 1"));
    const QString exports = world.sources.file(QStringLiteral("exports"));
    QDir().mkpath(exports);

    // A project group, then the database imported into it (without its raw data).
    ASSERT_TRUE(world.choose(world.groupsNode(), QStringLiteral("miProjectGroupRootNewProjectGroup")));
    ASSERT_EQ(world.groupsNode()->childCount(), 1);
    world.prompter.fileAnswers.push_back(database);
    world.prompter.answers.push_back(PromptAnswer::No);
    ASSERT_TRUE(world.choose(world.group(0), QStringLiteral("miProjectGroupNewProject")));
    ASSERT_EQ(world.group(0)->childCount(), 1);
    EXPECT_EQ(world.project(0, 0)->text(0), QStringLiteral("A) Line 1"));
    ASSERT_EQ(world.project(0, 0)->childCount(), 4);

    // The project's summary: one row per task.
    ASSERT_TRUE(world.choose(world.project(0, 0), QStringLiteral("miProjectSummary")));
    auto* summary = viewOnTab<TProjectSummaryFrame>(window, 0);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(window.tabHost()->tabText(0), QStringLiteral("Line 1 Project summary"));
    EXPECT_EQ(summary->gridTasks->rowCount(), 4);

    // A double click on the IP line opens its table.
    world.doubleClick(world.task(0, 0, 0));
    ASSERT_EQ(window.tabHost()->count(), 2);
    auto* table = viewOnTab<TViewInTableTool>(window, 1);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(window.tabHost()->currentIndex(), 1);
    const int points = table->model()->rowCount();
    ASSERT_GT(points, 11);
    EXPECT_EQ(table->lblFiltered->text(), QStringLiteral("Filtered datapoints: 0 of %1").arg(points));

    // Everything once, to compare with.
    ExportDirectory = exports;
    const QString all = exports + QStringLiteral("/all.dat");
    exportVisible(*table, world.prompter, all);
    ASSERT_TRUE(QFileInfo(all).isFile()) << world.prompter.log.join('\n').toStdString();

    // Three rows picked with the mouse and culled with Ctrl+H.
    clickRow(*table, 1, Qt::NoModifier);
    clickRow(*table, 4, Qt::ControlModifier);
    clickRow(*table, 9, Qt::ControlModifier);
    QTest::keyClick(table->gridDataValues, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(table->lblFiltered->text(), QStringLiteral("Filtered datapoints: 3 of %1").arg(points));

    // A picture for people to look at, saved only when KX_TEST_ARTIFACTS names a folder.
    if (const QString artifacts = qEnvironmentVariable("KX_TEST_ARTIFACTS"); !artifacts.isEmpty()) {
        world.tree().expandAll();
        QCoreApplication::processEvents();
        QDir().mkpath(artifacts);
        EXPECT_TRUE(window.grab().save(artifacts + QStringLiteral("/end-to-end.png")));
    }

    const QString visible = exports + QStringLiteral("/visible.dat");
    exportVisible(*table, world.prompter, visible);
    ASSERT_TRUE(QFileInfo(visible).isFile()) << world.prompter.log.join('\n').toStdString();
    EXPECT_TRUE(world.messages().isEmpty()) << world.messages().join('\n').toStdString();

    // The file: a Res2Dinv general-array file whose point count and data lines leave out exactly
    // the three culled points.
    const QStringList allLines = fileLines(all);
    const QStringList visibleLines = fileLines(visible);
    ASSERT_GT(visibleLines.size(), 12);
    EXPECT_EQ(visibleLines[0], allLines[0]);
    EXPECT_EQ(visibleLines[2], QStringLiteral("11")); // general array
    QStringList kept = dataLines(visibleLines);
    QStringList everything = dataLines(allLines);
    // The dialog's own filter (positive resistivities only) may leave points out of both files.
    ASSERT_GT(everything.size(), points / 2);
    ASSERT_LE(everything.size(), points);
    EXPECT_EQ(allLines[6].toInt(), everything.size());
    EXPECT_EQ(visibleLines[6].toInt(), everything.size() - 3);
    EXPECT_EQ(kept.size(), everything.size() - 3);
    for (const QString& line : kept)
        EXPECT_TRUE(everything.contains(line)) << line.toStdString();
    EXPECT_TRUE(allLines.last().isEmpty() && visibleLines.last().isEmpty()); // CR LF after the last line

    // The program is still fully usable: the explorer is enabled and the cursor normal.
    EXPECT_TRUE(world.tree().isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ExportDirectory.clear();
}
