// Reading and decoding a 64 MB full-waveform raw file, against a plain read of the same file.
// Prints "name: value" lines; the goal is a ratio (reader / plain read) of at most 2.
#include "core/waveform/AnalyzeFullWaveformData.h"
#include "core/waveform/CalibrationADConverters.h"
#include "core/waveform/QEVA_BIN.h"
#include "tests/fixtures/RawWaveformWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// Integer division: 67,108,864 / 60 = 1,118,481 rows, and the remainder of 4 is dropped.
constexpr int Rows = 64 * 1024 * 1024 / 60; // 15 words of 4 bytes per row: just under 64 MiB
// Set by main before any benchmark runs; every benchmark opens this same file.
QString g_file;

// This is the baseline the ratios divide by. Each iteration opens the file, allocates a buffer of
// its full size and reads it in one call, so the allocation is timed too.
void BM_PlainRead(benchmark::State& state)
{
    for (auto _ : state) {
        QFile file(g_file);
        // Unbuffered bypasses QFile's own buffer, so the bytes go straight into the local one.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            state.SkipWithError("cannot open");
            return;
        }
        const qint64 size = file.size();
        std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(size)]);
        const qint64 got = file.read(buffer.get(), size);
        benchmark::DoNotOptimize(buffer.get());
        // A short read marks the run as errored. CollectingReporter then leaves plain_read out of
        // ms, so main prints no ratio lines.
        if (got != size)
            state.SkipWithError("short read");
    }
    // The file is sized once after the loop, so the size query is not timed. For example, 10
    // iterations of a 67,108,860-byte file report 671,088,600 bytes.
    state.SetBytesProcessed(state.iterations() * QFile(g_file).size());
}

// A new reader each iteration means construction, loading and the row count are all timed. This is
// the numerator of ratio_read_vs_plain.
void BM_KXBinRead(benchmark::State& state)
{
    for (auto _ : state) {
        KXBin bin; // a new reader: its tables are allocated anew
        bin.setFileName(g_file);
        // A wrong count marks the run as errored, which drops kxbin_read from ms and so the ratio
        // lines.
        if (bin.nbrValues() != Rows)
            state.SkipWithError("wrong row count");
        // Reading the last row keeps the work observable, so the compiler cannot drop it.
        benchmark::DoNotOptimize(bin.getRXData(Rows - 1, 11));
    }
    state.SetBytesProcessed(state.iterations() * QFile(g_file).size());
}

// Only setFileName on an already used reader is timed, which gives ratio_reread_vs_plain.
void BM_KXBinReread(benchmark::State& state)
{
    KXBin bin; // one reader for every measurement, as a view keeps it
    for (auto _ : state) {
        bin.setFileName(g_file);
        benchmark::DoNotOptimize(bin.getRXData(Rows - 1, 11));
    }
    state.SetBytesProcessed(state.iterations() * QFile(g_file).size());
}

// The calibration is set and the file is loaded before the loop, so only the analysis is timed. No
// bytes are reported, so this run gets no throughput figure.
void BM_AnalyzeFullWaveform(benchmark::State& state)
{
    setDefaultCalibration();
    KXBin bin;
    bin.setFileName(g_file);
    for (auto _ : state) {
        TFullWaveformData data;
        AnalyzeFullWaveform(bin, data);
        benchmark::DoNotOptimize(data.Vtx_max);
    }
}

// Wall-clock time is used because the reads wait on the disk. Each benchmark runs for at least 2
// s.
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_KXBinRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_KXBinReread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_AnalyzeFullWaveform)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// "BM_KXBinRead/min_time:2.000/real_time" -> "kxbin_read"
std::string shortName(const std::string& name)
{
    static const std::map<std::string, std::string> names = {{"BM_PlainRead", "plain_read"},
                                                              {"BM_KXBinRead", "kxbin_read"},
                                                              {"BM_KXBinReread", "kxbin_reread"},
                                                              {"BM_AnalyzeFullWaveform", "analyze_full_waveform"}};
    // The name is cut at the first '/': "BM_PlainRead/min_time:2.000/real_time" becomes
    // "BM_PlainRead", which maps to "plain_read". Unknown names are returned whole.
    const auto it = names.find(name.substr(0, name.find('/')));
    return it != names.end() ? it->second : name;
}

// Keeps the real time per iteration (ms) of every run besides the usual console table.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by short name. Because it is a std::map, main prints the entries in alphabetical
    // order.
    std::map<std::string, double> ms;
    // The base class is called first, so the console table still appears. Errored runs are
    // skipped, and a later run with the same name overwrites an earlier one.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred)
                ms[shortName(run.benchmark_name())] = run.GetAdjustedRealTime(); // in the run's unit: ms
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Initialize must see argc and argv before anything else, so it strips the benchmark flags
    // first.
    benchmark::Initialize(&argc, argv);
    // The folder and the file in it are removed when main returns, after all benchmarks have run.
    QTemporaryDir dir;
    g_file = dir.filePath(QStringLiteral("0001-000001.raw"));
    {
        QFile out(g_file);
        const QByteArray bytes = syntheticRecording(Rows);
        // A failed open or a short write ends the program with 1 before any benchmark runs.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(g_file));
            return 1;
        }
    }
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::fflush(stdout);
    // Printed after the flush so the summary starts on a line of its own.
    std::printf("\n"); // the console table may end without a line end (its colour reset)
    const double bytes = static_cast<double>(QFile(g_file).size());
    // For example, 67,108,860 bytes prints 64.0.
    std::printf("file_mb: %.1f\n", bytes / (1024.0 * 1024.0));
    std::printf("rows: %d\n", Rows);
    for (const auto& [name, ms] : reporter.ms)
        std::printf("%s_ms: %.2f\n", name.c_str(), ms);
    const auto plain = reporter.ms.find("plain_read");
    const auto read = reporter.ms.find("kxbin_read");
    const auto reread = reporter.ms.find("kxbin_reread");
    // Ratios are printed only when both runs succeeded and the plain time is positive, so there is
    // never a division by zero. For example, 30 ms over 20 ms prints 1.50, under the goal of 2.00.
    if (plain != reporter.ms.end() && read != reporter.ms.end() && plain->second > 0) {
        std::printf("ratio_read_vs_plain: %.2f\n", read->second / plain->second);
        if (reread != reporter.ms.end())
            std::printf("ratio_reread_vs_plain: %.2f\n", reread->second / plain->second);
        std::printf("goal_ratio_max: 2.00\n");
    }
    return 0;
}
