// What the simulated-instrument tests of the client share: their fixture, a client set up for the
// simulator, and the list of everything a download left in a folder.
#pragma once

#include "instrument/InstrumentLinkSettings.h"
#include "instrument/KX_DataTransfer.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QStringList>
#include <memory>

// The trusted host keys in a folder of the test's own; the passwords and the key file back to
// their defaults afterwards. Every message box goes to `prompter`.
class SimulatorLinkTest : public ::testing::Test {
protected:
    void SetUp() override { InstrumentLinkSettings::setKnownHostsFile(temp.file(QStringLiteral("known_hosts"))); }
    void TearDown() override
    {
        InstrumentLinkSettings::setRootPassword({});
        InstrumentLinkSettings::setKnownHostsFile({});
    }

    FakePrompter prompter;
    TempFolder temp;
};

// A client of `sim` that reports its errors (when `report`) without raising, with the simulator's
// host key trusted in `knownHostsFile` and its root password set.
inline std::unique_ptr<KXClass> simulatorClient(InstrumentSim& sim, SftpComponent* sftp, const QString& knownHostsFile,
                                                bool report = true)
{
    sim.trustHostKey(knownHostsFile);
    InstrumentLinkSettings::setRootPassword(sim.password());
    auto c = std::make_unique<KXClass>(sftp, nullptr);
    c->setKXError_reportError(report);
    c->setKXError_verboseError(true);
    c->setKXError_raiseExceptionOnError(false);
    c->setHostname(sim.host());
    return c;
}

// Every entry below a folder (hidden ones too), relative, sorted.
inline QStringList everythingBelow(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}
