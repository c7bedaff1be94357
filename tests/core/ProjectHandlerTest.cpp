// The project handler's operations: exact folder layouts and list contents after each of them.
#include "core/model/GlobalVariables.h"
#include "core/model/InternalTask.h"
#include "common/KXException.h"
#include "core/database/MM_DatabaseHandler.h"
#include "tests/core/ProjectHandlerSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

using namespace projecttest;

namespace {

QString projectLine(const QString& name, const QString& filePath, const QString& workDir, const QString& folder,
                    bool linked, bool raw)
{
    return QStringLiteral("  <Project name=\"%1\" filePath=\"%2\" workDir=\"%3\" folderName=\"%4\" isLinked=\"%5\" "
                          "hasRawData=\"%6\"/>")
        .arg(name, filePath, workDir, folder, linked ? "true" : "false", raw ? "true" : "false");
}

QStringList groupG(const QStringList& projects)
{
    if (projects.isEmpty())
        return {QStringLiteral("<Projectgroup groupname=\"G\" path=\"%S/G\"/>")};
    QStringList lines{QStringLiteral("<Projectgroup groupname=\"G\" path=\"%S/G\">")};
    lines += projects;
    lines << QStringLiteral("</Projectgroup>");
    return lines;
}

// One operation on a handler with a group "G", the storage layout and list it must leave.
struct OperationCase {
    const char* title;
    std::function<bool(HandlerWorld&, const std::shared_ptr<TInternalProjectGroup>&)> act;
    bool answer;
    Layout storageLayout; // without the list file
    QStringList listGroupLines;
};

class HandlerOperationTest : public ::testing::TestWithParam<OperationCase> {};

TEST_P(HandlerOperationTest, LeavesTheExactLayoutAndList)
{
    HandlerWorld w;
    const auto g = w.group("G");
    EXPECT_EQ(GetParam().act(w, g), GetParam().answer);
    EXPECT_TRUE(w.handler->isProjectModified());
    EXPECT_EQ(layout(w.storage), GetParam().storageLayout);
    EXPECT_EQ(w.savedList(), listOf(GetParam().listGroupLines));
    EXPECT_TRUE(w.sentinelIntact());
}

const QStringList surveyDb{};

INSTANTIATE_TEST_SUITE_P(
    Table, HandlerOperationTest,
    ::testing::Values(
        OperationCase{"AddDatabase",
                      [](HandlerWorld& w, const auto& g) {
                          return w.handler->addDatabaseToProjectGroup(w.database("F/x.db"), false, g);
                      },
                      true, Layout{"G/", "G/F/", "G/F/x.db"},
                      groupG({projectLine("F", "x.db", "%S/G", "F", false, false)})},
        OperationCase{"SameFolderNameTwiceGetsTwoFolders",
                      [](HandlerWorld& w, const auto& g) {
                          w.handler->addDatabaseToProjectGroup(w.database("F/x.db"), false, g);
                          return w.handler->addDatabaseToProjectGroup(w.database("other/F/x.db"), false, g);
                      },
                      true, Layout{"G/", "G/F/", "G/F/x.db", "G/F0/", "G/F0/x.db"},
                      groupG({projectLine("F", "x.db", "%S/G", "F", false, false),
                              projectLine("F", "x.db", "%S/G", "F0", false, false)})},
        OperationCase{"TextFileGoesToMisc",
                      [](HandlerWorld& w, const auto& g) {
                          w.temp.write("src/F/notes.txt", "n");
                          w.temp.write("src/F/x.db", "");
                          return w.handler->addDatabaseToProjectGroup(w.src + "/F/notes.txt", false, g);
                      },
                      true, Layout{"G/", "G/F/", "G/F/misc/", "G/F/misc/notes.txt"}, groupG({})},
        OperationCase{"TextTwiceThenDatabaseShareTheFolder",
                      [](HandlerWorld& w, const auto& g) {
                          const QString db = w.database("F/x.db");
                          w.temp.write("src/F/notes.txt", "n");
                          w.handler->addDatabaseToProjectGroup(w.src + "/F/notes.txt", false, g);
                          w.handler->addDatabaseToProjectGroup(w.src + "/F/notes.txt", false, g);
                          return w.handler->addDatabaseToProjectGroup(db, false, g);
                      },
                      true,
                      Layout{"G/", "G/F/", "G/F/misc/", "G/F/misc/notes.txt", "G/F/misc/notes0.txt", "G/F/x.db"},
                      groupG({projectLine("F", "x.db", "%S/G", "F", false, false)})},
        OperationCase{"DownloadedProjectFileIsRedirected",
                      [](HandlerWorld& w, const auto& g) {
                          w.projectFolder("dl", "P", "Line one");
                          return w.handler->addDatabaseToProjectGroup(w.projectFile("dl/Line1.QEVA", "P"), false, g);
                      },
                      true, Layout{"G/", "G/P/", "G/P/project.db"},
                      groupG({projectLine("Line one", "project.db", "%S/G", "P", false, false)})},
        OperationCase{"RawDataComesWithTheDatabase",
                      [](HandlerWorld& w, const auto& g) {
                          w.projectFolder("dl", "P", "Line one");
                          w.temp.write("src/dl/P/RawData/a/w1.bin", "0123");
                          w.temp.write("src/dl/P/RawData/settings.txt", "s");
                          return w.handler->addDatabaseToProjectGroup(w.projectFile("dl/Line1.brontavane", "P"), true, g);
                      },
                      true,
                      Layout{"G/", "G/P/", "G/P/Rawdata/", "G/P/Rawdata/a/", "G/P/Rawdata/a/w1.bin",
                                  "G/P/Rawdata/settings.txt", "G/P/project.db"},
                      groupG({projectLine("Line one", "project.db", "%S/G", "P", false, true)})},
        OperationCase{"UnknownExtensionAddsNothing",
                      [](HandlerWorld& w, const auto& g) {
                          w.handler->setProjectModified(true);
                          return w.handler->addDatabaseToProjectGroup(w.database("F/x.DB"), false, g) ||
                                 w.handler->linkDatabaseToProjectGroup(w.src + "/F/x.DB", g);
                      },
                      false, Layout{"G/"}, groupG({})},
        OperationCase{"LinkLeavesTheDatabaseInPlace",
                      [](HandlerWorld& w, const auto& g) {
                          const auto f = w.projectFolder("site", "line", "Line");
                          return w.handler->linkDatabaseToProjectGroup(f.databasePath, g);
                      },
                      true, Layout{"G/"},
                      groupG({projectLine("Line", "%R/site/line/project.db", "%R/site", "line", true, true)})},
        OperationCase{"LinkOfADatabaseWithoutNameFile",
                      [](HandlerWorld& w, const auto& g) {
                          return w.handler->linkDatabaseToProjectGroup(w.database("F/x.db"), g);
                      },
                      true, Layout{"G/"}, groupG({projectLine("F", "%R/F/x.db", "%R", "F", true, false)})},
        OperationCase{"LinkOfAProjectFileBesideANameFileIsRedirected",
                      [](HandlerWorld& w, const auto& g) {
                          w.projectFolder("dl", "P", "Line one");
                          w.temp.write("src/dl/project_name.txt", "Not this one\r\n");
                          return w.handler->linkDatabaseToProjectGroup(w.projectFile("dl/Line1.brontavane", "P"), g);
                      },
                      true, Layout{"G/"},
                      groupG({projectLine("Line one", "%R/dl/P/project.db", "%R/dl", "P", true, true)})},
        OperationCase{"LinkOfAProjectFileTakesItsNameWithoutANameFile",
                      [](HandlerWorld& w, const auto& g) {
                          w.projectFolder("dl", "P", "Line one");
                          QFile::remove(w.src + "/dl/P/project_name.txt");
                          return w.handler->linkDatabaseToProjectGroup(w.projectFile("dl/Line1.v2.QEVA", "P"), g);
                      },
                      true, Layout{"G/"},
                      groupG({projectLine("Line1.v2", "%R/dl/P/project.db", "%R/dl", "P", true, true)})},
        OperationCase{"RegisterADownloadedProject",
                      [](HandlerWorld& w, const auto& g) {
                          const auto f = kxfix::makeProjectFolder(g->Path(), "Line1_1234", "Line one", smallSurvey());
                          return w.handler->addProjectFromInstrumentToProjectGroup("Line1", f.databasePath,
                                                                                  "Line1_1234", g, true);
                      },
                      true,
                      Layout{"G/", "G/Line1_1234/", "G/Line1_1234/RawData/", "G/Line1_1234/project.db",
                                  "G/Line1_1234/project_name.txt"},
                      groupG({projectLine("Line one", "project.db", "%S/G", "Line1_1234", false, true)})},
        OperationCase{"RemoveAndUnlinkKeepFiles",
                      [](HandlerWorld& w, const auto& g) {
                          w.handler->addDatabaseToProjectGroup(w.database("F/x.db"), false, g);
                          w.handler->linkDatabaseToProjectGroup(w.database("L/y.db"), g);
                          w.handler->addDatabaseToProjectGroup(w.database("K/z.db"), false, g);
                          w.handler->unLinkProject(g, g->ProjectsList()[1]);
                          w.handler->removeProject(g, g->ProjectsList()[0]);
                          return true;
                      },
                      true, Layout{"G/", "G/F/", "G/F/x.db", "G/K/", "G/K/z.db"},
                      groupG({projectLine("K", "z.db", "%S/G", "K", false, false)})},
        OperationCase{"DeleteRemovesOnlyTheProjectFolder",
                      [](HandlerWorld& w, const auto& g) {
                          w.handler->addDatabaseToProjectGroup(w.database("F/x.db"), false, g);
                          w.handler->addDatabaseToProjectGroup(w.database("K/z.db"), false, g);
                          w.handler->deleteProject(g, g->ProjectsList()[0]);
                          return true;
                      },
                      true, Layout{"G/", "G/K/", "G/K/z.db"},
                      groupG({projectLine("K", "z.db", "%S/G", "K", false, false)})},
        OperationCase{"RenameProject",
                      [](HandlerWorld& w, const auto& g) {
                          w.handler->addDatabaseToProjectGroup(w.database("F/x.db"), false, g);
                          return w.handler->renameProject(w.projectNode(0, 0), "Renamed");
                      },
                      true, Layout{"G/", "G/Renamed/", "G/Renamed/x.db"},
                      groupG({projectLine("Renamed", "x.db", "%S/G", "Renamed", false, false)})},
        OperationCase{"RenameProjectOntoAnEmptyFolderIsRefused",
                      [](HandlerWorld& w, const auto& g) {
                          w.handler->addDatabaseToProjectGroup(w.database("F/x.db"), false, g);
                          QDir().mkpath(g->Path() + "/Empty");
                          w.handler->setProjectModified(true);
                          return w.handler->renameProject(w.projectNode(0, 0), "Empty");
                      },
                      false, Layout{"G/", "G/Empty/", "G/F/", "G/F/x.db"},
                      groupG({projectLine("F", "x.db", "%S/G", "F", false, false)})}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(ProjectHandler, NewGroupsTakeTheFirstFreeFolder)
{
    HandlerWorld w;
    const auto a = w.handler->createNewProjectGroup();
    const auto b = w.handler->createNewProjectGroup();
    EXPECT_EQ(a->Name(), "new project group");
    EXPECT_EQ(b->Name(), "new project group0");
    EXPECT_EQ(b->Path(), w.storage + "/new project group0");
    EXPECT_TRUE(w.handler->doProjectGroupExist("new project group0"));
    EXPECT_FALSE(w.handler->doProjectGroupExist("New project group0"));
    EXPECT_EQ(layout(w.storage), Layout({"new project group/", "new project group0/"}));
}

TEST(ProjectHandler, RenameGroupMovesItsFolder)
{
    HandlerWorld w;
    const auto g = w.group("G");
    w.handler->addDatabaseToProjectGroup(w.database("F/x.db"), false, g);
    ASSERT_TRUE(w.handler->renameProjectGroup(w.groupNode(0), "Survey"));
    EXPECT_EQ(layout(w.storage), Layout({"Survey/", "Survey/F/", "Survey/F/x.db"}));
    EXPECT_EQ(w.savedList(), listOf({"<Projectgroup groupname=\"Survey\" path=\"%S/Survey\">",
                                     projectLine("F", "x.db", "%S/Survey", "F", false, false), "</Projectgroup>"}));
    for (const char* bad : {"a/b", "..", ""})
        EXPECT_FALSE(w.handler->renameProjectGroup(w.groupNode(0), bad)) << bad;
    QDir().mkpath(w.storage + "/Empty");
    EXPECT_FALSE(w.handler->renameProjectGroup(w.groupNode(0), "Empty"));
    EXPECT_EQ(layout(w.storage),
              Layout({"Empty/", "Survey/", "Survey/F/", "Survey/F/x.db", "projects.qevaproj"}));
}

TEST(ProjectHandler, MergeMovesEverythingIntoTheExistingFolder)
{
    HandlerWorld w;
    const auto g = w.group("G");
    w.handler->addDatabaseToProjectGroup(w.database("F/x.db"), false, g);
    w.temp.write("storage/G/readme.txt", "r");
    w.temp.write("storage/H/other.txt", "o");
    w.temp.write("storage/H/F/notes.txt", "n"); // folders of the same name merge
    const auto project = g->ProjectsList()[0];
    ASSERT_TRUE(w.handler->moveAndMergeProjectgroup(g, "H", w.storage + "/H"));
    EXPECT_EQ(layout(w.storage), Layout({"H/", "H/F/", "H/F/notes.txt", "H/F/x.db", "H/other.txt", "H/readme.txt"}));
    EXPECT_EQ(g->Name(), "H");
    EXPECT_EQ(g->Path(), w.storage + "/H");
    EXPECT_EQ(project->databaseHandler()->databaseFile(), w.storage + "/H/F/x.db");
    EXPECT_EQ(project->databaseHandler()->getTaskIDs().size(), 4u);
    EXPECT_EQ(w.savedList(), listOf({"<Projectgroup groupname=\"H\" path=\"%S/H\">",
                                     projectLine("F", "x.db", "%S/H", "F", false, false), "</Projectgroup>"}));
}

TEST(ProjectHandler, MergeStopsAtTheFirstConflict)
{
    HandlerWorld w;
    const auto g = w.group("G");
    w.handler->addDatabaseToProjectGroup(w.database("F/x.db"), false, g);
    w.temp.write("storage/G/A.txt", "a");
    w.temp.write("storage/G/Z.txt", "z");
    w.temp.write("storage/H/F/x.db", "theirs");
    w.handler->setProjectModified(false);
    EXPECT_FALSE(w.handler->moveAndMergeProjectgroup(g, "H", w.storage + "/H"));
    // Entries go in name order: A.txt moved, F collides (a file of that name), Z.txt is not tried.
    EXPECT_EQ(layout(w.storage), Layout({"G/", "G/F/", "G/F/x.db", "G/Z.txt", "H/", "H/A.txt", "H/F/", "H/F/x.db"}));
    EXPECT_EQ(readFileBytes(w.storage + "/H/F/x.db"), "theirs");
    EXPECT_EQ(g->Name(), "G");
    EXPECT_EQ(g->Path(), w.storage + "/G");
    EXPECT_FALSE(w.handler->isProjectModified());
}

TEST(ProjectHandler, MergeOnlyIntoAnotherFolderOfTheStorage)
{
    HandlerWorld w;
    const auto g = w.group("G");
    w.temp.write("storage/G/A.txt", "a");
    QDir().mkpath(w.storage + "/G/sub");
    QDir().mkpath(w.root + "/outside");
    QFile::link(w.root + "/outside", w.storage + "/link");
    const Layout before = w.everything();
    for (const QString& dest : {w.root + "/outside", w.storage + "/G", w.storage + "/G/sub", w.storage + "/link",
                                w.storage + "/missing", w.storage})
        EXPECT_FALSE(w.handler->moveAndMergeProjectgroup(g, "X", dest)) << dest.toStdString();
    EXPECT_FALSE(w.handler->moveAndMergeProjectgroup(g, "../X", w.storage + "/G"));
    EXPECT_EQ(w.everything(), before);
}

TEST(ProjectHandler, DeleteGroupRemovesItsFolderOnly)
{
    HandlerWorld w;
    const auto g = w.group("G");
    const auto keep = w.group("K");
    w.handler->addDatabaseToProjectGroup(w.database("F/x.db"), false, g);
    const auto f = w.projectFolder("site", "line", "Line");
    w.handler->linkDatabaseToProjectGroup(f.databasePath, g);
    const Layout sources = layout(w.src);
    w.handler->deleteProjectGroup(g);
    EXPECT_EQ(layout(w.storage), Layout({"K/"}));
    EXPECT_EQ(layout(w.src), sources); // a linked project's files stay
    EXPECT_TRUE(w.sentinelIntact());
    EXPECT_EQ(w.savedList(), listOf({"<Projectgroup groupname=\"K\" path=\"%S/K\"/>"}));
}

TEST(ProjectHandler, RemoveGroupKeepsItsFolder)
{
    HandlerWorld w;
    const auto g = w.group("G");
    w.handler->addDatabaseToProjectGroup(w.database("F/x.db"), false, g);
    w.handler->removeProjectGroup(g);
    EXPECT_EQ(layout(w.storage), Layout({"G/", "G/F/", "G/F/x.db"}));
    EXPECT_EQ(w.savedList(), listOf({}));
}

TEST(ProjectHandler, DeletingALinkedProjectIsRefused)
{
    HandlerWorld w;
    const auto g = w.group("G");
    const auto f = w.projectFolder("site", "line", "Line");
    w.handler->linkDatabaseToProjectGroup(f.databasePath, g);
    const Layout before = w.everything();
    EXPECT_THROW(w.handler->deleteProject(g, g->ProjectsList()[0]), KXException);
    EXPECT_EQ(w.everything(), before);
    EXPECT_EQ(g->ProjectsList().size(), 1u);
}

TEST(ProjectHandler, SaveWritesOnlyWhenModified)
{
    HandlerWorld w;
    EXPECT_FALSE(w.handler->save());
    EXPECT_FALSE(QFileInfo::exists(w.listFile()));
    w.group("G");
    EXPECT_TRUE(w.handler->save());
    EXPECT_TRUE(QFileInfo::exists(w.listFile()));
    EXPECT_FALSE(w.handler->save());
}

TEST(ProjectHandler, ListRoundTripsThroughLoad)
{
    HandlerWorld w;
    const auto g = w.group("G");
    w.handler->addDatabaseToProjectGroup(w.database("F/x.db"), false, g);
    const auto f = w.projectFolder("site", "line", "Line");
    w.handler->linkDatabaseToProjectGroup(f.databasePath, g);
    const auto h = w.group("H");
    w.handler->addDatabaseToProjectGroup(w.database("K/z.db"), false, h);
    ASSERT_TRUE(w.handler->save());
    const QByteArray saved = readFileBytes(w.listFile());

    TProjectHandler other(w.storage, w.listFile());
    other.LoadProjectGroups(w.listFile());
    EXPECT_TRUE(w.messages().isEmpty()) << w.messages().join("|").toStdString();
    ASSERT_EQ(other.ProjectGroups().size(), 2u);
    EXPECT_FALSE(other.isProjectModified());
    other.setProjectModified(true);
    QFile::remove(w.listFile());
    ASSERT_TRUE(other.save());
    EXPECT_EQ(readFileBytes(w.listFile()), saved);
}

TEST(ProjectHandler, TreeNodesKindsCaptionsAndImages)
{
    HandlerWorld w;
    const auto g = w.group("G");
    w.handler->addDatabaseToProjectGroup(w.database("F/x.db"), false, g);
    const auto f = w.projectFolder("site", "line", "Line");
    w.handler->linkDatabaseToProjectGroup(f.databasePath, g);
    const auto& nodes = w.handler->projectGroupNodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].caption, "G");
    EXPECT_EQ(nodes[0].imageIndex, -1);
    EXPECT_EQ(nodes[0].data.nodeKind, nodeProjectGroup);
    EXPECT_EQ(nodes[0].data.nodeIndex, 0);
    EXPECT_EQ(nodes[0].data.parentIndex, -1);
    EXPECT_EQ(nodes[0].data.group(), g);
    ASSERT_EQ(nodes[0].children.size(), 2u);
    const auto& stored = nodes[0].children[0];
    const auto& linked = nodes[0].children[1];
    EXPECT_EQ(stored.caption, "A) F");
    EXPECT_EQ(stored.imageIndex, 2);
    EXPECT_EQ(linked.caption, "B) Line");
    EXPECT_EQ(linked.imageIndex, 6);
    EXPECT_EQ(linked.data.nodeKind, nodeProject);
    EXPECT_EQ(linked.data.nodeIndex, 1);
    EXPECT_EQ(linked.data.project(), g->ProjectsList()[1]);
    ASSERT_EQ(linked.children.size(), 4u);
    const QStringList captions{"1) Line 1 IP", "2) Line 2 resistivity", "3) Borehole BH-1", "4) Grid 3D"};
    const int images[] = {3, 3, 7, 3};
    for (int t = 0; t < 4; ++t) {
        const auto& n = linked.children[static_cast<size_t>(t)];
        EXPECT_EQ(n.caption, captions[t]);
        EXPECT_EQ(n.imageIndex, images[t]);
        EXPECT_EQ(n.data.nodeKind, nodeTask);
        EXPECT_EQ(n.data.nodeIndex, t);
        EXPECT_EQ(n.data.parentIndex, 1);
        EXPECT_EQ(n.data.task(), g->ProjectsList()[1]->tasks()[static_cast<size_t>(t)]);
    }

    const TProjectTreeNode root = makeFixedTreeNode(nodeRoot);
    EXPECT_TRUE(root.caption.endsWith("'s projects"));
    EXPECT_EQ(root.imageIndex, 1);
    EXPECT_EQ(makeFixedTreeNode(nodeProjectGroupsRoot).caption, "Project Groups");
    EXPECT_EQ(makeFixedTreeNode(nodeProjectGroupsRoot).data.nodeIndex, 1);
    EXPECT_EQ(makeFixedTreeNode(nodeInstrumentsRoot).caption, "KX Instruments");
    EXPECT_EQ(makeFixedTreeNode(nodeInstrumentsRoot).data.nodeIndex, 2);
}

TEST(ProjectHandler, ExpandedStateSurvivesARebuild)
{
    HandlerWorld w;
    const auto g = w.group("G");
    const auto h = w.group("H");
    const QString db = w.database("F/x.db");
    w.handler->linkDatabaseToProjectGroup(db, g);
    w.handler->linkDatabaseToProjectGroup(db, g);
    int rebuilt = 0;
    w.handler->onTreeRebuilt = [&] { ++rebuilt; };
    w.handler->setNodeExpanded(w.groupNode(0), true);
    w.handler->setNodeExpanded(w.projectNode(0, 1), true);
    w.handler->setNodeExpanded(w.projectNode(0, 0), false);
    w.handler->linkDatabaseToProjectGroup(db, g);
    EXPECT_EQ(rebuilt, 1);
    const auto& nodes = w.handler->projectGroupNodes();
    EXPECT_TRUE(nodes[0].expanded);
    EXPECT_FALSE(nodes[1].expanded);
    EXPECT_FALSE(nodes[0].children[0].expanded);
    EXPECT_TRUE(nodes[0].children[1].expanded);
    EXPECT_FALSE(nodes[0].children[2].expanded); // new projects start collapsed
}

TEST(ProjectHandler, TheTwentySeventhProjectIsLetteredAA)
{
    HandlerWorld w;
    const auto g = w.group("G");
    const QString db = w.database("F/x.db");
    for (int i = 0; i < 27; ++i)
        w.handler->linkDatabaseToProjectGroup(db, g);
    EXPECT_EQ(w.handler->projectGroupNodes()[0].children[25].caption, "Z) F");
    EXPECT_EQ(w.handler->projectGroupNodes()[0].children[26].caption, "AA) F");
}

// ---- drops ------------------------------------------------------------------------------------

TEST(ProjectHandlerDrop, OnAGroupAsksForRawDataOnlyWhenThereIsSome)
{
    HandlerWorld w;
    const auto g = w.group("G");
    w.projectFolder("a", "P", "With raw");
    w.temp.write("src/a/P/RawData/w.bin", "w");
    const QString plain = w.database("F/x.db");
    w.prompter.answers = {PromptAnswer::Yes};
    bool handled = false;
    ASSERT_TRUE(w.handler->addFiles({w.src + "/a/P/project.db", plain}, &w.groupNode(0), handled));
    EXPECT_FALSE(handled);
    EXPECT_EQ(w.prompter.questions, QStringList({"Do you also wish to copy raw files?"}));
    EXPECT_EQ(w.prompter.questionIcons, std::vector<QuestionIcon>{QuestionIcon::Information});
    EXPECT_EQ(layout(w.storage), Layout({"G/", "G/F/", "G/F/x.db", "G/P/", "G/P/Rawdata/", "G/P/Rawdata/w.bin",
                                              "G/P/project.db"}));
    EXPECT_TRUE(g->ProjectsList()[0]->hasRawData());
    EXPECT_FALSE(g->ProjectsList()[1]->hasRawData());
}

TEST(ProjectHandlerDrop, AnsweringNoCopiesNoRawData)
{
    HandlerWorld w;
    const auto g = w.group("G");
    w.projectFolder("", "P", "With raw");
    w.prompter.answers = {PromptAnswer::No};
    bool handled = false;
    w.handler->addFile(w.src + "/P/project.db", &w.groupNode(0), handled);
    EXPECT_EQ(layout(w.storage), Layout({"G/", "G/P/", "G/P/project.db"}));
    EXPECT_FALSE(g->ProjectsList()[0]->hasRawData());
}

TEST(ProjectHandlerDrop, TheRawDataQuestionLooksBesideTheRedirectedDatabase)
{
    HandlerWorld w;
    w.group("G");
    w.projectFolder("dl", "P", "Line");
    const QString file = w.projectFile("dl/Line.brontavane", "P");
    w.prompter.answers = {PromptAnswer::Yes};
    w.handler->createProjectInGroup(w.groupNode(0), file);
    EXPECT_EQ(w.prompter.questions.size(), 1);
    EXPECT_EQ(layout(w.storage), Layout({"G/", "G/P/", "G/P/Rawdata/", "G/P/project.db"}));
}

TEST(ProjectHandlerDrop, OnProjectGroupsMakesOneNewGroupPerFile)
{
    HandlerWorld w;
    const QString a = w.database("A/x.db");
    const QString b = w.database("B/y.db");
    bool handled = false;
    const TProjectTreeNode groupsRoot = makeFixedTreeNode(nodeProjectGroupsRoot);
    w.handler->addFiles({a, b}, &groupsRoot.data, handled);
    EXPECT_EQ(layout(w.storage), Layout({"new project group/", "new project group/A/", "new project group/A/x.db",
                                              "new project group0/", "new project group0/B/",
                                              "new project group0/B/y.db"}));
    EXPECT_TRUE(w.prompter.questions.isEmpty());
}

TEST(ProjectHandlerDrop, OnOtherNodesOrNowhereAddsNothing)
{
    HandlerWorld w;
    const auto g = w.group("G");
    const QString db = w.database("F/x.db");
    w.handler->linkDatabaseToProjectGroup(db, g);
    w.handler->setProjectModified(false);
    const Layout before = w.everything();
    bool handled = false;
    EXPECT_TRUE(w.handler->addFile(db, &w.projectNode(0, 0), handled));
    const auto taskNode = w.handler->projectGroupNodes()[0].children[0].children[0].data;
    EXPECT_TRUE(w.handler->addFile(db, &taskNode, handled));
    EXPECT_FALSE(handled);
    EXPECT_EQ(w.messages(), QStringList({"File can only be added to projectgroups",
                                         "File can only be added to projectgroups"}));
    EXPECT_TRUE(w.handler->addFile(db, nullptr, handled));
    EXPECT_TRUE(handled);
    EXPECT_EQ(w.everything(), before);
    EXPECT_EQ(g->ProjectsList().size(), 1u);
    EXPECT_FALSE(w.handler->isProjectModified());
}

// ---- writing the list as it changes ----

TEST(ProjectHandlerSaveOnChange, EveryChangeIsInTheListFileAtOnce)
{
    HandlerWorld w;
    w.handler->setSaveOnChange(true);
    const auto countIn = [&](const char* text) { return QString::fromUtf8(readFileBytes(w.listFile())).count(text); };
    const auto g = w.group("G"); // made, then renamed: both written
    EXPECT_EQ(countIn("groupname=\"G\""), 1);
    EXPECT_FALSE(w.handler->isProjectModified());
    w.handler->addDatabaseToProjectGroup(w.database("F/x.db"), false, g);
    EXPECT_EQ(countIn("<Project "), 1);
    w.temp.write("storage/H/keep.txt", "h");
    ASSERT_TRUE(w.handler->moveAndMergeProjectgroup(g, "H", w.storage + "/H"));
    EXPECT_EQ(countIn("groupname=\"H\""), 1);
    w.handler->removeProject(g, g->ProjectsList()[0]);
    EXPECT_EQ(countIn("<Project "), 0);
    EXPECT_TRUE(w.messages().isEmpty()) << w.messages().join("|").toStdString();

    // A list that cannot be written is said at once, and stays modified for the next try.
    QFile::remove(w.listFile());
    ASSERT_TRUE(QDir().mkpath(w.listFile()));
    w.handler->createNewProjectGroup();
    ASSERT_EQ(w.messages().size(), 1);
    EXPECT_TRUE(w.messages()[0].startsWith("The list of project groups could not be saved: ")) << w.messages()[0].toStdString();
    EXPECT_TRUE(w.handler->isProjectModified());
    ASSERT_TRUE(QDir().rmdir(w.listFile()));
    EXPECT_TRUE(w.handler->save());
    EXPECT_EQ(countIn("<Projectgroup "), 2);
}

// ---- hard reset and shared references ---------------------------------------------------------

struct SettingsScope {
    SettingsScope(const QString& docs, int storage, const QString& other)
    {
        AppSettings = std::make_unique<TApplicationSettins>();
        AppSettings->assignFolders(docs, docs + "/shared");
        AppSettings->setStorage(storage);
        AppSettings->setStorageOtherPath(other);
    }
    ~SettingsScope() { AppSettings.reset(); }
};

TEST(ProjectHandlerReset, WritesTheOldListThenReadsTheNewFolder)
{
    HandlerWorld w;
    const auto g = w.group("G");
    w.handler->addDatabaseToProjectGroup(w.database("F/x.db"), false, g);
    const auto project = g->ProjectsList()[0];
    const auto task = project->tasks()[2];
    SettingsScope settings(w.root + "/docs", 2, w.root + "/storage2");
    w.handler->hardReset();
    EXPECT_TRUE(QFileInfo::exists(w.listFile()));
    EXPECT_FALSE(w.handler->isProjectModified());
    EXPECT_EQ(w.handler->DataStorageDir(), w.root + "/storage2");
    EXPECT_EQ(w.handler->metaFilePath(), w.root + "/storage2/projects.qevaproj");
    EXPECT_TRUE(w.handler->ProjectGroups().empty());
    EXPECT_TRUE(w.handler->projectGroupNodes().empty());
    // What a view still shows stays usable.
    EXPECT_EQ(project->name(), "F");
    EXPECT_EQ(task->name(), "Borehole BH-1");
    EXPECT_EQ(project->databaseHandler()->getTaskIDs().size(), 4u);

    // Back to the first folder: its list comes back.
    AppSettings->setStorageOtherPath(w.storage);
    w.handler->hardReset();
    ASSERT_EQ(w.handler->ProjectGroups().size(), 1u);
    EXPECT_EQ(w.handler->ProjectGroups()[0]->ProjectsList()[0]->folderName(), "F");
    EXPECT_TRUE(QFileInfo::exists(w.root + "/storage2/projects.qevaproj"));
}

TEST(ProjectHandlerReset, WithoutAStorageFolderNothingIsListedOrSaved)
{
    HandlerWorld w;
    w.group("G");
    SettingsScope settings(w.root + "/docs", 2, "relative/folder");
    w.handler->hardReset();
    EXPECT_EQ(w.handler->DataStorageDir(), "");
    EXPECT_EQ(w.handler->metaFilePath(), "");
    EXPECT_TRUE(w.handler->ProjectGroups().empty());
    EXPECT_THROW(w.handler->createNewProjectGroup(), KXException);
    w.handler->setProjectModified(true);
    EXPECT_FALSE(w.handler->save());
    // The old list was written first; nothing was made anywhere else.
    EXPECT_EQ(w.everything(), Layout({"sentinel.txt", "src/", "storage/", "storage/G/", "storage/projects.qevaproj"}));
    EXPECT_FALSE(QFileInfo::exists("projects.qevaproj"));
}

// Reading the new list throws (here: its error cannot be logged, the log lying below a plain
// file). The groups are gone by then; the tree must not go on showing them.
struct FailedReadCase {
    const char* title;
    std::function<void(const QString& listFile)> makeList;
    bool loadInsteadOfReset;
};

class ProjectHandlerFailedRead : public ::testing::TestWithParam<FailedReadCase> {};

TEST_P(ProjectHandlerFailedRead, TreeMatchesTheGroupsAfterTheError)
{
    HandlerWorld w;
    w.handler->addDatabaseToProjectGroup(w.database("F/x.db"), false, w.group("G"));
    ASSERT_EQ(w.handler->projectGroupNodes().size(), 1u);
    const QString list = w.root + "/storage2/projects.qevaproj";
    QDir().mkpath(w.root + "/storage2");
    GetParam().makeList(list);
    ErrorLogFileName = w.temp.write("plain", "x") + "/errorlog.txt";
    SettingsScope settings(w.root + "/docs", 2, w.root + "/storage2");

    if (GetParam().loadInsteadOfReset)
        EXPECT_THROW(w.handler->LoadProjectGroups(list), FileIOException);
    else
        EXPECT_THROW(w.handler->hardReset(), FileIOException);
    EXPECT_TRUE(w.handler->ProjectGroups().empty());
    EXPECT_TRUE(w.handler->projectGroupNodes().empty());
    EXPECT_TRUE(w.sentinelIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProjectHandlerFailedRead,
    ::testing::Values(
        FailedReadCase{"ResetListIsAFolder", [](const QString& list) { QDir().mkpath(list); }, false},
        FailedReadCase{"ResetListIsMalformed",
                       [](const QString& list) {
                           QFile f(list);
                           ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                           f.write("<not a list");
                       },
                       false},
        FailedReadCase{"LoadListIsAFolder", [](const QString& list) { QDir().mkpath(list); }, true}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(ProjectHandler, RemovedProjectsStayValidWhereTheyAreStillHeld)
{
    HandlerWorld w;
    const auto g = w.group("G");
    w.handler->addDatabaseToProjectGroup(w.database("F/x.db"), false, g);
    w.handler->linkDatabaseToProjectGroup(w.database("L/y.db"), g);
    const TProjectTreeNodeData viewOfTask = w.handler->projectGroupNodes()[0].children[1].children[0].data;
    const auto stored = g->ProjectsList()[0];
    w.handler->unLinkProject(g, g->ProjectsList()[1]);
    w.handler->removeProjectGroup(g);
    EXPECT_EQ(viewOfTask.task()->name(), "Line 1 IP");
    EXPECT_EQ(stored->tasks().size(), 4u);
    EXPECT_EQ(g->Name(), "G");
}

TEST(ProjectHandler, LastUsedDirectoryFollowsAddedFiles)
{
    HandlerWorld w;
    const auto g = w.group("G");
    w.handler->addDatabaseToProjectGroup(w.database("F/x.db"), false, g);
    EXPECT_EQ(LastUsedDirectory, w.src + "/F");
    w.handler->linkDatabaseToProjectGroup(w.database("L/y.db"), g);
    EXPECT_EQ(LastUsedDirectory, w.src + "/L");
}

} // namespace

namespace {

TEST(ProjectHandler, NamesFromTheInstrumentAreReadAsWindows1252AndWrittenAsValidXml)
{
    HandlerWorld w;
    const auto g = w.group("G");
    w.projectFolder("", "P", "x");
    w.temp.write("src/P/project_name.txt", "Caf\xe9 <1>\x01 & co\r\nsecond line\r\n");
    w.handler->linkDatabaseToProjectGroup(w.src + "/P/project.db", g);
    EXPECT_EQ(g->ProjectsList()[0]->name(), QStringLiteral("Caf\u00e9 <1>\u0001 & co"));
    EXPECT_EQ(w.savedList(),
              listOf(groupG({projectLine(QStringLiteral("Caf\u00e9 &lt;1&gt; &amp; co"), "%R/P/project.db", "%R", "P",
                                         true, true)})));
    TProjectHandler reread(w.storage, w.listFile());
    reread.LoadProjectGroups(w.listFile());
    ASSERT_EQ(reread.ProjectGroups().size(), 1u);
    EXPECT_EQ(reread.ProjectGroups()[0]->ProjectsList()[0]->name(), QStringLiteral("Caf\u00e9 <1> & co"));
}

} // namespace
