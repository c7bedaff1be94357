// Project groups: their folder, their project list and renaming the folder.
#include "core/model/InternalProject.h"
#include "core/model/InternalProjectGroup.h"
#include "core/database/MM_DatabaseHandler.h"
#include "tests/core/ProjectTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace projecttest;

namespace {

// Group G in the storage folder with a stored project P1 and a linked project from src/site/line.
struct GroupWorld {
    World w;
    std::shared_ptr<TInternalProjectGroup> group;
    std::shared_ptr<TInternalProject> stored;
    std::shared_ptr<TInternalProject> linked;
    // The stored project gets group->Path() as its parent directory, so it lives inside the
    // group's folder. The linked one gets a folder under w.src, which lets the rename test show
    // that only the stored project follows the group.
    GroupWorld()
    {
        group = std::make_shared<TInternalProjectGroup>("G", w.storage + "/G");
        QDir().mkpath(w.storage + "/G/P1");
        kxfix::makeSurveyDatabase(w.storage + "/G/P1/project.db", smallSurvey());
        stored = std::make_shared<TInternalProject>(group->Path(), "P1", "project.db", "P1", false, false);
        const auto folder = w.projectFolder("site", "line", "Line");
        linked = std::make_shared<TInternalProject>(w.src + "/site", "line", folder.databasePath, "Line", true, true);
        group->addProject(stored);
        group->addProject(linked);
    }
};

TEST(ProjectGroup, ConstructionMakesTheFolderWithItsParents)
{
    World w;
    // The trailing slash is given on purpose: Path() is expected to come back without it, and the
    // missing parents a and b must be created too.
    TInternalProjectGroup g("deep", w.storage + "/a/b/deep/");
    EXPECT_EQ(g.Path(), w.storage + "/a/b/deep");
    EXPECT_TRUE(QFileInfo(w.storage + "/a/b/deep").isDir());
    EXPECT_TRUE(g.ProjectsList().empty());
}

TEST(ProjectGroup, FindsAndRemovesProjectsByExactName)
{
    GroupWorld s;
    // The linked project was built with both "line" and "Line". Only "Line" is found, so lookup
    // goes by that name and is case sensitive.
    EXPECT_TRUE(s.group->doProjectExist("Line"));
    EXPECT_FALSE(s.group->doProjectExist("line"));
    EXPECT_EQ(s.group->findProject("P1"), s.stored);
    EXPECT_EQ(s.group->findProject("nope"), nullptr);
    // An unknown name makes removeProject return false, and both projects must still be there, as
    // the size check below confirms.
    EXPECT_FALSE(s.group->removeProject(QStringLiteral("nope")));
    ASSERT_EQ(s.group->ProjectsList().size(), 2u);
    EXPECT_TRUE(s.group->removeProject(QStringLiteral("P1")));
    ASSERT_EQ(s.group->ProjectsList().size(), 1u);
    EXPECT_EQ(s.group->ProjectsList()[0], s.linked);
    // Taken out, not freed: the caller's reference still works.
    EXPECT_EQ(s.stored->tasks().size(), 4u);
}

TEST(ProjectGroup, RenameMovesTheFolderAndItsStoredProjects)
{
    GroupWorld s;
    // Captured before the rename so that the linked project's database path can be shown unchanged
    // afterwards.
    const QString linkedDb = s.linked->databaseHandler()->databaseFile();
    ASSERT_TRUE(s.group->rename("Survey"));
    EXPECT_EQ(s.group->Name(), "Survey");
    EXPECT_EQ(s.group->Path(), s.w.storage + "/Survey");
    // The layout holds only the new name, so nothing is left behind under G and nothing from the
    // linked project was moved in.
    EXPECT_EQ(layout(s.w.storage), Layout({"Survey/", "Survey/P1/", "Survey/P1/project.db"}));
    EXPECT_EQ(s.stored->getParentDirectory(), s.w.storage + "/Survey");
    EXPECT_EQ(s.stored->databaseHandler()->databaseFile(), s.w.storage + "/Survey/P1/project.db");
    EXPECT_EQ(s.linked->databaseHandler()->databaseFile(), linkedDb);
    // Reading the task IDs after the move shows that the moved database still opens and yields its
    // four tasks.
    EXPECT_EQ(s.stored->databaseHandler()->getTaskIDs().size(), 4u);
}

// newName is the name that must be refused. makeExisting first creates storage/Taken, and
// existingHasFile puts a file into it, so the clash is tried with an empty and with a non-empty
// folder.
struct RefusedCase {
    const char* newName;
    bool makeExisting;
    bool existingHasFile;
};

class GroupRenameRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(GroupRenameRefusedTest, ChangesNothing)
{
    GroupWorld s;
    if (GetParam().makeExisting) {
        QDir().mkpath(s.w.storage + "/Taken");
        if (GetParam().existingHasFile)
            s.w.temp.write("storage/Taken/a.txt", "x");
    }
    // A snapshot of every file and folder, compared after the refused rename to show that no
    // partial move was left behind.
    const Layout before = s.w.everything();
    EXPECT_FALSE(s.group->rename(GetParam().newName));
    EXPECT_EQ(s.w.everything(), before);
    EXPECT_EQ(s.group->Name(), "G");
    EXPECT_EQ(s.group->Path(), s.w.storage + "/G");
    EXPECT_EQ(s.stored->databaseHandler()->databaseFile(), s.w.storage + "/G/P1/project.db");
    EXPECT_TRUE(s.w.sentinelIntact());
}

// Refused names: an existing folder, empty or not; a name with a separator; the parent reference;
// the empty name; the group's current name; and a name with a line break.
INSTANTIATE_TEST_SUITE_P(Table, GroupRenameRefusedTest,
                         ::testing::Values(RefusedCase{"Taken", true, false}, RefusedCase{"Taken", true, true},
                                           RefusedCase{"a/b", false, false}, RefusedCase{"..", false, false},
                                           RefusedCase{"", false, false}, RefusedCase{"G", false, false},
                                           RefusedCase{"x\ny", false, false}));

} // namespace
