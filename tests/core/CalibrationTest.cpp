#include "core/waveform/CalibrationADConverters.h"
#include "common/KXException.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>


namespace {

// Every test starts from the state at program start and leaves it so.
class CalibrationTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        ADCalibrationTable = {};
        ChannelADRange = {};
    }
    static void fillWith(double offset, double gain)
    {
        for (auto& channel : ADCalibrationTable)
            for (auto& entry : channel)
                entry = {offset, gain};
    }
};

TEST_F(CalibrationTest, StartsAllZero)
{
    EXPECT_EQ(ConvertADValue(8388607, 0, 0), 0.0);
    EXPECT_EQ(ConvertADValue(-5, 13, 2), 0.0);
}

struct DefaultCase {
    int channel;
    double gain[3];
};

class DefaultCalibrationTest : public CalibrationTest, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultCalibrationTest, HoldsTheBuiltInGains)
{
    const DefaultCase& c = GetParam();
    setDefaultCalibration();
    for (int r = 0; r < ADRangeCount; ++r) {
        EXPECT_EQ(DefaultADCalibration()[c.channel][r].gain, c.gain[r]) << "range " << r;
        EXPECT_EQ(ADCalibrationTable[c.channel][r].gain, c.gain[r]) << "range " << r;
        EXPECT_EQ(ADCalibrationTable[c.channel][r].offset, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DefaultCalibrationTest,
                         ::testing::Values(DefaultCase{0, {5.96046E-7, 1.80082E-6, 1.21673E-4}},
                                           DefaultCase{5, {5.96046E-7, 1.80082E-6, 1.21673E-4}},
                                           DefaultCase{11, {5.96046E-7, 1.80082E-6, 1.21673E-4}},
                                           DefaultCase{12, {5.96046E-6, 5.96046E-5, 5.96046E-4}},
                                           DefaultCase{13, {5.96046E-6, 0.0, 0.0}}));

struct ConvertCase {
    int count;
    int channel;
    int range;
    double expected;
    double tolerance; // 0: exact
};

class ConvertWithDefaultsTest : public CalibrationTest, public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(ConvertWithDefaultsTest, ConvertsCounts)
{
    const ConvertCase& c = GetParam();
    setDefaultCalibration();
    const double v = ConvertADValue(c.count, c.channel, c.range);
    if (c.tolerance == 0.0)
        EXPECT_EQ(v, c.expected);
    else
        EXPECT_NEAR(v, c.expected, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertWithDefaultsTest,
    ::testing::Values(ConvertCase{0, 0, 0, 0.0, 0.0}, ConvertCase{0, 12, 2, 0.0, 0.0},
                      ConvertCase{8388607, 0, 0, 5.0, 1e-5},   // full scale of a receiver: about 5 V
                      ConvertCase{-8388608, 3, 0, -5.0, 1e-5},
                      ConvertCase{8388607, 7, 1, 15.106, 1e-3},
                      ConvertCase{8388607, 11, 2, 1020.67, 1e-2},
                      ConvertCase{1000000, 12, 0, 5.96046, 1e-12},
                      ConvertCase{-1000000, 12, 2, -596.046, 1e-9},
                      ConvertCase{1000000, 13, 0, 5.96046, 1e-12},
                      ConvertCase{1000000, 13, 1, 0.0, 0.0}, // the current has one range only
                      ConvertCase{-8388608, 13, 2, 0.0, 0.0},
                      ConvertCase{5, 14, 0, 0.0, 0.0}, // outside the table: 0, never a stray read
                      ConvertCase{5, -1, 0, 0.0, 0.0}, ConvertCase{5, 0, 3, 0.0, 0.0},
                      ConvertCase{5, 0, -1, 0.0, 0.0}));

TEST_F(CalibrationTest, SubtractsTheOffsetInExtendedPrecision)
{
    ADCalibrationTable[4][1] = {10.0, 0.5};
    EXPECT_EQ(ConvertADValue(20, 4, 1), 5.0);
    EXPECT_EQ(ConvertADValue(0, 4, 1), -5.0);
    // computed in extended precision and rounded once to double
    ADCalibrationTable[2][0] = {0.1, 5.96046E-7};
    const long double expected =
        (static_cast<long double>(8388607) - static_cast<long double>(0.1)) * static_cast<long double>(5.96046E-7);
    EXPECT_EQ(ConvertADValue(8388607, 2, 0), static_cast<double>(expected));
    // the other entries are untouched
    EXPECT_EQ(ConvertADValue(20, 4, 0), 0.0);
}

struct RangeCodeCase {
    int code;
    int index; // -1: unknown, the fallback
};

class RangeCodeTest : public CalibrationTest, public ::testing::WithParamInterface<RangeCodeCase> {};

TEST_P(RangeCodeTest, MapsInstrumentCodesToRangeIndexes)
{
    const RangeCodeCase& c = GetParam();
    EXPECT_EQ(rangeIndexFromCode(c.code, -1), c.index);
    EXPECT_EQ(rangeIndexFromCode(c.code, 7), c.index < 0 ? 7 : c.index);
    ChannelADRange[4] = 2;
    EXPECT_EQ(setChannelRangeFromCode(5, c.code), c.index >= 0);
    EXPECT_EQ(ChannelADRange[4], c.index < 0 ? 2 : c.index);
}

INSTANTIATE_TEST_SUITE_P(Table, RangeCodeTest,
                         ::testing::Values(RangeCodeCase{0, 0}, RangeCodeCase{3072, 0}, RangeCodeCase{512, 1},
                                           RangeCodeCase{1024, 1}, RangeCodeCase{256, 2}, RangeCodeCase{2048, 2},
                                           RangeCodeCase{1, -1}, RangeCodeCase{100, -1}, RangeCodeCase{-512, -1},
                                           RangeCodeCase{4096, -1}));

TEST_F(CalibrationTest, ChannelRangesOnlyForChannelsOneToFourteen)
{
    EXPECT_TRUE(setChannelRangeFromCode(3, 1024));
    EXPECT_EQ(ChannelADRange[2], 1);
    EXPECT_TRUE(setChannelRangeFromCode(14, 2048));
    EXPECT_EQ(ChannelADRange[13], 2);
    EXPECT_FALSE(setChannelRangeFromCode(0, 1024));
    EXPECT_FALSE(setChannelRangeFromCode(15, 1024));
    EXPECT_FALSE(setChannelRangeFromCode(-3, 1024));
    for (int c = 0; c < ADChannelCount; ++c)
        if (c != 2 && c != 13) {
            EXPECT_EQ(ChannelADRange[static_cast<size_t>(c)], 0) << c;
        }
}

struct SectionCase {
    int channel;
    int range;
    const char* section;
};

class CalibrationSectionTest : public ::testing::TestWithParam<SectionCase> {};

TEST_P(CalibrationSectionTest, NamesTheSettingsSection)
{
    const SectionCase& c = GetParam();
    EXPECT_EQ(calibrationSectionName(c.channel, c.range).toStdString(), c.section);
}

INSTANTIATE_TEST_SUITE_P(Table, CalibrationSectionTest,
                         ::testing::Values(SectionCase{0, 0, "Receiver/Channel0000_RangeC00"},
                                           SectionCase{3, 1, "Receiver/Channel0003_Range200"},
                                           SectionCase{11, 2, "Receiver/Channel0011_Range100"},
                                           SectionCase{12, 0, "Receiver/Channel0012_Range0"},
                                           SectionCase{12, 1, "Receiver/Channel0012_Range400"},
                                           SectionCase{12, 2, "Receiver/Channel0012_Range800"},
                                           SectionCase{13, 0, "Receiver/Channel0013_Range0"},
                                           SectionCase{13, 1, ""}, SectionCase{13, 2, ""}, SectionCase{14, 0, ""},
                                           SectionCase{-1, 0, ""}, SectionCase{0, 3, ""}));

// --- the instrument's settings file --------------------------------------------------------------

void expectDefaultsExcept(const std::vector<std::pair<int, int>>& skip)
{
    for (int c = 0; c < ADChannelCount; ++c)
        for (int r = 0; r < ADRangeCount; ++r) {
            if (std::find(skip.begin(), skip.end(), std::pair{c, r}) != skip.end())
                continue;
            EXPECT_EQ(ADCalibrationTable[c][r].gain, DefaultADCalibration()[c][r].gain) << c << "," << r;
            EXPECT_EQ(ADCalibrationTable[c][r].offset, 0.0) << c << "," << r;
        }
}

TEST_F(CalibrationTest, NoSettingsFileLoadsTheDefaults)
{
    TempFolder dir;
    fillWith(3.0, 9.0);
    loadChannelCalibration(dir.path());
    expectDefaultsExcept({});
    // every receiver converts with 5.96046E-7 in range 0
    EXPECT_EQ(ConvertADValue(1000000, 6, 0), static_cast<double>(1000000.0L * static_cast<long double>(5.96046E-7)));
}

TEST_F(CalibrationTest, ASettingsFolderIsNotASettingsFile)
{
    TempFolder dir;
    dir.write(".Brontavane/x", "");
    fillWith(3.0, 9.0);
    loadChannelCalibration(dir.path());
    expectDefaultsExcept({});
}

TEST_F(CalibrationTest, OneFactorChangesOnlyItsEntry)
{
    TempFolder dir;
    dir.write(".Brontavane", "[Receiver/Channel0000_RangeC00]\r\nFactor=1E-6\r\n");
    fillWith(3.0, 9.0);
    loadChannelCalibration(dir.path() + "/"); // with or without the trailing delimiter
    EXPECT_EQ(ADCalibrationTable[0][0].gain, 1e-6);
    EXPECT_EQ(ADCalibrationTable[0][0].offset, 0.0);
    expectDefaultsExcept({{0, 0}, {13, 1}, {13, 2}});
    // the current's ranges 1 and 2 are not in the file and keep what they held
    EXPECT_EQ(ADCalibrationTable[13][1].gain, 9.0);
    EXPECT_EQ(ADCalibrationTable[13][2].offset, 3.0);
}

TEST_F(CalibrationTest, ReadsOffsetsAndFactorsOfEverySection)
{
    TempFolder dir;
    QByteArray ini;
    for (int c = 0; c < ADChannelCount; ++c)
        for (int r = 0; r < ADRangeCount; ++r) {
            const QString section = calibrationSectionName(c, r);
            if (section.isEmpty())
                continue;
            // lower case section and key names: the settings file is read case-insensitively
            ini += "[" + section.toLower().toLatin1() + "]\nOFFSET=" + QByteArray::number(c * 10 + r) +
                   ".5\nfactor = " + QByteArray::number(c + 1) + "." + QByteArray::number(r) + "E-6\n\n";
        }
    dir.write(".Brontavane", ini);
    loadChannelCalibration(dir.path());
    for (int c = 0; c < ADChannelCount; ++c)
        for (int r = 0; r < ADRangeCount; ++r) {
            if (c == 13 && r > 0)
                continue;
            EXPECT_EQ(ADCalibrationTable[c][r].offset, c * 10 + r + 0.5) << c << "," << r;
            EXPECT_DOUBLE_EQ(ADCalibrationTable[c][r].gain, (c + 1 + r / 10.0) * 1e-6) << c << "," << r;
        }
    EXPECT_EQ(ConvertADValue(1000010, 1, 0), static_cast<double>((1000010.0L - 10.5L) *
                                                                 static_cast<long double>(ADCalibrationTable[1][0].gain)));
}

TEST_F(CalibrationTest, AValueThatIsNotANumberRaisesAndKeepsTheTable)
{
    TempFolder dir;
    dir.write(".Brontavane", "[Receiver/Channel0000_RangeC00]\nFactor=2E-6\n"
                             "[Receiver/Channel0012_Range400]\nOffset=1,5\n");
    setDefaultCalibration();
    ADCalibrationTable[0][0].gain = 7.0;
    try {
        loadChannelCalibration(dir.path());
        FAIL() << "no error";
    } catch (const ConvertException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'1,5' is not a valid floating point value (key \"Offset\" of section "
                                              "[Receiver/Channel0012_Range400] in ") +
                                   calibrationFileName(dir.path()) + QLatin1Char(')'));
    }
    EXPECT_EQ(ADCalibrationTable[0][0].gain, 7.0); // nothing of the failed load is kept
    expectDefaultsExcept({{0, 0}});
}

TEST_F(CalibrationTest, AnEmptyValueIsNotANumber)
{
    TempFolder dir;
    dir.write(".Brontavane", "[Receiver/Channel0005_Range100]\nFactor=\n");
    EXPECT_THROW(loadChannelCalibration(dir.path()), ConvertException);
}

TEST_F(CalibrationTest, SettingsFileName)
{
    EXPECT_EQ(calibrationFileName(QStringLiteral("/p/RawData")), QStringLiteral("/p/RawData/.Brontavane"));
    EXPECT_EQ(calibrationFileName(QStringLiteral("/p/RawData/")), QStringLiteral("/p/RawData/.Brontavane"));
}

} // namespace
