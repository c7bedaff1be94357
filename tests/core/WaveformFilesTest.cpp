// The full-waveform measurement files: listing, measuring-cycle files, raw files, text export and
// the points and axes the view draws.
#include "common/KXException.h"
#include "core/waveform/CalibrationADConverters.h"
#include "core/waveform/QEVA_BIN.h"
#include "core/waveform/WaveformFiles.h"
#include "core/waveform/WaveformPlotData.h"
#include "core/waveform/WaveformTextExport.h"
#include "tests/core/DefaultCalibrationFixture.h"
#include "tests/fixtures/RawWaveformWriter.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cmath>

namespace {

QStringList baseNames(const std::vector<TMeasurementEntry>& entries)
{
    QStringList names;
    for (const TMeasurementEntry& e : entries)
        names << e.baseName;
    return names;
}

RawWaveformWriter rows(int count, int base = 0)
{
    RawWaveformWriter w;
    for (int r = 0; r < count; ++r) {
        std::array<int32_t, 14> v{};
        for (int c = 0; c < 14; ++c)
            v[static_cast<size_t>(c)] = (base + r) * 10 + c;
        w.row(v, (base + r) % 200);
    }
    return w;
}

const QByteArray StepLine = QByteArrayLiteral("1\t10\tOn+\t1\t0.5\t500\r\n");

} // namespace

// --- listing -------------------------------------------------------------------------------------

TEST(WaveformListing, SubFoldersFirstThenTheFolderInNameOrderFilteredByTask)
{
    TempFolder dir;
    for (const char* name : {"Rawdata/0001-000023.txt", "Rawdata/0001-000023_1.raw", "Rawdata/0002-000030.txt",
                             "Rawdata/0001-000010.txt", "Rawdata/sub/0001-000024.txt", "Rawdata/sub/0001-000024_1.raw",
                             "Rawdata/x0002-000010.txt", "Rawdata/a/0002-000001.txt", "Rawdata/.Brontavane",
                             "Rawdata/0001-000023.TXT.bak", "Rawdata/sub/deeper/0001-000099.txt"})
        dir.write(QString::fromLatin1(name), StepLine);
    const QString raw = dir.file(QStringLiteral("Rawdata/"));

    EXPECT_EQ(baseNames(WaveformFiles::buildMeasurementList(raw, 1)),
              (QStringList{"0001-000024", "0001-000010", "0001-000023"}));
    EXPECT_EQ(baseNames(WaveformFiles::buildMeasurementList(raw, 2)),
              (QStringList{"0002-000001", "0002-000030", "x0002-000010"}));
    EXPECT_EQ(baseNames(WaveformFiles::buildMeasurementList(raw, 0)),
              (QStringList{"0002-000001", "0001-000024", "0001-000010", "0001-000023", "0002-000030", "x0002-000010"}));
    const std::vector<TMeasurementEntry> one = WaveformFiles::buildMeasurementList(raw, 1);
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(one.front().stem, dir.file(QStringLiteral("Rawdata/sub/0001-000024")));
    EXPECT_TRUE(WaveformFiles::buildMeasurementList(dir.file(QStringLiteral("missing")), 1).empty());
}

TEST(WaveformListing, AnExportSavedBesideTheMeasurementsIsNoMeasurement)
{
    TempFolder dir;
    dir.write(QStringLiteral("Rawdata/sub/0001-000024.txt"), StepLine);
    dir.write(QStringLiteral("Rawdata/sub/Survey_Line_RawData_0001-000024.txt"),
              QByteArrayLiteral("Time[ms]\tUrx(1)[V]\tUtx[V]\tItx[A]\tStep\r\n0.5\t1\t2\t3\t4\r\n"));
    EXPECT_EQ(baseNames(WaveformFiles::buildMeasurementList(dir.file(QStringLiteral("Rawdata")), 1)),
              QStringList{"0001-000024"});
}

TEST(WaveformListing, RawFilesAreMatchedByNamePrefixNeverByPattern)
{
    TempFolder dir;
    for (const char* name : {"0001-[0]_2.raw", "0001-[0]_1.raw", "0001-0_1.raw", "0001-[0].txt", "0001-[0]_1.RAW.txt"})
        dir.write(QString::fromLatin1(name), QByteArray("x"));
    const QStringList files = WaveformFiles::rawFilesOf(dir.file(QStringLiteral("0001-[0]")));
    EXPECT_EQ(files, (QStringList{dir.file(QStringLiteral("0001-[0]_1.raw")), dir.file(QStringLiteral("0001-[0]_2.raw"))}));
}

TEST(WaveformListing, MeasureIdIsTheIntegerAfterTheFirstDash)
{
    const struct {
        const char* name;
        std::optional<int> id;
    } cases[] = {{"0001-000023", 23}, {"x0002-000010", 10}, {"0007-123456", 123456}, {"0001-00a", std::nullopt},
                 {"nodash", std::nullopt}, {"0001-", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(WaveformFiles::measureIdOf(QString::fromLatin1(c.name)), c.id) << c.name;
    EXPECT_EQ(WaveformFiles::measurementBaseName(7, 23), QStringLiteral("0007-000023"));
    EXPECT_EQ(WaveformFiles::taskFilterText(12345), QStringLiteral("12345-"));
}

TEST(WaveformListing, TheRawDataFolderIsRecognisedByItsCanonicalPath)
{
    TempFolder dir;
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("Rawdata/sub"))));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("Rawdata")), dir.file(QStringLiteral("link"))));
    const QString raw = dir.file(QStringLiteral("Rawdata/"));
    for (const QString& same : {dir.file(QStringLiteral("Rawdata")), dir.file(QStringLiteral("link")),
                                dir.path() + QStringLiteral("//Rawdata"), dir.file(QStringLiteral("Rawdata/./sub/.."))})
        EXPECT_TRUE(WaveformFiles::isRawDataFolder(same, raw)) << same.toStdString();
    for (const QString& other : {dir.file(QStringLiteral("Rawdata/sub")), dir.path(), dir.file(QStringLiteral("missing"))})
        EXPECT_FALSE(WaveformFiles::isRawDataFolder(other, raw)) << other.toStdString();
}

// --- measuring-cycle files -----------------------------------------------------------------------

TEST(WaveformCycleFile, SplitsIntoAtMostTenFieldsTheTenthHoldingTheRest)
{
    std::array<QString, 10> f;
    bool range = false;
    EXPECT_EQ(WaveformFiles::splitCycleLine(QStringLiteral("1\t10\tOn+\t1\t0.5\t500"), f, range), 6);
    EXPECT_FALSE(range);
    EXPECT_EQ(f[2], QStringLiteral("On+"));
    EXPECT_EQ(WaveformFiles::splitCycleLine(QStringLiteral("a\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl"), f, range), 10);
    EXPECT_EQ(f[9], QStringLiteral("j\tk\tl"));
    // The brace is dropped and blanks and TABs around the rest trimmed, so a trailing TAB is no field.
    EXPECT_EQ(WaveformFiles::splitCycleLine(QStringLiteral("{\t3\tx\t1024\t0.001\t2.0E-6\tx\t"), f, range), 6);
    EXPECT_TRUE(range);
    EXPECT_EQ(f[0], QStringLiteral("3"));
    EXPECT_EQ(WaveformFiles::splitCycleLine(QString(), f, range), 1);
}

struct CycleCase {
    const char* name;
    QByteArray content;
    bool ok;
    int steps;    // NoOfSteps when ok
    int entries;  // size of CycleStep when ok
    int ranges;   // accepted range lines
};

class WaveformCycleFileTest : public DefaultCalibrationFixture, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(WaveformCycleFileTest, ReadsStepAndRangeLinesOrRejectsTheFile)
{
    const CycleCase& c = GetParam();
    FakePrompter prompter;
    const QString file = dir.write(QStringLiteral("0001-000023.txt"), c.content);
    TMeasuringCycle cycle;
    EXPECT_EQ(WaveformFiles::readMeasuringCycleFile(file, cycle), c.ok);
    if (c.ok) {
        EXPECT_TRUE(prompter.messages.isEmpty());
        EXPECT_EQ(cycle.NoOfSteps, c.steps);
        EXPECT_EQ(static_cast<int>(cycle.CycleStep.size()), c.entries);
        EXPECT_EQ(static_cast<int>(cycle.Ranges.size()), c.ranges);
    } else {
        EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("ERROR: Could not read expected info from ") + file});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaveformCycleFileTest,
    ::testing::Values(CycleCase{"OneStepCrLf", StepLine, true, 1, 1, 0},
                      CycleCase{"NoFinalNewline", QByteArrayLiteral("1\t10\tOn+\t1\t0.5\t500"), true, 1, 1, 0},
                      CycleCase{"LfAndCrEnds", QByteArrayLiteral("1\t10\ta\t1\t0.5\t500\n2\t11\tb\t-1\t0.5\t500\r3\t0\tc\t0\t1\t1000\n"),
                                true, 3, 3, 0},
                      CycleCase{"RangeLineBetweenSteps",
                                QByteArrayLiteral("1\t10\ta\t1\t0.5\t500\r\n{\t3\tx\t1024\t0.001\t2.0E-6\tx\r\n2\t11\tb\t-1\t0.5\t500\r\n"),
                                true, 3, 3, 1},
                      CycleCase{"RangeLineLast", QByteArrayLiteral("1\t10\ta\t1\t0.5\t500\r\n{\t3\tx\t1024\t0.001\t2.0E-6\tx\r\n"), true, 2,
                                1, 1},
                      CycleCase{"UnknownChannelsAndCodesIgnored",
                                QByteArrayLiteral("{\t0\tx\t1024\t1\t1\tx\r\n{\t15\tx\t1024\t1\t1\tx\r\n{\t3\tx\t999\t1\t1\tx\r\n"
                                                  "{\t-2147483648\tx\t0\t1\t1\tx\r\n{\t14\tx\t0\t0.5\t2\tx\r\n"),
                                true, 5, 0, 1},
                      CycleCase{"FiveFields", QByteArrayLiteral("1\t10\tOn+\t1\t0.5\r\n"), false, 0, 0, 0},
                      CycleCase{"EmptyLineInside", QByteArrayLiteral("1\t10\ta\t1\t0.5\t500\r\n\r\n2\t11\tb\t-1\t0.5\t500\r\n"), false, 0,
                                0, 0},
                      CycleCase{"EmptyFile", QByteArray(), false, 0, 0, 0},
                      CycleCase{"TrailingTabOnRangeLine", QByteArrayLiteral("{\t3\tx\t1024\t0.001\t\r\n"), false, 0, 0, 0}),
    [](const ::testing::TestParamInfo<CycleCase>& info) { return std::string(info.param.name); });

TEST_F(DefaultCalibrationFixture, CycleStepLineValuesAndRangeLinesApplyOnlyWhenAsked)
{
    FakePrompter prompter;
    const QString file =
        dir.write(QStringLiteral("c.txt"), QByteArrayLiteral("1\t10\tOn+\t1\t0.5\t500\r\n{\t3\tx\t1024\t0.001\t2.0E-6\tx\r\n"));
    TMeasuringCycle cycle;
    ASSERT_TRUE(WaveformFiles::readMeasuringCycleFile(file, cycle));
    ASSERT_EQ(cycle.CycleStep.size(), 1u);
    const TCycleStep& s = cycle.CycleStep[0];
    EXPECT_EQ(s.No, 1);
    EXPECT_EQ(s.Code, 10);
    EXPECT_EQ(s.Descr, QStringLiteral("On+"));
    EXPECT_EQ(s.Polarity, 1);
    EXPECT_DOUBLE_EQ(s.Duration_s, 0.5);
    EXPECT_EQ(s.Duration_ms, 500);
    // Reading changes nothing shared; applying sets channel index 2 to range 1 with its values.
    EXPECT_EQ(ChannelADRange[2], 0);
    WaveformFiles::applyCycleRanges(cycle);
    EXPECT_EQ(ChannelADRange[2], 1);
    EXPECT_DOUBLE_EQ(ADCalibrationTable[2][1].offset, 0.001);
    EXPECT_DOUBLE_EQ(ADCalibrationTable[2][1].gain, 2.0E-6);
}

TEST_F(DefaultCalibrationFixture, CycleFileBadNumbersAndAMissingFileSaySo)
{
    FakePrompter prompter;
    TMeasuringCycle cycle;
    const QString bad = dir.write(QStringLiteral("bad.txt"), QByteArrayLiteral("1\tten\tOn+\t1\t0.5\t500\r\n"));
    EXPECT_THROW(WaveformFiles::readMeasuringCycleFile(bad, cycle), ConvertException);
    EXPECT_FALSE(WaveformFiles::readMeasuringCycleFile(dir.file(QStringLiteral("none.txt")), cycle));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("ERROR: Could not find the measuring cycle file ")));
}

// --- raw files -----------------------------------------------------------------------------------

TEST(WaveformRawFiles, AMeasurementsFilesAreAppendedInNameOrder)
{
    TempFolder dir;
    FakePrompter prompter;
    ASSERT_TRUE(rows(3, 100).writeTo(dir.file(QStringLiteral("0001-000023_2.raw"))));
    ASSERT_TRUE(rows(2, 0).writeTo(dir.file(QStringLiteral("0001-000023_1.raw"))));
    ASSERT_TRUE(rows(7, 50).writeTo(dir.file(QStringLiteral("0001-000024_1.raw"))));
    KXBin bin;
    ASSERT_TRUE(WaveformFiles::readRawFiles(dir.file(QStringLiteral("0001-000023")), bin));
    ASSERT_EQ(bin.nbrValues(), 5);
    EXPECT_EQ(bin.getRXData(0, 0), 0);
    EXPECT_EQ(bin.getRXData(2, 0), 1000);
    EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST(WaveformRawFiles, AFailedReadNeverLeaksRowsIntoTheNextMeasurement)
{
    TempFolder dir;
    FakePrompter prompter;
    ASSERT_TRUE(rows(4).writeTo(dir.file(QStringLiteral("0001-000001_1.raw"))));
    // Channel 15 after the first row: the second file of the measurement fails part-way.
    RawWaveformWriter broken = rows(2);
    broken.data(15, 1);
    ASSERT_TRUE(broken.writeTo(dir.file(QStringLiteral("0001-000001_2.raw"))));
    ASSERT_TRUE(rows(3, 500).writeTo(dir.file(QStringLiteral("0001-000002_1.raw"))));

    KXBin bin;
    EXPECT_FALSE(WaveformFiles::readRawFiles(dir.file(QStringLiteral("0001-000001")), bin));
    EXPECT_EQ(prompter.messages, QStringList{KXBin::channelErrorText(15)});
    ASSERT_TRUE(WaveformFiles::readRawFiles(dir.file(QStringLiteral("0001-000002")), bin));
    ASSERT_EQ(bin.nbrValues(), 3);
    EXPECT_EQ(bin.getRXData(0, 0), 5000);
}

TEST(WaveformRawFiles, BadRawFilesGiveAMessageAndNoMeasurement)
{
    struct Case {
        const char* name;
        std::function<void(const TempFolder&)> make;
        QString message; // empty: any message
    };
    const Case cases[] = {
        {"NoRawFile", [](const TempFolder&) {}, {}},
        {"NoMarkInFirstWords",
         [](const TempFolder& d) {
             RawWaveformWriter w;
             for (int i = 0; i < 20; ++i)
                 w.data(i % 14, i);
             ASSERT_TRUE(w.writeTo(d.file(QStringLiteral("0001-000001_1.raw"))));
         },
         KXBin::scanErrorText()},
        {"ChannelFifteenFirst",
         [](const TempFolder& d) {
             RawWaveformWriter w;
             w.data(15, 0).mark(1);
             ASSERT_TRUE(w.writeTo(d.file(QStringLiteral("0001-000001_1.raw"))));
         },
         KXBin::scanErrorText()},
        {"TwoGigabytesAnnouncedBySize",
         [](const TempFolder& d) {
             QFile f(d.file(QStringLiteral("0001-000001_1.raw")));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             ASSERT_TRUE(f.write(rows(2).toBytes()) > 0);
             ASSERT_TRUE(f.resize(qint64(2) << 30)); // sparse: no disk space used
         },
         {}},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        FakePrompter prompter;
        c.make(dir);
        KXBin bin;
        EXPECT_FALSE(WaveformFiles::readRawFiles(dir.file(QStringLiteral("0001-000001")), bin)) << c.name;
        ASSERT_EQ(prompter.messages.size(), 1) << c.name;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(prompter.messages[0], c.message) << c.name;
        }
        EXPECT_EQ(bin.nbrValues(), 0) << c.name;
    }
}

TEST(WaveformRawFiles, TruncatedAndOddSizedFilesKeepTheirWholeRows)
{
    TempFolder dir;
    FakePrompter prompter;
    RawWaveformWriter w = rows(3);
    w.data(0, 7).data(1, 8).tail(QByteArray("\x01\x02\x03", 3)); // a row no mark closed and a torn word
    ASSERT_TRUE(w.writeTo(dir.file(QStringLiteral("0001-000001_1.raw"))));
    KXBin bin;
    ASSERT_TRUE(WaveformFiles::readRawFiles(dir.file(QStringLiteral("0001-000001")), bin));
    EXPECT_EQ(bin.nbrValues(), 3);
    EXPECT_TRUE(prompter.messages.isEmpty());
}

// --- text export ---------------------------------------------------------------------------------

TEST_F(DefaultCalibrationFixture, WaveformTextExportMatchesTheGoldenFile)
{
    // Receivers 1 and 3, the transmitter voltage and current, three rows.
    RawWaveformWriter w;
    const int values[3][4] = {{2000, -1000, 200000, 10000}, {1, 0, -200000, -10000}, {-8388608, 8388607, 0, 1}};
    const int marks[3] = {3, 3, 255};
    for (int r = 0; r < 3; ++r)
        w.data(0, values[r][0]).data(2, values[r][1]).data(12, values[r][2]).data(13, values[r][3]).mark(marks[r]);
    const QString file = dir.write(QStringLiteral("0001-000001_1.raw"), w.toBytes());
    KXBin bin;
    bin.setFileName(file);
    const std::string text = WaveformTextExport::waveformText(bin);
    QFile golden(qEnvironmentVariable("KX_TEST_DATA") + QStringLiteral("/waveform/three_rows.txt"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(text, golden.readAll().toStdString());
}

// --- points and axes -----------------------------------------------------------------------------

class WaveformPlotTest : public DefaultCalibrationFixture {
protected:
    KXBin recording(int count)
    {
        const QString file = dir.write(QStringLiteral("r.raw"), rows(count).toBytes());
        KXBin bin;
        bin.setFileName(file);
        return bin;
    }
};

TEST_F(WaveformPlotTest, PointsPerSeriesWithAndWithoutAveraging)
{
    const KXBin thousand = recording(1000);
    TValueRange range;
    const QList<QPointF> rx = WaveformPlot::receiverPoints(thousand, 0, 1, range);
    ASSERT_EQ(rx.size(), 1000);
    EXPECT_EQ(rx.front().x(), 1);
    EXPECT_EQ(rx.back().x(), 1000);
    const QList<QPointF> current = WaveformPlot::txCurrentPoints(thousand, range);
    ASSERT_EQ(current.size(), 1000);
    EXPECT_EQ(current.front().x(), 0);
    EXPECT_EQ(current.back().x(), 999);

    const KXBin odd = recording(1005);
    TValueRange averaged;
    const QList<QPointF> groups = WaveformPlot::receiverPoints(odd, 3, 20, averaged);
    ASSERT_EQ(groups.size(), 50);
    for (int k = 0; k < 50; ++k)
        EXPECT_EQ(groups[k].x(), 20 * (k + 1));
    // The mean of rows 0..19 of channel 3 (counts r*10 + 3) in millivolts.
    EXPECT_NEAR(groups[0].y(), (95.0 + 3.0) * 5.96046E-7 * 1000.0, 1e-12);
    EXPECT_EQ(WaveformPlot::txVoltagePoints(odd, averaged).size(), 1005);
}

TEST(WaveformPlotAxes, AxisRulesForPositiveNegativeMixedEmptyAndZeroValues)
{
    const struct {
        const char* name;
        std::vector<double> values;
        double min, max;
    } cases[] = {{"Positive", {2, 3, 2.5}, 1.8, 3.3},
                 {"Mixed", {-4, 6, 0}, -4.4, 6.6},
                 {"Negative", {-2, -4}, -4.4, -1.8},
                 {"Empty", {}, -550, 550},
                 {"AllZero", {0, 0, 0}, -1, 1},
                 {"OnlyPositiveValue", {5}, 4.5, 5.5}};
    for (const auto& c : cases) {
        TValueRange r;
        for (double v : c.values)
            r.widen(v);
        const TAxisLimits a = WaveformPlot::leftAxisLimits(r);
        EXPECT_NEAR(a.min, c.min, 1e-9) << c.name;
        EXPECT_NEAR(a.max, c.max, 1e-9) << c.name;
    }
    TValueRange current;
    current.widen(10);
    current.widen(20);
    EXPECT_NEAR(WaveformPlot::rightAxisLimits(current).min, 9.5, 1e-9);
    EXPECT_NEAR(WaveformPlot::rightAxisLimits(current).max, 21, 1e-9);
    EXPECT_NEAR(WaveformPlot::rightAxisLimits(TValueRange{}).min, -525, 1e-9);
}
