// The base of the windows that move files to or from an instrument: their own SSH and SFTP
// components, kept painted during long calls, and no closing while a transfer runs. Each is a
// window of its own (title bar, movable, sizeable), centred on the screen when it first shows.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class KXClass;
class QAbstractButton;
class SftpComponent;
class SshComponent;

class TInstrumentTransferDialog : public QDialog {
    Q_OBJECT
public:
    explicit TInstrumentTransferDialog(QWidget* owner = nullptr);
    ~TInstrumentTransferDialog() override;

    bool isTransferring() const { return _transferring; }
    // "Stop" was asked for during the running transfer: every wait of the components ends at its
    // next heartbeat.
    bool stopRequested() const { return _stopRequested; }

    // How often the components' waits let the window answer (and take "Stop").
    static constexpr int KeepAnsweringMs = 50;

protected:
    // A button's command; an error it raises is shown, never passed to the event loop.
    void connectCommand(QAbstractButton* button, std::function<void()> command);
    // A transfer that starts forgets an earlier "Stop".
    void setTransferring(bool on)
    {
        _transferring = on;
        if (on)
            _stopRequested = false;
    }
    void requestStop()
    {
        if (_transferring)
            _stopRequested = true;
    }

    // The first showing centres the window on its screen.
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

    std::unique_ptr<SftpComponent> sftpComponent;
    std::unique_ptr<SshComponent> sshComponent;
    // The window's client on the two components; made when the window is shown.
    std::unique_ptr<KXClass> myKX;

private:
    bool _transferring = false;
    bool _stopRequested = false;
    bool _placed = false;
};
