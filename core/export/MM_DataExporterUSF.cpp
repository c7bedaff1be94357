// The Universal Sounding Format writer of TDataExporter.
#include "core/export/DataExporterShared.h"
#include "core/export/ExportText.h"
#include "common/KXException.h"
#include "common/UserPrompter.h"
#include "common/UtilitySoftwareConstants.h"

#include <cmath>

using namespace DataExporterShared;
using ExportText::singleLine;

// The file has comment lines first, then the sounding header (array, date, decimal daytime, point
// count), then a column line and one comma-tab line per enabled row. Its resistivity is the
// geometric factor times R, taken from x positions only.
bool TDataExporter::ExportToUSF(const QString& Filename, const TExportTask& task, const USFExportHeader& Header)
{
    if (const QString refusal = usfRefusal(task.arrayCode); !refusal.isEmpty()) {
        // The refusal is shown and false returned before anything is built, so no file is written.
        prompter().showMessage(refusal);
        return false;
    }
    const TTaskDataset& ds = datasetOf(task);
    const std::vector<int> rows = enabledRows(ds);
    // The chargeability column is announced when the data carry IP values and the filter includes
    // them; then every line carries a value, so that each line has as many fields as the column line.
    const int windows = ds.number_of_ip_values();
    const bool withIP =
        ds.filter.DoIncludeIPData() && windows > 0 && ds.number_of_datapoints() > 0 && ds.IP.nIP(0) > 0;
    std::vector<double> times;
    if (withIP) {
        times = GetIPWindowTimeList(GetAcqSettingValue(task.acqSettings, QStringLiteral("IP_WindowSecList")));
        // Windows are indexed 1 through windows, so the list needs windows + 1 numbers; for
        // example, 3 windows need 4.
        if (static_cast<int>(times.size()) < windows + 1)
            throw KXException(QStringLiteral("The IP window list of the task holds %1 numbers, too few for its %2 IP "
                                             "windows.")
                                  .arg(times.size())
                                  .arg(windows));
    }

    ExportTextFile out;
    out.reserve(rows.size() * 72 + 4096);
    out.asciiLine("//USF: Universal Sounding Format");
    out.asciiLine("//SOUNDINGS: 1");
    out.asciiLine("//END");
    out.endLine();
    out.ascii("! ").asciiLine(MakerWebAddress);
    out.ascii("! File created by QEVA Brontavane KX Utility Software ver: ").asciiLine(ProgramVersion());
    out.line(QStringLiteral("! Data measured by QEVA Brontavane KX S/N: ") + singleLine(Header.InstrumentID));
    out.line(QStringLiteral("! Instrument software version: ") + singleLine(Header.SoftwareVersion));
    out.line(QStringLiteral("! Project: ") + singleLine(Header.ProjectName));
    out.line(QStringLiteral("! Task: ") + singleLine(task.name));
    out.line(QStringLiteral("! ") + ExportText::dateTimeText(task.time));
    if (task.hasCoordinates)
        out.ascii("! ! Google maps: ").ascii(MapQueryAddress).line(meanPositionString(ds));
    out.endLine();
    out.line(QStringLiteral("/ARRAY:\t") + arrayName(task.arrayCode).toUpper());
    out.line(QStringLiteral("/DATE:\t") + task.time.date().toString(QStringLiteral("yyyyMMdd")));
    const QTime t = task.time.time();
    // Decimal hours: for example, 14:30:36 gives 14 + 0.5 + 0.01 = 14.51.
    out.ascii("/DAYTIME:\t").general(t.hour() + t.minute() / 60.0 + t.second() / 3600.0).endLine();
    out.ascii("/POINTS:\t").integer(static_cast<long long>(rows.size())).endLine();
    out.asciiLine("/END");
    out.endLine();
    out.ascii("INDEX,\tSPACING,\tMN,\tRESISTIVITY");
    if (withIP)
        out.ascii(",\tCHARGEABILITY");
    out.endLine();
    for (const int i : rows) {
        const auto r = static_cast<size_t>(i);
        const double xa = ds.ElectrodeArrayA[r].X, xb = ds.ElectrodeArrayB[r].X;
        const double xm = ds.ElectrodeArrayM[r].X, xn = ds.ElectrodeArrayN[r].X;
        // All y values are passed as 0, so only the x distances count. A coinciding pair gives k =
        // 0, and so a resistivity of 0.
        const double k = electrodeGeometry(xa, 0, xb, 0, xm, 0, xn, 0);
        // INDEX is the dataset position plus one, not a running count, so disabled rows leave gaps
        // in it.
        out.integer(i + 1).ascii(",\t");
        // SPACING is half of AB: for example, A at -10 and B at 10 give 10. MN is the full
        // distance between M and N.
        out.pattern(std::fabs(xa - xb) / 2, 4).ascii(",\t");
        out.pattern(std::fabs(xm - xn), 4).ascii(",\t");
        out.pattern(k * ds.R[r], 4);
        if (withIP) {
            double m = 0;
            // Entry w of the time list weights window w. For example, entries 0.1 and 0.2 with
            // window values 5 and 3 give 0.1 × 5 + 0.2 × 3 = 1.1.
            for (int w = 1; w <= windows; ++w)
                m += times[static_cast<size_t>(w)] * ds.IP.window(i, w);
            out.ascii(",\t").pattern(m, 4);
        }
        out.endLine();
    }
    out.asciiLine("/END");
    // The file ends with /END and three empty lines.
    out.endLine().endLine().endLine();
    out.saveTo(Filename);
    return true;
}
