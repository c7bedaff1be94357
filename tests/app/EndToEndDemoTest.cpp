// The demo folder of `./run.sh --demo`: made by the real generator, shown by the real main window.
#include "tests/app/ProjectExplorerSupport.h"

#include "framework/DockableWindowControl.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalProjectGroup.h"
#include "core/model/InternalTask.h"

#include <QProcess>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

int runGenerator(const QStringList& arguments, QString* output = nullptr)
{
    QProcess generator;
    generator.start(QStringLiteral(KX_MAKE_DEMO_EXE), arguments);
    if (!generator.waitForFinished(120000))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(generator.readAllStandardOutput() + generator.readAllStandardError());
    return generator.exitStatus() == QProcess::NormalExit ? generator.exitCode() : -1;
}

} // namespace

TEST(EndToEndDemo, ANewcomerSeesAGroupOfSurveysWithDataAtOnce)
{
    KxHome home; // the main window below reads the demo folder through KX_HOME
    const QString demo = home.path() + QStringLiteral("/demo");
    QString output;
    ASSERT_EQ(runGenerator({demo}, &output), 0) << output.toStdString();
    qputenv("KX_HOME", demo.toUtf8());

    FakePrompter prompter;
    TfBrontavaneUtilitySoftwareMain window;
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
    QTreeWidgetItem* groups = window.getProjectGroupsNode();
    ASSERT_EQ(groups->childCount(), 1);
    EXPECT_EQ(groups->child(0)->text(0), QStringLiteral("Demo surveys"));
    ASSERT_EQ(groups->child(0)->childCount(), 2);

    const auto& group = window.getProjectHandler()->ProjectGroups().front();
    ASSERT_EQ(group->ProjectsList().size(), 2u);
    EXPECT_FALSE(group->ProjectsList()[0]->isLinked());
    EXPECT_TRUE(group->ProjectsList()[1]->isLinked());
    for (const auto& project : group->ProjectsList()) {
        ASSERT_EQ(project->tasks().size(), 4u) << project->name().toStdString();
        // An IP line, a resistivity line, a borehole log and a 3-D grid, each with data.
        EXPECT_EQ(project->tasks()[0]->taskMode(), QStringLiteral("IP"));
        EXPECT_EQ(project->tasks()[1]->taskMode(), QStringLiteral("Resistivity"));
        EXPECT_TRUE(project->tasks()[2]->isBHData());
        for (const auto& task : project->tasks())
            EXPECT_GT(task->taskNDataValues(), 0) << task->name().toStdString();
    }

    // A double click on every project and every task opens its summary and its table.
    QTreeWidget* tree = window.projectExplorer();
    QStringList opened;
    for (int p = 0; p < groups->child(0)->childCount(); ++p) {
        QTreeWidgetItem* projectNode = groups->child(0)->child(p);
        std::vector<QTreeWidgetItem*> nodes{projectNode};
        for (int t = 0; t < projectNode->childCount(); ++t)
            nodes.push_back(projectNode->child(t));
        for (QTreeWidgetItem* node : nodes) {
            tree->setCurrentItem(node);
            window.explorerCommands()->tvProjectExplorerDblClick();
            opened << window.tabHost()->tabText(window.tabHost()->count() - 1);
        }
    }
    EXPECT_EQ(opened, (QStringList{"Riverside Project summary", "Riverside Task:1 Table", "Riverside Task:2 Table",
                                   "Riverside Task:3 Table", "Riverside Task:4 Table", "Quarry Project summary",
                                   "Quarry Task:1 Table", "Quarry Task:2 Table", "Quarry Task:3 Table",
                                   "Quarry Task:4 Table"}));
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
    window.close();
    prompter.messages.clear();
}

TEST(EndToEndDemo, TheGeneratorRefusesAFolderThatIsNotEmpty)
{
    TempFolder folder;
    folder.write(QStringLiteral("keep.txt"), "mine");
    EXPECT_EQ(runGenerator({folder.path()}), 1);
    EXPECT_EQ(readFileBytes(folder.file(QStringLiteral("keep.txt"))), QByteArray("mine"));
    EXPECT_EQ(runGenerator({}), 2);
}
