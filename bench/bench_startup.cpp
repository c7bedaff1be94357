// Start-up: the program's first paint and idle memory against a bare Qt main window with a menu bar
// and a status bar (bench_startup_bare), each started as a process of its own, alternately, on the
// offscreen platform and, when DISPLAY names an X server (xvfb-run -a bench_startup), under X.
// Prints "name: value" lines: medians of the runs, and the program's ratios to the bare window.
#include "StartupProbe.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Start {
    double firstPaintMs = -1;
    double idleRssMb = -1;
};

// Runs one child to its end and reads what it reported; -1 where it said nothing.
Start runOnce(const QString& program, const QProcessEnvironment& environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    const long long started = kxbench::monotonicNs();
    child.start(program, {});
    Start result;
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return result;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("first_paint_ns: "))
            result.firstPaintMs = double(line.mid(16).toLongLong() - started) / 1e6;
        else if (line.startsWith("idle_rss_kb: "))
            result.idleRssMb = double(line.mid(13).toLongLong()) / 1024.0;
    }
    return result;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measure(const char* label, const QString& folder, QProcessEnvironment environment, int runs)
{
    QTemporaryDir home;
    environment.insert(QStringLiteral("KX_HOME"), home.path());
    std::vector<double> barePaint, programPaint, bareRss, programRss;
    for (int run = 0; run < runs + 1; ++run) {
        const Start bare = runOnce(folder + QStringLiteral("/bench_startup_bare"), environment);
        const Start program = runOnce(folder + QStringLiteral("/bench_startup_program"), environment);
        if (run == 0)
            continue; // the first round fills the file cache for both
        if (bare.firstPaintMs < 0 || program.firstPaintMs < 0) {
            std::fprintf(stderr, "%s: a child reported nothing\n", label);
            continue;
        }
        barePaint.push_back(bare.firstPaintMs);
        programPaint.push_back(program.firstPaintMs);
        bareRss.push_back(bare.idleRssMb);
        programRss.push_back(program.idleRssMb);
    }
    const double bp = median(barePaint), pp = median(programPaint), br = median(bareRss), pr = median(programRss);
    std::printf("startup_%s_runs: %zu\n", label, barePaint.size());
    std::printf("startup_%s_bare_first_paint_ms: %.1f\n", label, bp);
    std::printf("startup_%s_program_first_paint_ms: %.1f\n", label, pp);
    std::printf("startup_%s_first_paint_over_bare: %.2f\n", label, pp / bp);
    std::printf("startup_%s_bare_idle_rss_mb: %.1f\n", label, br);
    std::printf("startup_%s_program_idle_rss_mb: %.1f\n", label, pr);
    std::printf("startup_%s_idle_memory_over_bare: %.2f\n", label, pr / br);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));

    QProcessEnvironment offscreen = environment;
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    measure("offscreen", folder, offscreen, runs);

    if (environment.contains(QStringLiteral("DISPLAY"))) {
        QProcessEnvironment x = environment;
        x.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        measure("x", folder, x, runs);
    } else {
        std::printf("startup_x: skipped (no DISPLAY; run it as xvfb-run -a bench_startup)\n");
    }
    return 0;
}
