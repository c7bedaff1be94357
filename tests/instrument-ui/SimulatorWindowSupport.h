// What the tests of the instrument windows against simulated instruments share: their fixture, and
// the options of an instrument that behaves.
#pragma once

#include "instrument/InstrumentLinkSettings.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/instrument-ui/HostileSftp.h"
#include "tests/support/KxHomeScope.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QString>

// An instrument that behaves, at an address of its own.
inline InstrumentSim::Options at(const QString& address)
{
    InstrumentSim::Options options;
    options.address = address;
    return options;
}

// Skipped where no simulated instrument can run. KX_HOME is a folder of the test's own, which also
// holds the trusted host keys; the root password and the key file go back to their defaults
// afterwards. What a fixture adds to the set-up goes in prepare(), which a skipped test never runs.
class SimulatorWindowTest : public ::testing::Test {
protected:
    void SetUp() final
    {
        if (const auto why = InstrumentSim::unavailableReason())
            GTEST_SKIP() << "simulated instrument unavailable: " << why->toStdString();
        InstrumentLinkSettings::setKnownHostsFile(knownHosts());
        prepare();
    }
    virtual void prepare() {}
    void TearDown() override
    {
        InstrumentLinkSettings::setRootPassword({});
        InstrumentLinkSettings::setKnownHostsFile({});
    }
    // Starts the instrument (with its hostile SFTP relay when it has one), its host key trusted and
    // its root password set.
    void start(InstrumentSim& sim, bool hostile = false)
    {
        QString error;
        ASSERT_TRUE(sim.start(error)) << error.toStdString();
        if (hostile) {
            ASSERT_TRUE(installHostileSftp(sim));
        }
        ASSERT_TRUE(sim.trustHostKey(knownHosts()));
        InstrumentLinkSettings::setRootPassword(sim.password());
    }
    QString knownHosts() const { return home.file(QStringLiteral("known_hosts")); }

    TempFolder home;
    KxHomeScope homeScope{home.path()};
};
