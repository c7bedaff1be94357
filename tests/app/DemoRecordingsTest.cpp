// The demo's full-waveform recordings, decoded as the full-waveform view decodes them (the raw-file
// reader, the ranges of the cycle file and the database, the calibration), against what the demo's
// databases hold: the surveys a newcomer first sees must agree with themselves.
#include "tests/app/DemoGenerator.h"

#include "core/database/MM_DatabaseHandler.h"
#include "core/database/Settings.h"
#include "core/model/MM_Dataset.h"
#include "core/waveform/CalibrationADConverters.h"
#include "core/waveform/QEVA_BIN.h"
#include "core/waveform/WaveformFiles.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace {

// What went wrong in the recordings, with the first few cases spelled out.
struct Findings {
    int count = 0;
    std::ostringstream examples;
    void add(const std::string& text)
    {
        if (++count <= 5)
            examples << "\n  " << text;
    }
};

struct Step {
    int polarity = 0;
    double seconds = 0;
    std::vector<int> rows;
};

// The cycle's steps with the rows the recording marked with each step's number.
std::vector<Step> stepsOf(const TMeasuringCycle& cycle, const KXBin& bin)
{
    std::vector<Step> steps;
    for (const TCycleStep& s : cycle.CycleStep) {
        if (s.No == 0) // the place of a range line
            continue;
        Step step;
        step.polarity = s.Polarity;
        step.seconds = s.Duration_s;
        for (int row = 0; row < bin.nbrValues(); ++row)
            if (bin.getmarkID(row) == s.No)
                step.rows.push_back(row);
        steps.push_back(std::move(step));
    }
    return steps;
}

// The value of a channel while the current flows: the settled second half of every on-step, with
// the step's polarity taken out.
template <class Sample>
double onTimeValue(const std::vector<Step>& steps, Sample sample)
{
    double sum = 0;
    int n = 0;
    for (const Step& s : steps) {
        if (s.polarity == 0)
            continue;
        for (size_t k = s.rows.size() / 2; k < s.rows.size(); ++k, ++n)
            sum += s.polarity * sample(s.rows[k]);
    }
    return n > 0 ? sum / n : 0.0;
}

struct Window {
    double start = 0, end = 0; // seconds after the switch-off
};

// The full-waveform view's time axis: one sample row per millisecond, row r at r + 0.5 ms.
constexpr double RowSeconds = 0.001;

// The mean of a channel over an IP window of every off-step, with the polarity of the current that
// stopped taken out.
template <class Sample>
double offTimeMean(const std::vector<Step>& steps, const Window& window, Sample sample)
{
    double sum = 0;
    int n = 0;
    for (size_t s = 1; s < steps.size(); ++s) {
        if (steps[s].polarity != 0)
            continue;
        for (size_t k = 0; k < steps[s].rows.size(); ++k) {
            const double t = (double(k) + 0.5) * RowSeconds;
            if (t >= window.start && t < window.end) {
                sum += steps[s - 1].polarity * sample(steps[s].rows[k]);
                ++n;
            }
        }
    }
    return n > 0 ? sum / n : 0.0;
}

// The calibration state is the process's: the other tests get it back as it was.
struct KeepCalibration {
    const TADCalibrationTable table = ADCalibrationTable;
    const std::array<int, ADChannelCount> ranges = ChannelADRange;
    ~KeepCalibration()
    {
        ADCalibrationTable = table;
        ChannelADRange = ranges;
    }
};

// The A/D range codes a database stores for one measurement's recorded signals, channel by channel:
// those of the receiver voltages (types 1 and 7), the transmitter voltage (channel 13, type 7) and
// the current (channel 14, type 6). The reader's range query sees types 6 and 7 only, so a receiver
// stored as type 1 has its range nowhere but here and in the recording's cycle file.
std::map<int, std::set<int>> storedRangeCodes(const QString& database, int measure)
{
    std::map<int, std::set<int>> codes;
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(database.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    if (opened != SQLITE_OK)
        return codes;
    sqlite3_stmt* rawStatement = nullptr;
    if (sqlite3_prepare_v2(db.get(),
                           "SELECT Channel, ADRange FROM DPV WHERE MeasureID = ? AND DPID >= 0 AND "
                           "((Channel BETWEEN 1 AND 12 AND DatatypeID IN (1, 7)) OR (Channel = 13 AND DatatypeID = 7) OR "
                           "(Channel = 14 AND DatatypeID = 6))",
                           -1, &rawStatement, nullptr) != SQLITE_OK)
        return codes;
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(rawStatement, sqlite3_finalize);
    sqlite3_bind_int(st.get(), 1, measure);
    while (sqlite3_step(st.get()) == SQLITE_ROW)
        codes[sqlite3_column_int(st.get(), 0)].insert(sqlite3_column_int(st.get(), 1));
    return codes;
}

// The range codes the range lines of a cycle file name, channel by channel (-1: a channel named by
// more than one line with different codes).
std::map<int, int> cycleRangeCodes(const QString& fileName)
{
    std::map<int, int> codes;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return codes;
    std::array<QString, 10> fields;
    // A range line is trimmed of its CR with the brace.
    for (const QString& line : QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'))) {
        bool isRange = false;
        if (WaveformFiles::splitCycleLine(line, fields, isRange) < 6 || !isRange)
            continue;
        const int channel = fields[0].toInt(), code = fields[2].toInt();
        const auto [at, fresh] = codes.emplace(channel, code);
        if (!fresh && at->second != code)
            at->second = -1;
    }
    return codes;
}

std::vector<Window> windowsOf(const TAcqSettings& settings)
{
    const QString text = GetAcqSettingValue(settings, QStringLiteral("IP_WindowSecList"));
    std::vector<Window> windows;
    if (text.isEmpty()) // a task without IP
        return windows;
    const std::vector<double> list = GetIPWindowTimeList(text);
    double at = list.empty() ? 0.0 : list.front();
    for (size_t k = 1; k < list.size(); ++k) {
        windows.push_back({at, at + list[k]});
        at += list[k];
    }
    return windows;
}

} // namespace

TEST(DemoRecordings, DecodedRecordingsAgreeWithTheDatabase)
{
    TempFolder home;
    const QString demo = home.file(QStringLiteral("demo"));
    QString output;
    ASSERT_EQ(runDemoGenerator({demo}, &output), 0) << output.toStdString();

    FakePrompter prompter;
    const KeepCalibration keep;
    Findings resistance, outside, withoutDecay, chargeability, ranges;
    int receivers = 0, ipReceivers = 0;
    const QStringList projects = QDir(demo + QStringLiteral("/field-data")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(projects.size(), 2);
    for (const QString& name : projects) {
        const QString folder = demo + QStringLiteral("/field-data/") + name;
        const QString rawData = folder + QStringLiteral("/RawData");
        TDatabaseHandler database(folder + QStringLiteral("/project.db"));
        loadChannelCalibration(rawData);
        for (const int task : database.getTaskIDs()) {
            if (database.isBHTask(task))
                continue;
            const std::unique_ptr<TTaskDataset> data = database.getTaskValues(task, false);
            ASSERT_NE(data, nullptr);
            const TAcqSettings settings = database.getACQSettings(task);
            const std::vector<Window> windows = windowsOf(settings);
            const double offTime = windows.empty() ? 0.0 : GetAcqSettingFloat(settings, QStringLiteral("IP_OffTimeSec"));
            ASSERT_EQ(static_cast<int>(windows.size()), data->number_of_ip_values()) << name.toStdString() << " task " << task;
            std::map<int, std::vector<int>> rowsOfMeasure;
            for (int i = 0; i < data->number_of_datapoints(); ++i)
                rowsOfMeasure[data->MeasID[size_t(i)]].push_back(i);

            for (const auto& [measure, rows] : rowsOfMeasure) {
                std::ostringstream where;
                where << name.toStdString() << " task " << task << " measure " << measure;
                const QString stem = rawData + QLatin1Char('/') + WaveformFiles::measurementBaseName(task, measure);
                TMeasuringCycle cycle;
                ASSERT_TRUE(WaveformFiles::readMeasuringCycleFile(stem + QStringLiteral(".txt"), cycle)) << where.str();
                KXBin bin;
                ASSERT_TRUE(WaveformFiles::readRawFiles(stem, bin)) << where.str();
                // Every recorded signal is on the range the database stores for it: the cycle file's
                // range lines name the very codes of the database's rows, channel by channel, also
                // where the database keeps them out of the reader's range query.
                const std::map<int, std::set<int>> stored = storedRangeCodes(folder + QStringLiteral("/project.db"), measure);
                const std::map<int, int> named = cycleRangeCodes(stem + QStringLiteral(".txt"));
                std::set<int> channels;
                for (const auto& entry : stored)
                    channels.insert(entry.first);
                for (const auto& entry : named)
                    channels.insert(entry.first);
                for (const int c : channels) {
                    const auto s = stored.find(c);
                    const auto n = named.find(c);
                    std::ostringstream codes;
                    if (s != stored.end())
                        for (const int code : s->second)
                            codes << ' ' << code;
                    if (s == stored.end() || s->second.size() != 1 || n == named.end() || n->second != *s->second.begin())
                        ranges.add(where.str() + " channel " + std::to_string(c) + ": stored" +
                                   (codes.str().empty() ? std::string(" nothing") : codes.str()) + ", the cycle file " +
                                   (n == named.end() ? std::string("no range line") : std::to_string(n->second)));
                }
                // The ranges the full-waveform view converts with: the cycle file's, then the
                // database's over them.
                ChannelADRange = {};
                WaveformFiles::applyCycleRanges(cycle);
                database.getMeasureRange(measure);
                const std::array<int, ADChannelCount> range = ChannelADRange;

                const std::vector<Step> steps = stepsOf(cycle, bin);
                const auto volts = [&](int channel) {
                    return [&bin, &range, channel](int row) {
                        return ConvertADValue(bin.getRXData(row, channel - 1), channel - 1, range[size_t(channel - 1)]);
                    };
                };
                const double amperes = onTimeValue(steps, [&](int row) {
                    return ConvertADValue(bin.getTXData(row, 1), 13, range[13]);
                });
                for (const int i : rows) {
                    ++receivers;
                    const int channel = data->Channel[size_t(i)];
                    const double vp = onTimeValue(steps, volts(channel));
                    const double r = data->R[size_t(i)];
                    std::ostringstream what;
                    what << where.str() << " channel " << channel;
                    if (!(std::abs(vp / amperes - r) <= 0.01 * std::abs(r)))
                        resistance.add(what.str() + ": " + std::to_string(vp / amperes) + " ohm recorded, " +
                                       std::to_string(r) + " ohm stored");
                    if (windows.empty())
                        continue;
                    // The decay the recording shows in each window is the chargeability the database
                    // holds for it, within the recording's noise and a quarter of one count.
                    ++ipReceivers;
                    const double count = std::abs(ConvertADValue(1, channel - 1, range[size_t(channel - 1)]) / vp) * 1000;
                    bool decays = false;
                    for (size_t w = 0; w < windows.size(); ++w) {
                        const double stored = data->IP.window(i, int(w) + 1);
                        const double decoded = offTimeMean(steps, windows[w], volts(channel)) / vp * 1000;
                        decays = decays || (stored > 0 && decoded > 0.5 * stored);
                        if (!(std::abs(decoded - stored) <= 0.05 * std::abs(stored) + 0.25 * count + 0.75))
                            chargeability.add(what.str() + " window " + std::to_string(w + 1) + ": " +
                                              std::to_string(decoded) + " mV/V recorded, " + std::to_string(stored) +
                                              " mV/V stored");
                    }
                    if (!decays && data->IP.window(i, 1) > 0)
                        withoutDecay.add(what.str() + ": " + std::to_string(data->IP.window(i, 1)) + " mV/V stored");
                }
                // Every window the task lists lies inside every off-time of the recording, whose
                // length the task's settings name.
                if (windows.empty())
                    continue;
                for (const Step& off : steps) {
                    if (off.polarity != 0)
                        continue;
                    if (std::abs(off.seconds - offTime) > 1e-9)
                        outside.add(where.str() + ": an off-time of " + std::to_string(off.seconds) + " s, " +
                                    std::to_string(offTime) + " s in the settings");
                    const double recorded = std::min(off.seconds, double(off.rows.size()) * RowSeconds);
                    for (size_t w = 0; w < windows.size(); ++w)
                        if (windows[w].end > recorded + 1e-9)
                            outside.add(where.str() + " window " + std::to_string(w + 1) + " ends at " +
                                        std::to_string(windows[w].end) + " s, the off-time at " +
                                        std::to_string(off.seconds) + " s");
                }
            }
        }
    }
    EXPECT_GT(receivers, 0);
    EXPECT_GT(ipReceivers, 0);
    EXPECT_EQ(ranges.count, 0) << "the cycle file and the database name other range codes:" << ranges.examples.str();
    EXPECT_EQ(resistance.count, 0) << "recordings more than 1 % off the database's resistance:" << resistance.examples.str();
    EXPECT_EQ(outside.count, 0) << "IP windows outside the recording:" << outside.examples.str();
    EXPECT_EQ(withoutDecay.count, 0) << "receivers without decay:" << withoutDecay.examples.str();
    EXPECT_EQ(chargeability.count, 0) << "IP windows off the database's chargeability:" << chargeability.examples.str();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
}
