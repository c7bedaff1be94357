#include "app/mainwindow/SpreadProtocolManagerCommand.h"

#include "instrument/InternalInstrument.h"
#include "instrument/KX_Common.h"
#include "instrument/KX_DataTransfer.h"
#include "protocols/KXProtocolLink.h"
#include "protocols/ui/RIP_ProtocolHandlingForm.h"

#include <QGuiApplication>
#include <QScopeGuard>

void openSpreadProtocolManagerWindow(QWidget* owner, const std::shared_ptr<TInternalInstrument>& instrument,
                                     const std::function<int(QDialog&)>& exec)
{
    // One manager at a time, also while the first still lists the instrument.
    if (const QList<TfrmProtocolHandling*> open = owner->findChildren<TfrmProtocolHandling*>(); !open.isEmpty()) {
        open.first()->raise();
        open.first()->activateWindow();
        return;
    }
    if (!instrument)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    bool waiting = true;
    const auto restore = qScopeGuard([&] {
        if (waiting)
            QGuiApplication::restoreOverrideCursor();
    });
    // The window's own client and components. Made before the window, so it is destroyed after
    // it: the window lets go of the link's events in its destructor.
    TKXProtocolLink link(instrument->getName(), instrument->CurrentIP(), instrument->IsConnected());
    link.addressCheck = [&link, instrument] { return CheckAndSetIPAddress(instrument->CurrentIP(), link.client()); };
    TfrmProtocolHandling window(owner);
    // The window is on screen, with its "Stop", before anything waits for the instrument; modal
    // from the start, as it stays.
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    window.initData(&link);
    QGuiApplication::restoreOverrideCursor();
    waiting = false;
    exec(window);
}
