// Project download through the download window on the simulated instrument (loopback, private
// namespaces): a project whose raw data are 200 MB in 2,000 files, fetched by "Get Project(s)" with
// raw data into a folder, against OpenSSH's own sftp client (batch mode, get -r) fetching the same
// folder. Also how long the window went without processing events, and how often its log moved.
// Run as root; the program starts itself again under `unshare --mount --net --fork` when needed.
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/InternalInstrument.h"
#include "instrument/ui/KX_DataTransferForm.h"
#include "bench/InstrumentBenchSupport.h"
#include "tests/instrument-sim/InstrumentSim.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <clocale>
#include <cstdio>

using namespace kxbench;

namespace {

constexpr int Subfolders = 20;
constexpr int FilesPerSubfolder = 100;
constexpr qint64 SmallFileBytes = 100 * 1000; // 2,000 x 100 kB = 200 MB

struct WindowRun {
    double seconds = -1;
    double longestGapMs = 0; // longest time without a timer event being processed
    int logChanges = 0;
};

// "List Projects" then "Get Project(s)" with raw data into `target`, batch mode (no file dialog).
WindowRun windowGet(const InstrumentSim& sim, const QString& target)
{
    auto instrument = std::make_shared<TInternalInstrument>(sim.serial());
    instrument->setConnectedIP(sim.host());
    TfrmDataTransferKX window;
    window.initData(nullptr, instrument);
    window.show();
    window.cbIncludeRaw->setChecked(true);
    window.btnListProjectsClick();
    for (int r = 0; r < window.lvwProjectList->topLevelItemCount(); ++r)
        window.lvwProjectList->topLevelItem(r)->setCheckState(0, Qt::Checked);
    window.rbTargetFolder->setChecked(true);
    window.edtProjectPathPC->setText(target);
    window.chbBatchMode->setChecked(true);

    WindowRun run;
    QElapsedTimer sinceEvent;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        run.longestGapMs = std::max(run.longestGapMs, double(sinceEvent.nsecsElapsed()) / 1e6);
        sinceEvent.restart();
    });
    QStringList lastLog;
    QTimer logWatch;
    logWatch.setInterval(10);
    QObject::connect(&logWatch, &QTimer::timeout, [&] {
        if (window.logLines() != lastLog) {
            ++run.logChanges;
            lastLog = window.logLines();
        }
    });
    QElapsedTimer t;
    t.start();
    sinceEvent.start();
    probe.start();
    logWatch.start();
    window.btnGetProjectsClick();
    run.seconds = seconds(t);
    if (!window.logLines().contains(QStringLiteral("- Transfer completed.")))
        run.seconds = -1;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    reexecInPrivateNamespaces(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const std::unique_ptr<BenchInstrument> instrument = startBenchInstrument();
    if (!instrument)
        return 1;
    InstrumentSim& sim = *instrument->sim;
    QTemporaryDir& work = instrument->work;

    sim.addProject(QStringLiteral("Big"), QStringLiteral("Big line"));
    for (int s = 0; s < Subfolders; ++s)
        for (int f = 0; f < FilesPerSubfolder; ++f)
            sim.writeFile(QStringLiteral("/media/hda1/projects/Big/RawData/s%1/%2-%3.raw")
                              .arg(s)
                              .arg(s + 1, 4, 10, QLatin1Char('0'))
                              .arg(f, 6, 10, QLatin1Char('0')),
                          noise(SmallFileBytes, quint32(s * 1000 + f)));
    const qint64 rawBytes = Subfolders * FilesPerSubfolder * SmallFileBytes;

    double ours = 1e9, theirs = 1e9, gap = 0;
    int logChanges = 0;
    for (int run = 0; run < 3; ++run) {
        const QString a = work.filePath(QStringLiteral("ours"));
        const QString b = work.filePath(QStringLiteral("openssh"));
        QDir().mkpath(a);
        const WindowRun w = windowGet(sim, a);
        const qint64 gotOurs = folderBytes(a);
        QDir(a).removeRecursively();
        QDir().mkpath(b);
        const double r = opensshGet(*instrument, QStringLiteral("/media/hda1/projects/Big/RawData"), b);
        const qint64 gotTheirs = folderBytes(b);
        QDir(b).removeRecursively();
        if (w.seconds < 0 || r < 0 || gotOurs < rawBytes || gotTheirs != rawBytes) {
            std::fprintf(stderr, "a download failed (window %lld bytes, openssh %lld bytes)\n",
                         static_cast<long long>(gotOurs), static_cast<long long>(gotTheirs));
            return 1;
        }
        if (w.seconds < ours) {
            gap = w.longestGapMs;
            logChanges = w.logChanges;
        }
        ours = std::min(ours, w.seconds);
        theirs = std::min(theirs, r);
    }
    std::printf("window_download_2000_files_200MB_s: %.3f\n", ours);
    std::printf("openssh_sftp_same_folder_s: %.3f\n", theirs);
    std::printf("ratio: %.3f\n", ours / theirs);
    std::printf("window_longest_time_without_events_ms: %.1f\n", gap);
    std::printf("window_log_updates_seen: %d\n", logChanges);
    return 0;
}
