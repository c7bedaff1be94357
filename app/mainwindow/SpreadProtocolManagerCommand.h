// Opening the spread and protocol manager for an instrument of the explorer.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class TInternalInstrument;

// Brings an open manager to the front, or makes one owned by `owner` for the instrument, shows it,
// prepares it (the instrument is listed with the window on screen) under the wait cursor and runs
// it through `exec` (modal); it goes when it closes.
void openSpreadProtocolManagerWindow(QWidget* owner, const std::shared_ptr<TInternalInstrument>& instrument,
                                     const std::function<int(QDialog&)>& exec);
