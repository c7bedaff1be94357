// The explorer's commands for groups, projects and tasks, through its popups and double clicks.
#include "tests/app/ProjectExplorerSupport.h"
#include "app/explorer/ProjectExplorerTree.h"

#include "core/model/GlobalVariables.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalProjectGroup.h"
#include "common/KXException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QRadioButton>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

using namespace explorertest;

namespace {

// Views that record how they were made; the kind of view made last and the state of the
// explorer and cursor while it was made.
struct ViewRecorder {
    QStringList made;
    // These two flags are overwritten each time the factory runs, so they describe the last view
    // made. The defaults are the values a factory that never ran would fail to prove.
    bool explorerEnabledWhileMaking = true;
    bool waitCursorWhileMaking = false;
    // When set, the factory throws before it appends to made or creates a view, so a failing
    // command leaves made unchanged.
    bool fail = false;
    // Each LoggingView writes into this log for as long as it lives, so the recorder must outlive
    // every view it made.
    QStringList log;

    // This replaces the explorer's table and summary factories with closures that capture this
    // recorder and the world by reference. Both must therefore outlive the window; this is why one
    // test declares its recorder before its world.
    void install(ExplorerWorld& w)
    {
        auto note = [this, &w](const QString& what) -> TWindowToolBaseFrame* {
            explorerEnabledWhileMaking = w.tree().isEnabled();
            const QCursor* cursor = QGuiApplication::overrideCursor();
            // The state only counts as a wait cursor when an override cursor is set and its shape
            // is WaitCursor; a missing cursor reads as false.
            waitCursorWhileMaking = cursor && cursor->shape() == Qt::WaitCursor;
            if (fail)
                throw KXException(QStringLiteral("The view failed"));
            made << what;
            return new LoggingView(w.window->getWindowBaseParams(), what, &log);
        };
        // The window parameters, tab host and export state are ignored; only the project name and
        // task index go into the view's description.
        w.explorer().views.tableView = [note](const TWindowBaseParams&, const std::shared_ptr<TInternalProject>& project,
                                              int taskIndex, TDockableWindowControl*, TExportDialogState&) {
            return note(QStringLiteral("table %1 %2").arg(project->name()).arg(taskIndex));
        };
        w.explorer().views.summaryView = [note](const TWindowBaseParams&, const std::shared_ptr<TInternalProject>& project,
                                                TMenuController*) {
            return note(QStringLiteral("summary %1").arg(project->name()));
        };
    }
};

// A Line project is imported into one group before the recorder is installed, so the import itself
// records no views.
struct CommandWorld : ExplorerWorld {
    ViewRecorder views;
    CommandWorld()
    {
        groupWithImport(surveyDatabase(QStringLiteral("KX_line"), QStringLiteral("Line")));
        views.install(*this);
    }
    // The views write into the recorder's log until they close: the window goes first.
    ~CommandWorld()
    {
        window->close();
        window.reset();
    }
    // The tests compare these captions with the recorder's strings, which shows that each
    // LoggingView is captioned with its description.
    QStringList tabs() const { return tabCaptions(*window->tabHost()); }
};

struct ViewCase {
    const char* name;
    std::function<void(CommandWorld&)> act;
    const char* expectedView;
};

// Two routes lead to each kind of view: a double click or View in Table on a task opens a table,
// and a double click or Project Summary on the project opens the summary.
const ViewCase viewCases[] = {
    {"DoubleClickTask", [](CommandWorld& w) { w.doubleClick(w.task(0, 0, 1)); }, "table Line 1"},
    {"ViewInTable", [](CommandWorld& w) { w.choose(w.task(0, 0, 2), QStringLiteral("miViewInTable")); }, "table Line 2"},
    {"DoubleClickProject", [](CommandWorld& w) { w.doubleClick(w.project(0, 0)); }, "summary Line"},
    {"ViewProjectSummary", [](CommandWorld& w) { w.choose(w.project(0, 0), QStringLiteral("miProjectSummary")); },
     "summary Line"},
};

class ExplorerViewCommandTest : public ::testing::TestWithParam<ViewCase> {};

} // namespace

// The view must be made exactly once and docked under its description. While the factory ran, the
// explorer must have been disabled and the wait cursor shown. Afterwards the explorer must be
// enabled again, the cursor gone and no message raised.
TEST_P(ExplorerViewCommandTest, DocksTheViewWithTheExplorerDisabledAndTheWaitCursorMeanwhile)
{
    CommandWorld world;
    GetParam().act(world);
    EXPECT_EQ(world.views.made, QStringList{GetParam().expectedView});
    EXPECT_EQ(world.tabs(), QStringList{GetParam().expectedView});
    EXPECT_FALSE(world.views.explorerEnabledWhileMaking);
    EXPECT_TRUE(world.views.waitCursorWhileMaking);
    EXPECT_TRUE(world.tree().isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(world.messages().isEmpty()) << world.messages().join('\n').toStdString();
}

// The single message is the thrown exception's own text. No tab may be added, and the explorer and
// cursor must be restored. The same command is then repeated without the failure, and it must dock
// its view, which shows that the failure left nothing stuck.
TEST_P(ExplorerViewCommandTest, AViewThatFailsGivesOneMessageAndTheExplorerKeepsWorking)
{
    CommandWorld world;
    world.views.fail = true;
    GetParam().act(world);
    EXPECT_EQ(world.messages(), QStringList{"The view failed"});
    EXPECT_TRUE(world.tabs().isEmpty());
    EXPECT_TRUE(world.tree().isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    world.views.fail = false;
    GetParam().act(world);
    EXPECT_EQ(world.tabs(), QStringList{GetParam().expectedView});
}

INSTANTIATE_TEST_SUITE_P(Commands, ExplorerViewCommandTest, ::testing::ValuesIn(viewCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each double click on a group toggles it exactly once and makes no view. On a project, the double
// click toggles the node and also opens its summary.
TEST(ExplorerDoubleClick, TogglesTheNodeOnceAndOpensNothingForAGroup)
{
    CommandWorld world;
    QTreeWidgetItem* group = world.group(0);
    group->setExpanded(false);
    world.doubleClick(group);
    EXPECT_TRUE(group->isExpanded());
    world.doubleClick(group);
    EXPECT_FALSE(group->isExpanded());
    EXPECT_TRUE(world.views.made.isEmpty());
    QTreeWidgetItem* project = world.project(0, 0);
    // The project's starting expansion is not fixed by the setup, so the check only requires that
    // it changed.
    const bool wasExpanded = project->isExpanded();
    world.doubleClick(project);
    EXPECT_NE(project->isExpanded(), wasExpanded);
    EXPECT_EQ(world.views.made, QStringList{"summary Line"});
}

TEST(ExplorerDoubleClick, OpensTheTableOfATaskWithoutDataToo)
{
    // The popup's "View in Table" is off for such a task; the double click leaves it to the view.
    ViewRecorder views; // outlives the window and its views
    ExplorerWorld world;
    // The NoReadyPoints variant builds a survey whose task 4 has no data points ready for the
    // table.
    kxfix::SurveyOptions options = smallSurvey();
    options.variant = kxfix::Variant::NoReadyPoints;
    world.groupWithImport(world.surveyDatabase(QStringLiteral("KX_unready"), QStringLiteral("Unready"), options));
    // The recorder is installed after the import, on a world declared after it, so the views it
    // makes are destroyed before it is.
    views.install(world);
    world.doubleClick(world.task(0, 0, 4));
    EXPECT_EQ(views.made, QStringList{"table Unready 4"});
}

// ---- project groups ---------------------------------------------------------------------------

TEST(ExplorerGroupCommands, CreateProjectGroupMakesAGroupWithItsFolder)
{
    ExplorerWorld world;
    // The first group is named "new project group", and a second create must pick a different
    // name. Both groups must get a folder of that name under storage().
    ASSERT_TRUE(world.choose(world.groupsNode(), QStringLiteral("miProjectGroupRootNewProjectGroup")));
    ASSERT_TRUE(world.choose(world.groupsNode(), QStringLiteral("miProjectGroupRootNewProjectGroup")));
    ASSERT_EQ(world.groupsNode()->childCount(), 2);
    EXPECT_EQ(world.group(0)->text(0), QStringLiteral("new project group"));
    EXPECT_NE(world.group(1)->text(0), world.group(0)->text(0));
    for (int g = 0; g < 2; ++g)
        EXPECT_TRUE(QFileInfo(world.storage() + QLatin1Char('/') + world.group(g)->text(0)).isDir());
}

namespace {

struct GroupRenameCase {
    const char* name;
    // A nullopt value answers the text prompt as cancelled.
    std::optional<QString> typed;
    QString expectedName;    // the first group's name afterwards
    // These are substrings that the messages shown must contain, in order, while questions must
    // match the prompter's list exactly.
    QStringList messages;
    QStringList questions;
    QString messageTitle; // of the message, when there is one
};

// This is the text expected in the message for names that contain a path separator or that point
// to a parent folder.
const QString invalidName = QStringLiteral("cannot be used as a name");

// Trimmed spaces, the same name, a cancel and a blank entry all pass silently; only trimming
// changes anything. The name "second" belongs to the other group. "loose folder" exists on disk,
// so the user is asked whether to merge, and with no answer queued the group stays "first". "loose
// file" is a plain file, so the rename fails.
const GroupRenameCase groupRenameCases[] = {
    {"NewName", QStringLiteral("Survey 2026"), "Survey 2026", {}, {}, {}},
    {"Trimmed", QStringLiteral("  Padded  "), "Padded", {}, {}, {}},
    {"SameName", QStringLiteral("first"), "first", {}, {}, {}},
    {"Cancelled", std::nullopt, "first", {}, {}, {}},
    {"Blank", QStringLiteral("   "), "first", {}, {}, {}},
    {"OtherGroupsName", QStringLiteral("second"), "first", {"Projectgroup already exists"}, {}, "Unvalid name"},
    {"ExistingFolderNotMerged", QStringLiteral("loose folder"), "first", {},
     {"Directory with that name already exists. Merge folders?"}, {}},
    {"FileOfThatName", QStringLiteral("loose file"), "first",
     {"Rename failed make sure directory and files are not used by other programs"}, {}, "Rename failed"},
    {"Slash", QStringLiteral("a/b"), "first", {invalidName}, {}, {}},
    {"Parent", QStringLiteral(".."), "first", {invalidName}, {}, {}},
    {"Escape", QStringLiteral("../escape"), "first", {invalidName}, {}, {}},
    {"Backslash", QStringLiteral("a\\b"), "first", {invalidName}, {}, {}},
};

class ExplorerGroupRenameTest : public ::testing::TestWithParam<GroupRenameCase> {};

// The first group comes from the import and holds the project KX_a; the second is created empty.
// Through queued text answers they are renamed "first" and "second". A loose folder and a loose
// file are then placed in storage, and every prompter list is cleared so that each case sees only
// its own prompts.
struct TwoGroups : ExplorerWorld {
    TwoGroups()
    {
        groupWithImport(surveyDatabase(QStringLiteral("KX_a"), QStringLiteral("A")));
        choose(groupsNode(), QStringLiteral("miProjectGroupRootNewProjectGroup"));
        prompter.textAnswers.push_back(QStringLiteral("first"));
        choose(group(0), QStringLiteral("miProjectGroupRename"));
        prompter.textAnswers.push_back(QStringLiteral("second"));
        choose(group(1), QStringLiteral("miProjectGroupRename"));
        QDir().mkpath(storage() + QStringLiteral("/loose folder"));
        QFile file(storage() + QStringLiteral("/loose file"));
        // Opening for writing creates an empty file named "loose file"; it is closed when the
        // QFile goes out of scope.
        file.open(QIODevice::WriteOnly);
        prompter.messages.clear();
        prompter.messageTitles.clear();
        prompter.questions.clear();
        prompter.questionTitles.clear();
        prompter.questionIcons.clear();
    }
};

} // namespace

// A refused or unchanged rename must leave the disk layout exactly as it was. A real rename must
// move the folder, leave no "first" folder behind and still load the project's four tasks from the
// new place.
TEST_P(ExplorerGroupRenameTest, RenamesOnlyToAFreeSingleName)
{
    const GroupRenameCase& c = GetParam();
    TwoGroups world;
    ASSERT_EQ(world.group(0)->text(0), QStringLiteral("first"));
    const auto before = layout(world.home.path());
    world.prompter.textAnswers.push_back(c.typed);
    ASSERT_TRUE(world.choose(world.group(0), QStringLiteral("miProjectGroupRename")));
    EXPECT_EQ(world.group(0)->text(0), c.expectedName);
    ASSERT_EQ(world.messages().size(), c.messages.size()) << world.messages().join('\n').toStdString();
    for (int i = 0; i < c.messages.size(); ++i)
        EXPECT_TRUE(world.messages()[i].contains(c.messages[i])) << world.messages()[i].toStdString();
    EXPECT_EQ(world.prompter.questions, c.questions);
    // The title is checked only for cases that expect a message; the others may leave
    // messageTitles empty.
    if (!c.messageTitle.isEmpty()) {
        EXPECT_EQ(world.prompter.messageTitles, QStringList{c.messageTitle});
    }
    if (!c.questions.isEmpty()) {
        EXPECT_EQ(world.prompter.questionTitles, QStringList{"Directory exists"});
        // Asked plainly, without the question mark.
        EXPECT_EQ(world.prompter.questionIcons, std::vector<QuestionIcon>{QuestionIcon::None});
    }
    // An expected name of "first" marks a case where the group kept its name, so nothing on disk
    // may differ.
    if (c.expectedName == QStringLiteral("first")) {
        EXPECT_EQ(layout(world.home.path()), before);
    } else {
        EXPECT_TRUE(QFileInfo(world.storage() + QLatin1Char('/') + c.expectedName).isDir());
        EXPECT_FALSE(QFileInfo::exists(world.storage() + QStringLiteral("/first")));
        // The stored project followed its group's folder and still opens.
        EXPECT_EQ(world.project(0, 0)->childCount(), 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, ExplorerGroupRenameTest, ::testing::ValuesIn(groupRenameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Answering Yes to the merge question renames the group to the existing folder's name and moves
// the project inside it. The old folder must be gone and no message may be shown.
TEST(ExplorerGroupCommands, RenameOntoAnExistingFolderMergesWhenTheUserAgrees)
{
    TwoGroups world;
    world.prompter.textAnswers.push_back(QStringLiteral("loose folder"));
    world.prompter.answers.push_back(PromptAnswer::Yes);
    ASSERT_TRUE(world.choose(world.group(0), QStringLiteral("miProjectGroupRename")));
    EXPECT_EQ(world.prompter.questionTitles, QStringList{"Directory exists"});
    EXPECT_TRUE(world.messages().isEmpty()) << world.messages().join('\n').toStdString();
    EXPECT_EQ(world.group(0)->text(0), QStringLiteral("loose folder"));
    EXPECT_FALSE(QFileInfo::exists(world.storage() + QStringLiteral("/first")));
    EXPECT_TRUE(QFileInfo(world.storage() + QStringLiteral("/loose folder/KX_a/project.db")).isFile());
}

// A plain file named KX_a inside the target blocks the group's project folder from being moved in.
// The single message, titled Error, must name the target and the old path, and the project's
// database must still be under the old path.
TEST(ExplorerGroupCommands, AMergeThatCannotMoveEverythingSaysWhereTheFilesAre)
{
    TwoGroups world;
    const QString oldPath = world.handler().ProjectGroups().front()->Path();
    const QString target = world.storage() + QStringLiteral("/loose folder");
    // A file where the group's project folder would go: that folder cannot be moved in.
    QFile blocker(target + QStringLiteral("/KX_a"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    world.prompter.textAnswers.push_back(QStringLiteral("loose folder"));
    world.prompter.answers.push_back(PromptAnswer::Yes);
    ASSERT_TRUE(world.choose(world.group(0), QStringLiteral("miProjectGroupRename")));
    ASSERT_EQ(world.messages().size(), 1) << world.messages().join('\n').toStdString();
    EXPECT_EQ(world.messages().front(),
              QStringLiteral("Some file or directory could not be moved. You may need to manually move back files from ") +
                  target + QStringLiteral(" to ") + oldPath);
    EXPECT_EQ(world.prompter.messageTitles, QStringList{"Error"});
    EXPECT_TRUE(QFileInfo(oldPath + QStringLiteral("/KX_a/project.db")).isFile());
}

namespace {

// The linked flag picks the link command instead of import for setting up. The question, title and
// messages are the exact texts expected, and removed says whether the project node must be gone
// afterwards.
struct RemoveCase {
    const char* name;
    bool linked;
    bool deleteItem; // the hidden "&Delete" command instead of "&Remove from tree"
    PromptAnswer answer;
    QString question;
    QString title;
    QStringList messages;
    QString messageTitle; // of the message, when there is one
    bool removed;
};

// Stored projects are removed and linked ones unlinked. The hidden Delete asks about deleting data
// for a stored project, but uses the unlink question, differently punctuated, for a linked one.
// Every Delete case here answers No.
const RemoveCase removeCases[] = {
    {"StoredYes", false, false, PromptAnswer::Yes,
     "Are you sure you wish to remove the project Line? (No data will be deleted from disk)", "Remove project", {}, {}, true},
    {"StoredNo", false, false, PromptAnswer::No,
     "Are you sure you wish to remove the project Line? (No data will be deleted from disk)", "Remove project",
     {"Nothing was removed"}, "Remove project cancelled", false},
    {"LinkedYes", true, false, PromptAnswer::Yes,
     "Are you sure you wish to unlink the project Line? (No data will be deleted from disk)", "Unlink project", {}, {}, true},
    {"LinkedNo", true, false, PromptAnswer::No,
     "Are you sure you wish to unlink the project Line? (No data will be deleted from disk)", "Unlink project",
     {"Nothing was unlinked"}, "Unlink project cancelled", false},
    {"DeleteLinkedNo", true, true, PromptAnswer::No,
     "Are you sure you wish to unlink the project Line? No data will be deleted from disk.", "Unlink project",
     {"Nothing was unlinked"}, "Unlink project cancelled", false},
    {"DeleteStoredNo", false, true, PromptAnswer::No,
     "Are you sure you wish to delete the project Line, all its corresponding data?", "Delete project",
     {"Nothing was deleted"}, "Delete project cancelled", false},
};

class ExplorerProjectRemoveTest : public ::testing::TestWithParam<RemoveCase> {};

} // namespace

// The project is imported or linked, the setup prompts are cleared, and both the home and the
// sources folders are snapshotted. After the answered question, only the tree may have changed:
// neither folder may differ, so a linked source file is never touched.
TEST_P(ExplorerProjectRemoveTest, AsksAndTakesTheProjectOutOfTheTreeWithoutTouchingTheDisk)
{
    const RemoveCase& c = GetParam();
    ExplorerWorld world;
    const QString database = world.surveyDatabase(QStringLiteral("KX_line"), QStringLiteral("Line"));
    world.choose(world.groupsNode(), QStringLiteral("miProjectGroupRootNewProjectGroup"));
    world.prompter.fileAnswers.push_back(database);
    world.choose(world.group(0), c.linked ? QStringLiteral("miProjectLinkDatabase") : QStringLiteral("miProjectGroupNewProject"));
    ASSERT_EQ(world.group(0)->childCount(), 1);
    world.prompter.messages.clear();
    world.prompter.messageTitles.clear();
    world.prompter.questions.clear();
    world.prompter.questionTitles.clear();
    const auto before = layout(world.home.path());
    const auto sourcesBefore = layout(world.sources.path());

    world.prompter.answers.push_back(c.answer);
    // The hidden delete is called directly, with no popup, so the project is made the tree's
    // current item first.
    world.tree().setCurrentItem(world.project(0, 0));
    if (c.deleteItem)
        world.explorer().miProjectDeleteClick(); // hidden in the popup
    else
        ASSERT_TRUE(world.choose(world.project(0, 0), QStringLiteral("miProjectRemove")));
    EXPECT_EQ(world.prompter.questions, QStringList{c.question});
    EXPECT_EQ(world.prompter.questionTitles, QStringList{c.title});
    EXPECT_EQ(world.messages(), c.messages);
    // A message title is expected only when a message is expected; a Yes answer shows neither.
    EXPECT_EQ(world.prompter.messageTitles, c.messages.isEmpty() ? QStringList{} : QStringList{c.messageTitle});
    EXPECT_EQ(world.group(0)->childCount(), c.removed ? 0 : 1);
    EXPECT_EQ(layout(world.home.path()), before);
    EXPECT_EQ(layout(world.sources.path()), sourcesBefore);
}

INSTANTIATE_TEST_SUITE_P(Answers, ExplorerProjectRemoveTest, ::testing::ValuesIn(removeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Answering No keeps the group and reports "Nothing was removed". A second attempt answered Yes
// takes the group out of the tree, but its folder and the project's database stay on disk.
TEST(ExplorerGroupCommands, RemoveFromTreeAsksAndKeepsTheFolder)
{
    CommandWorld world;
    const QString folder = world.handler().ProjectGroups().front()->Path();
    world.prompter.answers.push_back(PromptAnswer::No);
    ASSERT_TRUE(world.choose(world.group(0), QStringLiteral("miProjectGroupRemove")));
    EXPECT_EQ(world.prompter.questions,
              QStringList{"Are you sure you wish to remove the project group new project group, all its projects? (No "
                          "data will be deleted from disk)"});
    EXPECT_EQ(world.prompter.questionTitles, QStringList{"Remove project group"});
    EXPECT_EQ(world.messages(), QStringList{"Nothing was removed"});
    // QStringList::value returns an empty string for an out-of-range index, so an empty title list
    // fails the comparison instead of crashing.
    EXPECT_EQ(world.prompter.messageTitles.value(world.prompter.messageTitles.size() - 1),
              QStringLiteral("Remove projectgroup cancelled"));
    EXPECT_EQ(world.groupsNode()->childCount(), 1);

    world.prompter.answers.push_back(PromptAnswer::Yes);
    ASSERT_TRUE(world.choose(world.group(0), QStringLiteral("miProjectGroupRemove")));
    EXPECT_EQ(world.groupsNode()->childCount(), 0);
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/KX_line/project.db")).isFile());
}

// Answering No to the hidden delete shows the delete question and a cancel message, and leaves
// both the group node and its files.
TEST(ExplorerGroupCommands, HiddenDeleteAsksAndNoDeletesNothing)
{
    CommandWorld world;
    const QString folder = world.handler().ProjectGroups().front()->Path();
    world.prompter.answers.push_back(PromptAnswer::No);
    world.tree().setCurrentItem(world.group(0));
    world.explorer().miProjectGroupDeleteClick(); // hidden in the popup
    EXPECT_EQ(world.prompter.questions,
              QStringList{"Are you sure you wish to delete the project group new project group, all its projects and "
                          "their corresponding data?"});
    EXPECT_EQ(world.prompter.questionTitles, QStringList{"Delete project group"});
    EXPECT_EQ(world.messages(), QStringList{"Nothing was deleted"});
    EXPECT_EQ(world.prompter.messageTitles, QStringList{"Delete projectgroup cancelled"});
    EXPECT_EQ(world.groupsNode()->childCount(), 1);
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/KX_line/project.db")).isFile());
}

// ---- projects ---------------------------------------------------------------------------------

TEST(ExplorerProjectCommands, RenameGivesTheFolderTheNewName)
{
    // The typed " Renamed " is trimmed to "Renamed". The project folder inside the group is
    // renamed, the old KX_line folder is gone, and the project still loads its four tasks.
    CommandWorld world;
    const QString group = world.handler().ProjectGroups().front()->Path();
    world.prompter.textAnswers.push_back(QStringLiteral(" Renamed "));
    ASSERT_TRUE(world.choose(world.project(0, 0), QStringLiteral("miProjectRename")));
    EXPECT_TRUE(world.messages().isEmpty()) << world.messages().join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(group + QStringLiteral("/Renamed/project.db")).isFile());
    EXPECT_FALSE(QFileInfo::exists(group + QStringLiteral("/KX_line")));
    EXPECT_EQ(world.project(0, 0)->childCount(), 4);
}

// The name "taken" collides with a folder created beside the project, and the other names are
// path-like. Each must give exactly one message, and the disk must stay unchanged after every
// attempt.
TEST(ExplorerProjectCommands, RenameRefusesATakenOrInvalidNameAndChangesNothing)
{
    CommandWorld world;
    const QString group = world.handler().ProjectGroups().front()->Path();
    QDir().mkpath(group + QStringLiteral("/taken"));
    const auto before = layout(world.home.path());
    for (const QString& name : {QStringLiteral("taken"), QStringLiteral("../out"), QStringLiteral("a/b"), QStringLiteral("..")}) {
        // Clearing on each pass lets the check require exactly one message per refused name.
        world.prompter.messages.clear();
        world.prompter.textAnswers.push_back(name);
        ASSERT_TRUE(world.choose(world.project(0, 0), QStringLiteral("miProjectRename")));
        ASSERT_EQ(world.messages().size(), 1) << name.toStdString();
        if (name == QStringLiteral("taken")) {
            EXPECT_EQ(world.messages().front(), QStringLiteral("Make sure that name is unique"));
            EXPECT_EQ(world.prompter.messageTitles.back(), QStringLiteral("Unvalid foldername"));
        } else {
            EXPECT_TRUE(world.messages().front().contains(invalidName)) << world.messages().front().toStdString();
        }
        EXPECT_EQ(layout(world.home.path()), before) << name.toStdString();
    }
    // The node text still ends with the project's name, so no refused rename reached the tree.
    EXPECT_TRUE(world.project(0, 0)->text(0).endsWith(QStringLiteral(") Line")));
}

// The replaced openUrl records each URL and reports success. The project and the group folders
// must be opened as local-file URLs whose cleaned paths equal the paths the model holds.
TEST(ExplorerFolders, OpenLocationOpensOnlyAnExistingFolder)
{
    CommandWorld world;
    QList<QUrl> opened;
    world.explorer().openUrl = [&opened](const QUrl& url) {
        opened << url;
        return true;
    };
    const auto group = world.handler().ProjectGroups().front();
    const auto project = group->ProjectsList().front();
    ASSERT_TRUE(world.choose(world.project(0, 0), QStringLiteral("miProjectOpenExplorer")));
    ASSERT_TRUE(world.choose(world.group(0), QStringLiteral("miProjectGroupOpenExplorer")));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(QDir::cleanPath(opened[0].toLocalFile()), QDir::cleanPath(project->getPath()));
    EXPECT_EQ(QDir::cleanPath(opened[1].toLocalFile()), QDir::cleanPath(group->Path()));
    EXPECT_TRUE(world.messages().isEmpty());

    // A folder that went away, or a file where the folder was: a message, nothing opened.
    const QString path = project->getPath();
    ASSERT_TRUE(QDir(path).removeRecursively());
    ASSERT_TRUE(world.choose(world.project(0, 0), QStringLiteral("miProjectOpenExplorer")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(world.choose(world.project(0, 0), QStringLiteral("miProjectOpenExplorer")));
    EXPECT_EQ(opened.size(), 2);
    ASSERT_EQ(world.messages().size(), 2);
    EXPECT_TRUE(world.messages()[0].contains(QStringLiteral("does not exist")));
}

// ---- import and link --------------------------------------------------------------------------

TEST(ExplorerImport, CancelledDialogsSayTheirTextAndKeepTheLastFolder)
{
    // No file answers are queued, so both the import and the link dialogs return as cancelled.
    // Each reports its own text, and LastUsedDirectory keeps the folder it held. Both dialogs must
    // open in that folder, and the import dialog's filter must list the accepted file types.
    ExplorerWorld world;
    world.choose(world.groupsNode(), QStringLiteral("miProjectGroupRootNewProjectGroup"));
    LastUsedDirectory = world.sources.path();
    ASSERT_TRUE(world.choose(world.group(0), QStringLiteral("miProjectGroupNewProject")));
    ASSERT_TRUE(world.choose(world.group(0), QStringLiteral("miProjectLinkDatabase")));
    EXPECT_EQ(world.messages(), (QStringList{"Open file was cancelled", "Link file was cancelled"}));
    EXPECT_EQ(LastUsedDirectory, world.sources.path());
    EXPECT_EQ(world.prompter.openFolders, (QStringList{world.sources.path(), world.sources.path()}));
    EXPECT_EQ(world.prompter.openFilters.value(0),
              QStringLiteral("Database files, QEVA or brontavane files|*.db;*.QEVA;*.brontavane"));
    EXPECT_EQ(world.group(0)->childCount(), 0);
}

TEST(ExplorerImport, ImportCopiesAndLinkPointsAndTheLastFolderFollows)
{
    ExplorerWorld world;
    const QString stored = world.surveyDatabase(QStringLiteral("KX_stored"), QStringLiteral("Stored"));
    QDir().mkpath(world.sources.path() + QStringLiteral("/other"));
    const QString linked = world.surveyDatabase(QStringLiteral("other/KX_linked"), QStringLiteral("Linked"));
    world.choose(world.groupsNode(), QStringLiteral("miProjectGroupRootNewProjectGroup"));
    world.prompter.fileAnswers.push_back(stored);
    // Yes answers the raw-files question asked by the import. The progress callback always returns
    // true, so the copy runs to the end.
    world.prompter.answers.push_back(PromptAnswer::Yes); // with the raw data
    world.handler().rawDataCopyProgress = [](qint64, qint64) { return true; };
    ASSERT_TRUE(world.choose(world.group(0), QStringLiteral("miProjectGroupNewProject")));
    // LastUsedDirectory follows the folder of the file just chosen, for import and for link alike.
    EXPECT_EQ(LastUsedDirectory, QFileInfo(stored).absolutePath());
    world.prompter.fileAnswers.push_back(linked);
    ASSERT_TRUE(world.choose(world.group(0), QStringLiteral("miProjectLinkDatabase")));
    EXPECT_EQ(LastUsedDirectory, QFileInfo(linked).absolutePath());
    // Only the import asked the raw-files question; the link that followed asked nothing.
    EXPECT_EQ(world.prompter.questions, QStringList{"Do you also wish to copy raw files?"});
    EXPECT_EQ(world.prompter.questionIcons, std::vector<QuestionIcon>{QuestionIcon::Information});
    EXPECT_TRUE(world.messages().isEmpty()) << world.messages().join('\n').toStdString();

    ASSERT_EQ(world.group(0)->childCount(), 2);
    const auto& projects = world.handler().ProjectGroups().front()->ProjectsList();
    // After each command the new project is in sight: selected, in its expanded group.
    struct Reveal {
        const char* what;
        const char* command;
        QString file;
    };
    const Reveal reveals[] = {{"import", "miProjectGroupNewProject", stored}, {"link", "miProjectLinkDatabase", linked}};
    for (const Reveal& r : reveals) {
        // The group is collapsed and the current item moved to the root, so that any selection and
        // expansion seen afterwards must have been set by the command itself.
        world.group(0)->setExpanded(false);
        world.tree().setCurrentItem(world.groupsNode());
        world.prompter.fileAnswers.push_back(r.file);
        // No is queued for the raw-files question. The link never asks it, so leftover answers are
        // cleared after the loop.
        world.prompter.answers.push_back(PromptAnswer::No);
        ASSERT_TRUE(world.choose(world.group(0), QString::fromLatin1(r.command))) << r.what;
        ASSERT_NE(world.tree().currentItem(), nullptr) << r.what;
        const int last = world.group(0)->childCount() - 1;
        EXPECT_EQ(world.tree().currentItem(), world.project(0, last)) << r.what;
        EXPECT_TRUE(world.group(0)->isExpanded()) << r.what;
        EXPECT_FALSE(world.project(0, last)->isExpanded()) << r.what;
        EXPECT_EQ(nodeDataOf(world.tree().currentItem())->object(), projects.back().get()) << r.what;
    }
    world.prompter.answers.clear();
    // There are four projects: the stored and linked ones from the first part, and one more of
    // each from the loop.
    ASSERT_EQ(projects.size(), 4u);
    // The imported project is a copy with its raw data and its own project.db. The linked
    // project's database path is the source file itself.
    EXPECT_FALSE(projects[0]->isLinked());
    EXPECT_TRUE(projects[0]->hasRawData());
    EXPECT_TRUE(QFileInfo(projects[0]->getPath() + QStringLiteral("/project.db")).isFile());
    EXPECT_TRUE(projects[1]->isLinked());
    EXPECT_EQ(projects[1]->databaseFilePath(), linked);
    EXPECT_EQ(world.project(0, 0)->childCount(), 4);
    EXPECT_EQ(world.project(0, 1)->childCount(), 4);
}

// ---- export -----------------------------------------------------------------------------------

TEST(ExplorerExport, ExportsTheTaskAndKeepsTheDialogsChoices)
{
    // The replaced dialog chooses the 2D inversion button, queues the file answer, presses Export
    // and returns the form's result. A non-empty file must be written, and the window's export
    // state must keep export type 2.
    CommandWorld world;
    const QString file = world.sources.file(QStringLiteral("line.dat"));
    world.explorer().execExportDialog = [&](TExportForm& form) {
        form.rb2Dinv->setChecked(true);
        world.prompter.fileAnswers.push_back(file);
        form.btnExportClick();
        return form.result();
    };
    ASSERT_TRUE(world.choose(world.task(0, 0, 1), QStringLiteral("miTaskExportFiltered")));
    EXPECT_TRUE(world.messages().isEmpty()) << world.messages().join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(file).size() > 0);
    EXPECT_EQ(world.window->getExportDialogState().exportType, 2);
    EXPECT_TRUE(world.tree().isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Cancelled: nothing written, the choice made in the dialog is still kept.
    world.explorer().execExportDialog = [](TExportForm& form) {
        // The USF button is chosen and the dialog then rejected. The window's export state must
        // still change to type 1, so a choice is kept even when the export is cancelled.
        form.rbUSF->setChecked(true);
        form.reject();
        return form.result();
    };
    ASSERT_TRUE(world.choose(world.task(0, 0, 0), QStringLiteral("miTaskExportFiltered")));
    EXPECT_EQ(world.window->getExportDialogState().exportType, 1);
}

// After each task command the popup's context is cleared, whether the command succeeded, its view
// threw or its dialog was cancelled. A direct click that no right click preceded therefore does
// nothing.
TEST(ExplorerTaskContext, ATaskCommandClearsThePopupsContextWhateverItsOutcome)
{
    CommandWorld world;
    ASSERT_TRUE(world.choose(world.task(0, 0, 1), QStringLiteral("miViewInTable")));
    ASSERT_EQ(world.views.made, QStringList{"table Line 1"});
    // Without a new right click there is no task to work on: nothing opens.
    world.explorer().miViewInTableClick();
    EXPECT_EQ(world.views.made.size(), 1);

    // The failing view throws, so this command makes nothing. With the failure then turned off,
    // the direct click must still make nothing, because the context was cleared anyway.
    world.views.fail = true;
    ASSERT_TRUE(world.choose(world.task(0, 0, 2), QStringLiteral("miViewInTable")));
    world.views.fail = false;
    world.explorer().miViewInTableClick();
    EXPECT_EQ(world.views.made.size(), 1);

    int dialogs = 0;
    world.explorer().execExportDialog = [&dialogs](TExportForm& form) {
        ++dialogs;
        form.reject();
        return form.result();
    };
    ASSERT_TRUE(world.choose(world.task(0, 0, 0), QStringLiteral("miTaskExportFiltered")));
    // Without a fresh right click the export dialog is not shown again, so the count stays at one.
    world.explorer().miTaskExportFilteredClick();
    EXPECT_EQ(dialogs, 1);
    // The only message is the failed view's; the cancelled export and the clicks that had no
    // context added none.
    EXPECT_EQ(world.messages(), QStringList{"The view failed"});
}
