// The VLTLOG well-log writer of TDataExporter (LAS 1.20, one line per depth, ten curves).
#include "core/export/DataExporterShared.h"
#include "core/export/ExportDepthLog.h"
#include "core/export/ExportText.h"
#include "common/FloatText.h"
#include "common/KXException.h"
#include "common/UtilitySoftwareConstants.h"

#include <array>
#include <cmath>

using namespace DataExporterShared;
using ExportText::singleLine;

namespace {

// Marks an absent curve. Every field of a data line starts at this value, and writeVLTLOGDataLine
// compares against it exactly.
constexpr double NullValue = -999.25;

// DEPT and the nine curves of one depth line.
struct TVLTLOGDataLine {
    double DEPT = NullValue;
    double Temp = NullValue;
    double SP = NullValue;
    double SN = NullValue;
    double SNIP = NullValue;
    double LN = NullValue;
    double LNIP = NullValue;
    double LL = NullValue;
    double LLIP = NullValue;
    double FLUID = NullValue;
};

// `text` right-aligned in `width` characters, with at least one blank in front when `separate`:
// a value as wide as its field must not touch the one before it.
void appendAligned(std::string& out, const std::string& text, size_t width, bool separate)
{
    // For example, "12.5" in width 7 gets three blanks in front. A 13-character text in width 13
    // gets one blank when separate and none otherwise, so the line grows by one character.
    if (text.size() < width)
        out.append(width - text.size(), ' ');
    else if (separate)
        out.push_back(' ');
    out.append(text);
}

// DEPT is written with appendFixed(…, 5, 2) in 7 characters with no separating blank. Each of the
// nine curves follows with appendFixed(…, 9, 5) in 13 characters with at least one blank, and the
// line ends with CRLF.
void writeVLTLOGDataLine(std::string& out, const TVLTLOGDataLine& line)
{
    // The null field is built once and reused for every absent curve of every line.
    static const std::string nullField = [] {
        std::string f;
        appendAligned(f, ExportText::fixed(NullValue, 9, 5), 13, true);
        return f;
    }();
    // One buffer per thread is reused for all fields; it is cleared before each use, since
    // appendFixed appends.
    thread_local std::string field;
    field.clear();
    ExportText::appendFixed(field, line.DEPT, 5, 2);
    appendAligned(out, field, 7, false);
    for (const double v : {line.Temp, line.SP, line.SN, line.SNIP, line.LN, line.LNIP, line.LL, line.LLIP, line.FLUID}) {
        if (v == NullValue) { // most curves of a log line are absent
            out.append(nullField);
            continue;
        }
        field.clear();
        ExportText::appendFixed(field, v, 9, 5);
        appendAligned(out, field, 13, true);
    }
    out.append("\r\n");
}

// " STRT.M", the number right-aligned in 29 characters (at least one blank), then the description.
void writeWellValue(ExportTextFile& out, const char* mnemonic, const std::string& value, const char* description)
{
    // For example, the value "0.5" follows " STRT.M" after 26 blanks, and ":START DEPTH" comes
    // right after it.
    out.ascii(mnemonic);
    appendAligned(out.bytes(), value, 29, true);
    out.ascii(description).endLine();
}

} // namespace

// Every point's depth, looked up by measurement id, gives the log's lines. Active points then fill
// curves chosen by their mode. TDepthLog's plan finally gives the data rows, the rows left out for
// not fitting the step, and the start and stop depths, and the file is written as LAS sections.
bool TDataExporter::ExportToVLTLOG(const QString& Filename, const TExportTask& task, const QString& projectName)
{
    const TTaskDataset& ds = datasetOf(task);
    if (!task.isBH)
        throw KXException(QStringLiteral("The task \"%1\" is not a borehole log; only borehole tasks can be exported as "
                                         "a VLTLOG file.")
                              .arg(singleLine(task.name)));
    // This rejects a spacing of 0 through the first test and NaN or ±infinity through isfinite.
    if (!(task.spacing.Z != 0) || !std::isfinite(task.spacing.Z))
        throw KXException(QStringLiteral("The vertical electrode spacing of the task \"%1\" is %2: the depths have no "
                                         "step, so no well log can be written.")
                              .arg(singleLine(task.name), floatToStr(task.spacing.Z)));
    // The step is always negative: a spacing of 0.5 or -0.5 gives -0.5, which is also written as
    // STEP.
    const double step = -std::fabs(task.spacing.Z);
    const TDatasetFilter& filter = ds.filter;
    const int n = ds.number_of_datapoints();

    // The depth of every point (enabled or not) gives the lines of the log.
    std::vector<double> depths(static_cast<size_t>(n));
    // The map is ordered by id, so when points follow ascending ids, each ++it already points at
    // the next id. Then only the first point needs a find. For example, ids 4, 5, 6 need one
    // lookup.
    auto it = task.depthMap.begin();
    for (int i = 0; i < n; ++i) {
        const int measureId = ds.MeasID[static_cast<size_t>(i)];
        // Points come in measurement order: the next entry is the likely one.
        if (it == task.depthMap.end() || it->first != measureId)
            it = task.depthMap.find(measureId);
        if (it == task.depthMap.end())
            throw KXException(QStringLiteral("Measurement %1 of the task \"%2\" has no depth; the well log cannot be "
                                             "written.")
                                  .arg(measureId)
                                  .arg(singleLine(task.name)));
        depths[static_cast<size_t>(i)] = it->second;
        // The throw above keeps it away from end, so this increment stays valid.
        ++it;
    }
    const TDepthLog log(depths, step);
    std::vector<TVLTLOGDataLine> lines(log.lineDepths().size());
    for (size_t k = 0; k < lines.size(); ++k)
        lines[k].DEPT = log.lineDepths()[k];

    // Curves of the points that are not culled; a later point overwrites an earlier one.
    const bool ipCurves = ds.number_of_ip_values() > 0 && filter.DoSumIpData();
    SumWindows sum;
    if (ipCurves)
        sum = sumWindows(task, filter, ds.number_of_ip_values());
    for (int i = 0; i < n; ++i) {
        // A culled point still gave its depth a line, but that line keeps null curves unless an
        // active point at the same depth fills them.
        if (!filter.getPointIsActive(i))
            continue;
        const auto r = static_cast<size_t>(i);
        const int lineIndex = log.lineOf(depths[r]);
        if (lineIndex < 0)
            continue; // cannot happen: the lines were made from these depths
        TVLTLOGDataLine& line = lines[static_cast<size_t>(lineIndex)];
        const double ip = ipCurves ? sum.valueOf(ds, i) : NullValue;
        // Each mode code fills its own curve: Temp from LTemp, SP from Vr, SN, LN and LL from Rho
        // together with the IP value, and FLUID from Rho. Other modes leave the line unchanged.
        switch (ds.Mode[r]) {
        case 1003: line.Temp = ds.LTemp[r]; break;
        case 1004: line.SP = ds.Vr[r]; break;
        case 1007:
            line.SN = ds.Rho[r];
            line.SNIP = ip;
            break;
        case 1008:
            line.LN = ds.Rho[r];
            line.LNIP = ip;
            break;
        case 1009:
            line.LL = ds.Rho[r];
            line.LLIP = ip;
            break;
        case 1010: line.FLUID = ds.Rho[r]; break;
        default: break;
        }
    }

    // Padding follows the filter. A row with line < 0 has only a depth, and lineOf turns it into
    // an all-null line at that depth.
    const TDepthLog::Plan plan = log.plan(filter.DoPadBHData());
    const auto lineOf = [&lines](const TDepthLog::Row& row) {
        if (row.line >= 0)
            return lines[static_cast<size_t>(row.line)];
        TVLTLOGDataLine nullLine;
        nullLine.DEPT = row.depth;
        return nullLine;
    };
    const QString dateTime = ExportText::dateTimeText(task.time);

    ExportTextFile out;
    // Only a capacity hint, at about 128 characters per written row.
    out.reserve((plan.data.size() + plan.excluded.size()) * 128 + 8192);
    out.asciiLine("~Version Information");
    out.asciiLine(" VERS.                          1.20:CWLS log ASCII Standard -VERSION 1.20");
    out.asciiLine(" WRAP.                            NO:Multiple lines per depth step");
    out.endLine();
    out.asciiLine("# File created by QEVA Brontavane ToolBox");
    out.ascii("# ").asciiLine(MakerWebAddress);
    out.ascii("# Software version: ").asciiLine(ProgramVersion());
    out.line(QStringLiteral("# Project:") + singleLine(projectName));
    out.line(QStringLiteral("# Task:\t") + singleLine(task.name));
    out.line(QStringLiteral("# ") + dateTime);
    out.endLine();
    out.asciiLine("~Well Information");
    out.asciiLine("# MNEM.UNIT       Data Type    Information");
    out.asciiLine("# ---------    -------------   ------------------------------");
    // START and STOP come from the plan, so they cover padded rows as well as data rows.
    writeWellValue(out, " STRT.M", ExportText::general(plan.start), ":START DEPTH");
    writeWellValue(out, " STOP.M", ExportText::general(plan.stop), ":STOP DEPTH");
    writeWellValue(out, " STEP.M", ExportText::general(step), ":STEP");
    // This matches the null field's text: NullValue with five decimals.
    writeWellValue(out, " NULL.M", "-999.25000", ":NULL VALUE");
    out.asciiLine(" COMP.                       COMPANY:");
    out.asciiLine(" WELL.                          WELL:");
    out.asciiLine("  FLD.                         FIELD:");
    out.asciiLine("  LOC.                      LOCATION:");
    out.asciiLine(" PROV.                      PROVINCE:");
    out.asciiLine(" CNTY.                        COUNTY:");
    out.asciiLine(" STAT.                         STATE:");
    out.asciiLine(" CTRY.                       COUNTRY:");
    out.asciiLine(" SRVC.               SERVICE COMPANY:");
    out.line(QStringLiteral(" DATE.                      LOG DATE:") + dateTime);
    out.asciiLine("  UWI.                UNIQUE WELL ID:");
    out.asciiLine("  APU.                    API NUMBER:");
    out.asciiLine("# ----------------------------------------------------");
    out.endLine();
    out.asciiLine("~Curve Information");
    out.asciiLine("# MNEM.UNIT\t\tCurve Description");
    out.asciiLine("# --------------------------------------");
    out.asciiLine(" DEPT.m                             :Depth");
    out.asciiLine(" Temp.DEGC                          :Tempertature");
    out.asciiLine("   SP.V                             :Spontaneous Potential");
    out.asciiLine("   SN.OHMM                          :Short Normal");
    out.asciiLine(" SNIP.mV/V                          :Short Normal IP");
    out.asciiLine("   LN.OHMM                          :Long Normal Resisitivity");
    out.asciiLine(" LNIP.mV/V                          :Long Normal IP");
    out.asciiLine("   LL.OHMM                          :Long Lateral  Resisitivity");
    out.asciiLine(" LLIP.mV/V                          :Long Lateral  IP");
    out.asciiLine("FLUID.OHMM                          :Fluid Resisitivity");
    out.endLine();
    // Rows that do not fit the step are kept as '#' lines ahead of the data section, each in the
    // full data-line layout.
    if (!plan.excluded.empty()) {
        out.asciiLine("# The following rows were exluded due to inconsistency with STEP ");
        for (const TDepthLog::Row& row : plan.excluded) {
            out.ch('#');
            writeVLTLOGDataLine(out.bytes(), lineOf(row));
        }
    }
    out.asciiLine("~ASCII Log data section");
    // Only the plan's data rows go into the data section, in plan order.
    for (const TDepthLog::Row& row : plan.data)
        writeVLTLOGDataLine(out.bytes(), lineOf(row));
    out.saveTo(Filename);
    return true;
}
