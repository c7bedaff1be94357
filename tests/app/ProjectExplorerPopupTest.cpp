// The explorer's popups: which one opens on which node, with which items enabled.
#include "tests/app/ProjectExplorerSupport.h"

#include <QLineEdit>
#include <QMenu>
#include <QTreeWidgetItemIterator>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

using namespace explorertest;

namespace {

// One group with a stored project (five tasks: IP line, resistivity line, borehole, grid, and a
// task whose data points are all not ready) and a linked project.
struct PopupWorld : ExplorerWorld {
    // Builds the stored project from a survey whose options use the NoReadyPoints variant, so its
    // fifth task has no ready data, and imports it into a new group. The linked database's path is
    // queued on the prompter before the group's link item is chosen, so that choice can take the
    // queued answer and the group ends up with two projects.
    PopupWorld()
    {
        kxfix::SurveyOptions options = smallSurvey();
        options.variant = kxfix::Variant::NoReadyPoints;
        groupWithImport(surveyDatabase(QStringLiteral("stored"), QStringLiteral("Stored"), options), true);
        prompter.fileAnswers.push_back(surveyDatabase(QStringLiteral("linked"), QStringLiteral("Linked")));
        choose(group(0), QStringLiteral("miProjectLinkDatabase"));
    }
};

// One row of the parameterized table. The name becomes the test's suffix, node picks the
// right-clicked item from a freshly built world, and visibleItems maps each visible item's object
// name to whether it is enabled.
struct PopupCase {
    const char* name;
    std::function<QTreeWidgetItem*(const PopupWorld&)> node; // nullptr: empty space
    QMap<QString, bool> visibleItems;                         // empty: no popup opens
};

// Both projects have a raw-data folder; every task but the borehole has a contact test.
const QMap<QString, bool> taskWithData{{"miViewInTable", true},
                                       {"miTaskViewElectrodeContactTest", true},
                                       {"miTaskShowonmap", false},
                                       {"miTaskExportFiltered", true},
                                       {"miTaskShowPseudoSection", true},
                                       {"miTaskViewRawWaveform", true},
                                       {"miViewIPDecayCurves", true}};

// Takes the map by value, so the shared taskWithData table is left unchanged and only the returned
// copy has the contact test disabled.
QMap<QString, bool> withoutContactTest(QMap<QString, bool> items)
{
    items[QStringLiteral("miTaskViewElectrodeContactTest")] = false;
    return items;
}

// A task with a GPS position can also be shown on the map.
QMap<QString, bool> withMap(QMap<QString, bool> items)
{
    items[QStringLiteral("miTaskShowonmap")] = true;
    return items;
}

// Keeps every key but sets each to false, so the popup still shows the same items, all disabled;
// for example, the five-item task table becomes five disabled items.
QMap<QString, bool> allOff(QMap<QString, bool> items)
{
    for (auto it = items.begin(); it != items.end(); ++it)
        it.value() = false;
    return items;
}

// Task indices follow creation order within a project, so task(0, 0, 4) is the stored project's
// fifth task, the one with no ready points. EmptySpace and Root expect an empty map, meaning no
// popup opens.
const PopupCase popupCases[] = {
    {"EmptySpace", [](const PopupWorld&) { return nullptr; }, {}},
    {"Root", [](const PopupWorld& w) { return w.root(); }, {}},
    {"ProjectGroups", [](const PopupWorld& w) { return w.groupsNode(); }, {{"miProjectGroupRootNewProjectGroup", true}}},
    {"Instruments", [](const PopupWorld& w) { return w.instrumentsNode(); }, {{"miConnectNewInstrument", true}}},
    {"Group",
     [](const PopupWorld& w) { return w.group(0); },
     {{"miProjectGroupRename", true},
      {"miProjectGroupRemove", true},
      {"miProjectGroupNewProject", true},
      {"miProjectLinkDatabase", true},
      {"miProjectGroupOpenExplorer", true}}},
    {"StoredProject",
     [](const PopupWorld& w) { return w.project(0, 0); },
     {{"miProjectSummary", true}, {"miProjectRename", true}, {"miProjectRemove", true}, {"miProjectOpenExplorer", true}}},
    {"LinkedProject",
     [](const PopupWorld& w) { return w.project(0, 1); },
     {{"miProjectSummary", true}, {"miProjectRename", false}, {"miProjectRemove", true}, {"miProjectOpenExplorer", true}}},
    {"IpLineTask", [](const PopupWorld& w) { return w.task(0, 0, 0); }, withMap(taskWithData)},
    {"ResistivityTask", [](const PopupWorld& w) { return w.task(0, 0, 1); }, withMap(taskWithData)},
    {"BoreholeTask", [](const PopupWorld& w) { return w.task(0, 0, 2); }, withoutContactTest(taskWithData)},
    {"LinkedProjectTask", [](const PopupWorld& w) { return w.task(0, 1, 3); }, withMap(taskWithData)},
    {"TaskWithoutData", [](const PopupWorld& w) { return w.task(0, 0, 4); }, allOff(taskWithData)},
};

class ExplorerPopupTest : public ::testing::TestWithParam<PopupCase> {};

} // namespace

TEST_P(ExplorerPopupTest, OpensThePopupOfTheNodeKindWithItsEnabledItems)
{
    const PopupCase& c = GetParam();
    PopupWorld world;
    // These guards stop the run before the table's indices are used, in case the world was built
    // with fewer tasks or projects than the cases assume.
    ASSERT_EQ(world.project(0, 0)->childCount(), 5);
    ASSERT_EQ(world.group(0)->childCount(), 2);
    QTreeWidgetItem* node = c.node(world);
    // rightClick may return nullptr, which visibleItems must accept for the empty-map cases.
    QMenu* menu = world.rightClick(node);
    EXPECT_EQ(ExplorerWorld::visibleItems(menu), c.visibleItems);
    // Ties the two outcomes together: a null menu is expected exactly when the expected map is
    // empty, so a popup that opens with no visible items fails here.
    EXPECT_EQ(menu == nullptr, c.visibleItems.isEmpty());
    // The right click selects the node under the mouse.
    if (node && !node->isDisabled()) {
        EXPECT_EQ(world.tree().currentItem(), node);
    }
    // A right click must not raise any message; on failure the collected messages are printed one
    // per line.
    EXPECT_TRUE(world.messages().isEmpty()) << world.messages().join(QLatin1Char('\n')).toStdString();
}

// The test suffix comes from each case's name, so names must stay unique identifiers.
INSTANTIATE_TEST_SUITE_P(NodeKinds, ExplorerPopupTest, ::testing::ValuesIn(popupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExplorerPopupDesign, HiddenItemsStayHiddenAndQuickExportIsNeverOffered)
{
    PopupWorld world;
    QMenu* taskMenu = world.rightClick(world.task(0, 0, 0));
    ASSERT_NE(taskMenu, nullptr);
    // The quick export entry exists and has a submenu, but the entry itself stays hidden and each
    // of its four export items is disabled.
    auto* quick = taskMenu->findChild<QAction*>(QStringLiteral("miTaskExport"));
    ASSERT_NE(quick, nullptr);
    EXPECT_FALSE(quick->isVisible());
    for (const char* name : {"miTaskExportTxt", "miTaskExportUSF", "miTaskExportRes2Dinv", "miTaskExportRes3Dinv"}) {
        auto* item = quick->menu()->findChild<QAction*>(QLatin1String(name));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_FALSE(item->isEnabled()) << name;
    }
    // The delete items on projects and groups and the hard reset on the groups node exist in their
    // menus but are not visible.
    QMenu* projectMenu = world.rightClick(world.project(0, 0));
    EXPECT_FALSE(projectMenu->findChild<QAction*>(QStringLiteral("miProjectDelete"))->isVisible());
    QMenu* groupMenu = world.rightClick(world.group(0));
    EXPECT_FALSE(groupMenu->findChild<QAction*>(QStringLiteral("miProjectGroupDelete"))->isVisible());
    QMenu* rootMenu = world.rightClick(world.groupsNode());
    EXPECT_FALSE(rootMenu->findChild<QAction*>(QStringLiteral("mnuTestHardReset"))->isVisible());
}

TEST(ExplorerPopupDesign, CaptionsInMenuOrder)
{
    PopupWorld world;
    // menu->actions() returns hidden actions too. That is why the expected lists include "Quick
    // Export", "&Delete" and "Hard reset", which the previous test shows are not visible.
    auto captions = [](const QMenu* menu) {
        QStringList c;
        for (const QAction* a : menu->actions())
            c << a->text();
        return c;
    };
    EXPECT_EQ(captions(world.rightClick(world.task(0, 0, 0))),
              (QStringList{"View in Table", "View electrode contact test", "Show on map", "Export", "Quick Export",
                           "Show pseudosection", "View full waveform", "View IP decay curves"}));
    EXPECT_EQ(captions(world.rightClick(world.project(0, 0))),
              (QStringList{"&View project summary", "&Rename", "&Remove from tree", "&Delete", "&Open location in Explorer"}));
    EXPECT_EQ(captions(world.rightClick(world.group(0))),
              (QStringList{"&Rename", "&Delete", "&Remove from tree", "&Import database", "&Link database",
                           "&Open location in Explorer"}));
    EXPECT_EQ(captions(world.rightClick(world.groupsNode())), (QStringList{"&Create project group", "Hard reset"}));
    EXPECT_EQ(captions(world.rightClick(world.instrumentsNode())), (QStringList{"&Connect new instrument"}));
    // Without a known instrument there is no instrument node; its popup is ready with every item.
    EXPECT_EQ(captions(world.explorer().popupOfKind(nodeInstrument)),
              (QStringList{"&View instrument", "&Connect", "&Disconnect", "D&elete", "&Import project",
                           "Import/Export spread and protocol", "&Update firmware"}));
}

// In-place editing is blocked three ways: the tree has no edit triggers, no item carries the
// editable flag, and an explicit editItem call creates no line editor.
TEST(ExplorerPopupDesign, NodeTextsAreNeverEditedInPlace)
{
    PopupWorld world;
    EXPECT_EQ(world.tree().editTriggers(), QAbstractItemView::NoEditTriggers);
    for (QTreeWidgetItemIterator it(&world.tree()); *it; ++it)
        EXPECT_FALSE((*it)->flags() & Qt::ItemIsEditable) << (*it)->text(0).toStdString();
    // The node is made current first, so a refusal to edit cannot be blamed on the item not being
    // selected.
    world.tree().setCurrentItem(world.group(0));
    world.tree().editItem(world.group(0));
    EXPECT_EQ(world.tree().findChild<QLineEdit*>(), nullptr);
}
