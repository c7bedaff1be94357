// The instrument view: a tool view with the instrument's serial number, connection and address.
#pragma once

#include "framework/WindowToolBase.h"

#include <memory>

class QLabel;
class TInternalInstrument;

class TWindowToolBaseFrame1 : public TWindowToolBaseFrame {
    Q_OBJECT
public:
    // The view keeps its own reference: a deleted instrument still shows what it was.
    TWindowToolBaseFrame1(const TWindowBaseParams& params, std::shared_ptr<TInternalInstrument> instrument);

    void UpdateView();
    const std::shared_ptr<TInternalInstrument>& instrument() const { return _instrument; }

    QLabel* lblSerialNumber = nullptr;
    QLabel* lblIsConnected = nullptr;
    QLabel* lblCurrentIP = nullptr;

private:
    std::shared_ptr<TInternalInstrument> _instrument;
};
