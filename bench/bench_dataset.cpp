// Text forms of a task dataset's cells (what the table view and the text export ask for, cell by
// cell) and the in-use test of every row. Prints "name: value" lines (nanoseconds per cell / row).
#include "core/model/MM_Dataset.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr int Rows = 50000;
constexpr int Windows = 10;

std::unique_ptr<TTaskDataset> makeDataset()
{
    auto d = std::make_unique<TTaskDataset>(Rows);
    d->setNumberOfIPValues(Windows);
    d->hasCurrent = d->hasVoltage = d->hasIP = true;
    for (int i = 0; i < Rows; ++i) {
        const auto r = static_cast<size_t>(i);
        d->MeasTime[r] = QStringLiteral("2024-05-01 10:11:12");
        d->MeasID[r] = i / 8;
        d->DPID[r] = i;
        d->Channel[r] = i % 12 + 1;
        const double x = (i % 64) * 2.5;
        d->ElectrodeArrayA[r] = {x, 0, 0};
        d->ElectrodeArrayB[r] = {x + 2.5, 0, 0};
        d->ElectrodeArrayM[r] = {x + 5 + (i % 7) * 2.5, 0, 0};
        d->ElectrodeArrayN[r] = {x + 7.5 + (i % 7) * 2.5, 0, 0};
        d->FocusPoint[r] = {x + 3.75, 0, -1.25 * (i % 7 + 1)};
        d->I[r] = 100.0 + std::sin(i) * 50;
        d->Vout[r] = 400.0;
        d->Vr[r] = 0.00123456 * (1 + i % 13);
        d->R[r] = 12.3456789 / (1 + i % 17) - (i % 101 == 0 ? 20 : 0);
        d->VarCoef[r] = 0.01 * (i % 100);
        d->Rho[r] = 123.456789 * (1 + i % 9);
        d->Cycles[r] = 4;
        for (int k = 1; k <= Windows; ++k) {
            d->IP.setWindow(i, k, 12.3456 / k);
            d->Vip.setWindow(i, k, 0.000123 * k);
        }
        d->Temp[r] = 21.123456789;
        d->LTemp[r] = 21.123456789;
        d->Latitude[r] = 59.3293235;
        d->Longitude[r] = 18.0685808;
    }
    return d;
}

const TTaskDataset& dataset()
{
    static const std::unique_ptr<TTaskDataset> d = makeDataset();
    return *d;
}

void BM_CellText(benchmark::State& state)
{
    const TTaskDataset& d = dataset();
    const int type = static_cast<int>(state.range(0));
    int row = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.getDataValueAsString(type, row, row % Windows));
        row = row + 1 == Rows ? 0 : row + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CellText)->Arg(DataType::MeasID)->Arg(DataType::AX)->Arg(DataType::Rho)->Arg(DataType::IP)->Arg(DataType::LTemp);

void BM_UnfilteredCount(benchmark::State& state)
{
    const TTaskDataset& d = dataset();
    for (auto _ : state)
        benchmark::DoNotOptimize(d.getNumberOfUnfilteredDataPoints());
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_UnfilteredCount);

// Reports nanoseconds per processed item as "name: value" lines.
class LineReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto items = run.counters.find("items_per_second");
            if (items == run.counters.end() || items->second.value <= 0)
                continue;
            std::printf("%s_ns_per_item: %.1f\n", run.benchmark_name().c_str(), 1e9 / items->second.value);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    LineReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
