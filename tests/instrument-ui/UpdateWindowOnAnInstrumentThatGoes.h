// An update window whose instrument goes away just before the update's own login: that login fails
// for another reason than its password.
#pragma once

#include "instrument/link/LibsshSsh.h"
#include "instrument/ui/KX_UpdateBrontavane.h"
#include "tests/instrument-sim/InstrumentSim.h"

#include <memory>
#include <utility>

// The window's SSH component: it stops the instrument just before its first connection.
class InstrumentGoesBeforeTheUpdateLogin : public LibsshSsh {
public:
    explicit InstrumentGoesBeforeTheUpdateLogin(InstrumentSim& sim) : _sim(sim) {}
    int Connect(const QString& host, int port) override
    {
        if (!std::exchange(_gone, true))
            _sim.stop();
        return LibsshSsh::Connect(host, port);
    }

private:
    InstrumentSim& _sim;
    bool _gone = false;
};

class UpdateWindowOnAnInstrumentThatGoes : public TfrmUpdateBrontavane {
public:
    explicit UpdateWindowOnAnInstrumentThatGoes(InstrumentSim& sim)
    {
        auto ssh = std::make_unique<InstrumentGoesBeforeTheUpdateLogin>(sim);
        ssh->OnAbortCheck = sshComponent->OnAbortCheck;
        sshComponent = std::move(ssh);
    }
};
