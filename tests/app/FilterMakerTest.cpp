// The filter maker: node texts, where new nodes go, what counts as a change, renaming and new
// filters, the input frame and the editor window with its popups (offscreen).
#include "app/filtermaker/FilterInputFrame.h"
#include "app/filtermaker/FilterMakerModel.h"
#include "app/filtermaker/FilterMakerToolForm.h"
#include "app/explorer/Popup.h"
#include "common/KXException.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/support/FakePrompter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Saves a widget's picture when KX_TEST_ARTIFACTS names a folder: for people to look at.
void saveArtifact(QWidget& widget, const QString& name)
{
    // The variable is read on each call. When it is unset or empty, the function returns before
    // grabbing the widget, so ordinary runs write no files.
    const QString folder = qEnvironmentVariable("KX_TEST_ARTIFACTS");
    if (folder.isEmpty())
        return;
    // mkpath also creates missing parent folders and succeeds when the folder already exists.
    // Neither its result nor the save's is checked, so a failure here never fails a test.
    QDir().mkpath(folder);
    widget.grab().toImage().save(folder + QLatin1Char('/') + name);
}

using W = TConditionWhat;
using H = TConditionHow;
using G = TConditionGroup;

// ---- node texts ------------------------------------------------------------------------------

struct TextCase {
    // Used as the gtest parameter suffix, so it must be unique and contain only letters, digits or
    // underscores.
    const char* name;
    // A factory rather than a stored condition, so each run gets a freshly built TFilterCondition.
    std::function<TFilterCondition()> make;
    // UTF-8 expected text. An empty string means the model gives the condition no text.
    const char* text;
};

// Value conditions come first, then groups. EqualsIgnoresTheSecondValue traces 3 and 99 to
// "Channel equals 3": one-value comparisons drop the second number. Numbers print compactly: 1e20
// shows as "1E20" and 2.25 stays "2.25".
const TextCase textCases[] = {
    {"BetweenResistivity", [] { return TFilterCondition(W::whatResistivity, H::howBetween, 10, 20); },
     "Resistivity between 10 and 20"},
    {"NotBetween", [] { return TFilterCondition(W::whatChannel, H::howNotBetween, 1.5, 2.25); },
     "Channel not between 1.5 and 2.25"},
    {"EqualsIgnoresTheSecondValue", [] { return TFilterCondition(W::whatChannel, H::howEquals, 3, 99); }, "Channel equals 3"},
    {"NotEquals", [] { return TFilterCondition(W::whatChannel, H::howNotEquals, 0, 0); }, "Channel not equals 0"},
    {"GreaterThan", [] { return TFilterCondition(W::whatResistivity, H::howGreaterThan, 100, 0); },
     "Resistivity greater than 100"},
    {"GreaterOrEquals", [] { return TFilterCondition(W::whatResistivity, H::howGreaterOrEquals, 0.001, 0); },
     "Resistivity greater than or equal to 0.001"},
    {"LessThanHuge", [] { return TFilterCondition(W::whatResistivity, H::howLessThan, 1e20, 0); },
     "Resistivity less than 1E20"},
    {"LessOrEquals", [] { return TFilterCondition(W::whatResistivity, H::howLessOrEquals, 12.5, 0); },
     "Resistivity less than or equal to 12.5"},
    {"WhatWithoutText", [] { return TFilterCondition(static_cast<W>(7), H::howEquals, 1, 0); }, ""},
    {"HowWithoutText", [] { return TFilterCondition(W::whatChannel, static_cast<H>(42), 1, 0); }, ""},
    {"GroupOr", [] { return TFilterCondition(G::groupOr, QString()); }, "OR"},
    {"GroupAndWithTitle", [] { return TFilterCondition(G::groupAnd, QStringLiteral("Filter")); }, "Filter AND"},
};

// Empty fixture; each test reads its case through GetParam().
class FilterNodeText : public ::testing::TestWithParam<TextCase> {};

TEST_P(FilterNodeText, ShowsWhatHowAndValuesOrTheGroupsOperation)
{
    // conditionText is called on a const model with no filter started, so it depends only on the
    // condition passed in.
    const TFilterMakerModel model;
    EXPECT_EQ(model.conditionText(GetParam().make()), QString::fromUtf8(GetParam().text));
}

// The name lambda gives tests such as
// Conditions/FilterNodeText.ShowsWhatHowAndValuesOrTheGroupsOperation/GroupOr.
INSTANTIATE_TEST_SUITE_P(Conditions, FilterNodeText, ::testing::ValuesIn(textCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the model -------------------------------------------------------------------------------

// The tree as indented lines of node texts.
QStringList treeOf(const TFilterMakerModel& model, const QModelIndex& parent = {}, int depth = 0)
{
    QStringList lines;
    // Depth-first: each row's line is followed by all its descendants before the next sibling.
    // Each level indents by two spaces, so a group under the filter node prints as "  OR".
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex i = model.index(r, 0, parent);
        lines << QString(depth * 2, QLatin1Char(' ')) + model.nodeText(i);
        // Recurses once per level. The deep-tree test below calls it only after its deep branches
        // are gone.
        lines << treeOf(model, i, depth + 1);
    }
    return lines;
}

struct ModelWorld {
    // Declared before the model, so the prompter is constructed first and destroyed last.
    FakePrompter prompter;
    TFilterMakerModel model;
    // Plain indices, filled once in the constructor. Each placement case reads them before its
    // single addGroup changes the rows.
    QModelIndex group, condition, topCondition;

    ModelWorld()
    {
        // Gives the model its filter node, so it holds exactly one node before the additions
        // below.
        model.newFilter();
        // Filter (New filter)
        //   OR                       <- group
        //     Channel equals 1       <- condition
        // Channel equals 2           <- topCondition (added with nothing selected)
        group = model.addGroup(model.filterNode());
        // The group is the parent, so the condition becomes the group's child.
        condition = model.addCondition(group, W::whatChannel, H::howEquals, 1, 0);
        // An invalid parent stands for "nothing selected". The condition goes to the top level,
        // after the filter node.
        topCondition = model.addCondition({}, W::whatChannel, H::howEquals, 2, 0);
    }
};

struct PlacementCase {
    const char* name;
    // Chosen from the built world, because the indices only exist after ModelWorld's constructor
    // has run.
    std::function<QModelIndex(const ModelWorld&)> selected;
    QStringList tree; // after adding a group "OR" there
};

// Selecting a group, or the filter node, appends the new group as that node's last child.
// Selecting a condition appends a sibling inside the condition's own parent. With nothing
// selected, the group is appended at the top level. For BesideTheSelectedCondition, the parent is
// the OR group, so the new "    OR" lands after "    Channel equals 1".
const PlacementCase placementCases[] = {
    {"NothingSelectedGoesToTheTopLevel", [](const ModelWorld&) { return QModelIndex(); },
     {"Filter (New filter)", "  OR", "    Channel equals 1", "Channel equals 2", "OR"}},
    {"IntoTheSelectedGroup", [](const ModelWorld& w) { return w.group; },
     {"Filter (New filter)", "  OR", "    Channel equals 1", "    OR", "Channel equals 2"}},
    {"IntoTheFiltersOwnNode", [](const ModelWorld& w) { return w.model.filterNode(); },
     {"Filter (New filter)", "  OR", "    Channel equals 1", "  OR", "Channel equals 2"}},
    {"BesideTheSelectedCondition", [](const ModelWorld& w) { return w.condition; },
     {"Filter (New filter)", "  OR", "    Channel equals 1", "    OR", "Channel equals 2"}},
    {"BesideAConditionWithoutGroup", [](const ModelWorld& w) { return w.topCondition; },
     {"Filter (New filter)", "  OR", "    Channel equals 1", "Channel equals 2", "OR"}},
};

// Empty fixture for the placement cases.
class FilterPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(FilterPlacement, NewNodesGoIntoTheSelectedGroupOrBesideTheSelectedCondition)
{
    ModelWorld w;
    // ASSERT stops a case whose starting tree is already wrong, before the selection is used.
    ASSERT_EQ(treeOf(w.model), (QStringList{"Filter (New filter)", "  OR", "    Channel equals 1", "Channel equals 2"}));
    // addGroup returns the new node's index, which the checks below read.
    const QModelIndex added = w.model.addGroup(GetParam().selected(w));
    EXPECT_EQ(treeOf(w.model), GetParam().tree);
    EXPECT_EQ(w.model.nodeText(added), QStringLiteral("OR"));
    // Checked before the two dereferences of condition(added) that follow.
    ASSERT_NE(w.model.condition(added), nullptr);
    EXPECT_TRUE(w.model.condition(added)->isGroup());
    // New groups carry no title, so their text is only the operation. The filter node's title is
    // what gives it "Filter" in its text.
    EXPECT_TRUE(w.model.condition(added)->title().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Selections, FilterPlacement, ::testing::ValuesIn(placementCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ChangeCase {
    const char* name;
    std::function<void(TFilterMakerModel&, FakePrompter&)> act; // on a new filter (only its own node)
    // The value changed() must report after act has run on a fresh filter.
    bool changed;
};

// Adding, removing, renaming and setting a different operation all mark the filter changed. A
// cancelled rename does not, and neither does setting the operation the node already has.
// newFilter answered No discards the changes and leaves a fresh, unchanged filter. Cancel returns
// false and keeps the changed flag.
const ChangeCase changeCases[] = {
    {"NothingDone", [](TFilterMakerModel&, FakePrompter&) {}, false},
    {"AddCondition",
     [](TFilterMakerModel& m, FakePrompter&) { m.addCondition({}, W::whatResistivity, H::howLessThan, 5, 0); }, true},
    {"AddGroup", [](TFilterMakerModel& m, FakePrompter&) { m.addGroup(m.filterNode()); }, true},
    // The filter's own node joins with AND already.
    {"SetTheSameOperation",
     [](TFilterMakerModel& m, FakePrompter&) { EXPECT_FALSE(m.setOperation(m.filterNode(), G::groupAnd)); }, false},
    {"SetAnotherOperation",
     [](TFilterMakerModel& m, FakePrompter&) { EXPECT_TRUE(m.setOperation(m.filterNode(), G::groupOr)); }, true},
    {"RemoveNode", [](TFilterMakerModel& m, FakePrompter&) { m.remove(m.filterNode()); }, true},
    {"Rename",
     [](TFilterMakerModel& m, FakePrompter& p) {
         // One answer: rename takes it on the first prompt and reports success.
         p.textAnswers = {QStringLiteral("A")};
         EXPECT_TRUE(m.rename());
     },
     true},
    {"RenameCancelled",
     [](TFilterMakerModel& m, FakePrompter& p) {
         // The empty answer makes rename ask again. The nullopt on the second prompt is a cancel,
         // so rename returns false and nothing counts as changed.
         p.textAnswers = {QString(), std::nullopt};
         EXPECT_FALSE(m.rename());
     },
     false},
    {"NewFilterAfterAChangeAnsweredNo",
     [](TFilterMakerModel& m, FakePrompter& p) {
         // An invalid index adds the group at the top level, marking the filter changed so
         // newFilter asks about saving.
         m.addGroup({});
         // With No, the changes are dropped and newFilter goes ahead.
         p.answers = {PromptAnswer::No};
         EXPECT_TRUE(m.newFilter());
     },
     false},
    {"NewFilterAfterAChangeCancelled",
     [](TFilterMakerModel& m, FakePrompter& p) {
         // Same change as the case above, this time answered Cancel.
         m.addGroup({});
         p.answers = {PromptAnswer::Cancel};
         // Cancel aborts newFilter, which returns false and leaves the change in place.
         EXPECT_FALSE(m.newFilter());
     },
     true},
};

class FilterChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(FilterChanges, OnlyRealChangesCount)
{
    // Created before the model, matching the other tests.
    FakePrompter prompter;
    TFilterMakerModel model;
    // The fresh filter is the baseline, and it must start unchanged for the comparison to mean
    // anything.
    ASSERT_TRUE(model.newFilter());
    ASSERT_FALSE(model.changed());
    GetParam().act(model, prompter);
    EXPECT_EQ(model.changed(), GetParam().changed);
}

INSTANTIATE_TEST_SUITE_P(Actions, FilterChanges, ::testing::ValuesIn(changeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RenameCase {
    const char* name;
    // Answers are given to the prompts in order; nullopt stands for cancel.
    std::vector<std::optional<QString>> answers;
    // How many times the rename prompt must appear.
    int asked;
    const char* filterNodeText;
};

const RenameCase renameCases[] = {
    {"Named", {QStringLiteral("A")}, 1, "Filter (A)"},
    {"EmptyAndBlankNamesAskAgain", {QString(), QStringLiteral("   "), QStringLiteral("Line 3")}, 3, "Filter (Line 3)"},
    {"BlanksAroundAreDropped", {QStringLiteral("  B  ")}, 1, "Filter (B)"},
    {"MarkupIsJustText", {QStringLiteral("<b>x</b>")}, 1, "Filter (<b>x</b>)"},
    {"Cancelled", {std::nullopt}, 1, "Filter (New filter)"},
    {"CancelledAfterAnEmptyName", {QString(), std::nullopt}, 2, "Filter (New filter)"},
};

class FilterRename : public ::testing::TestWithParam<RenameCase> {};

TEST_P(FilterRename, AsksUntilANameIsGivenAndShowsItOnTheFiltersNode)
{
    FakePrompter prompter;
    TFilterMakerModel model;
    model.newFilter();
    prompter.textAnswers.assign(GetParam().answers.begin(), GetParam().answers.end());
    // The result is ignored; each case is judged by the prompt count and the node text.
    model.rename();
    // Counts log entries with this exact title and prompt. Changing either wording changes the
    // count.
    EXPECT_EQ(prompter.log.count(QStringLiteral("input: Rename filter / New name of the filter.")), GetParam().asked);
    EXPECT_EQ(model.nodeText(model.filterNode()), QString::fromUtf8(GetParam().filterNodeText));
    // The name the filter is known by stays.
    EXPECT_EQ(model.filterName(), QStringLiteral("New filter"));
}

INSTANTIATE_TEST_SUITE_P(Answers, FilterRename, ::testing::ValuesIn(renameCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct NewFilterCase {
    const char* name;
    // Whether the model holds unsaved changes when the final newFilter is called.
    bool changedBefore;
    std::optional<PromptAnswer> answer; // nullopt: no question is asked
    // Both newFilter's expected result and whether the tree is reset to the single filter node.
    bool cleared;
};

// Yes and No both clear the filter; only Cancel keeps the tree and the changed flag.
const NewFilterCase newFilterCases[] = {
    {"UnchangedAsksNothing", false, std::nullopt, true},
    {"ChangedYes", true, PromptAnswer::Yes, true},
    {"ChangedNo", true, PromptAnswer::No, true},
    {"ChangedCancelKeepsEverything", true, PromptAnswer::Cancel, false},
};

class FilterNew : public ::testing::TestWithParam<NewFilterCase> {};

TEST_P(FilterNew, AsksAboutUnsavedChangesAndStartsWithTheFiltersOwnNode)
{
    const NewFilterCase& c = GetParam();
    FakePrompter prompter;
    TFilterMakerModel model;
    ASSERT_TRUE(model.newFilter());
    // A new filter holds only its own node.
    EXPECT_EQ(treeOf(model), QStringList{"Filter (New filter)"});
    // Renaming to "A" and adding a top-level group make the model changed, as the Changed cases
    // need.
    prompter.textAnswers = {QStringLiteral("A")};
    model.rename();
    model.addGroup({});
    if (!c.changedBefore) {
        // A rename and an added node, then a new filter answered No: back to unchanged, one node.
        prompter.answers = {PromptAnswer::No};
        // Discards the rename and the group, leaving one node.
        ASSERT_TRUE(model.newFilter());
        model.addGroup({});
        // Row 1 at the top level is the group just added beside the filter node at row 0. The tree
        // is back to one node, but only the next newFilter clears the changed flag.
        model.remove(model.index(1, 0));
        prompter.answers = {PromptAnswer::No};
        ASSERT_TRUE(model.newFilter());
        // Clears the questions recorded by the earlier newFilter calls, so the checks below see
        // only the final call.
        prompter.questions.clear();
        prompter.questionIcons.clear();
    }
    // Snapshot for the Cancel case, which must leave the tree exactly as it was.
    const QStringList before = treeOf(model);
    if (c.answer)
        prompter.answers = {*c.answer};
    EXPECT_EQ(model.newFilter(), c.cleared);
    if (c.answer) {
        // One question, with this exact text and no icon.
        EXPECT_EQ(prompter.questions, QStringList{"You have unsaved changes. Save changes?"});
        ASSERT_EQ(prompter.questionIcons.size(), 1u);
        EXPECT_EQ(prompter.questionIcons[0], QuestionIcon::None);
    } else {
        EXPECT_TRUE(prompter.questions.isEmpty());
    }
    if (c.cleared) {
        EXPECT_EQ(treeOf(model), QStringList{"Filter (New filter)"});
        EXPECT_FALSE(model.changed());
        EXPECT_EQ(model.filterName(), QStringLiteral("New filter"));
        // The fresh filter node is an AND group titled "Filter", and the filter's name is "New
        // filter".
        ASSERT_NE(model.condition(model.filterNode()), nullptr);
        EXPECT_EQ(model.condition(model.filterNode())->groupOperation(), G::groupAnd);
        EXPECT_EQ(model.condition(model.filterNode())->title(), QStringLiteral("Filter"));
    } else {
        // Cancel leaves the tree untouched and still changed.
        EXPECT_EQ(treeOf(model), before);
        EXPECT_TRUE(model.changed());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, FilterNew, ::testing::ValuesIn(newFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FilterModel, DeepTreesAreBuiltAndFreedWithoutTrouble)
{
    FakePrompter prompter;
    TFilterMakerModel model;
    model.newFilter();
    // Starts the chain at the filter node.
    QModelIndex deepest = model.filterNode();
    // Each new group nests inside the previous one, because a selected group receives new nodes as
    // children.
    for (int i = 0; i < 20000; ++i)
        deepest = model.addGroup(deepest);
    const QModelIndex condition = model.addCondition(deepest, W::whatChannel, H::howEquals, 1, 0);
    int depth = 0;
    for (QModelIndex i = condition; i.isValid(); i = i.parent())
        ++depth;
    // Counts the condition, 20000 groups and the filter node: 1 + 20000 + 1 = 20002. The filter
    // node is top level, so its parent is invalid and ends the loop.
    EXPECT_EQ(depth, 20002);
    // Removing the outermost group drops the whole 20000-deep subtree in one call.
    model.remove(model.index(0, 0, model.filterNode()));
    EXPECT_EQ(model.rowCount(model.filterNode()), 0);
    for (int i = 0; i < 20000; ++i)
        deepest = model.addGroup(i == 0 ? model.filterNode() : deepest);
    // The model is changed, so newFilter asks. No lets it go ahead and free the second chain.
    prompter.answers = {PromptAnswer::No};
    EXPECT_TRUE(model.newFilter());
    EXPECT_EQ(treeOf(model), QStringList{"Filter (New filter)"});
}

// ---- the input frame -------------------------------------------------------------------------

TEST(FilterInputFrame, ListsAndTheSecondValueFollowTheComparison)
{
    TfFilterInputFrame frame;
    frame.initHowCombo(defaultHowList());
    frame.initWhatCombo(defaultWhatList());
    // Shown so that isVisible() reflects the frame's own show and hide decisions.
    frame.show();
    QStringList whats, hows;
    for (int i = 0; i < frame.comboWhat->count(); ++i)
        whats << frame.comboWhat->itemText(i);
    for (int i = 0; i < frame.comboHow->count(); ++i)
        hows << frame.comboHow->itemText(i);
    EXPECT_EQ(whats, (QStringList{"Channel", "Resistivity"}));
    EXPECT_EQ(hows, (QStringList{"equals", "not equals", "greater than", "greater than or equal to", "less than",
                                 "less than or equal to", "between", "not between"}));
    // One-value comparisons must be the default, so the width taken below is the narrow one.
    ASSERT_EQ(frame.how(), H::howEquals);
    // Comparisons with one value hide the second field and the "and" label.
    EXPECT_FALSE(frame.editSecond->isVisible());
    EXPECT_FALSE(frame.lblAnd->isVisible());
    // Width with one value field, the reference for both loops.
    const int narrow = frame.width();

    for (H how : {H::howBetween, H::howNotBetween}) {
        frame.setHow(how);
        EXPECT_TRUE(frame.editSecond->isVisible());
        EXPECT_EQ(frame.lblAnd->text(), QStringLiteral("and"));
        EXPECT_TRUE(frame.lblAnd->isVisible());
        // Two-value comparisons widen the frame to make room for the second field.
        EXPECT_GT(frame.width(), narrow);
        // The second value lies wholly inside the frame.
        EXPECT_LE(frame.editSecond->geometry().right(), frame.contentsRect().right()) << frame.width();
        frame.editSecond->setText(QStringLiteral("20"));
        // Going back to a one-value comparison hides the field and resets it to "0". The frame
        // also returns to its narrow width, as the two checks after this one confirm.
        frame.setHow(H::howLessThan);
        EXPECT_FALSE(frame.editSecond->isVisible());
        EXPECT_EQ(frame.editSecond->text(), QStringLiteral("0"));
        EXPECT_EQ(frame.width(), narrow);
    }
}

TEST(FilterInputFrame, ValueFieldsTakeDigitsAndOneDecimalMarkEitherWay)
{
    TfFilterInputFrame frame;
    frame.initHowCombo(defaultHowList());
    frame.initWhatCombo(defaultWhatList());
    struct Case {
        const char* typed;
        const char* shown;
        std::optional<double> value;
    } cases[] = {
        {"12", "12", 12.0},     {"12,5", "12,5", 12.5}, {"12.5", "12.5", 12.5}, {"1,2,3", "1,23", 1.23},
        {"abc-7e2", "72", 72.0}, {"", "", std::nullopt}, {",", ",", std::nullopt},
    };
    for (const Case& c : cases) {
        // Cleared each time so cases do not type onto the previous text.
        frame.editFirst->clear();
        // Typed key by key, so the field's input filtering applies.
        QTest::keyClicks(frame.editFirst, QString::fromUtf8(c.typed));
        EXPECT_EQ(frame.editFirst->text(), QString::fromUtf8(c.shown)) << c.typed;
        if (c.value) {
            EXPECT_EQ(frame.firstValue(), *c.value) << c.typed;
        } else {
            EXPECT_THROW(frame.firstValue(), ConvertException) << c.typed;
        }
    }
}

// ---- the editor window ------------------------------------------------------------------------

struct ToolWorld {
    FakePrompter prompter;
    // Made without a parent.
    TfFilterMakerTool tool{nullptr, QString()};
    QList<QMenu*> popups;
    // Default popper handling: press Button1 and return the popper's result.
    std::function<int(TPopper&)> popperAnswer = [](TPopper& p) {
        p.Button1Click();
        return p.result();
    };

    ToolWorld()
    {
        // Records each menu instead of executing it, so right clicks never block the test.
        tool.execPopup = [this](QMenu* menu, const QPoint&) { popups << menu; };
        // Calls popperAnswer at the moment the popper runs, so a test can swap the handler later.
        tool.execPopper = [this](TPopper& p) { return popperAnswer(p); };
        // Shown so the tree has the geometry visualRect needs.
        tool.show();
    }
    TFilterMakerModel& model() const { return tool.model(); }
    QTreeView& tree() const { return *tool.TreeView1; }
    QStringList nodes() const { return treeOf(model()); }
    QString selectedText() const { return model().nodeText(tree().currentIndex()); }
    void select(const QModelIndex& i) { tree().setCurrentIndex(i); }
    // Right click on a node (empty space for an invalid index): the popup that opened, or nullptr.
    QMenu* rightClick(const QModelIndex& i)
    {
        // An invalid index clicks near the viewport's bottom-left corner, assumed to be below the
        // last node.
        const QPoint pos = i.isValid() ? tree().visualRect(i).center() : QPoint(5, tree().viewport()->height() - 3);
        return tool.TreeView1ContextPopup(pos);
    }
    // Looks the action up by its object name.
    QAction* action(QMenu* menu, const char* name) const { return menu->findChild<QAction*>(QLatin1String(name)); }
    void addCondition(W what, H how, const QString& v1, const QString& v2 = QStringLiteral("0"))
    {
        tool.frameCondition->setWhat(what);
        tool.frameCondition->setHow(how);
        tool.frameCondition->editFirst->setText(v1);
        tool.frameCondition->editSecond->setText(v2);
        // Sets what, how and both values on the editor's frame, then clicks Add Condition as a
        // user would.
        tool.btnAddCondition->click();
    }
};

TEST(FilterMakerTool, DesignCaptionsAndDisabledEntries)
{
    ToolWorld w;
    EXPECT_EQ(w.tool.windowTitle(), QStringLiteral("Filter Maker"));
    EXPECT_EQ(w.tool.btnAddCondition->text(), QStringLiteral("Add Condition"));
    EXPECT_EQ(w.tool.btnAddGroup->text(), QStringLiteral("Add Group.."));
    QStringList menus;
    // Each top menu becomes one line; separators show as "-" and disabled entries get "(off)".
    for (QAction* top : w.tool.menuBar->actions()) {
        QStringList entries;
        for (QAction* a : top->menu()->actions())
            entries << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isEnabled() ? QString() : QStringLiteral("(off)")));
        menus << top->text() + QStringLiteral(": ") + entries.join(QStringLiteral(", "));
    }
    EXPECT_EQ(menus, (QStringList{
                         "File: Create new filter, Rename, Open...(off), Save(off), Save as...(off), -, Exit",
                         "Condition: Add new(off), Add saved(off), Save selected(off), Edit selected(off)",
                         "Group: Add new(off), Add saved(off), Save selected(off), Edit selected(off)",
                         "Help: How to use(off)",
                     }));
    EXPECT_EQ(w.nodes(), QStringList{"Filter (New filter)"});
    EXPECT_FALSE(w.model().changed());
}

TEST(FilterMakerTool, AddingThroughTheButtonsSelectsTheNewNode)
{
    ToolWorld w;
    // Nothing selected: a group beside the filter's node.
    w.tool.btnAddGroup->click();
    EXPECT_EQ(w.nodes(), (QStringList{"Filter (New filter)", "OR"}));
    EXPECT_EQ(w.selectedText(), QStringLiteral("OR"));
    // The group is selected: a between condition goes into it.
    w.addCondition(W::whatResistivity, H::howBetween, QStringLiteral("10"), QStringLiteral("20"));
    EXPECT_EQ(w.selectedText(), QStringLiteral("Resistivity between 10 and 20"));
    // The condition is selected: the next one goes into the same group; "," marks decimals too.
    w.addCondition(W::whatChannel, H::howGreaterThan, QStringLiteral("2,5"));
    // The second condition lands beside the first inside OR, and its "2,5" prints as 2.5.
    EXPECT_EQ(w.nodes(), (QStringList{"Filter (New filter)", "OR", "  Resistivity between 10 and 20",
                                      "  Channel greater than 2.5"}));
    EXPECT_TRUE(w.model().changed());
    // Neither addition produced a message.
    EXPECT_TRUE(w.prompter.messages.isEmpty());
    w.tree().expandAll();
    w.tool.frameCondition->setHow(H::howBetween);
    // Lets the frame's layout settle before the geometry checks.
    QApplication::processEvents();
    EXPECT_LE(w.tool.frameCondition->editSecond->geometry().right(), w.tool.frameCondition->contentsRect().right());
    // The frame must also stay left of Panel1.
    EXPECT_LE(w.tool.frameCondition->geometry().right(), w.tool.Panel1->geometry().left());
    saveArtifact(w.tool, QStringLiteral("filter-maker.png"));
}

TEST(FilterMakerTool, AValueThatIsNoNumberAddsNothingAndTheEditorGoesOn)
{
    ToolWorld w;
    // An empty value is reported through the prompter and adds nothing.
    w.addCondition(W::whatChannel, H::howEquals, QString());
    EXPECT_EQ(w.prompter.messages, QStringList{"'' is not a valid floating point value"});
    // For between, the second value is checked as well, and a lone comma is no number.
    w.addCondition(W::whatChannel, H::howBetween, QStringLiteral("1"), QStringLiteral(","));
    // value(1) gives an empty string when there are fewer than two messages, so a missing message
    // fails here instead of reading past the list.
    EXPECT_EQ(w.prompter.messages.value(1), QStringLiteral("',' is not a valid floating point value"));
    EXPECT_EQ(w.nodes(), QStringList{"Filter (New filter)"});
    EXPECT_FALSE(w.model().changed());
    // A valid value afterwards adds normally; the editor stays usable.
    w.addCondition(W::whatChannel, H::howEquals, QStringLiteral("4"));
    EXPECT_EQ(w.nodes(), (QStringList{"Filter (New filter)", "Channel equals 4"}));
}

TEST(FilterMakerTool, RightClickChoosesThePopupOfTheNodeUnderTheMouse)
{
    ToolWorld w;
    // With the filter node selected, the group goes inside it.
    w.select(w.model().filterNode());
    w.tool.btnAddGroup->click();
    const QModelIndex group = w.tree().currentIndex();
    w.addCondition(W::whatChannel, H::howEquals, QStringLiteral("1"));
    const QModelIndex condition = w.tree().currentIndex();
    // Expanded so each node has a visible rectangle to click on.
    w.tree().expandAll();

    EXPECT_EQ(w.rightClick(group), w.tool.pmGroup);
    // A right click also selects the node under the mouse.
    EXPECT_EQ(w.tree().currentIndex(), group);
    EXPECT_EQ(w.rightClick(condition), w.tool.pmCondition);
    EXPECT_EQ(w.tree().currentIndex(), condition);
    // The filter's own node offers nothing.
    EXPECT_EQ(w.rightClick(w.model().filterNode()), nullptr);
    // Empty space: the selected node's popup.
    w.select(condition);
    // Empty space falls back to the popup of the selected condition.
    EXPECT_EQ(w.rightClick({}), w.tool.pmCondition);
    EXPECT_TRUE(w.prompter.debugLines.contains(QStringLiteral("Filter maker: context menu")));

    QStringList groupItems, conditionItems;
    for (QAction* a : w.tool.pmGroup->actions())
        groupItems << a->text() + (a->isEnabled() ? QString() : QStringLiteral("(off)"));
    for (QAction* a : w.tool.pmCondition->actions())
        conditionItems << a->text() + (a->isEnabled() ? QString() : QStringLiteral("(off)"));
    // Each popup's actions with "(off)" marking the disabled ones.
    EXPECT_EQ(groupItems, (QStringList{"Set operation", "Save group(off)", "Remove group"}));
    EXPECT_EQ(conditionItems, (QStringList{"Edit condition", "Save condition(off)", "Remove condition"}));
}

TEST(FilterMakerTool, GroupCommandsSetTheOperationAndRemoveTheSubtree)
{
    ToolWorld w;
    w.select(w.model().filterNode());
    w.tool.btnAddGroup->click();
    // A persistent index follows the group through edits and turns invalid once the group is
    // removed.
    const QPersistentModelIndex group = w.tree().currentIndex();
    w.addCondition(W::whatChannel, H::howEquals, QStringLiteral("1"));
    w.tree().expandAll();
    // The right click selects the group, and the popup's actions act on that selection.
    ASSERT_EQ(w.rightClick(group), w.tool.pmGroup);
    w.action(w.tool.pmGroup, "miOperationAnd")->trigger();
    EXPECT_EQ(w.model().nodeText(group), QStringLiteral("AND"));
    w.action(w.tool.pmGroup, "miOperationOr")->trigger();
    EXPECT_EQ(w.model().nodeText(group), QStringLiteral("OR"));
    w.action(w.tool.pmGroup, "miRemoveGroup")->trigger();
    EXPECT_EQ(w.nodes(), QStringList{"Filter (New filter)"});
    // The persistent index confirms the group itself is gone.
    EXPECT_FALSE(group.isValid());
}

TEST(FilterMakerTool, EditingAConditionThroughThePopper)
{
    ToolWorld w;
    w.addCondition(W::whatChannel, H::howEquals, QStringLiteral("3"));
    const QPersistentModelIndex condition = w.tree().currentIndex();
    ASSERT_EQ(w.rightClick(condition), w.tool.pmCondition);

    // The popper shows the condition: its values in the general form, its what and how chosen.
    QString shown;
    // Captures shown by reference; it runs inside the trigger() call below.
    w.popperAnswer = [&shown](TPopper& p) {
        EXPECT_EQ(p.windowTitle(), QStringLiteral("Popper"));
        TfFilterInputFrame& f = *p.fFilterInputFrame1;
        shown = f.comboWhat->currentText() + QLatin1Char('|') + f.comboHow->currentText() + QLatin1Char('|') +
                f.editFirst->text();
        f.setWhat(W::whatResistivity);
        f.setHow(H::howNotBetween);
        f.editFirst->setText(QStringLiteral("0,5"));
        f.editSecond->setText(QStringLiteral("7"));
        // Button1 accepts, and the new values replace the condition.
        p.Button1Click();
        return p.result();
    };
    w.action(w.tool.pmCondition, "miEditCondition")->trigger();
    EXPECT_EQ(shown, QStringLiteral("Channel|equals|3"));
    // "0,5" comes back as 0.5, and the second value appears because of not between.
    EXPECT_EQ(w.model().nodeText(condition), QStringLiteral("Resistivity not between 0.5 and 7"));

    // A value that is no number: reported, the popper stays open, nothing changes.
    w.popperAnswer = [](TPopper& p) {
        p.fFilterInputFrame1->editFirst->clear();
        p.Button1Click();
        // A bad value leaves the popper with result 0 and still open; Button2 then closes it.
        EXPECT_EQ(p.result(), 0);
        p.Button2->click();
        return p.result();
    };
    w.action(w.tool.pmCondition, "miEditCondition")->trigger();
    // Exactly one message: the rejected value.
    EXPECT_EQ(w.prompter.messages, QStringList{"'' is not a valid floating point value"});
    EXPECT_EQ(w.model().nodeText(condition), QStringLiteral("Resistivity not between 0.5 and 7"));
    EXPECT_TRUE(w.prompter.debugLines.contains(QStringLiteral("Filter maker: edit cancelled")));

    w.action(w.tool.pmCondition, "miRemoveCondition")->trigger();
    EXPECT_EQ(w.nodes(), QStringList{"Filter (New filter)"});
}

TEST(FilterMakerTool, FileMenuMakesANewFilterAndRenamesIt)
{
    ToolWorld w;
    w.tool.btnAddGroup->click();
    auto file = w.tool.menuBar->actions().value(0)->menu();
    ASSERT_NE(file, nullptr);
    w.prompter.textAnswers = {QString(), QStringLiteral("Line 7")};
    w.action(file, "miRename")->trigger();
    EXPECT_EQ(w.nodes(), (QStringList{"Filter (Line 7)", "OR"}));
    // Cancel keeps the renamed filter and its group.
    w.prompter.answers = {PromptAnswer::Cancel};
    w.action(file, "miNewFilter")->trigger();
    EXPECT_EQ(w.nodes(), (QStringList{"Filter (Line 7)", "OR"}));
    // Yes clears the filter; no save is shown happening.
    w.prompter.answers = {PromptAnswer::Yes};
    w.action(file, "miNewFilter")->trigger();
    EXPECT_EQ(w.nodes(), QStringList{"Filter (New filter)"});
    // Exit hides the editor window.
    w.action(file, "miExit")->trigger();
    EXPECT_FALSE(w.tool.isVisible());
}

TEST(FilterMakerTool, ADeepTreeKeepsTheEditorUsable)
{
    ToolWorld w;
    w.select(w.model().filterNode());
    // Each click selects the new group, so the 300 groups nest one inside another.
    for (int i = 0; i < 300; ++i)
        w.tool.btnAddGroup->click();
    w.addCondition(W::whatChannel, H::howEquals, QStringLiteral("1"));
    EXPECT_EQ(w.selectedText(), QStringLiteral("Channel equals 1"));
    w.tree().expandAll();
    QApplication::processEvents();
    // Row 0 under the filter node is the outermost group, so removing it drops all 300 levels.
    ASSERT_EQ(w.rightClick(w.model().index(0, 0, w.model().filterNode())), w.tool.pmGroup);
    w.action(w.tool.pmGroup, "miRemoveGroup")->trigger();
    EXPECT_EQ(w.nodes(), QStringList{"Filter (New filter)"});
    w.tool.btnAddGroup->click();
    // The editor still adds nodes after the deep removal.
    EXPECT_EQ(w.nodes().size(), 2);
}

// ---- the main menu's entry ---------------------------------------------------------------------

TEST(FilterMakerMenu, TheHiddenEntryOpensTheEditorModally)
{
    KxHome home;
    FakePrompter prompter;
    TfBrontavaneUtilitySoftwareMain window;
    window.show();
    // Fetches the menu entry by its number; ASSERT_NE stops the test before a null entry is used.
    QAction* entry = window.getMainMenuController()->getMenuItem(17);
    ASSERT_NE(entry, nullptr);
    // Hidden, as it is meant to be (Qt counts a hidden entry as disabled); its command still runs.
    EXPECT_FALSE(entry->isVisible());
    QString seen;
    // Queued before trigger(). The entry's command opens the editor modally, and its event loop
    // fires this timer, so activeModalWidget() is the editor at that moment.
    QTimer::singleShot(0, [&seen] {
        auto* tool = qobject_cast<TfFilterMakerTool*>(QApplication::activeModalWidget());
        // If no filter maker is the modal widget, seen stays empty and the comparison after
        // trigger() fails.
        if (!tool)
            return;
        seen = tool->windowTitle() + QLatin1Char('|') + tool->model().nodeText(tool->model().filterNode());
        // reject() ends the modal loop, so trigger() returns and the checks below run.
        tool->reject();
    });
    entry->trigger();
    EXPECT_EQ(seen, QStringLiteral("Filter Maker|Filter (New filter)"));
    // Nothing modal is left once the editor is rejected.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // On failure, every message shown during the run is printed, one per line.
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('\n')).toStdString();
    window.close();
}

} // namespace
