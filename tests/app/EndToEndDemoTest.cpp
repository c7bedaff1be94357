// The demo folder of `./run.sh --demo`: made by the real generator, shown by the real main window.
#include "tests/app/DemoGenerator.h"
#include "tests/app/DemoHome.h"
#include "tests/app/ProjectExplorerSupport.h"
#include "tests/app/PseudoSectionSupport.h"

#include "app/charts/ElectrodeContactTestViewerToolFrame.h"
#include "app/charts/ViewIPCurveToolFrame.h"
#include "app/charts/ViewRawWaveformToolFrame.h"
#include "app/table/ProjectSummaryToolFrame.h"
#include "core/database/ElectrodeContactTestData.h"
#include "core/waveform/QEVA_BIN.h"
#include "framework/DockableWindowControl.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalProjectGroup.h"
#include "core/model/InternalTask.h"
#include "core/model/MM_ProjectHandler.h"
#include "tools/DemoWaveforms.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtCharts/QLineSeries>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Right click on a node of the window's explorer and choose a popup item; false when the item is
// missing, hidden or disabled.
bool choose(TfBrontavaneUtilitySoftwareMain& window, QTreeWidgetItem* item, const QString& objectName)
{
    QMenu* opened = nullptr;
    TProjectExplorer& explorer = *window.explorerCommands();
    // The explorer's execPopup hook is swapped for one that only records the menu it is handed, so
    // the context menu is never run as a modal loop and the test keeps control. `opened` stays
    // null when no menu was built for that point.
    explorer.execPopup = [&opened](QMenu* menu, const QPoint&) { opened = menu; };
    QTreeWidget* tree = window.projectExplorer();
    // The item is scrolled into view first: for an item outside the viewport, visualItemRect would
    // give a point that hits another row or none.
    tree->scrollToItem(item);
    const QPoint point = tree->visualItemRect(item).center();
    // The event is built as a mouse right click would be, with the local point on the viewport and
    // the matching global point, and sent straight to the viewport.
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, tree->viewport()->mapToGlobal(point));
    QApplication::sendEvent(tree->viewport(), &event);
    // The hook is put back to a no-op because the recording lambda captures the local `opened` by
    // reference, which is gone once this function returns. A later popup would otherwise write
    // through a dangling reference.
    explorer.execPopup = [](QMenu*, const QPoint&) {};
    // Actions are looked up by object name among the menu's children, so a name the menu lacks
    // gives null and so false.
    QAction* action = opened ? opened->findChild<QAction*>(objectName) : nullptr;
    if (!action || !action->isVisible() || !action->isEnabled())
        return false;
    // The callers read tabs and messages right after choose returns, so they rely on the triggered
    // command having done its work by then.
    action->trigger();
    return true;
}

// The view of the last tab, when it is of that kind.
template <class View>
View* lastView(TfBrontavaneUtilitySoftwareMain& window)
{
    // Null when there are no tabs, when the last page is null, or when its frame is of another
    // class. A caller's ASSERT_NE therefore catches both a missing view and a wrong one.
    TDockableWindowControl* tabs = window.tabHost();
    TfDockableWindow* page = tabs->count() > 0 ? tabs->getPage(tabs->count() - 1) : nullptr;
    return page ? dynamic_cast<View*>(page->getFrame()) : nullptr;
}

// Both bounds start at 0, not at the first point, so the range always includes zero. Points at y =
// 2 and 5 give {0, 5}, and an empty list gives {0, 0}. A check such as lo < -1 can therefore only
// pass when some point really lies below -1.
std::pair<double, double> yRange(const QList<QPointF>& points)
{
    double lo = 0, hi = 0;
    for (const QPointF& p : points) {
        lo = std::min(lo, p.y());
        hi = std::max(hi, p.y());
    }
    return {lo, hi};
}

} // namespace

TEST(EndToEndDemo, ANewcomerSeesAGroupOfSurveysWithDataAtOnce)
{
    KxHome home; // the main window below reads the demo folder through KX_HOME
    // Wrapped in ASSERT_NO_FATAL_FAILURE so that a fatal failure inside the helper also ends this
    // test.
    ASSERT_NO_FATAL_FAILURE(makeDemoHome(home));

    // The prompter exists before the window is built, so any message raised while the demo loads
    // lands in prompter.messages and is checked just below.
    FakePrompter prompter;
    TfBrontavaneUtilitySoftwareMain window;
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
    QTreeWidgetItem* groups = window.getProjectGroupsNode();
    ASSERT_EQ(groups->childCount(), 1);
    EXPECT_EQ(groups->child(0)->text(0), QStringLiteral("Demo surveys"));
    // The single group node must hold exactly the two demo projects, or the index-based walks
    // below would read past the tree.
    ASSERT_EQ(groups->child(0)->childCount(), 2);

    const auto& group = window.getProjectHandler()->ProjectGroups().front();
    ASSERT_EQ(group->ProjectsList().size(), 2u);
    // The first project is stored in place and the second is linked, so the demo shows both kinds.
    EXPECT_FALSE(group->ProjectsList()[0]->isLinked());
    EXPECT_TRUE(group->ProjectsList()[1]->isLinked());
    for (const auto& project : group->ProjectsList()) {
        ASSERT_EQ(project->tasks().size(), 5u) << project->name().toStdString();
        // An IP line, a resistivity line, a borehole log, a 3-D grid and a Schlumberger IP sounding,
        // each with data.
        EXPECT_EQ(project->tasks()[0]->taskMode(), QStringLiteral("IP"));
        EXPECT_EQ(project->tasks()[1]->taskMode(), QStringLiteral("Resistivity"));
        // The third task is the borehole log. The fourth task, the 3-D grid, is only covered by
        // the data check below.
        EXPECT_TRUE(project->tasks()[2]->isBHData());
        EXPECT_EQ(project->tasks()[4]->taskMode(), QStringLiteral("IP"));
        EXPECT_EQ(project->tasks()[4]->taskArrayCode(), 7);
        // Every task, borehole included, must carry data values, so no node opens an empty view.
        for (const auto& task : project->tasks())
            EXPECT_GT(task->taskNDataValues(), 0) << task->name().toStdString();
    }

    // A double click on every project and every task opens its summary and its table.
    QTreeWidget* tree = window.projectExplorer();
    // Collects the caption of the newest tab after each double click; the comparison below assumes
    // each double click appends exactly one tab.
    QStringList opened;
    for (int p = 0; p < groups->child(0)->childCount(); ++p) {
        QTreeWidgetItem* projectNode = groups->child(0)->child(p);
        std::vector<QTreeWidgetItem*> nodes{projectNode};
        for (int t = 0; t < projectNode->childCount(); ++t)
            nodes.push_back(projectNode->child(t));
        for (QTreeWidgetItem* node : nodes) {
            // The double-click command acts on the tree's current item, so each node is made
            // current before it is called.
            tree->setCurrentItem(node);
            window.explorerCommands()->tvProjectExplorerDblClick();
            opened << window.tabHost()->tabText(window.tabHost()->count() - 1);
        }
    }
    // Tree order is project first, then its tasks. Task numbers in captions start at 1: the first
    // task node of Riverside gives "Riverside Task:1 Table".
    EXPECT_EQ(opened, (QStringList{"Riverside Project summary", "Riverside Task:1 Table", "Riverside Task:2 Table",
                                   "Riverside Task:3 Table", "Riverside Task:4 Table", "Riverside Task:5 Table",
                                   "Quarry Project summary", "Quarry Task:1 Table", "Quarry Task:2 Table",
                                   "Quarry Task:3 Table", "Quarry Task:4 Table", "Quarry Task:5 Table"}));
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
    // Messages raised while the window closes are dropped before the prompter goes out of scope.
    window.close();
    prompter.messages.clear();
}

TEST(EndToEndDemo, TheGeneratorRefusesAFolderThatIsNotEmpty)
{
    TempFolder folder;
    folder.write(QStringLiteral("keep.txt"), "mine");
    // A folder holding a file gives exit code 1 and leaves the file's bytes as they were. No
    // argument at all gives exit code 2.
    EXPECT_EQ(runDemoGenerator({folder.path()}), 1);
    EXPECT_EQ(readFileBytes(folder.file(QStringLiteral("keep.txt"))), QByteArray("mine"));
    EXPECT_EQ(runDemoGenerator({}), 2);
}

// An option is never taken for the folder to fill: "--help" prints the usage, any other word
// starting with "-" is refused with it, and nothing is made.
TEST(EndToEndDemo, TheGeneratorTakesNoOptionForAFolder)
{
    TempFolder cwd;
    const struct {
        const char* argument;
        int exitCode;
    } cases[] = {{"--help", 0}, {"-h", 0}, {"--demo", 2}, {"-x", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        QString output;
        EXPECT_EQ(runDemoGenerator({QString::fromLatin1(c.argument)}, &output, cwd.path()), c.exitCode);
        EXPECT_TRUE(output.startsWith(QStringLiteral("usage: kx-make-demo <empty folder>"))) << output.toStdString();
        // The working folder must stay empty, hidden entries included, so a refused option never
        // becomes a folder named after it.
        EXPECT_TRUE(QDir(cwd.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
    // A folder whose name starts with "-" can still be given as a path.
    QString output;
    // The "./" prefix makes the name a path rather than an option. The generator then fills
    // cwd/-demo, which must end up with a field-data folder.
    EXPECT_EQ(runDemoGenerator({QStringLiteral("./-demo")}, &output, cwd.path()), 0) << output.toStdString();
    EXPECT_TRUE(QFileInfo(cwd.file(QStringLiteral("-demo/field-data"))).isDir());
}

// Every view the README names shows data for the demo: pseudosections, contact tests, full
// waveforms (every surface task has its recordings) and IP decay curves; a borehole task gets one
// message instead of an empty full-waveform or pseudosection tab.
TEST(EndToEndDemo, EveryViewOfTheReadmeShowsDataForTheDemo)
{
    KxHome home;
    ASSERT_NO_FATAL_FAILURE(makeDemoHome(home));

    FakePrompter prompter;
    TfBrontavaneUtilitySoftwareMain window;
    // A fixed size large enough for the chart and pseudosection views to lay themselves out.
    window.resize(1400, 900);
    window.show();
    QTreeWidgetItem* group = window.getProjectGroupsNode()->child(0);
    ASSERT_NE(group, nullptr);
    int waveforms = 0;
    for (int p = 0; p < group->childCount(); ++p) {
        QTreeWidgetItem* projectNode = group->child(p);
        projectNode->setExpanded(true);
        for (int t = 0; t < projectNode->childCount(); ++t) {
            QTreeWidgetItem* taskNode = projectNode->child(t);
            const std::string where = (projectNode->text(0) + QLatin1Char('/') + taskNode->text(0)).toStdString();
            SCOPED_TRACE(where);
            // The task is picked by the same indexes as its node, which holds only while tree
            // order matches the order of ProjectsList and tasks().
            const auto& project = window.getProjectHandler()->ProjectGroups().front()->ProjectsList()[size_t(p)];
            const auto& task = project->tasks()[size_t(t)];
            // The views of the task before go, so that the window stays small.
            while (window.tabHost()->count() > 0)
                window.tabHost()->closePage(window.tabHost()->count() - 1);
            // Cleared per task, so every message check below sees only what this task's commands
            // raised.
            prompter.messages.clear();

            // Contact tests are opened only for surface tasks. They are opened before `tabs` is
            // counted, so page `tabs` is the waveform and page `tabs + 1` the pseudosection.
            if (!task->isBHData()) {
                ASSERT_TRUE(choose(window, taskNode, QStringLiteral("miTaskViewElectrodeContactTest")));
                auto* contact = lastView<TElectrodeContactTestViewerTool>(window);
                ASSERT_NE(contact, nullptr);
                ASSERT_NE(contact->electrodeData(), nullptr);
                EXPECT_GT(contact->electrodeData()->nDataValues(), 0);
            }

            const int tabs = window.tabHost()->count();
            ASSERT_TRUE(choose(window, taskNode, QStringLiteral("miTaskViewRawWaveform")));
            ASSERT_TRUE(choose(window, taskNode, QStringLiteral("miTaskShowPseudoSection")));
            // For a borehole task both commands must add no tab. Each must raise exactly one
            // message, in command order, and `continue` skips the chart checks.
            if (task->isBHData()) {
                EXPECT_EQ(window.tabHost()->count(), tabs);
                ASSERT_EQ(prompter.messages.size(), 2);
                EXPECT_EQ(prompter.messages[0], QStringLiteral("Sorry, could not find any full waveform data for this task!"));
                EXPECT_TRUE(prompter.messages[1].startsWith(QStringLiteral("Pseudosections are drawn for surface tasks only")));
                continue;
            }
            ASSERT_EQ(window.tabHost()->count(), tabs + 2);
            EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
            TDockableWindowControl* host = window.tabHost();
            auto* waveform = dynamic_cast<TViewRawWaveformTool*>(host->getPage(tabs)->getFrame());
            ASSERT_NE(waveform, nullptr);
            ASSERT_TRUE(waveform->BinInitiated());
            EXPECT_EQ(waveform->reader()->nbrValues(), demo::RecordingRows);
            // One measurement per distinct MeasID in the dataset: MeasIDs 1, 1 and 2 give 2. A
            // task without a dataset expects 0.
            EXPECT_EQ(waveform->measurements().size(), task->getDataset() ? std::set<int>(task->getDataset()->MeasID.begin(),
                                                                                             task->getDataset()->MeasID.end())
                                                                                   .size()
                                                                             : 0u);
            // The current flows both ways, in milliamperes; the first receiver swings both ways.
            const auto [iLo, iHi] = yRange(waveform->fullPoints(0));
            EXPECT_LT(iLo, -1);
            EXPECT_GT(iHi, 1);
            int receivers = 0;
            // Series 2 to 13 are scanned, and only the visible ones are checked. Each must swing
            // to both signs, and at least one must be visible.
            for (int c = 2; c < 14; ++c)
                if (waveform->series[size_t(c)]->isVisible()) {
                    const auto [lo, hi] = yRange(waveform->fullPoints(c));
                    EXPECT_LT(lo, 0) << c;
                    EXPECT_GT(hi, 0) << c;
                    ++receivers;
                }
            EXPECT_GT(receivers, 0);
            ++waveforms;

            auto* section = lastView<TPseudoSectionToolBaseFrame>(window);
            ASSERT_NE(section, nullptr);
            // Lets the pseudosection finish drawing before its bitmap is read.
            pseudotest::PseudoWindow::settle();
            const QImage picture = section->Image32->bitmap();
            int banded = 0;
            // Every 7th pixel in both directions is sampled, and a sample counts when bandOfPixel
            // places it in a band (>= 0). A 700 by 500 picture gives 100 × 72 = 7200 samples, of
            // which more than 50 must fall in a band.
            for (int y = 0; y < picture.height(); y += 7)
                for (int x = 0; x < picture.width(); x += 7)
                    banded += pseudotest::bandOfPixel(picture.pixel(x, y)) >= 0 ? 1 : 0;
            EXPECT_GT(banded, 50);

            // The decay view is opened only for tasks with IP. Each must show at least one
            // visible, non-empty curve and keep its no-IP label hidden.
            if (task->hasIP()) {
                ASSERT_TRUE(choose(window, taskNode, QStringLiteral("miViewIPDecayCurves")));
                auto* decay = lastView<TViewIPCurveTool>(window);
                ASSERT_NE(decay, nullptr);
                int curves = 0;
                for (const QLineSeries* s : decay->series)
                    curves += s->isVisible() && s->count() > 0 ? 1 : 0;
                EXPECT_GT(curves, 0);
                EXPECT_FALSE(decay->lblNoIP->isVisible());
            }
            EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
        }
    }
    EXPECT_EQ(waveforms, 8); // four surface tasks in each of the two projects
    window.close();
    prompter.messages.clear();
}

// A newcomer can try each of the five export formats on a task of the demo that the format takes:
// the file is written whole, without a message, with a line for every data point.
TEST(EndToEndDemo, EachExportFormatTakesATaskOfTheDemo)
{
    KxHome home;
    ASSERT_NO_FATAL_FAILURE(makeDemoHome(home));

    FakePrompter prompter;
    TfBrontavaneUtilitySoftwareMain window;
    TProjectHandler& handler = *window.getProjectHandler();
    const struct {
        TExportFormats format;
        const char* task;
        const char* file;
    } cases[] = {
        {TXT, "Line 1 IP", "line1.txt"},
        {USF, "VES 1 Schlumberger IP", "ves1.usf"},
        {RES2DINV, "Line 2 resistivity", "line2.dat"},
        {RES3DINV, "Grid 3D", "grid.dat"},
        {VLTLOG, "Borehole BH-1", "bh1.log"},
    };
    // Every case runs for both demo projects, so the linked project is exported too.
    for (const auto& project : handler.ProjectGroups().front()->ProjectsList()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(project->name().toStdString() + " " + c.task);
            std::shared_ptr<TInternalTask> task;
            // The task is found by its exact name; when no task has that name, `task` stays null
            // and the assert below stops this case.
            for (const auto& t : project->tasks())
                if (t->name() == QLatin1String(c.task))
                    task = t;
            ASSERT_NE(task, nullptr);
            // The project's name is prefixed so both projects write separate files: Riverside's
            // first case writes "Riverside-line1.txt".
            const QString path = home.folder().file(project->name() + QLatin1Char('-') + QLatin1String(c.file));
            handler.exportToFile(task, path, project->name(), c.format);
            EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
            prompter.messages.clear();
            const QByteArray bytes = readFileBytes(path);
            ASSERT_FALSE(bytes.isEmpty());
            // The sounding checks use CR LF line ends and tab separators. The point count is taken
            // from the dataset, so both the header and the line starting with that number must
            // agree with it.
            if (c.format == USF) {
                // The sounding file names its points and carries a line for each.
                const int points = task->getDataset()->number_of_datapoints();
                EXPECT_TRUE(bytes.contains("/ARRAY:\tSCHLUMBERGER\r\n"));
                EXPECT_TRUE(bytes.contains("/POINTS:\t" + QByteArray::number(points) + "\r\n"));
                EXPECT_TRUE(bytes.contains("\r\n" + QByteArray::number(points) + ",\t"));
                EXPECT_TRUE(bytes.contains("RESISTIVITY,\tCHARGEABILITY\r\n"));
            }
        }
    }
    window.close();
}

// One task of the demo goes by one number in every view: the explorer's node, the summary's "No"
// column and the captions of its table, contact test, full-waveform, pseudosection and IP decay
// tabs. Some of them name the task by its place in the project, the others by its id, so the
// demo's ids follow the order of its tasks.
TEST(EndToEndDemo, EveryViewNamesATaskByOneNumber)
{
    KxHome home;
    ASSERT_NO_FATAL_FAILURE(makeDemoHome(home));

    FakePrompter prompter;
    TfBrontavaneUtilitySoftwareMain window;
    window.resize(1400, 900);
    window.show();
    TDockableWindowControl* host = window.tabHost();
    // Matches " Task:3 " or " Task: 3 " with a space on each side and captures the digits.
    // "Riverside Task:1 Table" yields "1".
    const QRegularExpression taskNumber(QStringLiteral(" Task: ?(\\d+) "));
    QTreeWidgetItem* group = window.getProjectGroupsNode()->child(0);
    ASSERT_NE(group, nullptr);
    QStringList mismatches;
    int tasks = 0;
    for (int p = 0; p < group->childCount(); ++p) {
        QTreeWidgetItem* projectNode = group->child(p);
        projectNode->setExpanded(true);
        while (host->count() > 0)
            host->closePage(host->count() - 1);
        ASSERT_TRUE(choose(window, projectNode, QStringLiteral("miProjectSummary")));
        auto* summary = lastView<TProjectSummaryFrame>(window);
        ASSERT_NE(summary, nullptr);
        ASSERT_EQ(summary->gridTasks->rowCount(), projectNode->childCount());
        const auto& project = window.getProjectHandler()->ProjectGroups().front()->ProjectsList()[size_t(p)];
        for (int t = 0; t < projectNode->childCount(); ++t, ++tasks) {
            QTreeWidgetItem* taskNode = projectNode->child(t);
            const auto& task = project->tasks()[size_t(t)];
            const QString where = projectNode->text(0) + QLatin1Char('/') + taskNode->text(0);
            // The node's text up to its first ')'; a text with no ')' is taken whole.
            const QString shown = taskNode->text(0).section(QLatin1Char(')'), 0, 0);
            // Mismatches are gathered instead of failing at once, so one run reports every view
            // that disagrees.
            const auto expect = [&](const QString& view, const QString& number) {
                if (number != shown)
                    mismatches << where + QStringLiteral(": ") + view + QStringLiteral(" shows ") + number;
            };
            // The summary row is read by the node's index, which the row-count assert above keeps
            // in range.
            expect(QStringLiteral("the summary's \"No\""), summary->gridTasks->item(t, 0)->text());

            const int before = host->count();
            QStringList commands{QStringLiteral("miViewInTable")};
            if (!task->isBHData())
                commands << QStringLiteral("miTaskViewElectrodeContactTest") << QStringLiteral("miTaskViewRawWaveform")
                         << QStringLiteral("miTaskShowPseudoSection");
            if (task->hasIP())
                commands << QStringLiteral("miViewIPDecayCurves");
            for (const QString& command : commands)
                ASSERT_TRUE(choose(window, taskNode, command)) << where.toStdString() << " " << command.toStdString();
            // Each command must add exactly one tab, so the tabs from `before` on map one to one
            // onto `commands`.
            ASSERT_EQ(host->count(), before + commands.size()) << where.toStdString();
            for (int tab = before; tab < host->count(); ++tab) {
                const QString caption = host->tabText(tab);
                const QRegularExpressionMatch match = taskNumber.match(caption);
                // A caption with no task number gives an empty string, which is a mismatch unless
                // the node itself shows nothing before ')'.
                expect(QStringLiteral("tab \"") + caption + QLatin1Char('"'), match.hasMatch() ? match.captured(1) : QString());
            }
            // Only this task's tabs are closed, so the summary stays open for the project's later
            // rows.
            while (host->count() > before)
                host->closePage(host->count() - 1);
        }
    }
    // Ten tasks: five in each of the two projects.
    EXPECT_EQ(tasks, 10);
    EXPECT_TRUE(mismatches.isEmpty()) << mismatches.join('\n').toStdString();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
    window.close();
    prompter.messages.clear();
}
