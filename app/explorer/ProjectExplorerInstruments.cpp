// The explorer's instrument commands: connect, view, disconnect and delete instruments, and open
// the project download and update windows.
#include "app/mainwindow/MainForm.h"
#include "app/explorer/ProjectExplorerCommands.h"
#include "common/MM_Common.h"
#include "framework/DockableWindow.h"
#include "framework/DockableWindowControl.h"
#include "instrument/InstrumentHandler.h"
#include "instrument/InternalInstrument.h"
#include "instrument/KX_DataTransfer.h"
#include "instrument/ui/InstrumentIPDialog.h"
#include "instrument/ui/InstrumentToolFrame.h"
#include "instrument/ui/KX_DataTransferForm.h"
#include "instrument/ui/KX_UpdateBrontavane.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QTreeWidget>

namespace {

// The wait cursor while a command works; gone again on every way out.
class WaitCursor {
public:
    // The constructor always pushes one override cursor, so exactly one restore is owed; restore()
    // pays it early (before a modal window opens) and the destructor then pops nothing more.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { restore(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    void restore()
    {
        if (_on)
            QGuiApplication::restoreOverrideCursor();
        _on = false;
    }

private:
    // Stays true until the first restore; afterwards it is false, so a second restore() or the
    // destructor cannot pop an override cursor that other code has pushed onto Qt's cursor stack.
    bool _on = true;
};

// One project download window and one update window at a time: a second command brings the open
// one to the front.
QPointer<TfrmDataTransferKX> openDownloadWindow;
// A QPointer goes null when its window is destroyed: for the modal windows, when the stack object
// dies as the opening function returns; for the modeless update window, when WA_DeleteOnClose
// deletes it on close. A null pointer means the next command opens a new window.
QPointer<TfrmUpdateBrontavane> openUpdateWindowInstance;

} // namespace

// Gathers docked and floating windows alike and refreshes only frames that are
// TWindowToolBaseFrame1 (the instrument view that miInstrumentViewClick docks); other frames and
// null entries are skipped.
void TProjectExplorer::updateInstrumentViews()
{
    TDockableWindowControl* host = main.tabHost();
    QList<TfDockableWindow*> windows = host->getDockedWindows();
    windows += host->getFloatingWindows();
    for (TfDockableWindow* w : windows)
        if (auto* view = w ? dynamic_cast<TWindowToolBaseFrame1*>(w->getFrame()) : nullptr)
            view->UpdateView();
}

void TProjectExplorer::miConnectNewInstrumentClick()
{
    TInstrumentHandler* handler = main.getInstrumentHandler();
    if (!handler)
        return;
    TInstrumentIPForm dialog(&main);
    // Connects only when the dialog is accepted; a cancel connects nothing.
    if (execInstrumentDialog(dialog) == QDialog::Accepted) {
        WaitCursor wait;
        // The dialog stays up while the instrument is connected: its "Stop" ends the wait.
        dialog.whileConnecting(*main.sftpComponent, [&] { handler->connectNewInstrument(dialog.IPAdress()); });
        tellIfStopped(*handler, dialog.IPAdress());
    }
    // The current item, the node the popup was opened on, is expanded whether the dialog was
    // accepted or cancelled.
    if (QTreeWidgetItem* item = tree->currentItem())
        item->setExpanded(true);
}

void TProjectExplorer::tellIfStopped(TInstrumentHandler& handler, const QString& address)
{
    // A Stop is no failure (no box): the status bar says what happened.
    if (handler.connector().KXComm_stopped())
        main.setStatus(QStringLiteral("Connecting to ") + TrimBlanks(address).toString() + QStringLiteral(" was stopped."));
}

void TProjectExplorer::miInstrumentViewClick()
{
    const std::shared_ptr<TInternalInstrument> instrument = main.instrumentPopupController->_instrument;
    // The popup's instrument is copied first, and the guard clears the controller's context on
    // every way out, including the early return on a null instrument, so a later command never
    // sees this instrument.
    const auto clear = qScopeGuard([this] { main.instrumentPopupController->_instrument = nullptr; });
    if (!instrument)
        return;
    // The view is built first, then wrapped in a dockable host and added as a page; the caption is
    // set once it is docked.
    auto* view = new TWindowToolBaseFrame1(main.windowBaseParams, instrument);
    auto* host = new TfDockableWindow(view, main.tabHost());
    main.tabHost()->addPage(host);
    view->setCaption(instrument->getName());
}

void TProjectExplorer::miInstrumentConnectClick()
{
    const std::shared_ptr<TInternalInstrument> instrument = main.instrumentPopupController->_instrument;
    TInstrumentHandler* handler = main.getInstrumentHandler();
    if (!instrument || !handler)
        return;
    TInstrumentIPForm dialog(&main);
    // Prefills the address box with the instrument's last address; an empty one leaves the
    // dialog's own default.
    if (!instrument->LastUsedIP().isEmpty())
        dialog.cmbIPAdress->setEditText(instrument->LastUsedIP());
    if (execInstrumentDialog(dialog) == QDialog::Accepted) {
        WaitCursor wait;
        dialog.whileConnecting(*main.sftpComponent, [&] { handler->connectInstrument(instrument, dialog.IPAdress()); });
        tellIfStopped(*handler, dialog.IPAdress());
    }
    // Runs even after a cancel, so open instrument views show whatever state the connect attempt
    // left.
    updateInstrumentViews();
}

void TProjectExplorer::miInstrumentDisconnectClick()
{
    const std::shared_ptr<TInternalInstrument> instrument = main.instrumentPopupController->_instrument;
    if (TInstrumentHandler* handler = main.getInstrumentHandler(); handler && instrument)
        handler->disconnectInstrument(instrument);
    updateInstrumentViews();
}

void TProjectExplorer::miInstrumentDeleteClick()
{
    const std::shared_ptr<TInternalInstrument> instrument = main.instrumentPopupController->_instrument;
    if (TInstrumentHandler* handler = main.getInstrumentHandler(); handler && instrument)
        handler->deleteInstrument(instrument);
    // The context is cleared even when there is no handler, so the deleted instrument is not kept
    // as the popup's instrument.
    main.instrumentPopupController->_instrument = nullptr;
}

void TProjectExplorer::openProjectDownloadWindow(const std::shared_ptr<TInternalInstrument>& instrument)
{
    // A window is already open: it is brought to the front and no second one is made.
    if (openDownloadWindow) {
        openDownloadWindow->raise();
        openDownloadWindow->activateWindow();
        return;
    }
    WaitCursor wait;
    TfrmDataTransferKX window(&main);
    // Points at the stack window, so the guard holds only while exec runs; it goes null again when
    // the function returns.
    openDownloadWindow = &window;
    window.initData(main.getProjectHandler(), instrument);
    // The cursor is restored before exec; otherwise the wait cursor would stay over the modal
    // window for its whole lifetime.
    wait.restore();
    execInstrumentDialog(window);
}

void TProjectExplorer::openUpdateWindow(const std::shared_ptr<TInternalInstrument>& instrument, bool modal)
{
    if (openUpdateWindowInstance) {
        openUpdateWindowInstance->raise();
        openUpdateWindowInstance->activateWindow();
        return;
    }
    // On the modeless path initData is not called and the instrument argument is not used.
    if (!modal) {
        // From the main menu: the window does not block the program and goes when it is closed.
        auto* window = new TfrmUpdateBrontavane(&main);
        window->setAttribute(Qt::WA_DeleteOnClose);
        openUpdateWindowInstance = window;
        window->show();
        return;
    }
    WaitCursor wait;
    TfrmUpdateBrontavane window(&main);
    openUpdateWindowInstance = &window;
    window.initData(main.getProjectHandler(), instrument);
    wait.restore();
    execInstrumentDialog(window);
}

void TProjectExplorer::miInstrumentImportProjectClick()
{
    if (const auto instrument = main.instrumentPopupController->_instrument)
        openProjectDownloadWindow(instrument);
}

void TProjectExplorer::miInstrumentUpdateFirmwareClick()
{
    // From the instrument popup, the update window is modal and gets the instrument through
    // initData.
    if (const auto instrument = main.instrumentPopupController->_instrument)
        openUpdateWindow(instrument, true);
}
