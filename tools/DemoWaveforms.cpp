#include "tools/DemoWaveforms.h"
#include "tools/DemoDecay.h"

#include "common/FloatText.h"
#include "core/database/Settings.h"
#include "core/waveform/CalibrationADConverters.h"
#include "tests/fixtures/RawWaveformWriter.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

namespace demo {
namespace {

// Channel numbers as the database and the cycle file count them (1 to 12 are the receivers).
constexpr int VoltageChannel = 13;
constexpr int CurrentChannel = 14;
constexpr int MaxCount = 8388607; // 24-bit A/D

// Polarity of each step of the cycle: on +, off, on -, off.
constexpr int StepPolarity[CycleSteps] = {1, 0, -1, 0};
constexpr const char* StepLines[CycleSteps] = {"1\t10\tOn+\t1", "2\t11\tOff\t0", "3\t12\tOn-\t-1", "4\t11\tOff\t0"};

// How a signal settles after the transmitter switches on: a few milliseconds.
double rise(int msSinceSwitch)
{
    return 1.0 - std::exp(-(msSinceSwitch + 1) / 3.0);
}

// A small repeatable disturbance in -1..1, so the traces look recorded rather than drawn.
double noise(int measureId, int channel, int row)
{
    uint32_t h = static_cast<uint32_t>(measureId) * 2654435761u ^ static_cast<uint32_t>(channel) * 40503u ^
                 static_cast<uint32_t>(row) * 97u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h % 2001u) / 1000.0 - 1.0;
}

// Mid times of the task's IP windows in milliseconds after the switch-off (empty without IP).
std::vector<double> windowMidTimes(const kxfix::ExpectedTask& task)
{
    QString list;
    for (const auto& [name, value] : task.acqSettingsStored)
        if (name == QStringLiteral("IP_WindowSecList"))
            list = value;
    std::vector<double> mids;
    if (list.isEmpty())
        return mids;
    const std::vector<double> times = GetIPWindowTimeList(list);
    double start = times.empty() ? 0.0 : times.front();
    for (size_t k = 1; k < times.size(); ++k) {
        mids.push_back((start + times[k] / 2) * 1000.0);
        start += times[k];
    }
    return mids;
}

// The range code a channel is recorded with: the code the database stores for its signal when the
// program knows it, else that of range 0.
int knownCode(int code)
{
    return rangeIndexFromCode(code, -1) >= 0 ? code : 0;
}

// The transmitter channels' codes come from the rows of the reader's range query.
int recordedCode(const kxfix::RangeRows& rows, int channel)
{
    for (const auto& [c, code] : rows)
        if (c == channel)
            return knownCode(code);
    return 0;
}

class Channel {
public:
    Channel(int number, int code)
        : _number(number), _code(code)
        , _gain(DefaultADCalibration()[static_cast<size_t>(number - 1)][static_cast<size_t>(rangeIndexFromCode(code, 0))].gain)
    {
        if (!(_gain > 0))
            throw std::runtime_error("demo waveforms: no built-in calibration for channel " + std::to_string(number));
    }
    int count(double value) const
    {
        return static_cast<int>(std::clamp<long long>(std::llround(value / _gain), -MaxCount, MaxCount));
    }
    // The cycle file's range line of this channel: its range and the built-in calibration.
    QString rangeLine(const QString& name) const
    {
        return QStringLiteral("{\t%1\t%2\t%3\t0\t%4\t-\r\n").arg(_number).arg(name).arg(_code).arg(floatToStr(_gain));
    }

private:
    int _number;
    int _code;
    double _gain;
};

void writeText(const QString& path, const QString& text)
{
    QFile file(path);
    const QByteArray bytes = text.toLatin1();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("demo waveforms: cannot write " + path.toStdString());
}

void writeMeasurement(const QString& folder, const kxfix::ExpectedTask& task, int measureId,
                      const std::vector<const kxfix::ExpectedPoint*>& points, const std::vector<double>& mids)
{
    const kxfix::RangeRows& ranges = task.rangeRows.count(measureId) ? task.rangeRows.at(measureId) : kxfix::RangeRows{};
    std::vector<Channel> receivers;
    QString cycle;
    // A receiver's range is the one stored on its own rows, also where they are of a type the
    // reader's range query passes over (a voltage of type 1): the view then has it from this file.
    for (const kxfix::ExpectedPoint* p : points) {
        receivers.emplace_back(p->channel, knownCode(p->rangeCode));
        cycle += receivers.back().rangeLine(QStringLiteral("Rx%1").arg(p->channel));
    }
    const Channel voltage(VoltageChannel, recordedCode(ranges, VoltageChannel));
    const Channel current(CurrentChannel, recordedCode(ranges, CurrentChannel));
    cycle += voltage.rangeLine(QStringLiteral("Tx voltage"));
    cycle += current.rangeLine(QStringLiteral("Tx current"));
    const QString stepSeconds = floatToStr(StepRows / 1000.0);
    for (const char* step : StepLines)
        cycle += QLatin1String(step) + QLatin1Char('\t') + stepSeconds + QLatin1Char('\t') + QString::number(StepRows) +
                 QStringLiteral("\r\n");

    const kxfix::ExpectedPoint& first = *points.front();
    const double amperes = first.I / 1000.0;
    RawWaveformWriter raw;
    for (int row = 0; row < RecordingRows; ++row) {
        const int step = row / StepRows;
        const int ms = row % StepRows;
        const int polarity = StepPolarity[step];
        // After the switch-off the receivers keep the polarity of the current that stopped.
        const int before = StepPolarity[step - (polarity == 0 ? 1 : 0)];
        for (size_t i = 0; i < points.size(); ++i) {
            const kxfix::ExpectedPoint& p = *points[i];
            double volts = 0;
            if (polarity != 0)
                volts = polarity * p.Vr * rise(ms);
            else if (!p.ip.empty())
                volts = before * p.Vr * chargeabilityAt(mids, p.ip, ms) / 1000.0;
            else
                volts = before * p.Vr * std::exp(-(ms + 1) / 2.0);
            volts += 0.002 * std::abs(p.Vr) * noise(measureId, p.channel, row);
            raw.data(p.channel - 1, receivers[i].count(volts));
        }
        raw.data(VoltageChannel - 1, voltage.count(polarity * first.Vout * (polarity != 0 ? rise(ms) : 0.0)));
        raw.data(CurrentChannel - 1, current.count(polarity * amperes * (polarity != 0 ? rise(ms) : 0.0)));
        raw.mark(step + 1);
    }

    const QString base = QDir(folder).filePath(
        QStringLiteral("%1-%2").arg(task.id, 4, 10, QLatin1Char('0')).arg(measureId, 6, 10, QLatin1Char('0')));
    writeText(base + QStringLiteral(".txt"), cycle);
    if (!raw.writeTo(base + QStringLiteral("_1.raw")))
        throw std::runtime_error("demo waveforms: cannot write " + base.toStdString() + "_1.raw");
}

} // namespace

int writeSurveyWaveforms(const kxfix::ProjectFolder& project)
{
    if (!QDir().mkpath(project.rawDataPath))
        throw std::runtime_error("demo waveforms: cannot create " + project.rawDataPath.toStdString());
    int written = 0;
    for (const kxfix::ExpectedTask& task : project.database.tasks) {
        if (task.isBH)
            continue;
        std::map<int, std::vector<const kxfix::ExpectedPoint*>> byMeasure;
        for (const kxfix::ExpectedPoint& p : task.points)
            byMeasure[p.measureId].push_back(&p);
        const std::vector<double> mids = windowMidTimes(task);
        for (const auto& [measureId, points] : byMeasure) {
            writeMeasurement(project.rawDataPath, task, measureId, points, mids);
            ++written;
        }
    }
    return written;
}

} // namespace demo
