// Project download through the download window on the simulated instrument (loopback, private
// namespaces): a project whose raw data are 200 MB in 2,000 files, fetched by "Get Project(s)" with
// raw data into a folder, against OpenSSH's own sftp client (batch mode, get -r) fetching the same
// folder. Also how long the window went without processing events, and how often its log moved.
// Run as root; the program starts itself again under `unshare --mount --net --fork` when needed.
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/InternalInstrument.h"
#include "instrument/ui/KX_DataTransferForm.h"
#include "tests/instrument-sim/InstrumentSim.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Subfolders = 20;
constexpr int FilesPerSubfolder = 100;
constexpr qint64 SmallFileBytes = 100 * 1000; // 2,000 x 100 kB = 200 MB

QByteArray noise(qint64 bytes, quint32 seed)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    return data;
}

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

qint64 folderBytes(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

double opensshGet(const InstrumentSim& sim, const QString& key, const QString& knownHosts, const QString& remote,
                  const QString& local)
{
    QProcess sftp;
    sftp.setProgram(QStringLiteral("/usr/bin/sftp"));
    sftp.setArguments({QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-"), QStringLiteral("-i"), key,
                       QStringLiteral("-o"), QStringLiteral("UserKnownHostsFile=") + knownHosts, QStringLiteral("-o"),
                       QStringLiteral("StrictHostKeyChecking=yes"), QStringLiteral("-o"),
                       QStringLiteral("GlobalKnownHostsFile=/dev/null"), QStringLiteral("root@") + sim.host()});
    QElapsedTimer t;
    t.start();
    sftp.start();
    sftp.write(QStringLiteral("get -r %1 %2\n").arg(remote, local).toUtf8());
    sftp.closeWriteChannel();
    if (!sftp.waitForFinished(600000) || sftp.exitCode() != 0) {
        std::fprintf(stderr, "sftp failed: %s\n", sftp.readAllStandardError().constData());
        return -1;
    }
    return seconds(t);
}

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
    if (InstrumentSim::unavailableReason() && qgetenv("KX_BENCH_IN_NAMESPACE").isEmpty() && ::geteuid() == 0) {
        ::setenv("KX_BENCH_IN_NAMESPACE", "1", 1);
        std::vector<char*> args = {const_cast<char*>("unshare"), const_cast<char*>("--mount"), const_cast<char*>("--net"),
                                   const_cast<char*>("--fork"), const_cast<char*>("--")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execv("/usr/bin/unshare", args.data());
        std::perror("unshare");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (const auto why = InstrumentSim::unavailableReason()) {
        std::fprintf(stderr, "simulated instrument unavailable: %s\n", qPrintable(*why));
        return 1;
    }
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/kxbench-XXXXXX"));
    const QString key = work.filePath(QStringLiteral("client_key"));
    QProcess::execute(QStringLiteral("/usr/bin/ssh-keygen"),
                      {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
                       QStringLiteral("-f"), key});
    QFile pub(key + QStringLiteral(".pub"));
    pub.open(QIODevice::ReadOnly);
    InstrumentSim::Options options;
    options.authorizedKey = QString::fromLatin1(pub.readAll().trimmed());
    options.extraConfig = QStringLiteral("Ciphers aes128-gcm@openssh.com");
    InstrumentSim sim(options);
    QString error;
    if (!sim.start(error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return 1;
    }
    const QString knownHosts = work.filePath(QStringLiteral("known_hosts"));
    sim.trustHostKey(knownHosts);
    InstrumentLinkSettings::setKnownHostsFile(knownHosts);
    InstrumentLinkSettings::setRootPassword(sim.password());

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
        const double r = opensshGet(sim, key, knownHosts, QStringLiteral("/media/hda1/projects/Big/RawData"), b);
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
