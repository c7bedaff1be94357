// How long a window goes without its events while a wait of the link runs, against the same gap
// meter's floor in the same run: an idle event loop, and a local wait in the windows' own slices
// (a 50 ms heartbeat), each as long as the waits. The waits: the update window and the address
// dialog ("Connect new instrument") on a hung instrument (it accepts the connection and says
// nothing), and an SFTP login to an instrument that stopped answering. Each reports
// longest_gap_ms, the most of all its iterations; the tests only tell a window that answers from
// one that does not, this is where the figure (about 200 ms at most on a loaded machine) is read.
// Run as root; the program starts itself again under `unshare --mount --net --fork` when needed.
#include "bench/InstrumentBenchSupport.h"
#include "bench/OffscreenBench.h"
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/InternalInstrument.h"
#include "instrument/KX_DataTransfer.h"
#include "instrument/link/LibsshSftp.h"
#include "instrument/link/SshComponents.h"
#include "instrument/ui/InstrumentIPDialog.h"
#include "instrument/ui/KX_UpdateBrontavane.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/instrument-sim/SilentPeer.h"
#include "tests/support/EventGapMeter.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/KxHomeScope.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace kxbench;

namespace {

// Every wait lasts this long (its time-out), and so do the floors.
constexpr int WaitMs = 3000;
// The windows' heartbeat while they wait.
constexpr int HeartbeatMs = 50;
const QString HungAddress = QStringLiteral("127.0.0.2");

// What the link's waits run against, started once.
struct Instrument {
    QTemporaryDir work;
    std::unique_ptr<InstrumentSim> sim;
    std::unique_ptr<SilentPeer> hung;
};
Instrument* instrument = nullptr;

// Runs `wait` under the gap meter for every iteration; the counter is the longest gap of all.
void measure(benchmark::State& state, const std::function<void()>& wait)
{
    qint64 longest = -1;
    for (auto _ : state) {
        EventGapMeter gaps;
        wait();
        gaps.stop();
        longest = std::max(longest, gaps.longestGapMs());
    }
    state.counters["longest_gap_ms"] = double(longest);
}

void BM_FloorIdleEventLoop(benchmark::State& state)
{
    measure(state, [] {
        QEventLoop loop;
        QTimer::singleShot(WaitMs, &loop, &QEventLoop::quit);
        loop.exec();
    });
}
BENCHMARK(BM_FloorIdleEventLoop)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The slices the windows' waits run in, with nothing to wait for but the clock.
void BM_FloorLocalWaitInSlices(benchmark::State& state)
{
    measure(state, [] {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < WaitMs) {
            QThread::msleep(HeartbeatMs);
            QCoreApplication::processEvents();
        }
    });
}
BENCHMARK(BM_FloorLocalWaitInSlices)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The update window whose connection waits WaitMs.
class UpdateWindow : public TfrmUpdateBrontavane {
public:
    void connectWithin(int ms)
    {
        if (!myKX)
            FormShow();
        myKX->setConnectTimeout(ms);
        sshComponent->ConnectTimeoutMs = ms;
    }
};

void BM_UpdateWindowOnAHungInstrument(benchmark::State& state)
{
    const QString package = instrument->work.filePath(QStringLiteral("hung.tar"));
    QFile(package).open(QIODevice::WriteOnly);
    measure(state, [&] {
        FakePrompter prompter;
        prompter.answers = {PromptAnswer::Yes};
        prompter.fileAnswers.push_back(package);
        auto connected = std::make_shared<TInternalInstrument>(QStringLiteral("KX1234"));
        connected->setConnectedIP(HungAddress);
        UpdateWindow window;
        window.initData(nullptr, connected);
        window.show();
        window.connectWithin(WaitMs);
        window.btnUpdateClick();
    });
}
BENCHMARK(BM_UpdateWindowOnAHungInstrument)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The address dialog while the client connects to a hung instrument, as "Connect new instrument" runs it.
void BM_AddressDialogOnAHungInstrument(benchmark::State& state)
{
    measure(state, [] {
        FakePrompter prompter;
        LibsshSftp sftp;
        KXClass client(&sftp, nullptr);
        client.setKXError_reportError(false);
        client.setKXError_raiseExceptionOnError(false);
        client.setConnectTimeout(WaitMs);
        client.setHostname(HungAddress);
        TInstrumentIPForm dialog;
        dialog.cmbIPAdress->setEditText(HungAddress);
        dialog.whileConnecting(sftp, [&] { client.KXComm_initComm(); });
    });
}
BENCHMARK(BM_AddressDialogOnAHungInstrument)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// An SFTP login to an instrument whose connection processes stopped, the window's abort check
// handling its events.
void BM_SftpLoginOnAStoppedInstrument(benchmark::State& state)
{
    InstrumentSim& sim = *instrument->sim;
    qint64 longest = -1;
    for (auto _ : state) {
        state.PauseTiming();
        LibsshSftp sftp;
        sftp.OnAbortCheck = [](bool& abort) {
            QCoreApplication::processEvents();
            abort = false;
        };
        sftp.HeartbeatMs = HeartbeatMs;
        sftp.ConnectTimeoutMs = sftp.IdleTimeoutMs = WaitMs;
        if (sftp.Connect(sim.host(), 22) != 1) {
            state.SkipWithError("the instrument could not be reached");
            return;
        }
        sim.stopSessions();
        state.ResumeTiming();
        EventGapMeter gaps;
        sftp.AuthenticatePw(QStringLiteral("root"), sim.password());
        gaps.stop();
        longest = std::max(longest, gaps.longestGapMs());
        state.PauseTiming();
        sim.continueSessions();
        state.ResumeTiming();
    }
    state.counters["longest_gap_ms"] = double(longest);
}
BENCHMARK(BM_SftpLoginOnAStoppedInstrument)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    reexecInPrivateNamespaces(argc, argv);
    useOffscreenPlatformUnlessSet();
    QApplication app(argc, argv);
    useFixedFormatsAndFont();
    benchmark::Initialize(&argc, argv);

    Instrument started;
    KxHomeScope home(started.work.path());
    InstrumentLinkSettings::setKnownHostsFile(started.work.filePath(QStringLiteral("known_hosts")));
    started.sim = std::make_unique<InstrumentSim>();
    QString error;
    if (!started.sim->start(error) || !started.sim->trustHostKey(started.work.filePath(QStringLiteral("known_hosts")))) {
        std::fprintf(stderr, "the simulated instrument did not start: %s\n", qPrintable(error));
        return 1;
    }
    InstrumentLinkSettings::setRootPassword(started.sim->password());
    // On the simulator's private network, beside it.
    started.hung = std::make_unique<SilentPeer>(HungAddress, 22);
    if (!started.hung->listening()) {
        std::fprintf(stderr, "no hung instrument could listen on %s:22\n", qPrintable(HungAddress));
        return 1;
    }
    instrument = &started;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    instrument = nullptr;
    return 0;
}
