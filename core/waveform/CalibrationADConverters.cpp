/*
 * Holds the process-wide A/D calibration table and the range index of each channel, and converts
 * raw counts with them. DefaultADCalibration builds the built-in entries once from the three
 * per-kind arrays. setDefaultCalibration copies those entries in, and loadChannelCalibration lays
 * the folder's settings file over them, using section names from calibrationSectionName.
 * ConvertADValue reads the table, so one of the two loaders must run first.
 */
#include "core/waveform/CalibrationADConverters.h"

#include "common/FloatText.h"
#include "common/IniFile.h"
#include "common/KXException.h"
#include "common/MM_Common.h"

#include <QFileInfo>

TADCalibrationTable ADCalibrationTable = {};
std::array<int, ADChannelCount> ChannelADRange = {};

namespace {
// The gains are exactly these decimal values (the instrument's nominal converter steps).
constexpr TADCalibration receiver[ADRangeCount] = {{0.0, 5.96046E-7}, {0.0, 1.80082E-6}, {0.0, 1.21673E-4}};
constexpr TADCalibration txVoltage[ADRangeCount] = {{0.0, 5.96046E-6}, {0.0, 5.96046E-5}, {0.0, 5.96046E-4}};
// Ranges 1 and 2 of the transmitter current have gain 0, so they turn any count into 0. No
// settings-file section exists for them, so a load never changes them.
constexpr TADCalibration txCurrent[ADRangeCount] = {{0.0, 5.96046E-6}, {0.0, 0.0}, {0.0, 0.0}};
} // namespace

const TADCalibrationTable& DefaultADCalibration()
{
    // Built on the first call and kept. Channels 0-11 take the receiver entries, 12 the voltage
    // entries and 13 the current entries.
    static const TADCalibrationTable defaults = [] {
        TADCalibrationTable t = {};
        for (size_t c = 0; c < ADChannelCount; ++c)
            for (size_t r = 0; r < ADRangeCount; ++r)
                t[c][r] = c < 12 ? receiver[r] : (c == 12 ? txVoltage[r] : txCurrent[r]);
        return t;
    }();
    return defaults;
}

double ConvertADValue(int count, int channel, int range)
{
    if (channel < 0 || channel >= ADChannelCount || range < 0 || range >= ADRangeCount)
        return 0.0;
    const TADCalibration& cal = ADCalibrationTable[static_cast<size_t>(channel)][static_cast<size_t>(range)];
    // For example, count 1000 at offset 0 and receiver range 0 gives 1000 x 5.96046E-7 =
    // 5.96046E-4 V.
    const long double value = (static_cast<long double>(count) - static_cast<long double>(cal.offset)) *
                              static_cast<long double>(cal.gain);
    return static_cast<double>(value);
}

int rangeIndexFromCode(int code, int fallback)
{
    switch (code) {
    case 0:
    case 3072:
        return 0;
    case 512:
    case 1024:
        return 1;
    case 256:
    case 2048:
        return 2;
    default:
        return fallback;
    }
}

bool setChannelRangeFromCode(int channelNumber, int rangeCode)
{
    // A fallback of -1 marks an unknown code so it can be rejected below. Channel number 13 writes
    // index 12, the transmitter voltage.
    const int range = rangeIndexFromCode(rangeCode, -1);
    if (channelNumber < 1 || channelNumber > ADChannelCount || range < 0)
        return false;
    ChannelADRange[static_cast<size_t>(channelNumber - 1)] = range;
    return true;
}

void setDefaultCalibration()
{
    ADCalibrationTable = DefaultADCalibration();
}

QString calibrationFileName(const QString& folder)
{
    return EnsureTrailingBackslash(folder) + QStringLiteral(".Brontavane");
}

QString calibrationSectionName(int channel, int range)
{
    if (channel < 0 || channel >= ADChannelCount || range < 0 || range >= ADRangeCount)
        return {};
    // The index is padded to four digits, so channel 3 in range 1 gives
    // "Receiver/Channel0003_Range200".
    const QString prefix = QStringLiteral("Receiver/Channel%1").arg(channel, 4, 10, QLatin1Char('0'));
    if (channel < 12) {
        static const char* const suffix[ADRangeCount] = {"_RangeC00", "_Range200", "_Range100"};
        return prefix + QLatin1String(suffix[range]);
    }
    if (channel == 12) {
        static const char* const suffix[ADRangeCount] = {"_Range0", "_Range400", "_Range800"};
        return prefix + QLatin1String(suffix[range]);
    }
    return range == 0 ? prefix + QStringLiteral("_Range0") : QString();
}

void loadChannelCalibration(const QString& folder)
{
    const QString fileName = calibrationFileName(folder);
    // Without the file, the defaults overwrite every entry, including those a previous load set.
    if (!QFileInfo(fileName).isFile()) {
        setDefaultCalibration();
        return;
    }
    const IniFile ini(fileName);
    // Filled aside and copied at the end, so a value that does not convert leaves the table whole.
    TADCalibrationTable table = ADCalibrationTable;
    const TADCalibrationTable& defaults = DefaultADCalibration();
    // The error says where the value is, so that the instrument's file can be mended.
    const auto number = [&](const QString& section, const QString& key, double fallback) {
        // A missing key gives the default as formatted by floatToStr, which is then parsed like
        // any value read from the file.
        const QString text = ini.readString(section, key, floatToStr(fallback));
        if (const std::optional<double> value = tryStrToFloat(text))
            return *value;
        throw ConvertException(QStringLiteral("'%1' is not a valid floating point value (key \"%2\" of section [%3] in %4)")
                                   .arg(text, key, section, fileName));
    };
    for (size_t c = 0; c < ADChannelCount; ++c)
        for (size_t r = 0; r < ADRangeCount; ++r) {
            const QString section = calibrationSectionName(static_cast<int>(c), static_cast<int>(r));
            // Skipped entries keep what the table held before this load, not the defaults.
            if (section.isEmpty())
                continue;
            table[c][r].offset = number(section, QStringLiteral("Offset"), defaults[c][r].offset);
            table[c][r].gain = number(section, QStringLiteral("Factor"), defaults[c][r].gain);
        }
    ADCalibrationTable = table;
}
