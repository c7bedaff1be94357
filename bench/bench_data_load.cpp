// Task data load of IP tasks of 5,000 to 200,000 points (10 windows, 8 channels), measured in one run
// against its floor: every column of every row of DPV, DP_ABMN and Measures read once through the
// sqlite3 API. Prints per size the load, the floor and their ratio, the time per point (the growth
// curve), the peak heap of the load against the dataset's column bytes, and for the sizes where it
// is affordable the load through the ordered statements and whether both give the same dataset.
// Prints "name: value" lines.
#include "bench/ReadEveryRow.h"
#include "core/database/MM_DatabaseHandler.h"
#include "core/database/MM_TaskDataLoad.h"
#include "core/database/SqliteDb.h"
#include "core/model/MM_Dataset.h"
#include "tests/fixtures/SurveyFixture.h"

#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

// ---- heap accounting: every allocation of the process (Qt, SQLite and ours) goes through these.

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<long long> heapNow{0};
std::atomic<long long> heapPeak{0};

void counted(void* p)
{
    if (!p)
        return;
    const long long now = heapNow.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
}

void uncounted(void* p)
{
    if (p)
        heapNow.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}

} // namespace

extern "C" {
void* malloc(size_t size)
{
    void* p = __libc_malloc(size);
    counted(p);
    return p;
}
void* calloc(size_t count, size_t size)
{
    void* p = __libc_calloc(count, size);
    counted(p);
    return p;
}
void* realloc(void* old, size_t size)
{
    uncounted(old);
    void* p = __libc_realloc(old, size);
    counted(p ? p : (size == 0 ? nullptr : old));
    return p;
}
void free(void* p)
{
    uncounted(p);
    __libc_free(p);
}
void* memalign(size_t alignment, size_t size)
{
    void* p = __libc_memalign(alignment, size);
    counted(p);
    return p;
}
void* aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size)
{
    void* p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
}

namespace {

constexpr int Repeats = 3;
constexpr int Sizes[] = {5000, 20000, 50000, 100000, 200000};
// The statements take about twenty times the floor: read through them once, up to this size.
constexpr int StatementsUpTo = 50000;

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

size_t textBytes(const std::vector<QString>& column)
{
    size_t bytes = 0;
    for (const QString& s : column)
        bytes += static_cast<size_t>(s.size()) * sizeof(QChar);
    return bytes;
}

// What the dataset's columns hold: every element of every column, the IP windows of the task, the
// characters of the texts and one id-map entry (two integers) per row.
size_t columnBytes(const TTaskDataset& d)
{
    const size_t n = static_cast<size_t>(d.number_of_datapoints());
    const size_t w = static_cast<size_t>(d.number_of_ip_values());
    size_t perRow = 3 * sizeof(QString) + 4 * sizeof(int) /* MeasID DPID Channel Cycles */ + sizeof(int) /* Mode */ +
                    5 * sizeof(TPosition) + 13 * sizeof(double) + 2 * (w * sizeof(double) + sizeof(int)) +
                    2 * sizeof(int) /* id map */;
    return n * perRow + textBytes(d.MeasTime) + textBytes(d.Note) + textBytes(d.DpKey);
}

bool sameBits(double a, double b)
{
    return std::bit_cast<unsigned long long>(a) == std::bit_cast<unsigned long long>(b);
}

bool samePosition(const TPosition& a, const TPosition& b)
{
    return sameBits(a.X, b.X) && sameBits(a.Y, b.Y) && sameBits(a.Z, b.Z);
}

// Every column of every row, doubles bit for bit.
bool identical(const TTaskDataset& a, const TTaskDataset& b)
{
    if (a.number_of_datapoints() != b.number_of_datapoints() || a.number_of_ip_values() != b.number_of_ip_values() ||
        a.hasIP != b.hasIP || a.hasCurrent != b.hasCurrent || a.hasVoltage != b.hasVoltage ||
        a.isBHData != b.isBHData || a.dataPointIDtoIndex != b.dataPointIDtoIndex)
        return false;
    for (int i = 0; i < a.number_of_datapoints(); ++i) {
        const auto r = static_cast<size_t>(i);
        if (a.MeasTime[r] != b.MeasTime[r] || a.MeasID[r] != b.MeasID[r] || a.DPID[r] != b.DPID[r] ||
            a.Channel[r] != b.Channel[r] || a.Note[r] != b.Note[r] || a.Cycles[r] != b.Cycles[r] ||
            a.DpKey[r] != b.DpKey[r] || a.Mode[r] != b.Mode[r] || a.IP.nIP(i) != b.IP.nIP(i) ||
            a.Vip.nIP(i) != b.Vip.nIP(i))
            return false;
        for (const auto column : {&TTaskDataset::ElectrodeArrayA, &TTaskDataset::ElectrodeArrayB,
                                   &TTaskDataset::ElectrodeArrayM, &TTaskDataset::ElectrodeArrayN,
                                   &TTaskDataset::FocusPoint})
            if (!samePosition((a.*column)[r], (b.*column)[r]))
                return false;
        for (const auto column :
             {&TTaskDataset::I, &TTaskDataset::Vout, &TTaskDataset::Vr, &TTaskDataset::R, &TTaskDataset::VarCoef,
              &TTaskDataset::Rho, &TTaskDataset::IPDelayWindow, &TTaskDataset::Pint, &TTaskDataset::Pext,
              &TTaskDataset::Temp, &TTaskDataset::LTemp, &TTaskDataset::Latitude, &TTaskDataset::Longitude})
            if (!sameBits((a.*column)[r], (b.*column)[r]))
                return false;
        for (int k = 1; k <= a.number_of_ip_values() + 1; ++k)
            if (!sameBits(a.IP.window(i, k), b.IP.window(i, k)) || !sameBits(a.Vip.window(i, k), b.Vip.window(i, k)))
                return false;
    }
    return true;
}

std::unique_ptr<TTaskDataset> load(const QString& path, TaskDataLoad::Way way, const char** declined = nullptr)
{
    const TPosition spacing = TDatabaseHandler(path).getElectrodeSpacing(kxfix::IpLineTaskId);
    SqliteDb db(path);
    TaskDataLoad::Result result = TaskDataLoad::load(db, kxfix::IpLineTaskId, false, spacing, way);
    if (declined)
        *declined = result.declined;
    return std::move(result.dataset);
}

struct Measured {
    int points = 0;
    double load = 0;
};

Measured measure(const QString& folder, int points)
{
    kxfix::SurveyOptions options;
    options.ipPoints = points;
    options.earthModel = true; // a realistic survey: every geometry once, values of a simple earth
    options.ipChannels = 8;
    options.ipWindows = 10;
    options.keepExpectedPoints = false;
    const QString path = folder + QStringLiteral("/ip%1.db").arg(points);
    const auto made = std::chrono::steady_clock::now();
    kxfix::makeSurveyDatabase(path, options);
    std::printf("generate_%d_s: %.3f\n", points, seconds(std::chrono::steady_clock::now() - made));

    // Warm-up: the first load makes the views and brings the file into the cache.
    const char* declined = nullptr;
    load(path, TaskDataLoad::Way::OnePassOrStatements, &declined);
    std::printf("one_pass_declined_%d: %d\n", points, declined ? 1 : 0);

    double loadTime = 1e300, floor = 1e300;
    for (int r = 0; r < Repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const auto dataset = load(path, TaskDataLoad::Way::OnePassOrStatements);
        loadTime = std::min(loadTime, seconds(std::chrono::steady_clock::now() - start));
        floor = std::min(floor, bench::readEveryRowSeconds(path));
    }
    std::printf("load_%d_s: %.3f\n", points, loadTime);
    std::printf("floor_%d_s: %.3f\n", points, floor);
    std::printf("load_over_floor_%d: %.2f\n", points, loadTime / floor);
    std::printf("load_us_per_point_%d: %.2f\n", points, loadTime / points * 1e6);

    // Memory: the highest heap during one load against what the loaded dataset's columns hold.
    malloc_trim(0);
    const long long before = heapNow.load();
    heapPeak.store(before);
    auto dataset = load(path, TaskDataLoad::Way::OnePassOrStatements);
    const long long peak = heapPeak.load() - before;
    const long long retained = heapNow.load() - before;
    const size_t columns = columnBytes(*dataset);
    std::printf("dataset_%d_column_bytes: %zu\n", points, columns);
    std::printf("load_%d_retained_bytes: %lld\n", points, retained);
    std::printf("load_%d_peak_bytes: %lld\n", points, peak);
    std::printf("retained_over_columns_%d: %.2f\n", points, double(retained) / double(columns));
    std::printf("peak_over_columns_%d: %.2f\n", points, double(peak) / double(columns));

    if (points <= StatementsUpTo) {
        const auto start = std::chrono::steady_clock::now();
        const auto byStatements = load(path, TaskDataLoad::Way::Statements);
        const double statements = seconds(std::chrono::steady_clock::now() - start);
        std::printf("statements_%d_s: %.3f\n", points, statements);
        std::printf("statements_over_load_%d: %.2f\n", points, statements / loadTime);
        std::printf("identical_%d: %d\n", points, identical(*dataset, *byStatements) ? 1 : 0);
    }
    std::fflush(stdout);
    return {points, loadTime};
}

} // namespace

// Arguments: the sizes to measure (points), instead of all of them.
int main(int argc, char** argv)
{
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    std::vector<int> sizes(std::begin(Sizes), std::end(Sizes));
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes.push_back(std::atoi(argv[i]));
    }
    std::vector<Measured> curve;
    for (const int points : sizes) {
        curve.push_back(measure(folder.path(), points));
        QFile::remove(folder.path() + QStringLiteral("/ip%1.db").arg(points));
    }
    // Growth: the exponent of time over points between neighbouring sizes (1 is linear).
    for (size_t i = 1; i < curve.size(); ++i)
        std::printf("growth_%d_to_%d: %.2f\n", curve[i - 1].points, curve[i].points,
                    std::log(curve[i].load / curve[i - 1].load) /
                        std::log(double(curve[i].points) / double(curve[i - 1].points)));
    return 0;
}
