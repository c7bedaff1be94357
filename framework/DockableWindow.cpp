/*
 * Hosts one tool frame either as a page of a QTabWidget or as a top-level window, switching
 * between them through ManualDock and ManualFloat and telling the frame after each switch.
 * markDocked and markFloating keep the button text, the floating-only bar and isDockedBool in
 * step. A file-wide count of host windows keeps an application event filter installed while at
 * least one exists, so that only the tab host and its tab bar show tooltips.
 */
#include "framework/DockableWindow.h"

#include "framework/DockableWindowControl.h"
#include "framework/OpenGLComposition.h"
#include "framework/WindowToolBase.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// While any host window exists only the tab host shows tooltips; every other tooltip of the
// program is swallowed (the tab tooltips carry the views' hints).
class HintFilter final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every event other than ToolTip passes untouched.
        if (event->type() != QEvent::ToolTip)
            return false;
        if (qobject_cast<TDockableWindowControl*>(watched))
            return false;
        // The tab bar's parent is the tab host, so the tab tooltips set from the views' hints
        // still appear.
        if (auto* bar = qobject_cast<QTabBar*>(watched);
            bar && qobject_cast<TDockableWindowControl*>(bar->parentWidget()))
            return false;
        // Returning true consumes the tooltip event, so nothing is shown.
        return true;
    }
};

int hostWindowCount = 0;
HintFilter* hintFilter = nullptr;

void hostWindowCreated()
{
    // The first window installs the filter; without a QApplication none is made and hintFilter
    // stays null.
    if (hostWindowCount++ == 0 && qApp) {
        hintFilter = new HintFilter;
        qApp->installEventFilter(hintFilter);
    }
}

void hostWindowDestroyed()
{
    // Constructors (through init) and the destructor must stay paired, or the filter outlives the
    // last window or goes too early.
    if (--hostWindowCount == 0 && hintFilter) {
        if (qApp)
            qApp->removeEventFilter(hintFilter);
        delete hintFilter;
        hintFilter = nullptr;
    }
}

} // namespace

TfDockableWindow::TfDockableWindow(TWindowToolBaseFrame* frame_)
{
    init(frame_);
}

TfDockableWindow::TfDockableWindow(TWindowToolBaseFrame* frame_, QTabWidget* tabController)
{
    dockSite = tabController;
    init(frame_);
}

void TfDockableWindow::init(TWindowToolBaseFrame* frame_)
{
    hostWindowCreated();
    resize(825, 478);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // "Close" carries no action and stays hidden. The float/dock button shows only while the window
    // floats, in a bar above the view, as its visible way back into the tab host ("Dock").
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setGeometry(89, 8, 69, 23);
    btnClose->hide();
    dockBar = new QWidget(this);
    auto* bar = new QHBoxLayout(dockBar);
    bar->setContentsMargins(8, 4, 8, 4);
    bar->addStretch(1);
    btnFloatDock = new QPushButton(dockBar);
    btnFloatDock->setMinimumWidth(75);
    bar->addWidget(btnFloatDock);
    dockBar->hide();
    layout->addWidget(dockBar);
    // The button is shown only while floating, and the test makes a click while docked do nothing.
    connect(btnFloatDock, &QPushButton::clicked, this, [this] {
        if (!isDockedBool)
            DockToParent();
    });
    frame = frame_;
    frame->setDockableWindow(this);
    setWindowTitle(frame->getCaption());
    // The hint is read once here; later changes in the frame do not reach it.
    _hint = frame->getHint();
}

TfDockableWindow::~TfDockableWindow()
{
    hostWindowDestroyed();
}

void TfDockableWindow::placeFrame(TWindowToolBaseFrame* frame_)
{
    frame_->setParent(this);
    layout()->addWidget(frame_);
}

void TfDockableWindow::setDockSite(QTabWidget* tabController)
{
    dockSite = tabController;
}

QTabWidget* TfDockableWindow::getDockSite() const
{
    return dockSite.data();
}

void TfDockableWindow::DockToParent()
{
    // dockSite is a QPointer, so a deleted tab host reads as null and the window simply stays
    // floating.
    if (!dockSite || isDockedBool)
        return;
    // The program's tab host keeps its lists of docked and floating windows in step.
    if (auto* host = qobject_cast<TDockableWindowControl*>(dockSite.data()))
        host->dockWindow(this);
    else
        ManualDock(dockSite);
}

void TfDockableWindow::closeEvent(QCloseEvent* event)
{
    // A docked window, or a floating one whose tab host is gone, closes normally.
    if (!isDockedBool && dockSite) {
        event->ignore();
        DockToParent();
        return;
    }
    QWidget::closeEvent(event);
}

bool TfDockableWindow::ManualDock(QTabWidget* newDockSite)
{
    if (!newDockSite)
        return false;
    // Before an OpenGL view joins the main window, never after: see prepareOpenGLComposition.
    if (frame && frame->usesOpenGL())
        prepareOpenGLComposition(newDockSite->window());
    // The tab text is the window title at this moment; later title changes reach the tab only
    // through the tab host's watchCaption.
    newDockSite->addTab(this, windowTitle());
    markDocked();
    return true;
}

bool TfDockableWindow::ManualFloat(const QRect& screenPos)
{
    // A docked-only view answers false with nothing changed.
    if (frame && frame->dockedOnlyBool)
        return false;
    hide();
    // A docked page's parent is the QTabWidget's inner QStackedWidget, so the tab widget sits two
    // levels up; a window not in tabs skips the removal.
    if (auto* tabs = qobject_cast<QStackedWidget*>(parentWidget())) {
        if (auto* tabWidget = qobject_cast<QTabWidget*>(tabs->parentWidget()))
            tabWidget->removeTab(tabWidget->indexOf(this));
    }
    // Reparenting leaves the widget hidden; markFloating shows it again.
    setParent(nullptr, Qt::Window);
    resize(screenPos.size());
    markFloating();
    return true;
}

void TfDockableWindow::markDocked()
{
    btnFloatDock->setText(QStringLiteral("Float"));
    btnFloatDock->setToolTip(QStringLiteral("Popups the window."));
    dockBar->hide();
    isDockedBool = true;
    if (frame)
        frame->handleWasDocked();
}

void TfDockableWindow::markFloating()
{
    btnFloatDock->setText(QStringLiteral("Dock"));
    btnFloatDock->setToolTip(QStringLiteral("Reinserts the window into the main window."));
    dockBar->show();
    isDockedBool = false;
    // Centred on the primary screen's free area; without a screen the position is kept.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = frameGeometry();
        area.moveCenter(screen->availableGeometry().center());
        move(area.topLeft());
    }
    setVisible(true);
    // Called after isDockedBool changes in both directions, so the frame is told the new state.
    if (frame)
        frame->handleWasDocked();
}

void TfDockableWindow::startClosing()
{
    if (frame)
        frame->startClosing();
}
