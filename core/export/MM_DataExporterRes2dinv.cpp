// The Res2Dinv and Res3Dinv writers of TDataExporter (general array, resistances).
#include "core/export/DataExporterShared.h"
#include "core/export/ExportGrid.h"
#include "core/export/ExportText.h"
#include "common/KXException.h"

#include <algorithm>
#include <array>

using namespace DataExporterShared;

namespace {

// The array codes that lineElectrodes maps to fewer than four electrodes on a data line; every
// other code gets four.
constexpr int PolePoleCode = 2;
constexpr int PoleDipoleCode = 6;

// The number of electrodes a data line carries, chosen by the task's array code.
int lineElectrodes(int arrayCode)
{
    // For example, code 2 gives 2 electrodes, code 6 gives 3, and any other code, such as 11,
    // gives 4.
    return arrayCode == PolePoleCode ? 2 : arrayCode == PoleDipoleCode ? 3 : 4;
}

// The electrodes of one line in order: the current electrode(s), then the potential electrode(s).
std::array<const TPosition*, 4> lineElectrodesOf(const TTaskDataset& ds, size_t r, int count, int remoteC, int remoteP)
{
    // The current electrode is B when RemoteElectrodeC is 1 and A otherwise, so the default of 2
    // takes A. Unused slots are nullptr, and both writers stop at the first nullptr. With 2
    // electrodes, RemoteElectrodeP picks N (when 1) or M as the potential electrode. With 3, M and
    // N both follow.
    const TPosition* current = remoteC == 1 ? &ds.ElectrodeArrayB[r] : &ds.ElectrodeArrayA[r];
    if (count == 2)
        return {current, remoteP == 1 ? &ds.ElectrodeArrayN[r] : &ds.ElectrodeArrayM[r], nullptr, nullptr};
    if (count == 3)
        return {current, &ds.ElectrodeArrayM[r], &ds.ElectrodeArrayN[r], nullptr};
    // With four electrodes the remote flags are ignored, and A, B, M, N are written as measured.
    return {&ds.ElectrodeArrayA[r], &ds.ElectrodeArrayB[r], &ds.ElectrodeArrayM[r], &ds.ElectrodeArrayN[r]};
}

void refuseBorehole(const TExportTask& task, const char* format)
{
    // This is raised before any file is built, so a borehole task leaves no Res2Dinv or Res3Dinv
    // file behind.
    if (task.isBH)
        throw KXException(QStringLiteral("The task \"%1\" is a borehole log; it cannot be exported as a %2 file.")
                              .arg(ExportText::singleLine(task.name), QLatin1String(format)));
}

void writeClosingZeros(ExportTextFile& out)
{
    // Both writers end their file with these eight lines of "0" after the last data line.
    for (int i = 0; i < 8; ++i)
        out.asciiLine("0");
}

} // namespace

// The header runs: name, X spacing, 11, array code, measurement type with rho_flag, line count,
// CoordFlag, then the IP block or a single 0. Each data line then gives the electrode count, x and
// z of each electrode, the resistance R and, with IP, either one summed value or every window.
bool TDataExporter::ExportToDatFileRes2dinv(const QString& Filename, const TExportTask& task)
{
    refuseBorehole(task, "Res2Dinv");
    const TTaskDataset& ds = datasetOf(task);
    const TDatasetFilter& filter = ds.filter;
    // Only enabled rows are written, and the count line of the header uses this same list, so the
    // count always matches the lines.
    const std::vector<int> rows = enabledRows(ds);
    const int electrodes = lineElectrodes(task.arrayCode);
    const int windows = ds.number_of_ip_values();
    // The IP header announces exactly what every data line carries: IP values are written on
    // four-electrode lines of an IP task when the filter includes them.
    const bool withIP = task.mode == QLatin1String("IP") && filter.DoIncludeIPData() && windows > 0 && electrodes == 4;
    // For example, a pole-dipole IP task has 3 electrodes, so withIP is false; the header gets "0"
    // and the lines carry no IP even when the filter includes it.
    const bool sumIP = filter.DoSumIpData();
    SumWindows sum;
    if (withIP && sumIP)
        sum = sumWindows(task, filter, windows);

    ExportTextFile out;
    // Only a capacity hint, at about 18 characters per field. For example, 100 rows of 4
    // electrodes and 10 windows give 100 × (8 + 2 + 10) × 18 + 4096 = 40,096 bytes.
    out.reserve(rows.size() * static_cast<size_t>(2 * electrodes + 2 + (withIP ? windows : 0)) * 18 + 4096);
    out.line(ExportText::singleLine(task.name));
    out.general(task.spacing.X).endLine();
    out.asciiLine("11");
    out.integer(task.arrayCode).endLine();
    out.asciiLine("Type of measurement (0=app.resistivity,1=resistance)");
    out.integer(rho_flag).endLine();
    out.integer(static_cast<long long>(rows.size())).endLine();
    out.integer(CoordFlag).endLine();
    if (withIP) {
        // withIP implies the mode is "IP" here, so this writes 1 when windows are summed and 11
        // when they are not.
        out.integer(modeCode(task.mode, sumIP)).endLine();
        out.line(IPparameter);
        out.line(IPunit);
        out.line(buildIPTimeList(task, filter));
    } else {
        out.asciiLine("0");
    }
    for (const int i : rows) {
        const auto r = static_cast<size_t>(i);
        out.integer(electrodes);
        for (const TPosition* p : lineElectrodesOf(ds, r, electrodes, RemoteElectrodeC, RemoteElectrodeP)) {
            if (!p)
                break;
            // Res2Dinv lines take x and z; y is dropped.
            out.tab().general(p->X).tab().general(p->Z);
        }
        out.tab().general(ds.R[r]);
        if (withIP) {
            // The summed value gives one field per line; otherwise windows 1 through windows
            // follow, one field each, as the header's time line announces.
            if (sumIP)
                out.tab().general(sum.valueOf(ds, i));
            else
                for (int w = 1; w <= windows; ++w)
                    out.tab().general(ds.IP.window(i, w));
        }
        out.endLine();
    }
    writeClosingZeros(out);
    out.saveTo(Filename);
    return true;
}

namespace {

// Writes ten positions per line, tab-separated. For example, 23 positions end lines after k = 9,
// 19 and 22, giving lines of 10, 10 and 3.
void writeGridPositions(ExportTextFile& out, const TGridAxis& axis)
{
    for (int k = 0; k < axis.count; ++k) {
        if (k % 10 != 0)
            out.tab();
        out.pattern(axis.position(k), 3);
        if (k % 10 == 9 || k == axis.count - 1)
            out.endLine();
    }
}

} // namespace

// The Res3Dinv file puts the grid lines of both axes first, then the same array block as Res2Dinv.
// Its electrodes are given as x and y, and IP is written only as one summed value.
bool TDataExporter::ExportToDatFileRes3dinv(const QString& Filename, const TExportTask& task)
{
    refuseBorehole(task, "Res3Dinv");
    const TTaskDataset& ds = datasetOf(task);
    const TDatasetFilter& filter = ds.filter;
    const int electrodes = lineElectrodes(task.arrayCode);
    const int windows = ds.number_of_ip_values();
    // A mode other than "IP" or "Resistivity" shows its message and gives -1, and "Resistivity"
    // gives 0. In both cases the file is still written, but without IP.
    const int code = modeCode(task.mode, filter.DoSumIpData());
    // IP goes on the lines only as one summed value; the header announces it exactly then.
    const bool withIP = code > 0 && filter.DoIncludeIPData() && filter.DoSumIpData() && windows > 0;

    // The grid spans the electrodes that the data lines carry, of all points (enabled or not), so
    // that a remote electrode of a pole array, which no line carries, cannot stretch it.
    TPosition lo{1e38, 1e38, 1e38}, hi{-1e38, -1e38, -1e38};
    // Points start from ±1e38, so the first electrode sets both bounds.
    for (int i = 0; i < ds.number_of_datapoints(); ++i)
        for (const TPosition* p :
             lineElectrodesOf(ds, static_cast<size_t>(i), electrodes, RemoteElectrodeC, RemoteElectrodeP)) {
            if (!p)
                break;
            lo.X = std::min(lo.X, p->X);
            lo.Y = std::min(lo.Y, p->Y);
            hi.X = std::max(hi.X, p->X);
            hi.Y = std::max(hi.Y, p->Y);
        }
    const TGridAxis gridX = res3dinvGridAxis(lo.X, hi.X, task.spacing.X, QStringLiteral("X"));
    const TGridAxis gridY = res3dinvGridAxis(lo.Y, hi.Y, task.spacing.Y, QStringLiteral("Y"));
    SumWindows sum;
    if (withIP)
        sum = sumWindows(task, filter, windows);
    // The rows are taken only after the grid is built, because the grid covers disabled points
    // too.
    const std::vector<int> rows = enabledRows(ds);

    ExportTextFile out;
    // Each line has 2 × electrodes + 3 fields (count, coordinates, R and one IP) at about 18
    // characters, plus about 12 characters per grid position.
    out.reserve(rows.size() * static_cast<size_t>(2 * electrodes + 3) * 18 +
                static_cast<size_t>(gridX.count + gridY.count) * 12 + 4096);
    out.line(ExportText::singleLine(task.name));
    out.integer(gridX.count).endLine();
    out.integer(gridY.count).endLine();
    out.asciiLine("Nonuniform grid");
    out.asciiLine("X-location of grid lines");
    writeGridPositions(out, gridX);
    out.asciiLine("Y-location of grid lines");
    writeGridPositions(out, gridY);
    out.asciiLine("11");
    out.integer(task.arrayCode).endLine();
    out.asciiLine("Type of measurement (0=app.resistivity,1=resistance)");
    out.integer(rho_flag).endLine();
    out.integer(static_cast<long long>(rows.size())).endLine();
    // Unlike Res2Dinv, no IP means no line at all here, not a 0.
    if (withIP) {
        out.asciiLine("IP present");
        out.line(IPparameter);
        out.line(IPunit);
        out.line(buildIPTimeList(task, filter));
    }
    for (const int i : rows) {
        const auto r = static_cast<size_t>(i);
        out.integer(electrodes);
        for (const TPosition* p : lineElectrodesOf(ds, r, electrodes, RemoteElectrodeC, RemoteElectrodeP)) {
            if (!p)
                break;
            out.tab().general(p->X).tab().general(p->Y);
        }
        out.tab().general(ds.R[r]);
        if (withIP)
            out.tab().general(sum.valueOf(ds, i));
        out.endLine();
    }
    writeClosingZeros(out);
    out.saveTo(Filename);
    return true;
}
