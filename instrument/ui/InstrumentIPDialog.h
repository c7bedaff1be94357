// The address dialog: choose one of the recent instrument addresses or type one.
#pragma once

#include <QDialog>
#include <functional>

class QComboBox;
class QPushButton;
class SftpComponent;

class TInstrumentIPForm : public QDialog {
    Q_OBJECT
public:
    explicit TInstrumentIPForm(QWidget* owner = nullptr);

    QString IPAdress() const;
    // Accepts the dialog when the text is a four-part address; otherwise says "Unvalid IP" and stays.
    void btnConnectClick();
    // Runs `connecting` (the connection to the accepted address, through `sftp`) with the dialog
    // shown again, modal: the address and "Connect" disabled, "Cancel" reading "Stop". The
    // component's waits keep the window answering and end when "Stop" is pressed; its own abort
    // check and heartbeat come back afterwards.
    void whileConnecting(SftpComponent& sftp, const std::function<void()>& connecting);
    bool isConnecting() const { return _connecting; }
    bool stopRequested() const { return _stopRequested; }

    // How often the component's waits let the window answer.
    static constexpr int KeepAnsweringMs = 50;

    QComboBox* cmbIPAdress = nullptr;
    QPushButton* btnConnect = nullptr;
    QPushButton* btnCancel = nullptr;

    // While connecting: "Stop" (closing, Escape, "Cancel") ends the connection's wait instead.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool _connecting = false;
    bool _stopRequested = false;
};
