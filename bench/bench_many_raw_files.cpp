// A project of 100,000 raw files through the download window on the simulated instrument (loopback,
// private namespaces): how long "List Projects" and "Get Project(s)" take and the longest time the
// window went without processing events, against OpenSSH's own sftp client (batch mode, get -r)
// fetching the same folder in the same run; then the project downloaded again with 20,000 and with
// all 100,000 raw files already on the PC, and the client's pass over the names already there.
// Run as root; the program starts itself again under `unshare --mount --net --fork` when needed.
// bench_many_raw_files [runs]: 3 runs by default.
#include "bench/InstrumentBenchSupport.h"
#include "common/UserPrompter.h"
#include "instrument/InternalInstrument.h"
#include "instrument/KX_DataTransfer.h"
#include "instrument/link/LibsshSftp.h"
#include "instrument/ui/KX_DataTransferForm.h"
#include "tests/instrument-sim/InstrumentSim.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>

using namespace kxbench;

namespace {

constexpr int Subfolders = 100;
constexpr int FilesPerSubfolder = 1000; // 100,000 files
constexpr qint64 FileBytes = 1000;
const QString Project = QStringLiteral("Many");
const QString RawData = QStringLiteral("/media/hda1/projects/Many/RawData");

// Answers Yes to every question: a download again replaces the project's folder.
class YesPrompter : public UserPrompter {
public:
    void showMessage(const QString& text, MessageKind, const QString&) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    PromptAnswer askYesNo(const QString&, const QString&) override { return PromptAnswer::Yes; }
    PromptAnswer askYesNoCancel(const QString&, const QString&) override { return PromptAnswer::Yes; }
    std::optional<QString> askText(const QString&, const QString&, const QString&) override { return std::nullopt; }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    void debugOutput(const QString&) override {}
};

// The longest time between two events processed, seen by a timer that asks every 10 ms.
class GapProbe {
public:
    GapProbe()
    {
        _timer.setInterval(10);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            _longestMs = std::max(_longestMs, double(_since.nsecsElapsed()) / 1e6);
            _since.restart();
        });
    }
    void start()
    {
        _longestMs = 0;
        _since.start();
        _timer.start();
    }
    double stop()
    {
        _timer.stop();
        return _longestMs;
    }

private:
    QTimer _timer;
    QElapsedTimer _since;
    double _longestMs = 0;
};

struct WindowRun {
    double listSeconds = -1;
    double listGapMs = 0;
    double getSeconds = -1;
    double getGapMs = 0;
};

// "List Projects" with raw data, then "Get Project(s)" of the project into `target`, batch mode.
WindowRun windowRun(const InstrumentSim& sim, const QString& target)
{
    auto instrument = std::make_shared<TInternalInstrument>(sim.serial());
    instrument->setConnectedIP(sim.host());
    TfrmDataTransferKX window;
    window.initData(nullptr, instrument);
    window.show();
    window.cbIncludeRaw->setChecked(true);
    WindowRun run;
    GapProbe probe;
    QElapsedTimer t;
    probe.start();
    t.start();
    window.btnListProjectsClick();
    run.listSeconds = seconds(t);
    run.listGapMs = probe.stop();
    if (window.lvwProjectList->topLevelItemCount() != 1 ||
        window.lvwProjectList->topLevelItem(0)->text(2) != QString::number(Subfolders * FilesPerSubfolder)) {
        std::fprintf(stderr, "the listing failed:\n%s\n", qPrintable(window.logLines().join(QLatin1Char('\n'))));
        run.listSeconds = -1;
        return run;
    }
    window.lvwProjectList->topLevelItem(0)->setCheckState(0, Qt::Checked);
    window.rbTargetFolder->setChecked(true);
    window.edtProjectPathPC->setText(target);
    window.chbBatchMode->setChecked(true);
    probe.start();
    t.start();
    window.btnGetProjectsClick();
    run.getSeconds = seconds(t);
    run.getGapMs = probe.stop();
    const QStringList log = window.logLines();
    if (log.isEmpty() || log.last() != QStringLiteral("- Transfer completed.") ||
        std::any_of(log.begin(), log.end(), [](const QString& l) { return l.startsWith(QStringLiteral("Could not")); })) {
        std::fprintf(stderr, "the download failed:\n%s\n", qPrintable(log.join(QLatin1Char('\n'))));
        run.getSeconds = -1;
    }
    return run;
}

// The raw folder of the one project below `target`.
QString rawFolderBelow(const QString& target)
{
    const QStringList projects = QDir(target).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return projects.size() == 1 ? target + QLatin1Char('/') + projects[0] + QStringLiteral("/Rawdata") : QString();
}

int filesIn(const QString& folder) { return int(QDir(folder).entryList(QDir::Files).size()); }

// Keeps `keep` raw files of the folder (every fifth when 20,000 of 100,000), removes the others.
void keepRawFiles(const QString& folder, int keep)
{
    const int total = Subfolders * FilesPerSubfolder;
    int index = 0;
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        if (keep < total && index++ % (total / keep) != 0)
            QFile::remove(path);
    }
}

// The client's raw-data download of the project with every file already in `rawFolder`: the walk
// of the instrument's folders and the pass over the names on the PC (nothing is fetched). Returns
// the seconds of the whole call and of the pass, timed between the client's own events: from the
// one it fires after the first 1,024 names to the first of the transfer events that follow the
// pass, scaled to every name.
std::pair<double, double> allPresentPass(const InstrumentSim& sim, const QString& rawFolder)
{
    LibsshSftp sftp;
    KXClass client(&sftp, nullptr);
    client.setKXError_reportError(false);
    client.setKXError_raiseExceptionOnError(false);
    client.setHostname(sim.host());
    if (client.KXComm_initComm() != 1)
        return {-1, -1};
    QStringList present = QDir(rawFolder).entryList({QStringLiteral("*.txt"), QStringLiteral("*.raw")}, QDir::Files);
    QElapsedTimer t;
    qint64 preparing = 0; // events of that text so far
    qint64 passStartNs = -1;
    qint64 passEndNs = -1;
    client.RawDataFileIsupdated = [&](KXClass*, const QString& text, int) {
        if (text.startsWith(QLatin1String("Preparing")) && ++preparing == 2)
            passStartNs = t.nsecsElapsed();
        else if (text.startsWith(QLatin1String("Transfering")) && passEndNs < 0)
            passEndNs = t.nsecsElapsed();
    };
    t.start();
    const bool ok = client.KXDATA_downloadNewRawDataFromProject(rawFolder, Project, present);
    const double whole = seconds(t);
    if (!ok || !present.isEmpty() || passStartNs < 0 || passEndNs < 0)
        return {-1, -1};
    const double total = Subfolders * FilesPerSubfolder;
    return {whole, double(passEndNs - passStartNs) / 1e9 * total / (total - 1024)};
}

struct Range {
    double low = 1e18, high = -1e18;
    void add(double v)
    {
        low = std::min(low, v);
        high = std::max(high, v);
    }
};

void print(const char* name, const Range& r, const char* format = "%.3f")
{
    std::printf("%s: ", name);
    std::printf(format, r.low);
    std::printf(" .. ");
    std::printf(format, r.high);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    reexecInPrivateNamespaces(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    YesPrompter yes;
    setPrompter(&yes);
    const std::unique_ptr<BenchInstrument> instrument = startBenchInstrument();
    if (!instrument)
        return 1;
    InstrumentSim& sim = *instrument->sim;
    QTemporaryDir& work = instrument->work;

    sim.addProject(Project, QStringLiteral("Many files"));
    for (int s = 0; s < Subfolders; ++s)
        for (int f = 0; f < FilesPerSubfolder; ++f)
            sim.writeFile(RawData + QStringLiteral("/s%1/%2-%3.raw").arg(s).arg(s + 1, 4, 10, QLatin1Char('0')).arg(f, 6, 10, QLatin1Char('0')),
                          noise(FileBytes, quint32(s * FilesPerSubfolder + f)));
    const int total = Subfolders * FilesPerSubfolder;

    Range listSeconds, listGap, getSeconds, getGap, opensshSeconds, ratio, ratioWithList, again20k, again20kGap, againAll, againAllGap,
        passWhole, pass;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    for (int run = 0; run < runs; ++run) {
        const QString ours = work.filePath(QStringLiteral("ours"));
        const QString theirs = work.filePath(QStringLiteral("openssh"));
        QDir().mkpath(ours);
        const WindowRun w = windowRun(sim, ours);
        const QString raw = rawFolderBelow(ours);
        QDir().mkpath(theirs);
        const double r = opensshGet(*instrument, RawData, theirs);
        const qint64 theirBytes = folderBytes(theirs);
        QDir(theirs).removeRecursively();
        if (w.listSeconds < 0 || w.getSeconds < 0 || r < 0 || raw.isEmpty() || filesIn(raw) != total ||
            theirBytes != total * FileBytes) {
            std::fprintf(stderr, "a download failed (window %d files)\n", raw.isEmpty() ? 0 : filesIn(raw));
            return 1;
        }
        listSeconds.add(w.listSeconds);
        listGap.add(w.listGapMs);
        getSeconds.add(w.getSeconds);
        getGap.add(w.getGapMs);
        opensshSeconds.add(r);
        ratio.add(w.getSeconds / r);
        ratioWithList.add((w.listSeconds + w.getSeconds) / r);

        // Downloaded again: the client's pass alone with everything there, then the window with
        // all and with 20,000 of the files there.
        const auto [whole, passSeconds] = allPresentPass(sim, raw);
        if (whole < 0) {
            std::fprintf(stderr, "the pass over the files present failed\n");
            return 1;
        }
        passWhole.add(whole);
        pass.add(passSeconds);
        const WindowRun all = windowRun(sim, ours);
        keepRawFiles(raw, total / 5);
        if (filesIn(raw) != total / 5) {
            std::fprintf(stderr, "%d files kept, not %d\n", filesIn(raw), total / 5);
            return 1;
        }
        const WindowRun some = windowRun(sim, ours);
        if (all.getSeconds < 0 || some.getSeconds < 0 || filesIn(raw) != total) {
            std::fprintf(stderr, "a download again failed\n");
            return 1;
        }
        againAll.add(all.getSeconds);
        againAllGap.add(all.getGapMs);
        again20k.add(some.getSeconds);
        again20kGap.add(some.getGapMs);
        QDir(ours).removeRecursively();
    }
    std::printf("runs: %d (ranges low .. high)\n", runs);
    print("window_list_100000_files_s", listSeconds);
    print("window_list_longest_time_without_events_ms", listGap, "%.1f");
    print("window_get_100000_files_s", getSeconds);
    print("window_get_longest_time_without_events_ms", getGap, "%.1f");
    print("openssh_sftp_get_r_same_folder_s", opensshSeconds);
    print("ratio_window_get_to_openssh", ratio);
    print("ratio_window_list_and_get_to_openssh", ratioWithList);
    print("window_get_again_20000_present_s", again20k);
    print("window_get_again_20000_present_longest_gap_ms", again20kGap, "%.1f");
    print("window_get_again_all_present_s", againAll);
    print("window_get_again_all_present_longest_gap_ms", againAllGap, "%.1f");
    print("client_raw_download_all_present_s", passWhole);
    print("client_pass_over_100000_present_names_s", pass);
    setPrompter(nullptr);
    return 0;
}
