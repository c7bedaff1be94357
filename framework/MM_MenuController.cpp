/*
 * Keeps the actions of one menu in a table indexed by integer id. initMenuItem fills the table and
 * getMenuItem reads it with bounds and null checks. Each state setter goes through getMenuItem,
 * then either changes the action or reports the unregistered id on the debug output.
 */
#include "framework/MM_MenuController.h"

#include "common/UserPrompter.h"

#include <QAction>
#include <QWidget>

TMenuController::TMenuController(QWidget* menu_) : menu(menu_) {}

void TMenuController::initMenuItem(QAction* item, int itemId)
{
    if (itemId < 0)
        return;
    // Id 5 in a table of 3 grows it to 6 slots; slots 3 and 4 stay empty and read back as nullptr.
    if (items.size() < static_cast<size_t>(itemId) + 1)
        items.resize(static_cast<size_t>(itemId) + 1);
    items[static_cast<size_t>(itemId)] = item;
}

QAction* TMenuController::getMenuItem(int itemId) const
{
    if (itemId < 0 || static_cast<size_t>(itemId) >= items.size())
        return nullptr;
    return items[static_cast<size_t>(itemId)].data();
}

void TMenuController::setMenuItemState(int menuItem, bool state)
{
    if (QAction* item = getMenuItem(menuItem))
        item->setEnabled(state);
    else
        prompter().debugOutput(QStringLiteral("Menu item %1 is not registered").arg(menuItem));
}

void TMenuController::setMenuItemsState(const TIntegerArray& menuItems, bool state)
{
    for (const int id : menuItems)
        setMenuItemState(id, state);
}

void TMenuController::setCheckedItemState(int menuItem, bool state)
{
    if (QAction* item = getMenuItem(menuItem)) {
        // Made checkable first, since QAction ignores setChecked on an action that is not
        // checkable.
        item->setCheckable(true);
        item->setChecked(state);
    } else {
        prompter().debugOutput(QStringLiteral("Menu item %1 is not registered").arg(menuItem));
    }
}

void TMenuController::setCheckedItemsState(const TIntegerArray& menuItems, bool state)
{
    for (const int id : menuItems)
        setCheckedItemState(id, state);
}
