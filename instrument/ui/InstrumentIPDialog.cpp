/*
 * Asks for an instrument address in an editable box that lists InstrumentIPList, and accepts only
 * when IsValidIPAddress takes the text. After acceptance, whileConnecting shows the same dialog
 * again as a modal progress window. It swaps the component's abort check and heartbeat for its
 * own, so every wait pumps events and ends once "Stop" is pressed. While _connecting is set,
 * reject (Cancel, Escape, closing) only records the stop.
 */
#include "instrument/ui/InstrumentIPDialog.h"

#include "common/MM_Common.h"
#include "common/UserPrompter.h"
#include "core/model/GlobalVariables.h"
#include "core/ui/QtPrompter.h"
#include "instrument/link/SshComponents.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TInstrumentIPForm::TInstrumentIPForm(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Connect instrument"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Choose or enter instrument IP:")));
    cmbIPAdress = new QComboBox;
    cmbIPAdress->setEditable(true);
    // Typed addresses are not added to the list.
    cmbIPAdress->setInsertPolicy(QComboBox::NoInsert);
    cmbIPAdress->setMinimumWidth(220);
    for (const QString& address : InstrumentIPList)
        cmbIPAdress->addItem(address);
    // This prompt is the current text, so IPAdress returns it until the user types over it.
    cmbIPAdress->setEditText(QStringLiteral("Enter  IP:"));
    layout->addWidget(cmbIPAdress);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnConnect = new QPushButton(QStringLiteral("Connect"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(btnConnect);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnConnect, &QPushButton::clicked, this, [this] { btnConnectClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the address box connects, like the button (never the dialog's default reject).
    connect(cmbIPAdress->lineEdit(), &QLineEdit::returnPressed, this, [this] { btnConnectClick(); });
    // The window manager shows the title with the program's name behind it: room for all of it.
    setMinimumWidth(QtPrompter::widthForTitle(windowTitle(), font()));
}

QString TInstrumentIPForm::IPAdress() const
{
    return cmbIPAdress->currentText();
}

void TInstrumentIPForm::btnConnectClick()
{
    if (IsValidIPAddress(IPAdress())) {
        accept();
        return;
    }
    prompter().showMessage(QStringLiteral("Unvalid IP"), MessageKind::Warning);
}

void TInstrumentIPForm::whileConnecting(SftpComponent& sftp, const std::function<void()>& connecting)
{
    // Saved so the scope guard can hand the component back its own abort check and heartbeat.
    const AbortCheckEvent ownCheck = sftp.OnAbortCheck;
    const int ownHeartbeat = sftp.HeartbeatMs;
    // Modal while it waits: the other windows take no input meanwhile.
    setWindowModality(Qt::ApplicationModal);
    cmbIPAdress->setEnabled(false);
    btnConnect->setEnabled(false);
    btnCancel->setText(QStringLiteral("Stop"));
    btnCancel->setEnabled(true);
    // Cleared so that a stop from an earlier connection does not end this one at its first check.
    _stopRequested = false;
    _connecting = true;
    show();
    // Runs on every exit from this method, an exception from `connecting` included, so the
    // component's callbacks and the controls are restored.
    const auto done = qScopeGuard([&] {
        sftp.OnAbortCheck = ownCheck;
        sftp.HeartbeatMs = ownHeartbeat;
        _connecting = false;
        hide();
        cmbIPAdress->setEnabled(true);
        btnConnect->setEnabled(true);
        btnCancel->setText(QStringLiteral("Cancel"));
    });
    // Pending events are processed here, so a click on "Stop" reaches reject, which sets
    // _stopRequested, and the component sees it as abort.
    sftp.OnAbortCheck = [this](bool& abort) {
        QCoreApplication::processEvents();
        abort = _stopRequested;
    };
    sftp.HeartbeatMs = KeepAnsweringMs;
    connecting();
}

void TInstrumentIPForm::reject()
{
    if (_connecting) {
        _stopRequested = true;
        // Disabled so "Stop" is pressed only once per connection.
        btnCancel->setEnabled(false);
        return;
    }
    QDialog::reject();
}

void TInstrumentIPForm::keyPressEvent(QKeyEvent* event)
{
    // Enter and Return are the address box's; Escape still cancels.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        btnConnectClick();
        return;
    }
    QDialog::keyPressEvent(event);
}
