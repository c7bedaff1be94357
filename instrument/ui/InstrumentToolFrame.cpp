/*
 * Shows an instrument's serial number, connection state and current IP in a three-row grid.
 * UpdateView fills the labels from the shared instrument and is called again to refresh them.
 */
#include "instrument/ui/InstrumentToolFrame.h"

#include "instrument/InternalInstrument.h"

#include <QGridLayout>
#include <QLabel>

TWindowToolBaseFrame1::TWindowToolBaseFrame1(const TWindowBaseParams& params,
                                             std::shared_ptr<TInternalInstrument> instrument)
    : TWindowToolBaseFrame(params), _instrument(std::move(instrument))
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 36, 16, 16);
    lblSerialNumber = new QLabel;
    lblIsConnected = new QLabel;
    lblCurrentIP = new QLabel;
    grid->addWidget(new QLabel(QStringLiteral("Serial number:")), 0, 0);
    grid->addWidget(lblSerialNumber, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Connected:")), 1, 0);
    grid->addWidget(lblIsConnected, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Current IP:")), 2, 0);
    grid->addWidget(lblCurrentIP, 2, 1);
    // The stretch column and row keep the labels packed in the top-left corner.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(3, 1);
    UpdateView();
}

void TWindowToolBaseFrame1::UpdateView()
{
    // Without an instrument the labels stay empty.
    if (!_instrument)
        return;
    lblSerialNumber->setText(_instrument->SerialNumber());
    lblCurrentIP->setText(_instrument->CurrentIP());
    lblIsConnected->setText(_instrument->IsConnected() ? QStringLiteral("Yes") : QStringLiteral("No"));
}
