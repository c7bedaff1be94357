// The main window's tab host: tool windows docked as tab pages, and the ones popped out of it.
#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QTabWidget>

#include <QMenu>
class TfDockableWindow;

class TDockableWindowControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TDockableWindowControl(QWidget* owner = nullptr);
    // Releases the floating windows (their views' startClosing first); the docked ones go with
    // their pages.
    ~TDockableWindowControl() override;

    // Appends the window as the last page and makes it the active one.
    void addPage(TfDockableWindow* page);
    void activateLastPage();

    // Index in dockedWindows (= tab index), -1 when absent.
    int getPageIndex(const TfDockableWindow* page) const;
    // Index of the tab at a point in this widget's coordinates, -1 when none.
    int getPageIndex(const QPoint& position) const;
    // The docked window at an index, nullptr when the index is out of range.
    TfDockableWindow* getPage(int pageIndex) const;

    // Closes a docked window: startClosing, out of the list, page and window freed.
    // A window that is not docked gives "Window not found" (6), logged and shown.
    void closePage(TfDockableWindow* page);
    void closePage(int pageIndex);
    // Floats a docked window with the tab host's size.
    void popupWindow(TfDockableWindow* page);
    void popupWindow(int pageIndex);
    // Docks a floating window back as the last page.
    void dockWindow(TfDockableWindow* page);
    // Closes every floating window now (startClosing, then freed), before the model they show goes.
    void releaseFloatingWindows();

    void SelectNextPage(bool goForward, bool checkVisibility = false);

    // The popup menu of the tabs; the index of the tab it was opened on is its tag.
    void setTabPopupMenu(QMenu* menu) { tabPopupMenu = menu; }
    QMenu* getTabPopupMenu() const { return tabPopupMenu; }
    void tagMenu(int tag) { menuTag = tag; }
    int getMenuTag() const { return menuTag; }
    // Prepares the tab popup for a point of the tab bar: false (no popup) when no tab is there.
    bool ContextPopup(const QPoint& tabBarPos);

    const QList<TfDockableWindow*>& getDockedWindows() const { return dockedWindows; }
    QList<TfDockableWindow*> getFloatingWindows() const;
    int windowCount() const { return static_cast<int>(dockedWindows.size() + getFloatingWindows().size()); }

private:
    void watchCaption(TfDockableWindow* page);

    QList<TfDockableWindow*> dockedWindows;
    QList<QPointer<TfDockableWindow>> floatingWindows;
    QPointer<QMenu> tabPopupMenu;
    int menuTag = -1;
};
