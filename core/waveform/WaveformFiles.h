// The files of a task's full-waveform measurements in a project's raw-data folder: the listing, the
// measuring-cycle file and the raw files of one measurement.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

class KXBin;

// One measurement found in the raw-data folder. stem = folder + "/" + baseName; its cycle file is
// stem + ".txt", its raw files the ".raw" files whose names start with baseName.
struct TMeasurementEntry {
    QString baseName;
    QString stem;
};

struct TCycleStep {
    int No = 0;
    int Code = 0;
    QString Descr;
    int Polarity = 0;
    double Duration_s = 0.0;
    int Duration_ms = 0;
};

// A range line of a cycle file that is to be applied to the shared calibration state.
struct TCycleRange {
    int channelIndex = 0; // 0 to 13
    int range = 0;        // 0 to 2
    double offset = 0.0;
    double gain = 0.0;
};

struct TMeasuringCycle {
    int NoOfSteps = 0;
    std::vector<TCycleStep> CycleStep;
    // The range lines in file order; applied only once the whole measurement has been read.
    std::vector<TCycleRange> Ranges;
};

namespace WaveformFiles {

// The text a task's measurement names contain: the task id with 4 digits and "-" ("0007-").
QString taskFilterText(int taskId);
// The base name of a task's measurement: "%.4d-%.6d".
QString measurementBaseName(int taskId, int measureId);

// The direct sub-folders of a folder (full paths), sorted by name.
QStringList listSubDirectories(const QString& folder);
// The folder's measurements of a task (task 0: all), sorted by name. A ".txt" file whose first
// line is the header of this program's own text export is never a measurement.
std::vector<TMeasurementEntry> listMeasurementFiles(const QString& folder, int taskId);
// The measurements of the sub-folders (in name order), then those of the folder itself.
std::vector<TMeasurementEntry> buildMeasurementList(const QString& rawDataDirectory, int taskId);

// Splits a cycle-file line into at most 10 TAB-separated fields (the tenth holds the rest of the
// line); a line starting with "{" is a range line, its brace dropped and the rest trimmed of blanks
// and control characters first. Returns the number of fields.
int splitCycleLine(const QString& line, std::array<QString, 10>& fields, bool& isRangeLine);

// Reads a measuring-cycle file into cycle. A missing file, an empty file or a line of fewer than 6
// fields shows a message and answers false. A field that is not a number raises ConvertException.
// Range lines whose channel lies outside 1 to 14 or whose range code is unknown are ignored.
bool readMeasuringCycleFile(const QString& fileName, TMeasuringCycle& cycle);
// The range lines into ChannelADRange and ADCalibrationTable.
void applyCycleRanges(const TMeasuringCycle& cycle);

// A measurement's raw files: the ".raw" files of the stem's folder whose names start with the
// stem's base name (a plain text test, no pattern), sorted by name.
QStringList rawFilesOf(const QString& stem);
// Raw files larger than this in sum are refused: no real recording comes near it.
constexpr qint64 MaxMeasurementBytes = qint64(1) << 30;
// Reads every raw file of the stem into bin, the later ones appended. No raw file, files too
// large or a reader error: a message and false.
bool readRawFiles(const QString& stem, KXBin& bin);

// The measure id of a base name: the integer after its first "-"; nullopt when there is none.
std::optional<int> measureIdOf(const QString& baseName);

// Whether `folder` is the raw-data folder itself, compared as canonical paths.
bool isRawDataFolder(const QString& folder, const QString& rawDataDirectory);

} // namespace WaveformFiles
