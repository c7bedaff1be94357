/*
 * Tab host that owns tool windows, keeping dockedWindows in the same order as its tabs and
 * floatingWindows for those popped out. Pages come in through addPage or dockWindow, leave to
 * float through popupWindow, and are destroyed by closePage or, if floating, by
 * releaseFloatingWindows at destruction; each removal runs the window's closing step first. A
 * right click on a tab asks tagMenu to prepare the menu for that tab, then shows tabPopupMenu.
 */
#include "framework/DockableWindowControl.h"

#include "framework/DockableWindow.h"
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/UserPrompter.h"

#include <QMenu>
#include <QTabBar>

namespace {

// The view's last step before it goes. The window goes anyway (a view that fails to save must not
// keep the program open), but the user learns what was not kept.
void runClosingStep(TfDockableWindow* window)
{
    // Exceptions are caught here so callers always go on to remove and delete the window.
    try {
        window->startClosing();
    } catch (const KXException& e) {
        prompter().showMessage(e.message(), MessageKind::Error);
    } catch (const std::exception& e) {
        prompter().showMessage(QString::fromLocal8Bit(e.what()), MessageKind::Error);
    }
}

} // namespace

TDockableWindowControl::TDockableWindowControl(QWidget* owner) : QTabWidget(owner)
{
    // Moving tabs would break the step between dockedWindows and the tab order.
    tabBar()->setMovable(false);
    setUsesScrollButtons(true);
    tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu opens only when the click hit a tab; pos is in tab-bar coordinates, hence the
    // mapping to global.
    connect(tabBar(), &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (ContextPopup(pos) && tabPopupMenu)
            tabPopupMenu->exec(tabBar()->mapToGlobal(pos));
    });
}

TDockableWindowControl::~TDockableWindowControl()
{
    releaseFloatingWindows();
}

void TDockableWindowControl::watchCaption(TfDockableWindow* page)
{
    // One connection per window, however often it is docked again.
    disconnect(page, &QWidget::windowTitleChanged, this, nullptr);
    connect(page, &QWidget::windowTitleChanged, this, [this, page](const QString& title) {
        // A floating window is no tab, so indexOf gives -1 and its title change is ignored.
        const int i = indexOf(page);
        if (i >= 0)
            setTabText(i, title);
    });
}

void TDockableWindowControl::addPage(TfDockableWindow* page)
{
    if (!page)
        return;
    // Appended before ManualDock adds the tab at the end, so list index and tab index agree.
    dockedWindows.append(page);
    page->ManualDock(this);
    setTabToolTip(indexOf(page), page->getHint());
    watchCaption(page);
    page->show();
    activateLastPage();
}

void TDockableWindowControl::activateLastPage()
{
    setCurrentIndex(count() - 1);
}

int TDockableWindowControl::getPageIndex(const TfDockableWindow* page) const
{
    // -1 for a window not docked here; equals the tab index as long as tabs stay unmovable.
    return static_cast<int>(dockedWindows.indexOf(const_cast<TfDockableWindow*>(page)));
}

int TDockableWindowControl::getPageIndex(const QPoint& position) const
{
    // position is in this widget's coordinates; -1 when it is over no tab.
    return tabBar()->tabAt(tabBar()->mapFrom(this, position));
}

TfDockableWindow* TDockableWindowControl::getPage(int pageIndex) const
{
    if (pageIndex < 0 || pageIndex >= dockedWindows.size())
        return nullptr;
    return dockedWindows.at(pageIndex);
}

void TDockableWindowControl::closePage(TfDockableWindow* page)
{
    const int index = page ? getPageIndex(page) : -1;
    if (index < 0) {
        LogError(QStringLiteral("Window not found"), ErrorCode::WindowNotFound, true, false);
        return;
    }
    TfDockableWindow* window = dockedWindows.at(index);
    // The closing step runs while the window is still listed and shown as a tab; only then is it
    // removed from both and deleted.
    runClosingStep(window);
    dockedWindows.removeAt(index);
    removeTab(indexOf(window));
    delete window;
}

void TDockableWindowControl::closePage(int pageIndex)
{
    closePage(getPage(pageIndex));
}

void TDockableWindowControl::popupWindow(TfDockableWindow* page)
{
    // Only a window docked here can float.
    if (!page || getPageIndex(page) < 0) {
        LogError(QStringLiteral("Window not found"), ErrorCode::WindowNotFound, true, false);
        return;
    }
    // The floating window's way back leads into the tab host it came from.
    if (!page->getDockSite())
        page->setDockSite(this);
    // The floating window takes this tab host's current size.
    page->ManualFloat(QRect(0, 0, width(), height()));
    // A docked-only view refuses to float and stays in the docked list.
    if (page->isDocked())
        return;
    dockedWindows.removeAll(page);
    floatingWindows.append(page);
}

void TDockableWindowControl::popupWindow(int pageIndex)
{
    popupWindow(getPage(pageIndex));
}

void TDockableWindowControl::dockWindow(TfDockableWindow* page)
{
    // Any window not docked here is accepted, also one missing from floatingWindows.
    if (!page || getPageIndex(page) >= 0) {
        LogError(QStringLiteral("Window not found"), ErrorCode::WindowNotFound, true, false);
        return;
    }
    floatingWindows.removeAll(page);
    dockedWindows.append(page);
    page->ManualDock(this);
    setTabToolTip(indexOf(page), page->getHint());
    watchCaption(page);
    page->show();
    activateLastPage();
}

QList<TfDockableWindow*> TDockableWindowControl::getFloatingWindows() const
{
    QList<TfDockableWindow*> windows;
    // Entries of windows deleted elsewhere read null and are skipped.
    for (const QPointer<TfDockableWindow>& w : floatingWindows)
        if (w)
            windows.append(w.data());
    return windows;
}

void TDockableWindowControl::releaseFloatingWindows()
{
    const QList<TfDockableWindow*> windows = getFloatingWindows();
    // Cleared before the deletes, so the list never holds a window being destroyed.
    floatingWindows.clear();
    for (TfDockableWindow* w : windows) {
        runClosingStep(w);
        delete w;
    }
}

void TDockableWindowControl::SelectNextPage(bool goForward, bool)
{
    const int n = count();
    if (n == 0)
        return;
    const int current = currentIndex() < 0 ? 0 : currentIndex();
    // Wraps at both ends: with 3 tabs, going back from 0 gives (0 - 1 + 3) % 3 = 2. The second
    // argument is not used.
    setCurrentIndex((current + (goForward ? 1 : -1) + n) % n);
}

bool TDockableWindowControl::ContextPopup(const QPoint& tabBarPos)
{
    const int index = tabBar()->tabAt(tabBarPos);
    if (index < 0)
        return false;
    tagMenu(index);
    return true;
}
