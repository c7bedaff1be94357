// Task data load of large IP tasks (10 windows, 8 channels) against the floor of the engine merely
// stepping the load's two main statements, and the memory of the loaded dataset against the bytes
// of its columns. Prints "name: value" lines.
#include "core/database/MM_DatabaseHandler.h"
#include "core/model/MM_Dataset.h"
#include "core/database/MM_TaskDataLoad.h"
#include "common/ProgressService.h"
#include "core/database/SqliteDb.h"
#include "tests/fixtures/SurveyFixture.h"

#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int Repeats = 3;

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Samples the heap while the load reports its progress.
class HeapSampler : public ProgressService {
public:
    size_t peak = 0;
    int progressBarInitProcess(int, const QString&) override
    {
        sample();
        return 1;
    }
    void progessBarStepProcess(int, int) override
    {
        if (++_steps % 512 == 0)
            sample();
    }
    void progressBarShowPercent(int, int, const QString&) override {}
    void statusBarShowText(const QString&) override { sample(); }

private:
    void sample() { peak = std::max(peak, heapInUse()); }
    int _steps = 0;
};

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

// The engine alone: the load's two main statements stepped to the end, no column read.
double floorSeconds(const QString& path, int taskId)
{
    SqliteDb db(path);
    const auto start = std::chrono::steady_clock::now();
    for (const QString& sql :
         {TaskDataLoadSql::mainQuery(false, true, true), QString::fromLatin1(TaskDataLoadSql::positionsQuery(false))}) {
        SqliteStatement stmt = db.prepare(sql);
        stmt.bindInt(1, taskId);
        while (stmt.step()) {
        }
    }
    return seconds(std::chrono::steady_clock::now() - start);
}

void measure(const QString& folder, int points)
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

    TDatabaseHandler reader(path);
    reader.getTaskValues(kxfix::IpLineTaskId, false); // creates the views the floor statements join
    double load = 1e300, floor = 1e300;
    for (int r = 0; r < Repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const auto dataset = reader.getTaskValues(kxfix::IpLineTaskId, false);
        load = std::min(load, seconds(std::chrono::steady_clock::now() - start));
        floor = std::min(floor, floorSeconds(path, kxfix::IpLineTaskId));
    }
    std::printf("load_%d_s: %.3f\n", points, load);
    std::printf("floor_%d_s: %.3f\n", points, floor);
    std::printf("load_over_floor_%d: %.2f\n", points, load / floor);

    if (points < 100000)
        return;
    malloc_trim(0);
    HeapSampler sampler;
    setStatusBarController(&sampler);
    const size_t before = heapInUse();
    sampler.peak = before;
    auto dataset = reader.getTaskValues(kxfix::IpLineTaskId, false);
    const size_t retained = heapInUse() - before;
    setStatusBarController(nullptr);
    const size_t columns = columnBytes(*dataset);
    std::printf("dataset_%d_column_bytes: %zu\n", points, columns);
    std::printf("dataset_%d_retained_bytes: %zu\n", points, retained);
    std::printf("dataset_%d_peak_bytes: %zu\n", points, sampler.peak - before);
    std::printf("retained_over_columns_%d: %.2f\n", points, double(retained) / double(columns));
    std::printf("peak_over_columns_%d: %.2f\n", points, double(sampler.peak - before) / double(columns));
}

} // namespace

int main()
{
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    measure(folder.path(), 20000);
    measure(folder.path(), 100000);
    return 0;
}
