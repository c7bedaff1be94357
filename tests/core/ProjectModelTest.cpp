// The project model: its folders, its database reader and tasks, and renaming its folder.
#include "core/model/InternalProject.h"
#include "core/model/InternalTask.h"
#include "common/KXException.h"
#include "core/database/MM_DatabaseHandler.h"
#include "tests/core/ProjectTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace projecttest;

namespace {

// A stored project G/P1/project.db below the storage folder.
struct StoredProject {
    World w;
    QString group;
    std::shared_ptr<TInternalProject> project;
    StoredProject()
        : group(w.storage + "/G")
    {
        QDir().mkpath(group + "/P1");
        kxfix::makeSurveyDatabase(group + "/P1/project.db", smallSurvey());
        project = std::make_shared<TInternalProject>(group, "P1", "project.db", "Line one", false, true);
    }
};

TEST(ProjectModel, StoredProjectPathsAndTasks)
{
    StoredProject s;
    const auto& p = *s.project;
    EXPECT_EQ(p.getPath(), s.group + "/P1");
    EXPECT_EQ(p.getRawdataPath(), s.group + "/P1/Rawdata/");
    EXPECT_EQ(p.databaseFilePath(), s.group + "/P1/project.db");
    EXPECT_EQ(p.databaseHandler()->databaseFile(), s.group + "/P1/project.db");
    EXPECT_EQ(p.name(), "Line one");
    EXPECT_EQ(p.folderName(), "P1");
    EXPECT_FALSE(p.isLinked());
    EXPECT_TRUE(p.hasRawData());
    ASSERT_EQ(p.tasks().size(), 4u);
    const int ids[] = {kxfix::IpLineTaskId, kxfix::ResLineTaskId, kxfix::BoreholeTaskId, kxfix::GridTaskId};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p.tasks()[i]->taskid(), ids[i]);
        EXPECT_EQ(p.tasks()[i]->isBHData(), ids[i] == kxfix::BoreholeTaskId);
    }
    EXPECT_EQ(p.tasks()[0]->name(), "Line 1 IP");
}

TEST(ProjectModel, RawDataFolderAsTheInstrumentWritesIt)
{
    StoredProject s;
    QDir().mkpath(s.group + "/P1/RawData");
    EXPECT_EQ(s.project->getRawdataPath(), s.group + "/P1/RawData/");
    QDir().mkpath(s.group + "/P1/Rawdata");
    EXPECT_EQ(s.project->getRawdataPath(), s.group + "/P1/Rawdata/");
}

TEST(ProjectModel, LinkedProjectPathEndsWithADelimiter)
{
    World w;
    const auto folder = w.projectFolder("site", "line", "Line");
    TInternalProject p(w.src + "/site", "line", folder.databasePath, "Line", true, true);
    EXPECT_EQ(p.getPath(), w.src + "/site/line/");
    EXPECT_EQ(p.getRawdataPath(), w.src + "/site/line/RawData/");
    EXPECT_EQ(p.databaseHandler()->databaseFile(), folder.databasePath);
    EXPECT_FALSE(p.rename("other")); // linked projects are never renamed
    EXPECT_TRUE(QFileInfo::exists(folder.databasePath));
}

TEST(ProjectModel, MissingDatabaseRaisesTheReadersError)
{
    World w;
    try {
        TInternalProject p(w.storage + "/G", "P1", "project.db", "x", false, false);
        FAIL() << "no exception";
    } catch (const KXException& e) {
        EXPECT_EQ(e.message(), "Could not find database: " + w.storage + "/G/P1/project.db");
    }
}

TEST(ProjectModel, ADatabaseWithoutTasksIsAnEmptyProject)
{
    World w;
    QDir().mkpath(w.storage + "/G/E");
    kxfix::makeEmptyDatabase(w.storage + "/G/E/project.db");
    TInternalProject p(w.storage + "/G", "E", "project.db", "empty", false, false);
    EXPECT_TRUE(p.tasks().empty());
    ASSERT_EQ(w.prompter.debugLines.size(), 1);
    EXPECT_TRUE(w.prompter.debugLines[0].endsWith(": No tasks found in database"));
    EXPECT_TRUE(p.getSummary().taskid.empty());
}

struct BadProjectCase {
    const char* folderName;
    const char* databaseFile;
    bool isLinked;
};

class BadProjectTest : public ::testing::TestWithParam<BadProjectCase> {};

TEST_P(BadProjectTest, NamesThatLeadElsewhereAreRefused)
{
    StoredProject s;
    const auto& c = GetParam();
    EXPECT_THROW(TInternalProject(s.group, c.folderName, c.databaseFile, "x", c.isLinked, false), KXException);
}

INSTANTIATE_TEST_SUITE_P(Table, BadProjectTest,
                         ::testing::Values(BadProjectCase{"", "P1/project.db", false},
                                           BadProjectCase{"..", "G/P1/project.db", false},
                                           BadProjectCase{"P1/..", "P1/project.db", false},
                                           BadProjectCase{".", "P1/project.db", false},
                                           BadProjectCase{"P1", "../P1/project.db", false},
                                           BadProjectCase{"P1", "relative/project.db", true}));

TEST(ProjectModel, RenameMovesTheFolderAndRepointsTheReader)
{
    StoredProject s;
    const auto task = s.project->tasks()[0];
    ASSERT_TRUE(s.project->rename("P2"));
    EXPECT_EQ(s.project->name(), "P2");
    EXPECT_EQ(s.project->folderName(), "P2");
    EXPECT_EQ(s.project->getPath(), s.group + "/P2");
    EXPECT_EQ(layout(s.group), Layout({"P2/", "P2/project.db"}));
    EXPECT_EQ(s.project->databaseHandler()->databaseFile(), s.group + "/P2/project.db");
    // The tasks share the reader, so their next query opens the moved file.
    EXPECT_EQ(s.project->databaseHandler()->getTaskIDs().size(), 4u);
}

struct RenameRefusedCase {
    const char* newName;
    const char* existing; // a folder made beside P1 first ("" none); "+" suffix: with a file inside
};

class RenameRefusedTest : public ::testing::TestWithParam<RenameRefusedCase> {};

TEST_P(RenameRefusedTest, ChangesNothing)
{
    StoredProject s;
    const QString existing = GetParam().existing;
    if (!existing.isEmpty()) {
        const bool withFile = existing.endsWith('+');
        const QString name = withFile ? existing.chopped(1) : existing;
        QDir().mkpath(s.group + "/" + name);
        if (withFile)
            s.w.temp.write("storage/G/" + name + "/keep.txt", "x");
    }
    const Layout before = s.w.everything();
    EXPECT_FALSE(s.project->rename(GetParam().newName));
    EXPECT_EQ(s.w.everything(), before);
    EXPECT_EQ(s.project->name(), "Line one");
    EXPECT_EQ(s.project->folderName(), "P1");
    EXPECT_EQ(s.project->databaseHandler()->databaseFile(), s.group + "/P1/project.db");
    EXPECT_TRUE(s.w.sentinelIntact());
}

INSTANTIATE_TEST_SUITE_P(Table, RenameRefusedTest,
                         ::testing::Values(RenameRefusedCase{"P3", "P3"},      // an existing empty folder
                                           RenameRefusedCase{"P3", "P3+"},     // an existing folder with files
                                           RenameRefusedCase{"P1", ""},        // its own name
                                           RenameRefusedCase{"a/b", "a"}, RenameRefusedCase{"..", ""},
                                           RenameRefusedCase{".", ""}, RenameRefusedCase{"", ""},
                                           RenameRefusedCase{"../../escaped", ""}));

TEST(ProjectModel, ParentAndDatabaseChangesRepointTheReader)
{
    StoredProject s;
    s.project->setParentDirectory(s.group);
    EXPECT_EQ(s.project->databaseHandler()->databaseFile(), s.group + "/P1/project.db");
    s.project->setParentDirectory(s.w.storage + "/H");
    EXPECT_EQ(s.project->databaseHandler()->databaseFile(), s.w.storage + "/H/P1/project.db");
    s.project->setDbRelativePath("other.db");
    EXPECT_EQ(s.project->databaseHandler()->databaseFile(), s.w.storage + "/H/P1/other.db");
}

TEST(ProjectModel, UnchangedParentOrDatabaseTextLeavesTheReaderAlone)
{
    StoredProject s;
    // The reader is pointed elsewhere first, so a write that touched it would show.
    const QString elsewhere = s.w.storage + "/elsewhere/project.db";
    s.project->databaseHandler()->setDatabaseFile(elsewhere);
    s.project->setParentDirectory(s.group);
    s.project->setDbRelativePath("project.db");
    EXPECT_EQ(s.project->databaseHandler()->databaseFile(), elsewhere);
    EXPECT_EQ(s.project->getParentDirectory(), s.group);
    EXPECT_EQ(s.project->dbRelativePath(), "project.db");
}

TEST(ProjectModel, SummaryIsBuiltOnceInTaskOrder)
{
    StoredProject s;
    const TProjectSummary a = s.project->getSummary();
    ASSERT_EQ(a.taskid.size(), 4u);
    EXPECT_EQ(a.taskName[1], "Line 2 resistivity");
    // Built once: the database may go away, the summary stays.
    QFile::remove(s.group + "/P1/project.db");
    const TProjectSummary b = s.project->getSummary();
    EXPECT_EQ(b.taskName, a.taskName);
    EXPECT_EQ(b.taskNValues, a.taskNValues);
}

TEST(ProjectModel, ATaskKeptByAViewOutlivesItsProject)
{
    StoredProject s;
    std::shared_ptr<TInternalTask> task = s.project->tasks()[1];
    s.project.reset();
    EXPECT_EQ(task->name(), "Line 2 resistivity");
    EXPECT_FALSE(task->isBHData());
}

} // namespace
