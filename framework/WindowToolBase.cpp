/*
 * Builds the base frame of a tool view: it keeps the three main-window references and owns a
 * hidden Dock button held at its top-right corner. Caption and hint are stored on the frame and
 * also passed to the TfDockableWindow that is its parent once setDockableWindow has had placeFrame
 * put it there. Before that, dockableWindow() gives nullptr and only the stored values change.
 */
#include "framework/WindowToolBase.h"

#include "framework/DockableWindow.h"
#include "common/KXException.h"

#include <QPushButton>
#include <QVBoxLayout>

TWindowToolBaseFrame::TWindowToolBaseFrame(const TWindowBaseParams& params)
    : statusbarController(params.statusbarController),
      projectHandler(params.projectHandler),
      mainMenuController(params.mainMenuController)
{
    // Design size: with a width of 803, the button at x 725 and 75 wide ends 3 pixels short of the
    // right edge, the same gap resizeEvent keeps.
    resize(803, 402);
    btnDockWindow = new QPushButton(QStringLiteral("Dock"), this);
    btnDockWindow->setGeometry(725, 0, 75, 25);
    btnDockWindow->hide();
    connect(btnDockWindow, &QPushButton::clicked, this, [this] { btnDockWindowClick(); });
    setCaption(QStringLiteral("No caption set"));
}

void TWindowToolBaseFrame::setDockableWindow(QWidget* dockableWindowWinControl)
{
    auto* window = qobject_cast<TfDockableWindow*>(dockableWindowWinControl);
    if (!window)
        throw KXException(QStringLiteral("Invalid class typecast"));
    window->placeFrame(this);
    setVisible(true);
}

TfDockableWindow* TWindowToolBaseFrame::dockableWindow() const
{
    return qobject_cast<TfDockableWindow*>(parentWidget());
}

void TWindowToolBaseFrame::setCaption(const QString& caption_)
{
    caption = caption_;
    if (TfDockableWindow* window = dockableWindow())
        window->setWindowTitle(caption);
}

void TWindowToolBaseFrame::setHint(const QString& hint)
{
    _hint = hint;
    if (TfDockableWindow* window = dockableWindow())
        window->setToolTip(hint);
}

void TWindowToolBaseFrame::btnDockWindowClick()
{
    if (TfDockableWindow* window = dockableWindow())
        window->DockToParent();
}

void TWindowToolBaseFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    btnDockWindow->move(width() - btnDockWindow->width() - 3, 0);
}
