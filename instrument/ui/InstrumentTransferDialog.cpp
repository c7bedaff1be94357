#include "instrument/ui/InstrumentTransferDialog.h"

#include "common/KXException.h"
#include "common/UserPrompter.h"
#include "instrument/KX_DataTransfer.h"
#include "instrument/link/LibsshSftp.h"
#include "instrument/link/LibsshSsh.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QScreen>

TInstrumentTransferDialog::TInstrumentTransferDialog(QWidget* owner)
    : QDialog(owner), sftpComponent(std::make_unique<LibsshSftp>()), sshComponent(std::make_unique<LibsshSsh>())
{
    // Long calls keep the window answering, connecting and logging in included; its input is
    // taken too, so that "Stop" can be pressed (the other commands are disabled meanwhile, and
    // closing waits until the transfer ends).
    const auto keepAnswering = [this](bool& abort) {
        QCoreApplication::processEvents();
        abort = _stopRequested;
    };
    sftpComponent->OnAbortCheck = keepAnswering;
    sshComponent->OnAbortCheck = keepAnswering;
    sftpComponent->HeartbeatMs = KeepAnsweringMs;
    sshComponent->HeartbeatMs = KeepAnsweringMs;
}

TInstrumentTransferDialog::~TInstrumentTransferDialog()
{
    // The client goes before the components it uses.
    myKX.reset();
}

void TInstrumentTransferDialog::connectCommand(QAbstractButton* button, std::function<void()> command)
{
    connect(button, &QAbstractButton::clicked, this, [command = std::move(command)] {
        try {
            command();
        } catch (const KXException& e) {
            prompter().showMessage(e.message(), MessageKind::Error);
        } catch (const std::exception& e) {
            prompter().showMessage(QString::fromLocal8Bit(e.what()), MessageKind::Error);
        }
    });
}

void TInstrumentTransferDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (_placed || !isWindow())
        return;
    _placed = true;
    if (const QScreen* shown = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(shown->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TInstrumentTransferDialog::closeEvent(QCloseEvent* event)
{
    // A transfer in progress keeps the window: its client and log are in use.
    if (_transferring) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TInstrumentTransferDialog::reject()
{
    if (_transferring)
        return;
    QDialog::reject();
}
