// Every wait of the link keeps the window answering and ends at "Stop": connecting to a peer that
// accepts the connection and says nothing, logging in, setting up a channel and sending into a
// full window on an instrument that stopped answering; measured at a 50 ms round trip where the
// kernel can delay the loopback.
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/KX_DataTransfer.h"
#include "instrument/link/LibsshConnection.h"
#include "instrument/link/LibsshSftp.h"
#include "instrument/link/LibsshSftpChannel.h"
#include "instrument/link/LibsshSsh.h"
#include "instrument/link/SftpBatchDownload.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/instrument/SimulatorClientSupport.h"
#include "tests/instrument-sim/SilentPeer.h"
#include "tests/instrument-sim/SilenceWatchdog.h"
#include "tests/support/EventGapMeter.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr int StopAfterMs = 400;
// The waits' bounds: left to time out, long enough that a wait that does not answer stands out; to
// be stopped, far longer than "Stop" may take.
int waitLimitMs(bool stop)
{
    return stop ? AnsweringWindow::StoppedWaitTimeoutMs : AnsweringWindow::TimedOutWaitMs;
}
constexpr quint16 SilentPort = 2222;

// A 50 ms round trip on the private network's loopback (25 ms each way) while it lives.
class SlowLoopback {
public:
    SlowLoopback() { _on = run({"qdisc", "add", "dev", "lo", "root", "netem", "delay", "25ms"}); }
    ~SlowLoopback()
    {
        if (_on)
            run({"qdisc", "del", "dev", "lo", "root"});
    }
    bool on() const { return _on; }

private:
    static bool run(const QStringList& arguments)
    {
        QProcess tc;
        tc.start(QStringLiteral("tc"), arguments);
        return tc.waitForFinished(10000) && tc.exitStatus() == QProcess::NormalExit && tc.exitCode() == 0;
    }
    bool _on = false;
};

// One wait of the link: what leaves the peer silent, then the wait itself.
struct WaitCase {
    const char* name;
    // Connects (and logs in) as far as the case needs, then silences the instrument; false when
    // that failed (`error` says why).
    std::function<bool(InstrumentSim&, LibsshSftp&, LibsshSsh&, QString& error)> prepare;
    // The wait; true when it succeeded (it must not). `error` is the component's text.
    std::function<bool(InstrumentSim&, LibsshSftp&, LibsshSsh&, QString& error)> wait;
    const char* silentReason; // part of the error when the wait timed out
};

class LinkWaits : public SimulatorLinkTest {};

bool nothing(InstrumentSim&, LibsshSftp&, LibsshSsh&, QString&) { return true; }

bool sftpConnectedThenSilent(InstrumentSim& sim, LibsshSftp& sftp, LibsshSsh&, QString& error)
{
    if (sftp.Connect(sim.host(), 22) != 1) {
        error = sftp.LastErrorText();
        return false;
    }
    sim.stopSessions();
    return true;
}

bool sftpLoggedInThenSilent(InstrumentSim& sim, LibsshSftp& sftp, LibsshSsh&, QString& error)
{
    if (sftp.Connect(sim.host(), 22) != 1 || sftp.AuthenticatePw(QStringLiteral("root"), sim.password()) != 1) {
        error = sftp.LastErrorText();
        return false;
    }
    sim.stopSessions();
    return true;
}

bool sshLoggedInThenSilent(InstrumentSim& sim, LibsshSftp&, LibsshSsh& ssh, QString& error)
{
    if (ssh.Connect(sim.host(), 22) != 1 || ssh.AuthenticatePw(QStringLiteral("root"), sim.password()) != 1) {
        error = ssh.LastErrorText();
        return false;
    }
    sim.stopSessions();
    return true;
}

const std::vector<WaitCase>& waitCases()
{
    static const std::vector<WaitCase> cases{
        {"SFTP connect to a peer that sends no banner", nothing,
         [](InstrumentSim& sim, LibsshSftp& sftp, LibsshSsh&, QString& error) {
             const int rc = sftp.Connect(sim.host(), SilentPort);
             error = sftp.LastErrorText();
             return rc == 1;
         },
         "timed out"},
        {"SSH connect to a peer that sends no banner", nothing,
         [](InstrumentSim& sim, LibsshSftp&, LibsshSsh& ssh, QString& error) {
             const int rc = ssh.Connect(sim.host(), SilentPort);
             error = ssh.LastErrorText();
             return rc == 1;
         },
         "timed out"},
        {"SFTP login to an instrument that stopped answering", sftpConnectedThenSilent,
         [](InstrumentSim& sim, LibsshSftp& sftp, LibsshSsh&, QString& error) {
             const int rc = sftp.AuthenticatePw(QStringLiteral("root"), sim.password());
             error = sftp.LastErrorText();
             return rc == 1;
         },
         "timed out"},
        {"SFTP channel set-up on an instrument that stopped answering", sftpLoggedInThenSilent,
         [](InstrumentSim&, LibsshSftp& sftp, LibsshSsh&, QString& error) {
             const int rc = sftp.InitializeSftp();
             error = sftp.LastErrorText();
             return rc == 1;
         },
         "stopped answering"},
        {"SSH channel set-up on an instrument that stopped answering", sshLoggedInThenSilent,
         [](InstrumentSim&, LibsshSftp&, LibsshSsh& ssh, QString& error) {
             const int channel = ssh.OpenSessionChannel();
             error = ssh.LastErrorText();
             return channel >= 0;
         },
         "stopped answering"},
    };
    return cases;
}

} // namespace

TEST_F(LinkWaits, EveryWaitKeepsTheWindowAnsweringAndEndsAtStop)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    ASSERT_TRUE(sim.trustHostKey(temp.file(QStringLiteral("known_hosts"))));
    SilentPeer silent(sim.host(), SilentPort);
    ASSERT_TRUE(silent.listening());
    InstrumentLinkSettings::setRootPassword(sim.password());
    const SlowLoopback slow;
    // Without the kernel's netem the round trip is the machine's own: the bounds still hold.
    if (!slow.on())
        RecordProperty("round_trip", "loopback (netem unavailable)");

    for (const WaitCase& c : waitCases()) {
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stop ? ", stopped" : ", timed out"));
            LibsshSftp sftp;
            LibsshSsh ssh;
            QElapsedTimer running;
            // The window's abort check as the windows set it: its events, then "Stop" once pressed.
            const auto keepAnswering = [&](bool& abort) {
                QCoreApplication::processEvents();
                abort = stop && running.isValid() && running.elapsed() >= StopAfterMs;
            };
            sftp.OnAbortCheck = ssh.OnAbortCheck = keepAnswering;
            sftp.HeartbeatMs = ssh.HeartbeatMs = 50;
            sftp.ConnectTimeoutMs = ssh.ConnectTimeoutMs = waitLimitMs(stop);
            sftp.IdleTimeoutMs = ssh.IdleTimeoutMs = waitLimitMs(stop);
            SilenceWatchdog watchdog(sim, 30);
            QString error;
            ASSERT_TRUE(c.prepare(sim, sftp, ssh, error)) << error.toStdString();
            running.start();
            EventGapMeter gaps;
            const bool succeeded = c.wait(sim, sftp, ssh, error);
            gaps.stop();
            const qint64 took = running.elapsed();
            watchdog.end();
            sim.continueSessions();
            EXPECT_FALSE(succeeded) << error.toStdString();
            EXPECT_FALSE(watchdog.fired) << "the wait lasted until the instrument went on";
            EXPECT_LT(gaps.longestGapMs(), AnsweringWindow::LongestGapMs);
            if (stop) {
                EXPECT_EQ(error.toStdString(), "Aborted");
                EXPECT_LT(took, AnsweringWindow::StopEndsWithinMs) << "\"Stop\" did not end the wait long before its time-out";
            } else {
                EXPECT_TRUE(error.contains(QLatin1String(c.silentReason))) << error.toStdString();
            }
        }
    }
}

// Sending more than the peer's window into a channel of an instrument that stopped answering: the
// send waits for room in slices, keeps the window answering and ends at "Stop" or after the
// time the peer took nothing.
TEST_F(LinkWaits, SendingIntoAFullWindowKeepsTheWindowAnsweringAndEndsAtStop)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    ASSERT_TRUE(sim.trustHostKey(temp.file(QStringLiteral("known_hosts"))));
    // Far more than the peer's window (2 MB for OpenSSH) and the sockets' buffers together.
    const QByteArray bytes(64 * 1024 * 1024, 'w');
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "timed out");
        QElapsedTimer running;
        LibsshConnection connection;
        LibsshSftpChannel channel;
        channel.waitLimitMs = waitLimitMs(stop);
        channel.abortRequested = [&] {
            QCoreApplication::processEvents();
            return stop && running.isValid() && running.elapsed() >= StopAfterMs;
        };
        QString error;
        ASSERT_TRUE(connection.connect(sim.host(), 22, waitLimitMs(stop), error)) << error.toStdString();
        ASSERT_TRUE(connection.authenticate(QStringLiteral("root"), sim.password(), error)) << error.toStdString();
        ASSERT_TRUE(channel.open(connection.session(), error)) << error.toStdString();
        sim.stopSessions();
        SilenceWatchdog watchdog(sim, 30);
        running.start();
        EventGapMeter gaps;
        const bool sent = channel.send(bytes, error);
        gaps.stop();
        const qint64 took = running.elapsed();
        watchdog.end();
        sim.continueSessions();
        EXPECT_FALSE(sent);
        EXPECT_FALSE(watchdog.fired);
        EXPECT_LT(gaps.longestGapMs(), AnsweringWindow::LongestGapMs);
        if (stop) {
            EXPECT_TRUE(channel.aborted());
            EXPECT_EQ(error.toStdString(), "Aborted");
            EXPECT_LT(took, AnsweringWindow::StopEndsWithinMs);
        } else {
            EXPECT_TRUE(channel.peerWentSilent());
            EXPECT_TRUE(error.contains(SftpBatchDownload::StoppedAnswering)) << error.toStdString();
        }
    }
}

// An instrument that accepts the connection and says nothing: the client's set-up reports the
// connection's time-out, not that a later step found no connection.
TEST_F(LinkWaits, AHungInstrumentIsReportedAsTimedOut)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    const QString hungAddress = QStringLiteral("127.0.0.2");
    SilentPeer hung(hungAddress, 22);
    ASSERT_TRUE(hung.listening());
    LibsshSftp sftp;
    KXClass client(&sftp, nullptr);
    client.setKXError_reportError(false);
    client.setKXError_raiseExceptionOnError(false);
    client.setConnectTimeout(1000);
    client.setHostname(hungAddress);
    EXPECT_EQ(client.KXComm_initComm(), 0);
    const QString why = client.KXComm_lastErrorText();
    EXPECT_TRUE(why.contains(QStringLiteral("did not answer within 1 s (the connection timed out)"))) << why.toStdString();
    EXPECT_FALSE(why.contains(QStringLiteral("not open and authenticated"))) << why.toStdString();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
}
