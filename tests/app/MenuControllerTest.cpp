// The menu controller's item table and popup context.
#include "framework/MM_MenuController.h"

#include "tests/support/FakePrompter.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

// Ids index a table directly, so registering id 24 on an empty controller gives an item count of
// 25 (ids 0 to 24). A lower id added later leaves the count at 25. Registering id 3 a second time
// replaces the first action. Ids in a gap (4) and ids past the end (25) both read as nullptr.
TEST(MenuController, TableGrowsToHighestIdAndKeepsLaterRegistration)
{
    QMenu menu;
    TMenuController controller(&menu);
    EXPECT_EQ(controller.getMenu(), &menu);
    // A freshly built controller has no popup context: the task index is -1, and there is no
    // project and no instrument.
    EXPECT_EQ(controller._taskIndex, -1);
    EXPECT_EQ(controller._project, nullptr);
    EXPECT_EQ(controller._instrument, nullptr);
    EXPECT_EQ(controller.itemCount(), 0);

    QAction* a24 = menu.addAction(QStringLiteral("a"));
    QAction* a3 = menu.addAction(QStringLiteral("b"));
    QAction* a3b = menu.addAction(QStringLiteral("c"));
    controller.initMenuItem(a24, 24);
    EXPECT_EQ(controller.itemCount(), 25);
    controller.initMenuItem(a3, 3);
    EXPECT_EQ(controller.itemCount(), 25);
    controller.initMenuItem(a3b, 3);
    EXPECT_EQ(controller.getMenuItem(3), a3b);
    EXPECT_EQ(controller.getMenuItem(24), a24);
    EXPECT_EQ(controller.getMenuItem(4), nullptr);
    EXPECT_EQ(controller.getMenuItem(25), nullptr);
}

TEST(MenuController, EnablesAndChecksByIdAndList)
{
    // The fake prompter records every message shown during the test; the final check expects none,
    // so no call in this test may raise one.
    FakePrompter fake;
    QMenu menu;
    TMenuController controller(&menu);
    std::vector<QAction*> actions;
    for (int id = 0; id < 4; ++id) {
        actions.push_back(menu.addAction(QString::number(id)));
        controller.initMenuItem(actions.back(), id);
    }
    // Only the listed ids change: ids 0 and 2 keep the enabled state that QAction starts with.
    controller.setMenuItemsState({1, 3}, false);
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[2]->isEnabled());
    EXPECT_FALSE(actions[3]->isEnabled());
    controller.setMenuItemsState({}, false); // an empty list changes nothing
    EXPECT_TRUE(actions[0]->isEnabled());
    controller.setMenuItemState(1, true);
    EXPECT_TRUE(actions[1]->isEnabled());

    // Checking ids 0 and 2 leaves id 1 unchecked, so the list form touches nothing outside its
    // list.
    controller.setCheckedItemsState({0, 2}, true);
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_FALSE(actions[1]->isChecked());
    EXPECT_TRUE(actions[2]->isChecked());
    controller.setCheckedItemState(2, false);
    EXPECT_FALSE(actions[2]->isChecked());

    // An id that was never registered (or whose item is gone) changes nothing and does not crash.
    controller.setMenuItemState(17, false);
    // After the action is deleted, getMenuItem(3) reads nullptr, so the later setMenuItemState(3,
    // true) meets an empty entry rather than the freed action.
    delete actions[3];
    controller.setMenuItemState(3, true);
    EXPECT_EQ(controller.getMenuItem(3), nullptr);
    EXPECT_EQ(fake.messages.size(), 0);
}
