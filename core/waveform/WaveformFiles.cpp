/*
 * Finds a task's full-waveform measurements under a raw-data folder, reads the measuring-cycle
 * text file of one, and feeds its raw files into a KXBin reader. buildMeasurementList walks each
 * sub-folder and then the folder itself through listMeasurementFiles, which turns each qualifying
 * ".txt" name into an entry whose stem later locates both the cycle file and the raw files.
 * readMeasuringCycleFile only collects range lines into the cycle; applyCycleRanges must be called
 * afterwards to write them into the shared ChannelADRange and ADCalibrationTable. Failures are
 * shown through the prompter and answered with false.
 */
#include "core/waveform/WaveformFiles.h"

#include "common/Cp1252.h"
#include "common/FloatText.h"
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/UserPrompter.h"
#include "core/waveform/CalibrationADConverters.h"
#include "core/waveform/QEVA_BIN.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace WaveformFiles {

namespace {

const QString CycleSuffix = QStringLiteral(".txt");
const QString RawSuffix = QStringLiteral(".raw");
// The first bytes of this program's own full-waveform text export.
const QByteArray ExportHeader = QByteArrayLiteral("Time[ms]\t");

// Compares only the first ExportHeader.size() bytes; a file that cannot be opened, or is shorter
// than the header, counts as a measurement rather than an export.
bool isOwnExport(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(ExportHeader.size()) == ExportHeader;
}

bool isBlankOrControl(QChar c)
{
    // Every code unit up to 32 counts: space, TAB, CR, LF and all other C0 control characters, not
    // just whitespace.
    return c.unicode() <= 32;
}

QString trimmedOfControls(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlankOrControl(text[start]))
        ++start;
    while (end > start && isBlankOrControl(text[end - 1]))
        --end;
    // Strips from both ends only; a text made only of blanks and controls gives an empty string.
    return text.mid(start, end - start);
}

// The lines of a text file, CR, LF and CR LF all ending a line; a final terminator ends the last
// line and does not start an empty one.
QStringList linesOf(const QByteArray& bytes)
{
    const QString text = Cp1252::decode(bytes);
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << current;
            current.clear();
            // A CR directly followed by LF ends a single line: "a\r\nb" gives "a" and "b", not
            // "a", "" and "b".
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            current += c;
        }
    }
    // Only a non-empty tail is added, so "a\n" gives just "a", while an empty line in the middle
    // stays as an empty string.
    if (!current.isEmpty())
        lines << current;
    return lines;
}

} // namespace

QString taskFilterText(int taskId)
{
    // Task 7 gives "0007-"; a wider id is not cut, so 12345 gives "12345-".
    return QStringLiteral("%1-").arg(taskId, 4, 10, QLatin1Char('0'));
}

QString measurementBaseName(int taskId, int measureId)
{
    // Task 7 and measure 42 give "0007-000042".
    return QStringLiteral("%1-%2").arg(taskId, 4, 10, QLatin1Char('0')).arg(measureId, 6, 10, QLatin1Char('0'));
}

QStringList listSubDirectories(const QString& folder)
{
    const QDir dir(folder);
    QStringList result;
    // QDir::Hidden makes hidden sub-folders searched too.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        result << dir.filePath(name);
    return result;
}

std::vector<TMeasurementEntry> listMeasurementFiles(const QString& folder, int taskId)
{
    const QDir dir(folder);
    const QString filter = taskFilterText(taskId);
    std::vector<TMeasurementEntry> result;
    // Every file of the folder, tested by plain text: names from the disk never become patterns.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        // A name that is just ".txt" is skipped, so every entry has a non-empty base name.
        if (!name.endsWith(CycleSuffix) || name.size() <= CycleSuffix.size())
            continue;
        // Task 0 takes every file; otherwise the filter may appear anywhere in the name, not only
        // at its start.
        if (taskId != 0 && !name.contains(filter))
            continue;
        // An export saved beside the measurements carries their name but is no measurement.
        if (isOwnExport(dir.filePath(name)))
            continue;
        // "0007-000042.txt" gives base "0007-000042" and stem folder + "/0007-000042".
        const QString base = name.left(name.size() - CycleSuffix.size());
        result.push_back({base, dir.filePath(base)});
    }
    return result;
}

std::vector<TMeasurementEntry> buildMeasurementList(const QString& rawDataDirectory, int taskId)
{
    const QString folder = ExcludeTrailingPathDelimiters(rawDataDirectory);
    std::vector<TMeasurementEntry> result;
    for (const QString& sub : listSubDirectories(folder)) {
        std::vector<TMeasurementEntry> found = listMeasurementFiles(sub, taskId);
        result.insert(result.end(), found.begin(), found.end());
    }
    // Measurements lying directly in the folder follow those of every sub-folder; only one level
    // of sub-folders is searched.
    std::vector<TMeasurementEntry> own = listMeasurementFiles(folder, taskId);
    result.insert(result.end(), own.begin(), own.end());
    return result;
}

int splitCycleLine(const QString& line, std::array<QString, 10>& fields, bool& isRangeLine)
{
    QString rest = line;
    // Only a brace in the very first character marks a range line; blanks before it do not.
    isRangeLine = rest.startsWith(QLatin1Char('{'));
    if (isRangeLine)
        rest = trimmedOfControls(rest.mid(1));
    int count = 0;
    // Stops after nine cut fields, so the tenth keeps the rest of the line with its TABs. Fields
    // past the returned count keep whatever a previous call left in the array, so callers read
    // only the first count fields.
    for (qsizetype tab = rest.indexOf(QLatin1Char('\t')); tab >= 0 && count < 9; tab = rest.indexOf(QLatin1Char('\t'))) {
        fields[static_cast<size_t>(count++)] = rest.left(tab);
        rest = rest.mid(tab + 1);
    }
    fields[static_cast<size_t>(count++)] = rest;
    // "1\t2\t3" returns 3; a line without a TAB returns 1.
    return count;
}

bool readMeasuringCycleFile(const QString& fileName, TMeasuringCycle& cycle)
{
    const QString unreadable = QStringLiteral("ERROR: Could not read expected info from ") + fileName;
    QFile file(fileName);
    // Tested before opening so a missing path, or a folder, gets its own message instead of the
    // open error.
    if (!QFileInfo(fileName).isFile()) {
        prompter().showMessage(QStringLiteral("ERROR: Could not find the measuring cycle file ") + fileName, MessageKind::Error);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        prompter().showMessage(unreadable + QStringLiteral(" (") + file.errorString() + QLatin1Char(')'), MessageKind::Error);
        return false;
    }
    // A cycle file holds a few dozen lines; anything far larger is not one.
    constexpr qint64 MaxCycleFileBytes = 4 * 1024 * 1024;
    if (file.size() > MaxCycleFileBytes) {
        prompter().showMessage(unreadable, MessageKind::Error);
        return false;
    }
    const QStringList lines = linesOf(file.readAll());
    if (lines.isEmpty()) {
        prompter().showMessage(unreadable, MessageKind::Error);
        return false;
    }
    // Reset only after the file checks, so a missing or unreadable file leaves the caller's cycle
    // untouched; a bad line later leaves it partly filled.
    cycle = TMeasuringCycle{};
    std::array<QString, 10> fields;
    int lineNo = 0;
    for (const QString& line : lines) {
        ++lineNo;
        bool isRange = false;
        // Any line, a blank one in the middle included, with fewer than six fields aborts the
        // whole read.
        if (splitCycleLine(line, fields, isRange) < 6) {
            prompter().showMessage(unreadable, MessageKind::Error);
            return false;
        }
        if (isRange) {
            // Range line fields: 0 is the 1-based channel, 2 the range code, 3 the offset, 4 the
            // gain; field 1 is not used.
            const int channel = strToInt(fields[0]);
            const int code = strToInt(fields[2]);
            const double offset = strToFloat(fields[3]);
            const double gain = strToFloat(fields[4]);
            // A negative result drops the line in the test below.
            const int range = rangeIndexFromCode(code, -1);
            // Only channels and codes of the tables: anything else would point outside them.
            if (channel >= 1 && channel <= ADChannelCount && range >= 0)
                cycle.Ranges.push_back({channel - 1, range, offset, gain});
        } else {
            TCycleStep step;
            step.No = strToInt(fields[0]);
            step.Code = strToInt(fields[1]);
            step.Descr = fields[2];
            step.Polarity = strToInt(fields[3]);
            step.Duration_s = strToFloat(fields[4]);
            step.Duration_ms = strToInt(fields[5]);
            // A step goes into the slot of its line number with range lines counted, so slots of
            // range lines stay default-built: a range line followed by a step line gives two
            // entries, the first empty.
            cycle.CycleStep.resize(static_cast<size_t>(lineNo));
            cycle.CycleStep[static_cast<size_t>(lineNo - 1)] = step;
        }
    }
    // Counts every line of the file, range lines included.
    cycle.NoOfSteps = lineNo;
    return true;
}

void applyCycleRanges(const TMeasuringCycle& cycle)
{
    for (const TCycleRange& r : cycle.Ranges) {
        // Bounds are checked against both tables here too, so any TCycleRange from outside
        // readMeasuringCycleFile cannot index past ChannelADRange or ADCalibrationTable.
        if (r.channelIndex < 0 || r.channelIndex >= ADChannelCount || r.range < 0 || r.range >= ADRangeCount)
            continue;
        // Ranges are applied in file order, so a later line for the same channel overwrites an
        // earlier one.
        ChannelADRange[static_cast<size_t>(r.channelIndex)] = r.range;
        ADCalibrationTable[static_cast<size_t>(r.channelIndex)][static_cast<size_t>(r.range)] = {r.offset, r.gain};
    }
}

QStringList rawFilesOf(const QString& stem)
{
    const QFileInfo info(stem);
    const QDir dir = info.dir();
    const QString base = info.fileName();
    QStringList result;
    // startsWith and endsWith are plain text tests, so characters such as * or ? in a name never
    // act as wildcards; the name sort fixes the order in which files are appended.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        if (name.startsWith(base) && name.endsWith(RawSuffix))
            result << dir.filePath(name);
    return result;
}

bool readRawFiles(const QString& stem, KXBin& bin)
{
    const QStringList files = rawFilesOf(stem);
    if (files.isEmpty()) {
        prompter().showMessage(QStringLiteral("ERROR: Could not find any raw data files for ") + stem, MessageKind::Error);
        return false;
    }
    qint64 total = 0;
    // Sizes are summed before any reading, so a set of files too large is refused without loading
    // a byte.
    for (const QString& f : files)
        total += QFileInfo(f).size();
    if (total > MaxMeasurementBytes) {
        prompter().showMessage(QStringLiteral("ERROR: The raw data files of %1 are too large to be a recording (%2 bytes)")
                                   .arg(stem)
                                   .arg(total),
                               MessageKind::Error);
        return false;
    }
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Append mode for every file after the first, and explicitly off for the first.
        bin.setAddData(i > 0);
        try {
            bin.setFileName(files[i]);
        } catch (const KXException& e) {
            // Append mode is switched off again after a failure so the reader is not left
            // appending.
            bin.setAddData(false);
            prompter().showMessage(e.message(), MessageKind::Error);
            return false;
        }
    }
    return true;
}

std::optional<int> measureIdOf(const QString& baseName)
{
    // Only the first dash counts: "0007-000042" gives 42, "abc" gives nullopt, and tryStrToInt
    // decides on a tail that is not a number.
    const qsizetype dash = baseName.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return std::nullopt;
    return tryStrToInt(baseName.mid(dash + 1));
}

bool isRawDataFolder(const QString& folder, const QString& rawDataDirectory)
{
    const QString a = QFileInfo(folder).canonicalFilePath();
    const QString b = QFileInfo(ExcludeTrailingPathDelimiters(rawDataDirectory)).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a missing folder never
    // matches, not even another missing one.
    return !a.isEmpty() && a == b;
}

} // namespace WaveformFiles
