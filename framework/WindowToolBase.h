// Base of every tool view and the three references the main window hands to each of them.
#pragma once

#include <QString>
#include <QWidget>

class ProgressService;
class TProjectHandler;
class TMenuController;
class QPushButton;
class TfDockableWindow;

// The main window's status-bar service, project handler and main-menu controller, copied by
// every view. None of them is owned by a view.
struct TWindowBaseParams {
    ProgressService* statusbarController = nullptr;
    TProjectHandler* projectHandler = nullptr;
    TMenuController* mainMenuController = nullptr;
};

class TWindowToolBaseFrame : public QWidget {
    Q_OBJECT
public:
    explicit TWindowToolBaseFrame(const TWindowBaseParams& params);
    ~TWindowToolBaseFrame() override = default;

    // Called by the host window after every dock and every float.
    virtual void handleWasDocked() {}
    // The view holds an OpenGL view (3-D towers, web map): the window it docks into is readied
    // for OpenGL first.
    virtual bool usesOpenGL() const { return false; }
    // Called by the tab host just before it frees the docked window, and before a floating window
    // is released: the view's last chance to save what it must (no destructor does that).
    virtual void startClosing() {}

    // Puts the frame into its host window; anything but a TfDockableWindow is refused with a
    // KXException ("Invalid class typecast").
    void setDockableWindow(QWidget* dockableWindowWinControl);
    TfDockableWindow* dockableWindow() const;

    QString getHint() const { return _hint; }
    void setCaption(const QString& caption);
    QString getCaption() const { return caption; }
    void setHint(const QString& hint);

    QPushButton* dockButton() const { return btnDockWindow; }

    // When true the host window refuses to float.
    bool dockedOnlyBool = false;

protected:
    ProgressService* statusbarController = nullptr;
    TProjectHandler* projectHandler = nullptr;
    TMenuController* mainMenuController = nullptr;

private:
    void btnDockWindowClick();
    void resizeEvent(QResizeEvent* event) override;

    QPushButton* btnDockWindow = nullptr;
    QString _hint;
    QString caption;
};
