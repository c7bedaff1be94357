// Instrument link on the simulated instrument (loopback, private namespaces): the client's raw-data
// download of a 200 MB project in 2,000 files and of one 500 MB file against OpenSSH's own sftp
// client (batch mode, get -r) on the same server, both again through a relay that holds every chunk
// 25 ms each way (a field link's 50 ms round trip), and the listing of 200 projects (of 20 through
// the relay).
// `bench_instrument_link NAME` runs only the downloads and listings whose name holds NAME.
// Run as root; the program starts itself again under `unshare --mount --net --fork` when needed.
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/KX_DataTransfer.h"
#include "instrument/link/LibsshSftp.h"
#include "bench/DelayRelay.h"
#include "bench/InstrumentBenchSupport.h"
#include "tests/instrument-sim/InstrumentSim.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>

using namespace kxbench;

namespace {

constexpr int Subfolders = 20;
constexpr int FilesPerSubfolder = 100;
constexpr qint64 SmallFileBytes = 100 * 1000;     // 2,000 x 100 kB = 200 MB
constexpr qint64 BigFileBytes = 500LL * 1000 * 1000;
// The relay: another loopback address of the namespace, in front of the instrument's port.
constexpr int RelayOneWayMs = 25;
const QString RelayAddress = QStringLiteral("127.0.0.2");

// The client's raw-data download of a project into a fresh folder. Seconds, or -1.
double clientGet(const QString& host, const QString& project, const QString& local)
{
    LibsshSftp sftp;
    KXClass client(&sftp, nullptr);
    client.setKXError_reportError(false);
    client.setKXError_raiseExceptionOnError(false);
    client.setHostname(host);
    QStringList excluded;
    QElapsedTimer t;
    t.start();
    if (client.KXComm_initComm() != 1 || !client.KXDATA_downloadNewRawDataFromProject(local, project, excluded))
        return -1;
    return seconds(t);
}

} // namespace

int main(int argc, char** argv)
{
    reexecInPrivateNamespaces(argc, argv);
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString only = app.arguments().value(1);
    const std::unique_ptr<BenchInstrument> instrument = startBenchInstrument();
    if (!instrument)
        return 1;
    InstrumentSim& sim = *instrument->sim;
    QTemporaryDir& work = instrument->work;

    // The projects: 2,000 files of 100 kB in 20 subfolders; one file of 500 MB; 200 small projects.
    const QString projects = QStringLiteral("/media/hda1/projects/");
    for (int s = 0; s < Subfolders; ++s)
        for (int f = 0; f < FilesPerSubfolder; ++f)
            sim.writeFile(projects + QStringLiteral("Many/RawData/s%1/%2-%3.raw").arg(s).arg(s + 1, 4, 10, QLatin1Char('0')).arg(f, 6, 10, QLatin1Char('0')),
                          noise(SmallFileBytes, quint32(s * 1000 + f)));
    sim.writeFile(projects + QStringLiteral("One/RawData/0001-000001_1.raw"), noise(BigFileBytes, 7));
    // Small projects "L000", "L001", ... below `parent`, for the listings.
    const auto addSmallProjects = [&sim](const QString& parent, int count) {
        for (int p = 0; p < count; ++p) {
            const QString folder = parent + QStringLiteral("L%1/").arg(p, 3, 10, QLatin1Char('0'));
            sim.writeFile(folder + QStringLiteral("project_name.txt"), "Line " + QByteArray::number(p) + "\r\n");
            sim.writeFile(folder + QStringLiteral("project.db"), QByteArray(8192, 'd'));
            sim.writeFile(folder + QStringLiteral("RawData/s1/0001-000001.txt"), "t");
            sim.writeFile(folder + QStringLiteral("RawData/s1/0001-000001_1.raw"), QByteArray(4096, 'r'));
        }
    };
    addSmallProjects(projects, 200);
    // The same 20 projects again in a folder of their own, for the listing through the relay.
    const QString relayProjects = QStringLiteral("/media/hda1/relay-20/");
    addSmallProjects(relayProjects, 20);

    DelayRelay relay;
    QString relayError;
    if (!relay.start(RelayAddress, sim.host(), sim.port(), RelayOneWayMs, relayError) || !trustHostKeyAt(*instrument, RelayAddress)) {
        std::fprintf(stderr, "relay: %s\n", qPrintable(relayError));
        return 1;
    }

    struct Case {
        const char* name;
        QString project;
        qint64 bytes;
        QString host;
        // OpenSSH's sftp fetches one file after the other: through the relay, 2,000 files take it
        // minutes a run. That case is timed against the same download of an earlier build instead.
        bool againstOpenssh = true;
    };
    for (const Case& c : {Case{"project_2000_files_200MB", QStringLiteral("Many"), Subfolders * FilesPerSubfolder * SmallFileBytes, sim.host()},
                          Case{"one_file_500MB", QStringLiteral("One"), BigFileBytes, sim.host()},
                          Case{"project_2000_files_200MB_rtt_50ms", QStringLiteral("Many"), Subfolders * FilesPerSubfolder * SmallFileBytes,
                               RelayAddress, false},
                          Case{"one_file_500MB_rtt_50ms", QStringLiteral("One"), BigFileBytes, RelayAddress}}) {
        if (!only.isEmpty() && !QString::fromLatin1(c.name).contains(only))
            continue;
        double ours = 1e9;
        double theirs = 1e9;
        // Best of five runs each (three through the relay alone), alternating, into fresh folders
        // (the machine may be shared).
        for (int run = 0; run < (c.againstOpenssh ? 5 : 3); ++run) {
            const QString a = work.filePath(QStringLiteral("ours"));
            const QString b = work.filePath(QStringLiteral("openssh"));
            const double o = clientGet(c.host, c.project, a);
            const qint64 gotOurs = folderBytes(a);
            QDir(a).removeRecursively();
            if (!c.againstOpenssh) {
                if (o < 0 || gotOurs != c.bytes) {
                    std::fprintf(stderr, "%s: the download failed (%lld bytes)\n", c.name, static_cast<long long>(gotOurs));
                    return 1;
                }
                ours = std::min(ours, o);
                continue;
            }
            QDir().mkpath(b);
            const double r = opensshGet(*instrument, projects + c.project + QStringLiteral("/RawData"), b, c.host);
            const qint64 gotTheirs = folderBytes(b);
            QDir(b).removeRecursively();
            if (o < 0 || r < 0 || gotOurs != c.bytes || gotTheirs != c.bytes) {
                std::fprintf(stderr, "%s: a download failed (ours %lld bytes, openssh %lld bytes)\n", c.name,
                             static_cast<long long>(gotOurs), static_cast<long long>(gotTheirs));
                return 1;
            }
            ours = std::min(ours, o);
            theirs = std::min(theirs, r);
        }
        std::printf("%s_client_s: %.3f\n", c.name, ours);
        if (c.againstOpenssh) {
            std::printf("%s_openssh_sftp_s: %.3f\n", c.name, theirs);
            std::printf("%s_ratio: %.3f\n", c.name, ours / theirs);
        }
        std::printf("%s_client_MB_per_s: %.1f\n", c.name, double(c.bytes) / 1e6 / ours);
    }

    // The listing of 200 projects (plus the two above), with and without the raw-data files, and
    // of 20 of them through the relay.
    struct Listing {
        const char* name;
        QString host;
        QString folder;
        bool raw;
    };
    for (const Listing& l : {Listing{"list_200_projects", sim.host(), projects, false},
                             Listing{"list_200_projects_with_raw_files", sim.host(), projects, true},
                             Listing{"list_20_projects_rtt_50ms", RelayAddress, relayProjects, false},
                             Listing{"list_20_projects_with_raw_files_rtt_50ms", RelayAddress, relayProjects, true}}) {
        if (!only.isEmpty() && !QString::fromLatin1(l.name).contains(only))
            continue;
        LibsshSftp sftp;
        KXClass client(&sftp, nullptr);
        client.setKXError_reportError(false);
        client.setKXError_raiseExceptionOnError(false);
        client.setHostname(l.host);
        client.KXComm_initComm();
        QElapsedTimer t;
        t.start();
        const int n = client.KXProject_updateProjectDir(l.folder, l.raw);
        std::printf("%s_ms: %.1f\n", l.name, seconds(t) * 1000);
        std::printf("%s_listed: %d\n", l.name, n);
    }
    return 0;
}
