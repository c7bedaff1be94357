// Export of a 100,000-point, 10-window IP task to each format, against a floor: the same numbers
// formatted with std::to_chars into memory and the buffer written once. Prints "name: value" lines
// (milliseconds, best of several runs, and the ratio export / floor).
#include "core/export/MM_DataExporter.h"
#include "common/UserPrompter.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int Points = 100000;
constexpr int Windows = 10;
constexpr int Runs = 5;

QString windowList()
{
    QString list = QStringLiteral("0.01");
    for (int k = 1; k <= Windows; ++k)
        list += QStringLiteral(" 0.") + QString::number(k * 2).rightJustified(2, QLatin1Char('0'));
    return list;
}

// A task with measurement-like values: positions on a 2.5 m grid, resistances and IP windows with
// full binary fractions (the expensive case for number text).
TExportTask makeTask(int arrayCode, bool borehole, bool grid)
{
    TExportTask task;
    task.name = QStringLiteral("Benchmark line");
    task.time = QDateTime(QDate(2026, 5, 1), QTime(10, 11, 12));
    task.arrayCode = borehole ? 1001 : arrayCode;
    task.isBH = borehole;
    task.spacing = borehole ? TPosition{0, 0, 0.01} : TPosition{2.5, grid ? 2.5 : 0.0, 0};
    task.mode = QStringLiteral("IP");
    task.acqSettings.AcqSetup = {{"IP_WindowSecList", windowList()},
                                 {"Acq_TimeSec", "2"},
                                 {"Acq_DelaySec", "0.5"},
                                 {"IP_OffTimeSec", "2"}};
    task.taskSettings = {{"ElectrodeSpacing", "2.5"}, {"Operator", "Bench"}};
    task.instruments = {{"KX-0001", "2.1.7"}};
    auto d = std::make_shared<TTaskDataset>(Points);
    d->setNumberOfIPValues(Windows);
    d->hasCurrent = d->hasVoltage = d->hasIP = true;
    d->isBHData = borehole;
    for (int i = 0; i < Points; ++i) {
        const auto r = static_cast<size_t>(i);
        d->MeasTime[r] = QStringLiteral("2026-05-01 10:11:12");
        d->MeasID[r] = i / 8;
        d->DPID[r] = i;
        d->Channel[r] = i % 12 + 1;
        if (borehole) {
            const double depth = -0.01 * (i + 1);
            d->MeasID[r] = 100000 + i;
            task.depthMap[100000 + i] = depth;
            d->ElectrodeArrayA[r] = d->ElectrodeArrayB[r] = d->ElectrodeArrayM[r] = d->ElectrodeArrayN[r] = {0, 0, depth};
            d->Mode[r] = 1007 + i % 3;
        } else if (arrayCode == 7) {
            const double half = 1.5 + (i % 500) * 0.37;
            d->ElectrodeArrayA[r] = {50 - half, 0, 0};
            d->ElectrodeArrayB[r] = {50 + half, 0, 0};
            d->ElectrodeArrayM[r] = {49.5, 0, 0};
            d->ElectrodeArrayN[r] = {50.5, 0, 0};
        } else {
            const double x = (i % 64) * 2.5;
            const double y = grid ? (i / 64 % 40) * 2.5 : 0.0;
            d->ElectrodeArrayA[r] = {x, y, -0.1 * (i % 3)};
            d->ElectrodeArrayB[r] = {x + 2.5, y, 0};
            d->ElectrodeArrayM[r] = {x + 5 + (i % 7) * 2.5, y, 0};
            d->ElectrodeArrayN[r] = {x + 7.5 + (i % 7) * 2.5, y, 0};
        }
        d->FocusPoint[r] = {1.25 * (i % 100), 0, -1.25 * (i % 7 + 1)};
        d->I[r] = 100.0 + std::sin(i) * 50;
        d->Vout[r] = 400.0;
        d->Vr[r] = 0.00123456 * (1 + i % 13) + std::cos(i) * 1e-5;
        d->R[r] = 12.3456789 / (1 + i % 17) + std::sin(i * 0.1);
        d->VarCoef[r] = 0.01 * (i % 100);
        d->Rho[r] = 123.456789 * (1 + i % 9) + std::cos(i * 0.3);
        d->Cycles[r] = 4;
        for (int k = 1; k <= Windows; ++k) {
            d->IP.setWindow(i, k, 12.3456 / k + std::sin(i + k) * 0.5);
            d->Vip.setWindow(i, k, 0.000123 * k + std::cos(i) * 1e-6);
        }
        d->IP.setNIP(i, Windows);
        d->Temp[r] = 21.123456789;
        d->LTemp[r] = 21.123456789 + (i % 10) * 0.01;
        d->Latitude[r] = 59.3293235 + i * 1e-7;
        d->Longitude[r] = 18.0685808 + i * 1e-7;
    }
    d->filter.setIsOnlyPositiveDataEnabled(false);
    task.dataset = d;
    return task;
}

double bestMs(const std::function<void()>& run)
{
    double best = 1e300;
    for (int k = 0; k < Runs; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

// ---- the floor: the same numbers through std::to_chars, one buffer, one write ----

struct Floor {
    std::string buf;
    void num(double v)
    {
        char b[64];
        buf.append(b, static_cast<size_t>(std::to_chars(b, b + sizeof b, v).ptr - b));
    }
    void fixed(double v, int decimals)
    {
        char b[400];
        buf.append(b, static_cast<size_t>(std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, decimals).ptr - b));
    }
    void integer(long long v)
    {
        char b[24];
        buf.append(b, static_cast<size_t>(std::to_chars(b, b + sizeof b, v).ptr - b));
    }
    void text(const QString& s) { buf += s.toLatin1().toStdString(); }
    void tab() { buf.push_back('\t'); }
    void end() { buf.append("\r\n"); }
    void write(const QString& path)
    {
        FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
        std::fwrite(buf.data(), 1, buf.size(), f);
        std::fclose(f);
    }
};

void floorTxt(const TTaskDataset& d, const QString& path)
{
    Floor f;
    f.buf.reserve(64 << 20);
    for (int i = 0; i < Points; ++i) {
        const auto r = static_cast<size_t>(i);
        f.text(d.MeasTime[r]), f.tab();
        f.integer(d.MeasID[r]), f.tab(), f.integer(d.DPID[r]), f.tab(), f.integer(d.Channel[r]), f.tab();
        for (const TPosition* p : {&d.ElectrodeArrayA[r], &d.ElectrodeArrayB[r], &d.ElectrodeArrayM[r],
                                   &d.ElectrodeArrayN[r], &d.FocusPoint[r]})
            f.num(p->X), f.tab(), f.num(p->Y), f.tab(), f.num(p->Z), f.tab();
        f.text(d.Note[r]), f.tab();
        for (const double v : {d.I[r], d.Vout[r], d.Vr[r], d.R[r], d.VarCoef[r], d.Rho[r]})
            f.num(v), f.tab();
        f.integer(d.Cycles[r]), f.tab(), f.num(d.IPDelayWindow[r]), f.tab();
        for (int k = 1; k <= Windows; ++k)
            f.num(d.IP.window(i, k)), f.tab();
        for (int k = 1; k <= Windows; ++k)
            f.num(d.Vip.window(i, k)), f.tab();
        for (const double v : {d.Pint[r], d.Pext[r], d.Temp[r], d.LTemp[r], d.Latitude[r], d.Longitude[r]})
            f.num(v), f.tab();
        f.end();
    }
    f.write(path);
}

void floorDat(const TTaskDataset& d, const QString& path, bool threeD)
{
    Floor f;
    f.buf.reserve(32 << 20);
    for (int i = 0; i < Points; ++i) {
        const auto r = static_cast<size_t>(i);
        f.integer(4);
        for (const TPosition* p : {&d.ElectrodeArrayA[r], &d.ElectrodeArrayB[r], &d.ElectrodeArrayM[r],
                                   &d.ElectrodeArrayN[r]})
            f.tab(), f.num(p->X), f.tab(), f.num(threeD ? p->Y : p->Z);
        f.tab(), f.num(d.R[r]);
        if (threeD) {
            f.tab(), f.num(d.IP.window(i, 1));
        } else {
            for (int k = 1; k <= Windows; ++k)
                f.tab(), f.num(d.IP.window(i, k));
        }
        f.end();
    }
    f.write(path);
}

void floorUsf(const TTaskDataset& d, const QString& path)
{
    Floor f;
    f.buf.reserve(16 << 20);
    for (int i = 0; i < Points; ++i) {
        const auto r = static_cast<size_t>(i);
        f.integer(i + 1), f.buf += ",\t";
        f.fixed(std::fabs(d.ElectrodeArrayA[r].X - d.ElectrodeArrayB[r].X) / 2, 4), f.buf += ",\t";
        f.fixed(std::fabs(d.ElectrodeArrayM[r].X - d.ElectrodeArrayN[r].X), 4), f.buf += ",\t";
        f.fixed(d.R[r] * 77.7, 4), f.buf += ",\t";
        f.fixed(d.IP.window(i, 1), 4);
        f.end();
    }
    f.write(path);
}

void floorLas(const TTaskDataset& d, const QString& path)
{
    Floor f;
    f.buf.reserve(16 << 20);
    for (int i = 0; i < Points; ++i) {
        const auto r = static_cast<size_t>(i);
        f.buf += "  ";
        f.fixed(d.ElectrodeArrayA[r].Z, 2);
        for (const double v : {-999.25, -999.25, d.Rho[r], d.IP.window(i, 1), -999.25, -999.25, -999.25, -999.25,
                               -999.25})
            f.buf += "   ", f.fixed(v, 5);
        f.end();
    }
    f.write(path);
}

void report(const char* name, double exportMs, double floorMs)
{
    std::printf("export_%s_ms: %.1f\n", name, exportMs);
    std::printf("floor_%s_ms: %.1f\n", name, floorMs);
    std::printf("export_%s_over_floor: %.2f\n", name, exportMs / floorMs);
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("export"));
    const QString floorOut = dir.filePath(QStringLiteral("floor"));
    std::printf("points: %d\nip_windows: %d\n", Points, Windows);
    TDataExporter exporter;

    {
        const TExportTask task = makeTask(11, false, false);
        const double e = bestMs([&] { exporter.ExportToTxt(out, QStringLiteral("Bench"), task, true); });
        report("txt", e, bestMs([&] { floorTxt(*task.dataset, floorOut); }));
        const double r2 = bestMs([&] { exporter.ExportToDatFileRes2dinv(out, task); });
        report("res2dinv", r2, bestMs([&] { floorDat(*task.dataset, floorOut, false); }));
    }
    {
        TExportTask task = makeTask(11, false, true);
        task.dataset->filter.setDoSumIpData(true);
        task.dataset->filter.setStartIPSumWindow(1);
        task.dataset->filter.setEndIPSumWindow(Windows);
        const double e = bestMs([&] { exporter.ExportToDatFileRes3dinv(out, task); });
        report("res3dinv", e, bestMs([&] { floorDat(*task.dataset, floorOut, true); }));
    }
    {
        const TExportTask task = makeTask(7, false, false);
        const double e = bestMs([&] { exporter.ExportToUSF(out, task, {"Bench", "KX-0001", "2.1.7"}); });
        report("usf", e, bestMs([&] { floorUsf(*task.dataset, floorOut); }));
    }
    {
        TExportTask task = makeTask(0, true, false);
        task.dataset->filter.setDoSumIpData(true);
        task.dataset->filter.setStartIPSumWindow(1);
        task.dataset->filter.setEndIPSumWindow(Windows);
        const double e = bestMs([&] { exporter.ExportToVLTLOG(out, task, QStringLiteral("Bench")); });
        report("vltlog", e, bestMs([&] { floorLas(*task.dataset, floorOut); }));
    }
    return 0;
}
