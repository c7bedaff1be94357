// The project handler against bad input: broken list files, project files that point elsewhere,
// copies that fail half-way, links that lead out of the storage folder.
#include "core/model/GlobalVariables.h"
#include "common/KXException.h"
#include "core/database/MM_DatabaseHandler.h"
#include "tests/core/ProjectHandlerSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace projecttest;

namespace {

// title names the generated test instance; content is written as the list file in place of a valid
// one.
struct BrokenListCase {
    const char* title;
    const char* content;
};

class BrokenListTest : public ::testing::TestWithParam<BrokenListCase> {};

TEST_P(BrokenListTest, IsReportedAndNeverOverwritten)
{
    HandlerWorld w;
    // A group made before loading lets the test show that loading a broken list also clears the
    // groups already in memory.
    w.group("Before");
    w.temp.write("storage/projects.qevaproj", GetParam().content);
    // The bytes of the broken list are kept to show that neither save nor hardReset rewrites it.
    const QByteArray before = readFileBytes(w.listFile());
    w.handler->LoadProjectGroups(w.listFile());
    // The message carries the list path and code 5, and the same code with the message text goes
    // to errorlog.txt in the temp folder.
    EXPECT_EQ(w.messages(), QStringList({"Malformed projectfile: " + w.listFile() + " (5)"}));
    EXPECT_TRUE(w.handler->ProjectGroups().empty());
    EXPECT_TRUE(w.handler->projectGroupNodes().empty()); // no node of the groups that were dropped
    EXPECT_TRUE(readFileBytes(w.temp.file("errorlog.txt")).contains("(5) Malformed projectfile: "));

    // Work goes on; the unreadable list is kept as it is by save and by a reset.
    w.handler->createNewProjectGroup();
    // While the loaded list could not be read, save returns false, adds a second message saying so
    // and leaves the file's bytes as they were.
    EXPECT_FALSE(w.handler->save());
    ASSERT_EQ(w.messages().size(), 2);
    EXPECT_TRUE(w.messages()[1].contains("could not be read")) << w.messages()[1].toStdString();
    EXPECT_EQ(readFileBytes(w.listFile()), before);
    // Settings pointing storage at another folder are installed only around the hardReset call and
    // released right after. The broken list must still be byte for byte the same.
    AppSettings = std::make_unique<TApplicationSettins>();
    AppSettings->setStorage(2);
    AppSettings->setStorageOtherPath(w.root + "/other");
    w.handler->hardReset();
    AppSettings.reset();
    EXPECT_EQ(readFileBytes(w.listFile()), before);
    EXPECT_TRUE(w.sentinelIntact());
}

// The contents cover text that is not XML, a file cut off inside an attribute, another root
// element and the right root name in lower case. The lambda names each instance after its title.
INSTANTIATE_TEST_SUITE_P(Table, BrokenListTest,
                         ::testing::Values(BrokenListCase{"NotXml", "projects, one per line\n"},
                                           BrokenListCase{"Truncated", "<?xml version=\"1.0\"?>\r\n<Projectgroups>\r\n  <Projectgroup groupname=\"G\" pa"},
                                           BrokenListCase{"WrongRoot", "<?xml version=\"1.0\"?>\r\n<Instruments/>\r\n"},
                                           BrokenListCase{"RootInOtherCase", "<projectgroups/>"}),
                         [](const auto& info) { return std::string(info.param.title); });

TEST(ProjectHandlerList, AMissingListIsReportedWithCode4)
{
    HandlerWorld w;
    // The fresh world has no list file, so loading reports code 4 together with the path.
    w.handler->LoadProjectGroups(w.listFile());
    EXPECT_EQ(w.messages(), QStringList({"Attempted to read a non-existant file: " + w.listFile() + " (4)"}));
    // A missing list may be written.
    w.handler->createNewProjectGroup();
    // Unlike a broken list, a missing list does not block saving.
    EXPECT_TRUE(w.handler->save());
}

TEST(ProjectHandlerList, AnotherExtensionIsRefusedWithCode3)
{
    HandlerWorld w;
    w.group("G");
    w.handler->save();
    // The same valid list under an upper-case extension is refused with code 3, so the extension
    // check is case sensitive. The groups loaded before stay in memory.
    QFile::copy(w.listFile(), w.storage + "/projects.QEVAPROJ");
    w.handler->LoadProjectGroups(w.storage + "/projects.QEVAPROJ");
    EXPECT_EQ(w.messages(), QStringList({"Unable to read project file (3)"}));
    EXPECT_EQ(w.handler->ProjectGroups().size(), 1u); // groups in memory are kept
}

TEST(ProjectHandlerList, AProjectWhoseDatabaseIsGoneIsDroppedAtTheNextSave)
{
    HandlerWorld w;
    // Both databases are created, and one is removed after the list naming it is written, so the
    // list points at a file that is gone.
    const QString gone = w.database("gone/project.db");
    const QString there = w.database("there/project.db");
    w.temp.write("storage/projects.qevaproj",
                 w.listText(listOf({"<Projectgroup groupname=\"G\" path=\"%S/G\">",
                                    "  <Project name=\"gone\" filePath=\"%R/gone/project.db\" workDir=\"%R\" "
                                    "folderName=\"gone\" isLinked=\"true\" hasRawData=\"false\"/>",
                                    "  <Project name=\"there\" filePath=\"%R/there/project.db\" workDir=\"%R\" "
                                    "folderName=\"there\" isLinked=\"true\" hasRawData=\"false\"/>",
                                    "</Projectgroup>"})));
    QFile::remove(gone);
    w.handler->LoadProjectGroups(w.listFile());
    EXPECT_EQ(w.messages(), QStringList({"Project " + w.src +
                                         " was not added due to error. This could be due to a changed or removed filepath."}));
    ASSERT_EQ(w.handler->ProjectGroups().size(), 1u);
    ASSERT_EQ(w.handler->ProjectGroups()[0]->ProjectsList().size(), 1u);
    // Dropping the missing project marks the handler modified, so the next save writes a list that
    // holds only the remaining project.
    EXPECT_TRUE(w.handler->isProjectModified());
    ASSERT_TRUE(w.handler->save());
    EXPECT_EQ(readFileBytes(w.listFile()),
              w.listText(listOf({"<Projectgroup groupname=\"G\" path=\"%S/G\">",
                                 "  <Project name=\"there\" filePath=\"%R/there/project.db\" workDir=\"%R\" "
                                 "folderName=\"there\" isLinked=\"true\" hasRawData=\"false\"/>",
                                 "</Projectgroup>"})));
}

TEST(ProjectHandlerList, AFileThatIsNoDatabaseIsLeftOut)
{
    HandlerWorld w;
    QDir().mkpath(w.src + "/bad");
    // The file has the database name but garbage content. The project is left out with the same
    // message as a missing file, and the last check shows the file itself is neither removed nor
    // emptied.
    kxfix::makeGarbageFile(w.src + "/bad/project.db");
    w.temp.write("storage/projects.qevaproj",
                 w.listText(listOf({"<Projectgroup groupname=\"G\" path=\"%S/G\">",
                                    "  <Project name=\"bad\" filePath=\"%R/bad/project.db\" workDir=\"%R\" "
                                    "folderName=\"bad\" isLinked=\"true\" hasRawData=\"false\"/>",
                                    "</Projectgroup>"})));
    w.handler->LoadProjectGroups(w.listFile());
    EXPECT_EQ(w.messages(), QStringList({"Project " + w.src +
                                         " was not added due to error. This could be due to a changed or removed filepath."}));
    ASSERT_EQ(w.handler->ProjectGroups().size(), 1u);
    EXPECT_TRUE(w.handler->ProjectGroups()[0]->ProjectsList().empty());
    EXPECT_EQ(readFileBytes(w.src + "/bad/project.db").isEmpty(), false);
}

// groups is 0 when the group's own path is refused, and 1 when the group loads but the project
// inside it is refused.
struct UnsafeEntryCase {
    const char* title;
    const char* groupPath;  // %S storage, %O a folder beside the storage folder
    const char* project;    // a Project element, or ""
    int groups;             // groups that load
};

class UnsafeEntryTest : public ::testing::TestWithParam<UnsafeEntryCase> {};

TEST_P(UnsafeEntryTest, IsLeftOutAndNothingOutsideIsMade)
{
    HandlerWorld w;
    // A real database at storage/G/P means the cases that climb or carry a path reach a file that
    // exists.
    QDir().mkpath(w.storage + "/G/P");
    kxfix::makeSurveyDatabase(w.storage + "/G/P/project.db", smallSurvey());
    QString group = QString::fromUtf8(GetParam().groupPath);
    // Only %O is replaced here; %S stays in the text and is handled by listText.
    group.replace("%O", w.root + "/outside");
    QStringList lines{"<Projectgroup groupname=\"X\" path=\"" + group + "\">"};
    if (*GetParam().project)
        lines << QStringLiteral("  ") + GetParam().project;
    lines << "</Projectgroup>";
    w.temp.write("storage/projects.qevaproj", w.listText(listOf(lines)));
    // The snapshot is taken after the list is written, so any folder the load creates shows up as
    // a difference.
    const Layout before = w.everything();
    w.handler->LoadProjectGroups(w.listFile());
    EXPECT_EQ(static_cast<int>(w.handler->ProjectGroups().size()), GetParam().groups);
    for (const auto& g : w.handler->ProjectGroups())
        EXPECT_TRUE(g->ProjectsList().empty());
    // Each case gives exactly one message, and the left-out entry marks the handler modified so
    // that a save would drop it from the list.
    EXPECT_EQ(w.messages().size(), 1);
    EXPECT_TRUE(w.handler->isProjectModified());
    EXPECT_EQ(w.everything(), before);
    EXPECT_FALSE(QFileInfo::exists(w.root + "/outside"));
    // What did load can be deleted without touching anything outside its own folder.
    for (const auto& g : std::vector(w.handler->ProjectGroups()))
        w.handler->deleteProjectGroup(g);
    EXPECT_TRUE(w.sentinelIntact());
    // The list file in the storage folder survives the group deletions.
    EXPECT_TRUE(QFileInfo::exists(w.storage + "/projects.qevaproj"));
}

// Group paths that lie outside, climb out of or equal the storage folder, or are relative, make
// the whole group fail to load. A stored project whose workDir is not its group, whose folder
// climbs or is empty, or whose file name carries a path is refused on its own. So are a linked
// project with a relative path and a boolean that parses to no value.
INSTANTIATE_TEST_SUITE_P(
    Table, UnsafeEntryTest,
    ::testing::Values(
        UnsafeEntryCase{"GroupOutsideTheStorage", "%O", "", 0},
        UnsafeEntryCase{"GroupClimbingOut", "%S/../outside", "", 0},
        UnsafeEntryCase{"GroupIsTheStorageItself", "%S", "", 0},
        UnsafeEntryCase{"GroupWithARelativePath", "storage/X", "", 0},
        UnsafeEntryCase{"StoredProjectOutsideItsGroup", "%S/G",
                        "<Project name=\"P\" filePath=\"project.db\" workDir=\"%S\" folderName=\"G\" isLinked=\"false\" hasRawData=\"false\"/>", 1},
        UnsafeEntryCase{"StoredProjectFolderClimbing", "%S/G",
                        "<Project name=\"P\" filePath=\"project.db\" workDir=\"%S/G\" folderName=\"..\" isLinked=\"false\" hasRawData=\"false\"/>", 1},
        UnsafeEntryCase{"StoredProjectWithoutFolder", "%S/G",
                        "<Project name=\"P\" filePath=\"P/project.db\" workDir=\"%S/G\" folderName=\"\" isLinked=\"false\" hasRawData=\"false\"/>", 1},
        UnsafeEntryCase{"StoredProjectFileWithAPath", "%S/G",
                        "<Project name=\"P\" filePath=\"../../G/P/project.db\" workDir=\"%S/G\" folderName=\"P\" isLinked=\"false\" hasRawData=\"false\"/>", 1},
        UnsafeEntryCase{"LinkedProjectRelative", "%S/G",
                        "<Project name=\"P\" filePath=\"G/P/project.db\" workDir=\"%S\" folderName=\"P\" isLinked=\"true\" hasRawData=\"false\"/>", 1},
        UnsafeEntryCase{"BooleanThatIsNone", "%S/G",
                        "<Project name=\"P\" filePath=\"project.db\" workDir=\"%S/G\" folderName=\"P\" isLinked=\"maybe\" hasRawData=\"false\"/>", 1}),
    [](const auto& info) { return std::string(info.param.title); });

struct BadProjectFileCase {
    const char* title;
    const char* content; // nullptr: the file is missing
    const char* message; // the reported text after the path
};

class BadProjectFileTest : public ::testing::TestWithParam<BadProjectFileCase> {};

TEST_P(BadProjectFileTest, AddsAndLinksNothing)
{
    HandlerWorld w;
    // Project folders named P under src and under src/dl give the bad ProjectFileDir values real
    // folders to point at.
    const auto g = w.group("G");
    w.projectFolder("", "P", "P");
    w.projectFolder("dl", "P", "P");
    const QString file = w.src + "/dl/x.brontavane";
    if (GetParam().content)
        w.temp.write("src/dl/x.brontavane", QByteArray(GetParam().content).replace("%R", w.src.toUtf8()));
    // Cleared first, so the later check shows that neither refused call marks the handler
    // modified.
    w.handler->setProjectModified(false);
    const Layout before = w.everything();
    // Add and link are both refused, each with its own message. Only the first message is checked
    // for the file path and the reason.
    EXPECT_FALSE(w.handler->addDatabaseToProjectGroup(file, true, g));
    EXPECT_FALSE(w.handler->linkDatabaseToProjectGroup(file, g));
    EXPECT_EQ(w.everything(), before);
    EXPECT_TRUE(g->ProjectsList().empty());
    EXPECT_FALSE(w.handler->isProjectModified());
    ASSERT_EQ(w.messages().size(), 2);
    EXPECT_TRUE(w.messages()[0].contains(file)) << w.messages()[0].toStdString();
    EXPECT_TRUE(w.messages()[0].contains(GetParam().message)) << w.messages()[0].toStdString();
}

// Besides a missing file, text that is not XML and a wrong root, ProjectFileDir is refused when it
// is .., an absolute path, or contains a slash or a backslash.
INSTANTIATE_TEST_SUITE_P(
    Table, BadProjectFileTest,
    ::testing::Values(
        BadProjectFileCase{"Missing", nullptr, "Attempted to read a non-existant file"},
        BadProjectFileCase{"WrongRoot", "<Projects><ProjectFileDir>P</ProjectFileDir></Projects>", "Malformed qevafile"},
        BadProjectFileCase{"NotXml", "ProjectFileDir=P", "Malformed qevafile"},
        BadProjectFileCase{"ParentFolder", "<Project><ProjectFileDir>..</ProjectFileDir></Project>", "Malformed qevafile"},
        BadProjectFileCase{"AbsoluteFolder", "<Project><ProjectFileDir>%R/P</ProjectFileDir></Project>", "Malformed qevafile"},
        BadProjectFileCase{"FolderWithASeparator", "<Project><ProjectFileDir>../P</ProjectFileDir></Project>", "Malformed qevafile"},
        BadProjectFileCase{"FolderWithABackslash", "<Project><ProjectFileDir>..\\P</ProjectFileDir></Project>", "Malformed qevafile"}),
    [](const auto& info) { return std::string(info.param.title); });

// A missing database throws instead of returning false, for add and link alike, and nothing is
// created before the throw.
TEST(ProjectHandlerBadInput, AMissingDatabaseMakesNothing)
{
    HandlerWorld w;
    const auto g = w.group("G");
    const Layout before = w.everything();
    try {
        w.handler->addDatabaseToProjectGroup(w.src + "/F/x.db", false, g);
        // Reached only if the call returns instead of throwing.
        FAIL();
    } catch (const KXException& e) {
        EXPECT_EQ(e.message(), "Could not find database: " + w.src + "/F/x.db");
    }
    EXPECT_THROW(w.handler->linkDatabaseToProjectGroup(w.src + "/F/x.db", g), KXException);
    EXPECT_EQ(w.everything(), before);
    EXPECT_TRUE(g->ProjectsList().empty());
}

TEST(ProjectHandlerBadInput, ARawDataCopyThatFailsHalfWay)
{
    HandlerWorld w;
    const auto g = w.group("G");
    w.projectFolder("", "P", "Line");
    // Three raw files of 200000 bytes each give the copy something to abort.
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        w.temp.write(QStringLiteral("src/P/RawData/") + name, QByteArray(200000, 'x'));
    int calls = 0;
    // ++calls < 3 lets the first two progress calls go on and makes the third return false, which
    // stops the copy part way.
    w.handler->rawDataCopyProgress = [&](qint64, qint64) { return ++calls < 3; };
    // The project is still added after the aborted copy, with one message about the raw files.
    ASSERT_TRUE(w.handler->addDatabaseToProjectGroup(w.src + "/P/project.db", true, g));
    EXPECT_EQ(w.messages(), QStringList({"Raw files were not added correctly. Either they were not present or "
                                         "transmission was aborted."}));
    // Only whole files, only inside the project's own folder.
    for (const auto& entry : layout(w.storage)) {
        EXPECT_EQ(entry.rfind("G/", 0), 0u) << entry;
        EXPECT_EQ(entry.find(".kxpart"), std::string::npos) << entry;
    }
    ASSERT_EQ(g->ProjectsList().size(), 1u);
    // hasRawData stays true even though the copy was cut short.
    EXPECT_TRUE(g->ProjectsList()[0]->hasRawData());
    EXPECT_TRUE(w.sentinelIntact());
    // The source raw files are all still there.
    EXPECT_EQ(layout(w.src + "/P/RawData").size(), 3u);
    ASSERT_TRUE(w.handler->save());
    // A second handler reads the saved list and still loads the group with the half-copied
    // project.
    TProjectHandler reread(w.storage, w.listFile());
    reread.LoadProjectGroups(w.listFile());
    EXPECT_EQ(reread.ProjectGroups().size(), 1u);
}

TEST(ProjectHandlerBadInput, AGroupFolderThatLinksOutIsNotLoaded)
{
    HandlerWorld w;
    w.temp.write("outside/precious.txt", "p");
    // storage/L is a symbolic link to a folder outside storage. A group whose path is that link is
    // not loaded, and the outside folder keeps only its one file.
    QFile::link(w.root + "/outside", w.storage + "/L");
    w.temp.write("storage/projects.qevaproj",
                 w.listText(listOf({"<Projectgroup groupname=\"L\" path=\"%S/L\"/>"})));
    w.handler->LoadProjectGroups(w.listFile());
    EXPECT_TRUE(w.handler->ProjectGroups().empty());
    EXPECT_EQ(w.messages().size(), 1);
    EXPECT_EQ(layout(w.root + "/outside"), Layout({"precious.txt"}));
}

TEST(ProjectHandlerBadInput, AFolderInsideAGroupThatLinksOutTakesNoFiles)
{
    HandlerWorld w;
    const auto g = w.group("G");
    w.temp.write("outside/precious.txt", "p");
    QFile::link(w.root + "/outside", g->Path() + "/F");
    w.temp.write("src/F/notes.txt", "n");
    EXPECT_THROW(w.handler->addDatabaseToProjectGroup(w.src + "/F/notes.txt", false, g), KXException);
    EXPECT_EQ(layout(w.root + "/outside"), Layout({"precious.txt"}));
    // A database from a folder of that name goes to a folder of its own.
    w.database("F/x.db");
    ASSERT_TRUE(w.handler->addDatabaseToProjectGroup(w.src + "/F/x.db", false, g));
    EXPECT_EQ(layout(w.root + "/outside"), Layout({"precious.txt"}));
    EXPECT_EQ(g->ProjectsList()[0]->folderName(), "F0");
    // Deleting the group removes the link, not what it points to.
    w.handler->deleteProjectGroup(g);
    EXPECT_EQ(layout(w.root + "/outside"), Layout({"precious.txt"}));
    EXPECT_TRUE(w.sentinelIntact());
}

TEST(ProjectHandlerBadInput, ARegisteredDownloadMustLieInItsGroup)
{
    HandlerWorld w;
    const auto g = w.group("G");
    const auto f = w.projectFolder("", "Line1_1234", "Line");
    const Layout before = w.everything();
    // The download folder is made outside group G's folder, so registering it as an instrument
    // download throws and leaves every file as it was.
    EXPECT_THROW(w.handler->addProjectFromInstrumentToProjectGroup("Line", f.databasePath, "Line1_1234", g, true),
                 KXException);
    EXPECT_EQ(w.everything(), before);
    EXPECT_TRUE(g->ProjectsList().empty());
}

TEST(ProjectHandlerBadInput, NewGroupsNeedAStorageFolder)
{
    World w;
    // Handlers with an empty or a relative storage path both throw on createNewProjectGroup. The
    // last check shows that no default-named group folder appears in the working directory.
    TProjectHandler handler("", "");
    EXPECT_THROW(handler.createNewProjectGroup(), KXException);
    TProjectHandler relative("storage", "storage/projects.qevaproj");
    EXPECT_THROW(relative.createNewProjectGroup(), KXException);
    EXPECT_FALSE(QFileInfo::exists("new project group"));
}

} // namespace
