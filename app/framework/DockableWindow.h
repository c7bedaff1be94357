// The host window of one tool view: a tab page of the tab host, or a window of its own.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QPushButton;
class QTabWidget;
class TWindowToolBaseFrame;

class TfDockableWindow : public QWidget {
    Q_OBJECT
public:
    explicit TfDockableWindow(TWindowToolBaseFrame* frame);
    TfDockableWindow(TWindowToolBaseFrame* frame, QTabWidget* tabController);
    ~TfDockableWindow() override;

    // Docks back into the tab host given at creation.
    void DockToParent();
    // Becomes the last page of `newDockSite` (a tab host), then marks itself docked.
    bool ManualDock(QTabWidget* newDockSite);
    // Leaves its tab page and floats with the size of `screenPos`; does nothing when the view is
    // docked-only.
    bool ManualFloat(const QRect& screenPos);
    void markDocked();
    void markFloating();

    QString getHint() const { return _hint; }
    TWindowToolBaseFrame* getFrame() const { return frame; }
    void startClosing();

    bool isDocked() const { return isDockedBool; }
    QPushButton* closeButton() const { return btnClose; }
    QPushButton* floatDockButton() const { return btnFloatDock; }

    // Used by the frame when it is put into this window.
    void placeFrame(TWindowToolBaseFrame* frame);

private:
    void init(TWindowToolBaseFrame* frame);

    QPushButton* btnClose = nullptr;
    QPushButton* btnFloatDock = nullptr;
    bool isDockedBool = false;
    QPointer<QTabWidget> dockSite;
    TWindowToolBaseFrame* frame = nullptr;
    QString _hint;
};
