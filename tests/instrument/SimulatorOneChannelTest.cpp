// An instrument that allows one channel per connection: downloads share the channel of the client's
// own SFTP session, and a download stopped halfway must not leave its answers to that session.
#include "instrument/KX_DataTransfer.h"
#include "instrument/link/LibsshSftp.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/instrument/SimulatorClientSupport.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

const QString Projects = QStringLiteral("/media/hda1/projects/");

class SimulatorOneChannel : public SimulatorLinkTest {};

TEST_F(SimulatorOneChannel, ADownloadStoppedHalfwayLeavesNoAnswerToTheNextCall)
{
    InstrumentSim::Options options;
    options.maxSessions = 1;
    InstrumentSim sim(options);
    KX_START_SIM_OR_SKIP(sim);
    sim.addProject(QStringLiteral("P"), QStringLiteral("P"));
    QStringList names;
    for (int i = 0; i < 12; ++i) {
        names << QStringLiteral("0001-%1_1.raw").arg(i, 6, 10, QLatin1Char('0'));
        ASSERT_TRUE(sim.writeFile(Projects + QStringLiteral("P/RawData/") + names.back(), QByteArray(1 << 20, char('a' + i))));
    }
    LibsshSftp sftp;
    auto kx = simulatorClient(sim, &sftp, temp.file(QStringLiteral("known_hosts")), false);
    QStringList log;
    kx->LinkNotice = [&](KXClass*, const QString& line) { log << line; };
    ASSERT_EQ(kx->KXComm_initComm(), 1);

    // The user stops the download while answers are still on their way.
    sftp.HeartbeatMs = 0;
    bool arrived = false; // the first bytes of the raw files are in: the rest is still asked for
    bool stop = true;
    sftp.OnPercentDone = [&](int) { arrived = true; };
    sftp.OnAbortCheck = [&](bool& abort) { abort = stop && arrived; };
    QStringList excluded;
    EXPECT_FALSE(kx->KXDATA_downloadNewRawDataFromProject(temp.file(QStringLiteral("stopped")), QStringLiteral("P"), excluded));
    EXPECT_LT(QDir(temp.file(QStringLiteral("stopped"))).entryList(QDir::Files).size(), names.size());

    // What the instrument still sends for the stopped download never answers a later call.
    stop = false;
    const QString again = temp.file(QStringLiteral("again"));
    QDir().mkpath(again);
    ASSERT_TRUE(kx->KXDATA_downloadFileFromProject(again, QStringLiteral("P"), QStringLiteral("project.db")))
        << log.join('\n').toStdString();
    EXPECT_EQ(readFileBytes(again + QStringLiteral("/project.db")), sim.readFile(Projects + QStringLiteral("P/project.db")));
    ASSERT_TRUE(kx->KXDATA_downloadNewRawDataFromProject(again + QStringLiteral("/Rawdata"), QStringLiteral("P"), excluded))
        << log.join('\n').toStdString();
    for (const QString& name : names)
        EXPECT_EQ(readFileBytes(again + QStringLiteral("/Rawdata/") + name), sim.readFile(Projects + QStringLiteral("P/RawData/") + name))
            << name.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("The instrument allows one channel only, so downloads are slower.")), 2)
        << "once per connection: the stopped session was given up and a new one made\n"
        << log.join('\n').toStdString();
}

} // namespace
