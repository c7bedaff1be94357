// The host window of one tool view: a tab page of the tab host, or a window of its own.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QCloseEvent;
class QPushButton;
class QTabWidget;
class TWindowToolBaseFrame;

class TfDockableWindow : public QWidget {
    Q_OBJECT
public:
    explicit TfDockableWindow(TWindowToolBaseFrame* frame);
    TfDockableWindow(TWindowToolBaseFrame* frame, QTabWidget* tabController);
    ~TfDockableWindow() override;

    // Docks back into the tab host given at creation (or the one it floated from), through that
    // host's lists when it is the program's tab host.
    void DockToParent();
    // The tab host a floating window goes back to; set at creation or when it floats.
    void setDockSite(QTabWidget* tabController);
    QTabWidget* getDockSite() const;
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

protected:
    // A floating window's close box docks it back instead of hiding it where nothing can reach it.
    void closeEvent(QCloseEvent* event) override;

private:
    void init(TWindowToolBaseFrame* frame);

    QPushButton* btnClose = nullptr;
    QPushButton* btnFloatDock = nullptr;
    // The bar above the view that shows the float/dock button while the window floats.
    QWidget* dockBar = nullptr;
    bool isDockedBool = false;
    QPointer<QTabWidget> dockSite;
    TWindowToolBaseFrame* frame = nullptr;
    QString _hint;
};
