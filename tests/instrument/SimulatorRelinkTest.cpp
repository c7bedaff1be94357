// Single files fetched after the instrument dropped its sessions (its SSH server restarted, say):
// the client connects again once, and a connection that went away is not taken for an
// instrument that refuses a second channel.
#include "instrument/KX_DataTransfer.h"
#include "instrument/link/LibsshSftp.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/instrument/SimulatorClientSupport.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

class SimulatorRelink : public SimulatorLinkTest {};

TEST_F(SimulatorRelink, ASingleFileAfterTheLinkDroppedConnectsAgainOnce)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    const QByteArray protocol = "<Protocol><Name>one</Name><SpreadFile>s.xml</SpreadFile></Protocol>";
    ASSERT_TRUE(sim.writeFile(QStringLiteral("/home/root/protocols/one.xml"), protocol));
    struct Case {
        const char* what;
        std::function<bool(KXClass&, const QString& target)> fetch;
        QString file;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"a protocol file",
         [](KXClass& kx, const QString& target) { return kx.KXProtocol_getProtocolFileByName(QStringLiteral("one.xml"), target); },
         QStringLiteral("one.xml"), protocol},
        {"the serial number", [](KXClass& kx, const QString& target) { return kx.downloadBrontavaneSerialNumberFile(target); },
         QStringLiteral("serialnumber.txt"), sim.serial().toLatin1() + '\n'},
    };
    LibsshSftp sftp;
    auto kx = simulatorClient(sim, &sftp, temp.file(QStringLiteral("known_hosts")), false);
    QStringList log;
    kx->LinkNotice = [&](KXClass*, const QString& line) { log << line; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = temp.file(QStringLiteral("down"));
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        // A new link, nothing fetched over it yet: the first download channel is opened after the drop.
        ASSERT_EQ(kx->KXComm_initComm(), 1);
        log.clear();
        sim.killSessions();
        EXPECT_TRUE(c.fetch(*kx, target)) << log.join('\n').toStdString();
        EXPECT_EQ(everythingBelow(target), QStringList{c.file});
        EXPECT_EQ(readFileBytes(target + QLatin1Char('/') + c.file), c.bytes);
        EXPECT_EQ(log.count(QStringLiteral("The link to the instrument had dropped; connecting again.")), 1)
            << log.join('\n').toStdString();
        EXPECT_TRUE(log.filter(QStringLiteral("allows one channel only")).isEmpty()) << log.join('\n').toStdString();
    }
    QDir(temp.file(QStringLiteral("down"))).removeRecursively();
}

} // namespace
