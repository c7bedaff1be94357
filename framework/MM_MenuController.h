// Registry of one menu's items by integer id, with the context a popup menu was opened on.
#pragma once

#include "common/MM_Common.h"

#include <QPointer>
#include <memory>
#include <vector>

class QAction;
class QWidget;
class TInternalProject;
class TInternalInstrument;

class TMenuController {
public:
    // `menu` is the QMenuBar or QMenu the controller serves; it is not owned.
    explicit TMenuController(QWidget* menu);

    QWidget* getMenu() const { return menu; }

    // Stores `item` under `itemId`, growing the table when needed; a later registration of the
    // same id replaces the earlier one. The table never shrinks.
    void initMenuItem(QAction* item, int itemId);
    // The registered item of an id, nullptr when none is registered (or it was deleted).
    QAction* getMenuItem(int itemId) const;
    int itemCount() const { return static_cast<int>(items.size()); }

    // Enabled state and check mark by id or by a list of ids. An id without an item is a caller's
    // mistake: it is reported on the debug output and nothing changes.
    void setMenuItemState(int menuItem, bool state);
    void setMenuItemsState(const TIntegerArray& menuItems, bool state);
    void setCheckedItemState(int menuItem, bool state);
    void setCheckedItemsState(const TIntegerArray& menuItems, bool state);

    // Popup context, read and written by the main window's popup handling and commands.
    int _taskIndex = -1;
    std::shared_ptr<TInternalProject> _project;
    std::shared_ptr<TInternalInstrument> _instrument;

private:
    QPointer<QWidget> menu;
    std::vector<QPointer<QAction>> items;
};
