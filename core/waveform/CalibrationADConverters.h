// The shared A/D calibration state (offset and gain per channel and range, the range in use per
// channel) and the conversion of raw full-waveform counts into volts and amperes.
#pragma once

#include <QString>
#include <array>

// Channel index: 0-11 receiver channels 1 to 12, 12 transmitter voltage, 13 transmitter current.
constexpr int ADChannelCount = 14;
// Range index: 0, 1 or 2.
constexpr int ADRangeCount = 3;

struct TADCalibration {
    double offset = 0.0;
    double gain = 0.0;
};

using TADCalibrationTable = std::array<std::array<TADCalibration, ADRangeCount>, ADChannelCount>;

// The process-wide calibration; all zero at start, filled by setDefaultCalibration or
// loadChannelCalibration before any conversion. The last writer wins.
extern TADCalibrationTable ADCalibrationTable;
// The range index in use on each channel for the measurement at hand; 0 at start. Written by the
// database reader (getMeasureRange) and by the range lines of a measuring-cycle file.
extern std::array<int, ADChannelCount> ChannelADRange;

// The built-in calibration used when the instrument's settings file is missing; every offset is 0.
const TADCalibrationTable& DefaultADCalibration();

// (count - offset) x gain of the channel and range, computed in extended precision. A channel or
// range outside the table converts to 0 (never reads outside it).
double ConvertADValue(int count, int channel, int range);

// The range index of an instrument A/D range code (0, 3072 -> 0; 512, 1024 -> 1; 256, 2048 -> 2);
// any other code gives `fallback`.
int rangeIndexFromCode(int code, int fallback);
// ChannelADRange[channelNumber - 1] := the range index of `rangeCode`, for channel numbers 1 to 14
// and known codes only; anything else leaves the table unchanged. Returns whether it was set.
bool setChannelRangeFromCode(int channelNumber, int rangeCode);

// Copies the built-in calibration into all 14 x 3 entries of ADCalibrationTable.
void setDefaultCalibration();

// The instrument's settings file in a raw-data folder.
QString calibrationFileName(const QString& folder);
// The ini section that holds the offset and gain of a channel and range ("" for channel 13 in
// ranges 1 and 2, which the settings file does not carry).
QString calibrationSectionName(int channel, int range);

// Fills ADCalibrationTable from the folder's ".Brontavane" file, or from the defaults when there is
// none. Keys "Offset" and "Factor"; a missing key takes the built-in value. Channel 13 in ranges 1
// and 2 keeps its entries. A value that is not a number raises ConvertException (its text names
// the value, the key, the section and the file) and leaves the table as it was; an unreadable file
// raises FileIOException.
void loadChannelCalibration(const QString& folder);
