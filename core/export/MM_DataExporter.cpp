/*
 * Writes a task's data as a tab-separated text table and holds helpers the exporters share: the
 * dataset check, the enabled rows, the clamped IP sum windows, array names, the geometric factor,
 * the mean position, the mode code, the summed IP value and the IP time list. ExportToTxt builds
 * the whole file in an ExportTextFile and saves it only at the end, so an exception raised earlier
 * leaves any existing file as it was. Columns follow the filter's enabled data types, with IP and
 * Vip either expanded into one column per window or collapsed into a single summed column.
 */
#include "core/export/MM_DataExporter.h"

#include "core/export/DataExporterShared.h"
#include "core/export/ExportText.h"
#include "common/KXException.h"
#include "common/UserPrompter.h"
#include "common/UtilitySoftwareConstants.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const char* const MakerWebAddress = "https://www.brontavane.example";
const char* const MapQueryAddress = "https://maps.google.com/maps?q=";

namespace DataExporterShared {

// Raises KXException naming the task when no dataset was loaded, so every caller can use the
// returned reference without a null check.
const TTaskDataset& datasetOf(const TExportTask& task)
{
    if (!task.dataset)
        throw KXException(QStringLiteral("The task \"%1\" has no data to export.").arg(task.name));
    return *task.dataset;
}

// The indices of the rows the dataset marks enabled, in ascending order; disabled points are left
// out of every table built from this list.
std::vector<int> enabledRows(const TTaskDataset& dataset)
{
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(dataset.number_of_datapoints()));
    for (int i = 0; i < dataset.number_of_datapoints(); ++i)
        if (dataset.isDataPointEnabled(i))
            rows.push_back(i);
    return rows;
}

// Clamps the filter's sum range to 1..windows and reads the window lengths from IP_WindowSecList.
// Lengths are read by window index up to end, so the list must hold end + 1 numbers; summing
// windows 2..5 needs six. An empty range (end < start) skips the check.
SumWindows sumWindows(const TExportTask& task, const TDatasetFilter& filter, int windows)
{
    SumWindows w;
    w.start = std::max(filter.StartIPSumWindow(), 1);
    w.end = std::min(filter.EndIPSumWindow(), windows);
    w.lengths = GetIPWindowTimeList(GetAcqSettingValue(task.acqSettings, QStringLiteral("IP_WindowSecList")));
    if (w.end >= w.start && static_cast<int>(w.lengths.size()) < w.end + 1)
        throw KXException(QStringLiteral("The IP window list of the task holds %1 numbers, too few to sum IP windows "
                                         "%2 to %3.")
                              .arg(w.lengths.size())
                              .arg(w.start)
                              .arg(w.end));
    return w;
}

// Array codes index ElectrodeArrayNames() from 1; a code outside 1..size is shown as its number,
// so code 0 gives "0".
QString arrayName(int arrayCode)
{
    const QStringList& names = ElectrodeArrayNames();
    if (arrayCode >= 1 && arrayCode <= names.size())
        return names[arrayCode - 1];
    return QString::number(arrayCode);
}

} // namespace DataExporterShared

using namespace DataExporterShared;

// An empty string lets the Universal Sounding Format export go ahead; any other array code yields
// the message for the user.
QString usfRefusal(int arrayCode)
{
    constexpr int Wenner = 1;
    constexpr int Schlumberger = 7;
    if (arrayCode == Wenner || arrayCode == Schlumberger)
        return {};
    return QStringLiteral("Sorry, export to Universal Sounding Format is not implemented for ") + arrayName(arrayCode);
}

void TDataExporter::initVariables()
{
    rho_flag = 1;
    CoordFlag = 2;
    RemoteElectrodeC = 2;
    RemoteElectrodeP = 2;
    IPparameter = QStringLiteral("Chargeability");
    IPunit = QStringLiteral("mV/V");
}

// Geometric factor 2π / |1/AM − 1/AN − 1/BM + 1/BN|. With B remote (a coordinate of 1e20 or more),
// BM = BN = 1e20 and those terms cancel; A at 0, M at 1, N at 2 then give s = 1 − 0.5 = 0.5 and a
// factor 4π ≈ 12.57.
double TDataExporter::electrodeGeometry(double ax, double ay, double bx, double by, double mx, double my, double nx,
                                        double ny)
{
    // A distance to an absent (remote) electrode, whose coordinate is 1e20 or more, counts as 1e20.
    const auto distance = [](double x1, double y1, double x2, double y2) {
        if (std::fabs(x1) >= 1e20 || std::fabs(y1) >= 1e20 || std::fabs(x2) >= 1e20 || std::fabs(y2) >= 1e20)
            return 1e20;
        return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
    };
    const double am = distance(ax, ay, mx, my);
    const double an = distance(ax, ay, nx, ny);
    const double bm = distance(bx, by, mx, my);
    const double bn = distance(bx, by, nx, ny);
    // Coinciding electrodes would divide by zero; they give a factor of 0 instead.
    if (am == 0 || an == 0 || bm == 0 || bn == 0)
        return 0.0;
    const double s = 1 / am - 1 / an - 1 / bm + 1 / bn;
    if (s == 0)
        return 0.0; // M and N see the same potential: no finite factor
    return std::fabs(2 * std::numbers::pi / s);
}

// Mean latitude and longitude as "lat,lon" with six decimals each; when no point has a position
// the result is "0.000000,0.000000".
QString TDataExporter::meanPositionString(const TTaskDataset& dataset)
{
    // Points without a recorded position store 0; they would pull the mean towards (0, 0).
    double sumLat = 0, sumLon = 0;
    int n = 0;
    for (int i = 0; i < dataset.number_of_datapoints(); ++i) {
        const double lat = dataset.Latitude[static_cast<size_t>(i)];
        const double lon = dataset.Longitude[static_cast<size_t>(i)];
        // A point counts only when both coordinates are non-zero.
        if (lat != 0 && lon != 0) {
            sumLat += lat;
            sumLon += lon;
            ++n;
        }
    }
    const double lat = n ? sumLat / n : 0.0;
    const double lon = n ? sumLon / n : 0.0;
    return QString::fromStdString(ExportText::pattern(lat, 6) + "," + ExportText::pattern(lon, 6));
}

// Resistivity gives 0, IP gives 1 when summed and 11 per window; any other mode is reported to the
// user through the prompter and gives -1.
int TDataExporter::modeCode(const QString& mode, bool sumIP)
{
    if (mode == QLatin1String("Resistivity"))
        return 0;
    if (mode == QLatin1String("IP"))
        return sumIP ? 1 : 11;
    prompter().showMessage(QStringLiteral("Mode ") + mode + QStringLiteral(" not recognized"));
    return -1;
}

// Length-weighted mean of windows start..end for one row: Σ length·IP / Σ length. Lengths 0.02 and
// 0.04 with IP 10 and 4 give (0.2 + 0.16) / 0.06 = 6. The range is clamped to the dataset's
// windows and the length list; an empty range or a zero total length gives 0.
double TDataExporter::summarisedIP(const TTaskDataset& dataset, int row, int start, int end,
                                   const std::vector<double>& windowLengths)
{
    start = std::max(start, 1);
    end = std::min({end, dataset.number_of_ip_values(), static_cast<int>(windowLengths.size()) - 1});
    double numerator = 0, denominator = 0;
    for (int k = start; k <= end; ++k) {
        const double length = windowLengths[static_cast<size_t>(k)];
        numerator += length * dataset.IP.window(row, k);
        denominator += length;
    }
    return denominator != 0 ? numerator / denominator : 0.0;
}

// Builds the IP time text, stores it in IPtimeList and returns it: "delay length" when summing,
// else the window count, the window times, the on time (Acq_TimeSec + Acq_DelaySec) and the stored
// off time.
QString TDataExporter::buildIPTimeList(const TExportTask& task, const TDatasetFilter& filter)
{
    const QString list = GetAcqSettingValue(task.acqSettings, QStringLiteral("IP_WindowSecList"));
    std::string line;
    if (filter.DoSumIpData()) {
        // One integration window: its delay (the time from the end of the current pulse to the
        // first summed window) and its length. The delay of window s is the list's delay plus the
        // lengths of the windows before s.
        const int windows = task.dataset ? task.dataset->number_of_ip_values() : 0;
        const int start = std::max(filter.StartIPSumWindow(), 1);
        const int end = std::min(filter.EndIPSumWindow(), windows);
        ExportText::appendGeneral(line, SumIPWindowTimes(list, 0, start - 1));
        line.push_back(' ');
        ExportText::appendGeneral(line, SumIPWindowTimes(list, start, end));
    } else {
        // The windows on the data lines are the dataset's; the list text is kept as stored when
        // it announces as many windows, else the numbers for those windows are written.
        const int windows = task.dataset ? task.dataset->number_of_ip_values() : CountIPWindows(list);
        const double onTime = GetAcqSettingFloat(task.acqSettings, QStringLiteral("Acq_TimeSec")) +
                              GetAcqSettingFloat(task.acqSettings, QStringLiteral("Acq_DelaySec"));
        ExportText::appendInt(line, windows);
        line.push_back(' ');
        if (CountIPWindows(list) == windows) {
            line += ExportText::singleLine(list).trimmed().toStdString();
        } else {
            const std::vector<double> times = GetIPWindowTimeList(list);
            // Entries 0..windows are written, so the list must hold windows + 1 numbers; three
            // windows need four.
            if (static_cast<int>(times.size()) < windows + 1)
                throw KXException(QStringLiteral("The IP window list of the task holds %1 numbers, too few for its %2 "
                                                 "IP windows.")
                                      .arg(times.size())
                                      .arg(windows));
            for (int k = 0; k <= windows; ++k) {
                if (k > 0)
                    line.push_back(' ');
                ExportText::appendGeneral(line, times[static_cast<size_t>(k)]);
            }
        }
        line.push_back(' ');
        ExportText::appendGeneral(line, onTime);
        line.push_back(' ');
        // The off time is copied as stored text, kept on one line and trimmed.
        line += ExportText::singleLine(GetAcqSettingValue(task.acqSettings, QStringLiteral("IP_OffTimeSec")))
                    .trimmed()
                    .toStdString();
    }
    IPtimeList = QString::fromStdString(line);
    return IPtimeList;
}

// ---- text table ----

namespace {

using ExportText::singleLine;

// One column of the text table: a data type, the window of a per-window IP type (1..w), or the
// summed IP column.
struct Column {
    // A DataType value from the filter's enabled list.
    int type = 0;
    // The 1-based window of a per-window IP or Vip column, otherwise 0.
    int window = 0;
    // True only for the single summed IP column, whose values come from SumWindows rather than
    // from the dataset.
    bool sum = false;
};

// The dataset's text of one value, written without building a QString (the same text as
// getDataValueAsString; texts lose line breaks and tabs so that they stay in their cell).
void appendCell(ExportTextFile& out, const TTaskDataset& ds, const Column& c, int row)
{
    const auto i = static_cast<size_t>(row);
    // Six significant digits, and an exponent padded to four digits: 1.5e-7 is written
    // "1.5E-0007".
    const auto f = [&out](double v) { out.general(v, 6, 6); };
    switch (c.type) {
    case DataType::Time: out.text(singleLine(ds.MeasTime[i])); break;
    case DataType::MeasID: out.integer(ds.MeasID[i]); break;
    case DataType::DPID: out.integer(ds.DPID[i]); break;
    case DataType::Channel: out.integer(ds.Channel[i]); break;
    case DataType::AX: f(ds.ElectrodeArrayA[i].X); break;
    case DataType::AY: f(ds.ElectrodeArrayA[i].Y); break;
    case DataType::AZ: f(ds.ElectrodeArrayA[i].Z); break;
    case DataType::BX: f(ds.ElectrodeArrayB[i].X); break;
    case DataType::BY: f(ds.ElectrodeArrayB[i].Y); break;
    case DataType::BZ: f(ds.ElectrodeArrayB[i].Z); break;
    case DataType::MX: f(ds.ElectrodeArrayM[i].X); break;
    case DataType::MY: f(ds.ElectrodeArrayM[i].Y); break;
    case DataType::MZ: f(ds.ElectrodeArrayM[i].Z); break;
    case DataType::NX: f(ds.ElectrodeArrayN[i].X); break;
    case DataType::NY: f(ds.ElectrodeArrayN[i].Y); break;
    case DataType::NZ: f(ds.ElectrodeArrayN[i].Z); break;
    case DataType::FX: f(ds.FocusPoint[i].X); break;
    case DataType::FY: f(ds.FocusPoint[i].Y); break;
    case DataType::FZ: f(ds.FocusPoint[i].Z); break;
    case DataType::Note: out.text(singleLine(ds.Note[i])); break;
    case DataType::Current:
        // Current, Vout and IPDelayWindow cells stay empty when the dataset lacks that quantity;
        // the caller still adds the tab.
        if (ds.hasCurrent)
            f(ds.I[i]);
        break;
    case DataType::Vout:
        if (ds.hasVoltage)
            f(ds.Vout[i]);
        break;
    case DataType::Vr: f(ds.Vr[i]); break;
    case DataType::R: f(ds.R[i]); break;
    case DataType::VarCoef: f(ds.VarCoef[i]); break;
    case DataType::Rho: f(ds.Rho[i]); break;
    case DataType::Cycles: out.integer(ds.Cycles[i]); break;
    case DataType::IPDelayWindow:
        if (ds.hasIP)
            f(ds.IPDelayWindow[i]);
        break;
    case DataType::IP: f(ds.IP.window(row, c.window)); break;
    case DataType::Vip: f(ds.Vip.window(row, c.window)); break;
    case DataType::Pint: f(ds.Pint[i]); break;
    case DataType::Pext: f(ds.Pext[i]); break;
    case DataType::Temp: f(ds.Temp[i]); break;
    // LTemp alone uses the default 15-digit general form.
    case DataType::LTemp: out.general(ds.LTemp[i]); break;
    case DataType::Latitude: f(ds.Latitude[i]); break;
    case DataType::Longitude: f(ds.Longitude[i]); break;
    // An unknown type writes an empty cell.
    default: break;
    }
}

} // namespace

// The smallest positive spacing among X, Y and Z, or 0 when none is positive; (0, 2.5, 5) gives
// 2.5.
double smallestElectrodeSpacing(const TPosition& spacing)
{
    double smallest = 0;
    for (const double v : {spacing.X, spacing.Y, spacing.Z})
        if (v > 0 && (smallest == 0 || v < smallest))
            smallest = v;
    return smallest;
}

void TDataExporter::ExportToTxt(const QString& filename, const QString& projectName, const TExportTask& task,
                                bool doExportSettings)
{
    const TTaskDataset& ds = datasetOf(task);
    const TDatasetFilter& filter = ds.filter;
    ExportTextFile out;

    if (doExportSettings) {
        out.line(QStringLiteral("Filename: ") + singleLine(filename));
        out.line(QStringLiteral("Project name: ") + singleLine(projectName));
        out.line(QStringLiteral("Task name: ") + singleLine(task.name));
        out.ascii("ArrayCode: ").integer(task.arrayCode).endLine();
        out.line(QStringLiteral("Time: ") + ExportText::dateTimeText(task.time));
        out.ascii("Smallest electrode spacing: ").general(smallestElectrodeSpacing(task.spacing)).endLine();
        // ElectrodeSpacing is left out of this list; the smallest-spacing line above stands for
        // it.
        for (const TGenericSetting& s : task.taskSettings)
            if (s.Setting != QLatin1String("ElectrodeSpacing"))
                out.line(singleLine(s.Setting) + QStringLiteral(": ") + singleLine(s.Value));
        out.line(QStringLiteral("Measurement mode: ") + singleLine(task.mode));
        for (const TInstrumentData& d : task.instruments) {
            out.line(QStringLiteral("InstrumentSerial: ") + singleLine(d.InstrumentID));
            out.line(QStringLiteral("InstrumentSoftware: ") + singleLine(d.SoftwareVersion));
        }
        // Decided by the dataset's window count, not by the task mode.
        out.ascii("Has IP Measures: ").asciiLine(ds.number_of_ip_values() > 0 ? "Yes" : "No");
        out.endLine();
        out.line(QStringLiteral("Acquirement settings in use from time ") + ExportText::dateTimeText(task.time));
        for (const TGenericSetting& s : task.acqSettings.AcqSetup)
            out.line(QStringLiteral("\t- ") + singleLine(s.Setting) + QStringLiteral(": ") + singleLine(s.Value));
        out.endLine();
    }

    // The columns. IP columns need windows: a task without IP gets none, whatever the filter says.
    const int windows = ds.number_of_ip_values();
    const bool withIP = filter.DoIncludeIPData() && windows > 0;
    std::vector<Column> columns;
    bool sumWritten = false;
    // Columns keep the filter's order. When summing, the first IP or Vip type met makes the one
    // summed column and later ones are dropped; otherwise each gets a column per window, so three
    // windows with IP and Vip enabled give IP 1..3 then Vip 1..3.
    for (const int type : filter.getEnableDatatypes()) {
        if (type == DataType::IP || type == DataType::Vip) {
            if (!withIP)
                continue;
            if (filter.DoSumIpData()) {
                if (!sumWritten)
                    columns.push_back(Column{type, 0, true});
                sumWritten = true;
            } else {
                for (int w = 1; w <= windows; ++w)
                    columns.push_back(Column{type, w, false});
            }
        } else {
            columns.push_back(Column{type, 0, false});
        }
    }
    SumWindows sum;
    // The IP window list is read and checked only when a summed column exists, so other exports
    // never depend on it.
    if (sumWritten)
        sum = sumWindows(task, filter, windows);

    const std::vector<int> rows = enabledRows(ds);
    // A capacity hint of about 12 bytes per cell and 2 per line break plus 4 KB; a wrong guess
    // only costs reallocations.
    out.reserve(out.bytes().size() + (rows.size() + 1) * (columns.size() * 12 + 2) + 4096);
    for (const Column& c : columns) {
        if (c.sum)
            out.ascii("IP sum window ").integer(filter.StartIPSumWindow()).ch('-').integer(filter.EndIPSumWindow());
        else
            out.text(ds.getDatatypeTitle(c.type, c.window));
        out.tab();
    }
    out.endLine();

    for (const int row : rows) {
        for (const Column& c : columns) {
            if (c.sum)
                out.general(sum.valueOf(ds, row));
            else
                appendCell(out, ds, c, row);
            // Every cell, the last included, is followed by a tab, so each line ends with a tab
            // before CR LF.
            out.tab();
        }
        out.endLine();
    }

    if (doExportSettings) {
        out.endLine();
        out.ascii(std::string(79, '-')).endLine();
        out.asciiLine("Measurement log:");
        out.ascii("Time\t\t\tLatitude\tLongitude\tPos.Quality\tSource Type\tMeasID\tDescription");
        for (const TTaskLog& e : task.log) {
            // Each log entry starts with its own line break, so the file ends after the last entry
            // without a CR LF.
            out.endLine();
            out.text(singleLine(e.time)).tab();
            out.general(e.posLatitude).tab().tab();
            out.general(e.posLongitude).tab().tab();
            out.integer(e.posQuality).tab().tab();
            out.text(singleLine(e.sourceType)).tab();
            out.integer(e.measureID).tab();
            out.text(singleLine(e.description));
        }
    }
    // Written in one go only after the whole text is built; any exception raised earlier writes
    // nothing.
    out.saveTo(filename);
}
