#include "common/KXException.h"
#include "core/model/MM_Dataset.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

namespace {

// ---- titles ----

struct TitleCase {
    int type;
    int index;
    const char* expected; // UTF-8
};

class DatasetTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(DatasetTitleTest, GivesTheColumnTitle)
{
    const TitleCase& c = GetParam();
    TTaskDataset d(0);
    EXPECT_EQ(d.getDatatypeTitle(c.type, c.index), QString::fromUtf8(c.expected)) << "type " << c.type;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DatasetTitleTest,
    ::testing::Values(TitleCase{0, 0, "Time"}, TitleCase{1, 0, "MeasID"}, TitleCase{2, 0, "DPID"},
                      TitleCase{3, 0, "Channel"}, TitleCase{4, 0, "A(x)"}, TitleCase{6, 0, "A(z)"},
                      TitleCase{8, 0, "B(y)"}, TitleCase{10, 0, "M(x)"}, TitleCase{15, 0, "N(z)"},
                      TitleCase{16, 0, "F(x)"}, TitleCase{18, 0, "F(z)"}, TitleCase{19, 0, "Note"},
                      TitleCase{20, 0, "I(mA)"}, TitleCase{21, 0, "Uout(V)"}, TitleCase{22, 0, "U(V)"},
                      TitleCase{23, 0, "R(Ω)"}, TitleCase{24, 0, "Var(%)"}, TitleCase{25, 0, "Rho-a(Ωm)"},
                      TitleCase{26, 0, "Cycles"}, TitleCase{27, 5, "IP Delay Window(mV/V)"},
                      TitleCase{28, 3, "IP #3(mV/V)"}, TitleCase{28, 12, "IP #12(mV/V)"},
                      TitleCase{29, 2, "IP Δ U #2(mV)"}, TitleCase{30, 0, "Pint(V)"},
                      TitleCase{31, 0, "Pext(V)"}, TitleCase{32, 0, "T int(°C)"}, TitleCase{33, 0, "T log(°C)"},
                      TitleCase{34, 0, "Latitude"}, TitleCase{35, 0, "Longitude"},
                      TitleCase{36, 0, "Pos. Quality"}, TitleCase{37, 1, ""}, TitleCase{40, 1, ""},
                      TitleCase{-1, 1, ""}));

// ---- text forms ----

// One row whose values show every text form.
std::unique_ptr<TTaskDataset> sampleRow()
{
    auto d = std::make_unique<TTaskDataset>(2);
    d->MeasTime[0] = QStringLiteral("2024-05-01 10:11:12");
    d->MeasID[0] = 17;
    d->DPID[0] = -3;
    d->Channel[0] = 12;
    d->ElectrodeArrayA[0] = {1.5, -2.25, 1234567.0};
    d->ElectrodeArrayB[0] = {0.0, 1e-7, 100.0};
    d->ElectrodeArrayM[0] = {3.14159265, 0.000123456789, 999999.5};
    d->ElectrodeArrayN[0] = {-0.5, 2.0, 3.0};
    d->FocusPoint[0] = {7.5, 8.0, -9.125};
    d->Note[0] = QStringLiteral("wet ground");
    d->I[0] = 123.456789;
    d->Vout[0] = 400.0;
    d->Vr[0] = 0.00012345678;
    d->R[0] = 2.5e-8;
    d->VarCoef[0] = 1.0;
    d->Rho[0] = 1234.5678;
    d->Cycles[0] = 4;
    d->IPDelayWindow[0] = 0.5;
    d->setNumberOfIPValues(3);
    d->IP.setWindow(0, 1, 12.5);
    d->IP.setWindow(0, 3, 33.333333);
    d->Vip.setWindow(0, 2, -0.0625);
    d->Pint[0] = 12.6;
    d->Pext[0] = 0.0;
    d->Temp[0] = 21.123456789;
    d->LTemp[0] = 21.123456789;
    d->Latitude[0] = 59.3293235;
    d->Longitude[0] = 18.0685808;
    d->hasCurrent = d->hasVoltage = d->hasIP = true;
    return d;
}

struct TextCase {
    int type;
    int subIndex;
    const char* expected;
};

class DatasetTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(DatasetTextTest, GivesTheValueInItsTextForm)
{
    const TextCase& c = GetParam();
    const auto d = sampleRow();
    EXPECT_EQ(d->getDataValueAsString(c.type, 0, c.subIndex).toStdString(), c.expected)
        << "type " << c.type << " sub " << c.subIndex;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DatasetTextTest,
    ::testing::Values(
        TextCase{0, 0, "2024-05-01 10:11:12"}, TextCase{1, 0, "17"}, TextCase{2, 0, "-3"}, TextCase{3, 0, "12"},
        TextCase{4, 0, "1.5"}, TextCase{5, 0, "-2.25"}, TextCase{6, 0, "1.23457E0006"},
        TextCase{7, 0, "0"}, TextCase{8, 0, "1E-0007"}, TextCase{9, 0, "100"},
        TextCase{10, 0, "3.14159"}, TextCase{11, 0, "0.000123457"}, TextCase{12, 0, "1E0006"},
        TextCase{13, 0, "-0.5"}, TextCase{14, 0, "2"}, TextCase{15, 0, "3"},
        TextCase{16, 0, "7.5"}, TextCase{17, 0, "8"}, TextCase{18, 0, "-9.125"}, TextCase{19, 0, "wet ground"},
        TextCase{20, 0, "123.457"}, TextCase{21, 0, "400"}, TextCase{22, 0, "0.000123457"},
        TextCase{23, 0, "2.5E-0008"}, TextCase{24, 0, "1"}, TextCase{25, 0, "1234.57"}, TextCase{26, 0, "4"},
        TextCase{27, 0, "0.5"},
        // IP windows: sub-index 0 is window 1; unset and unstored windows read 0
        TextCase{28, 0, "12.5"}, TextCase{28, 1, "0"}, TextCase{28, 2, "33.3333"}, TextCase{28, 50, "0"},
        TextCase{29, 1, "-0.0625"}, TextCase{29, 0, "0"},
        TextCase{30, 0, "12.6"}, TextCase{31, 0, "0"},
        // the logged temperature keeps every digit, the internal one six
        TextCase{32, 0, "21.1235"}, TextCase{33, 0, "21.123456789"},
        TextCase{34, 0, "59.3293"}, TextCase{35, 0, "18.0686"},
        TextCase{36, 0, ""}, TextCase{37, 0, ""}, TextCase{-1, 0, ""}));

struct PresenceCase {
    int type;
    bool TTaskDataset::*flag;
    const char* whenPresent;
};

class DatasetPresenceTest : public ::testing::TestWithParam<PresenceCase> {};

TEST_P(DatasetPresenceTest, ValueIsEmptyWithoutItsPresenceFlag)
{
    const PresenceCase& c = GetParam();
    const auto d = sampleRow();
    EXPECT_EQ(d->getDataValueAsString(c.type, 0, 0).toStdString(), c.whenPresent);
    (*d).*c.flag = false;
    EXPECT_EQ(d->getDataValueAsString(c.type, 0, 0), QString());
}

INSTANTIATE_TEST_SUITE_P(Table, DatasetPresenceTest,
                         ::testing::Values(PresenceCase{20, &TTaskDataset::hasCurrent, "123.457"},
                                           PresenceCase{21, &TTaskDataset::hasVoltage, "400"},
                                           PresenceCase{27, &TTaskDataset::hasIP, "0.5"}));

TEST(DatasetText, IPWindowsDoNotDependOnThePresenceFlag)
{
    const auto d = sampleRow();
    d->hasIP = false;
    EXPECT_EQ(d->getDataValueAsString(DataType::IP, 0, 0), QStringLiteral("12.5"));
}

TEST(DatasetText, RowsOutsideTheDatasetGiveEmptyText)
{
    const auto d = sampleRow();
    EXPECT_EQ(d->getDataValueAsString(DataType::MeasID, 2, 0), QString());
    EXPECT_EQ(d->getDataValueAsString(DataType::MeasID, -1, 0), QString());
    EXPECT_EQ(d->getDataValueAsString(DataType::MeasID, 1, 0), QStringLiteral("0")) << "a zero row";
}

// ---- creation and the id map ----

TEST(DatasetCreate, MakesEveryColumnWithZeros)
{
    TTaskDataset d(3);
    EXPECT_EQ(d.number_of_datapoints(), 3);
    EXPECT_EQ(d.number_of_ip_values(), 0);
    EXPECT_EQ(d.MeasTime.size(), 3u);
    EXPECT_EQ(d.Mode.size(), 3u);
    EXPECT_EQ(d.DpKey.size(), 3u);
    EXPECT_EQ(d.IP.rows(), 3);
    EXPECT_EQ(d.IP.nIP(2), 0);
    EXPECT_EQ(d.Vip.record(1).nIP, 0);
    EXPECT_FALSE(d.hasCurrent || d.hasVoltage || d.hasIP || d.isBHData);
    EXPECT_EQ(d.getNumberOfUnfilteredDataPoints(), 3) << "R = 0 passes the positive-only rule";
}

TEST(DatasetCreate, NegativeRowCountRaisesTheAllocationError)
{
    try {
        TTaskDataset d(-1);
        FAIL() << "no exception";
    } catch (const KXException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not initialize arrays in dataset!"));
    }
}

TEST(DatasetIdMap, FindsRowsAndRefusesUnknownIds)
{
    TTaskDataset d(2);
    d.dataPointIDtoIndex[105] = 0;
    d.dataPointIDtoIndex[7] = 1;
    EXPECT_EQ(d.getIndexOfDataPointID(7), 1);
    EXPECT_EQ(d.getIndexOfDataPointID(105), 0);
    try {
        d.getIndexOfDataPointID(8);
        FAIL() << "no exception";
    } catch (const KXException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Item not found"));
    }
}

// ---- IP windows ----

TEST(DatasetIPWindows, AreClampedAtOneHundred)
{
    TTaskDataset d(2);
    d.setNumberOfIPValues(150);
    EXPECT_EQ(d.number_of_ip_values(), 100);
    d.IP.setWindow(1, 100, 7.0);
    d.IP.setWindow(1, 101, 8.0); // no slot: dropped
    d.IP.setNIP(1, 150);
    EXPECT_EQ(d.IP.window(1, 100), 7.0);
    EXPECT_EQ(d.IP.window(1, 101), 0.0);
    EXPECT_EQ(d.IP.nIP(1), 100);
    const TIPdata rec = d.IP.record(1);
    EXPECT_EQ(rec.nIP, 100);
    EXPECT_EQ(rec.window(100), 7.0);
    d.setNumberOfIPValues(-4);
    EXPECT_EQ(d.number_of_ip_values(), 0);
}

TEST(DatasetIPWindows, KeepValuesWhenMoreWindowsArrive)
{
    // Windows written before the count is known still land in the right rows and windows.
    TTaskDataset d(3);
    for (int row = 0; row < 3; ++row)
        for (int k = 1; k <= 9; ++k)
            d.Vip.setWindow(row, k, row * 100 + k);
    d.setNumberOfIPValues(12);
    d.Vip.setWindow(2, 12, -1.0);
    for (int row = 0; row < 3; ++row)
        for (int k = 1; k <= 9; ++k)
            EXPECT_EQ(d.Vip.window(row, k), row * 100 + k) << row << "/" << k;
    EXPECT_EQ(d.Vip.window(2, 12), -1.0);
    EXPECT_EQ(d.Vip.window(0, 12), 0.0);
    EXPECT_EQ(d.Vip.window(3, 1), 0.0) << "no such row";
    EXPECT_EQ(d.Vip.record(1).window(5), 105.0);
}

// ---- extents ----

TEST(DatasetExtent, CoversElectrodesButNotTheFocusPoint)
{
    TTaskDataset d(2);
    d.ElectrodeArrayA = {{0, 1, -2}, {5, 0, 0}};
    d.ElectrodeArrayB = {{10, -1, 0}, {15, 0, 0}};
    d.ElectrodeArrayM = {{2, 0, 0}, {-3, 0, 0}};
    d.ElectrodeArrayN = {{4, 6, 0}, {7, 0, 1}};
    d.FocusPoint = {{100, 100, 100}, {-100, -100, -100}};
    const TPosition mx = d.getElectrodeMaxXYZ();
    const TPosition mn = d.getElectrodeMinXYZ();
    EXPECT_EQ(mx.X, 15);
    EXPECT_EQ(mx.Y, 6);
    EXPECT_EQ(mx.Z, 1);
    EXPECT_EQ(mn.X, -3);
    EXPECT_EQ(mn.Y, -1);
    EXPECT_EQ(mn.Z, -2);

    TTaskDataset empty(0);
    EXPECT_EQ(empty.getElectrodeMaxXYZ().X, -1e38);
    EXPECT_EQ(empty.getElectrodeMaxXYZ().Z, -1e38);
    EXPECT_EQ(empty.getElectrodeMinXYZ().Y, 1e38);
}

// ---- array kinds and the switches ----

struct KindCase {
    const char* dpKey;
    double a, b, m, n;
    int kind;
};

class DatasetArrayKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(DatasetArrayKindTest, ClassifiesTheRow)
{
    const KindCase& c = GetParam();
    TTaskDataset d(1);
    d.DpKey[0] = QString::fromLatin1(c.dpKey);
    d.ElectrodeArrayA[0] = {c.a, 99, 1};
    d.ElectrodeArrayB[0] = {c.b, -99, 2};
    d.ElectrodeArrayM[0] = {c.m, 5, 3};
    d.ElectrodeArrayN[0] = {c.n, 0, 4};
    EXPECT_EQ(d.getDataPointMeasurementType(0), c.kind)
        << c.dpKey << " " << c.a << " " << c.b << " " << c.m << " " << c.n;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DatasetArrayKindTest,
    ::testing::Values(KindCase{"", 0, 30, 10, 20, 16}, KindCase{"", 30, 0, 20, 10, 16},
                      KindCase{"", 10, 20, 0, 30, 17}, KindCase{"", 20, 10, 30, 0, 17},
                      KindCase{"", 0, 10, 20, 30, 3}, KindCase{"", 30, 20, 10, 0, 3},
                      KindCase{"", 0, 20, 10, 30, 18}, KindCase{"", 10, 30, 10, 20, 18},
                      KindCase{"", 0, 0, 0, 0, 18},
                      // one upper-case R: pole-dipole, two: pole-pole, whatever the positions
                      KindCase{"A1R", 0, 10, 20, 30, 6}, KindCase{"R2", 0, 30, 10, 20, 6},
                      KindCase{"RR", 0, 10, 20, 30, 2}, KindCase{"R1-R4", 10, 20, 0, 30, 2},
                      KindCase{"rr", 0, 10, 20, 30, 3}, KindCase{"RRR", 0, 10, 20, 30, 3}));

// Rows of every kind: 0 nested, 1 reciprocal nested, 2 dipole-dipole, 3 pole-dipole, 4 pole-pole, 5 gamma.
std::unique_ptr<TTaskDataset> oneRowPerKind()
{
    auto d = std::make_unique<TTaskDataset>(6);
    const double xs[6][4] = {{0, 30, 10, 20}, {10, 20, 0, 30}, {0, 10, 20, 30},
                             {0, 10, 20, 30}, {0, 10, 20, 30}, {0, 20, 10, 30}};
    for (size_t i = 0; i < 6; ++i) {
        d->ElectrodeArrayA[i].X = xs[i][0];
        d->ElectrodeArrayB[i].X = xs[i][1];
        d->ElectrodeArrayM[i].X = xs[i][2];
        d->ElectrodeArrayN[i].X = xs[i][3];
        d->R[i] = 10;
    }
    d->DpKey[3] = QStringLiteral("R");
    d->DpKey[4] = QStringLiteral("RR");
    return d;
}

struct SwitchCase {
    void (TDatasetFilter::*set)(bool);
    int excludedRow;
};

class DatasetArraySwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(DatasetArraySwitchTest, SwitchingOneKindOffExcludesOnlyItsRows)
{
    const SwitchCase& c = GetParam();
    auto d = oneRowPerKind();
    for (int row = 0; row < 6; ++row)
        EXPECT_TRUE(d->isDataPointEnabled(row));
    (d->filter.*c.set)(false);
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(d->isDataPointEnabled(row), row != c.excludedRow) << "row " << row;
    EXPECT_EQ(d->getNumberOfUnfilteredDataPoints(), 5);
}

INSTANTIATE_TEST_SUITE_P(Table, DatasetArraySwitchTest,
                         ::testing::Values(SwitchCase{&TDatasetFilter::setDoIncludeNestedArrays, 0},
                                           SwitchCase{&TDatasetFilter::setDoIncludeReciprocalNestedArrays, 1},
                                           SwitchCase{&TDatasetFilter::setDoIncludeDipoleDipole, 2},
                                           SwitchCase{&TDatasetFilter::setDoIncludePoleDipoleArrays, 3},
                                           SwitchCase{&TDatasetFilter::setDoIncludePolePoleArrays, 4},
                                           SwitchCase{&TDatasetFilter::setDoIncludeGammaArrays, 5}));

TEST(DatasetEnabled, IPSwitchDoesNotAffectRows)
{
    auto d = oneRowPerKind();
    d->filter.setDoIncludeIPData(false);
    EXPECT_EQ(d->getNumberOfUnfilteredDataPoints(), 6);
}

TEST(DatasetEnabled, PositiveOnlySwitchDropsNegativeResistances)
{
    TTaskDataset d(4);
    d.R = {0.0, -0.1, 5.0, -1e-300};
    EXPECT_TRUE(d.filter.IsOnlyPositiveDataEnabled()) << "on by default";
    EXPECT_TRUE(d.isDataPointEnabled(0));
    EXPECT_FALSE(d.isDataPointEnabled(1));
    EXPECT_TRUE(d.isDataPointEnabled(2));
    EXPECT_FALSE(d.isDataPointEnabled(3));
    EXPECT_EQ(d.getNumberOfUnfilteredDataPoints(), 2);
    d.filter.setIsOnlyPositiveDataEnabled(false);
    EXPECT_EQ(d.getNumberOfUnfilteredDataPoints(), 4);
}

TEST(DatasetEnabled, CullingComesBeforeEveryOtherRule)
{
    TTaskDataset d(2);
    d.R = {5.0, 5.0};
    d.filter.setPointIsActive(0, false);
    EXPECT_FALSE(d.isDataPointEnabled(0));
    EXPECT_TRUE(d.isDataPointEnabled(1));
    EXPECT_FALSE(d.isDataPointEnabled(2)) << "rows outside the dataset are not in use";
    EXPECT_FALSE(d.isDataPointEnabled(-1));
}

// ---- disabled data types ----

struct DisabledCase {
    bool hasIP, hasCurrent, hasVoltage;
    std::vector<int> disabled;
};

class DatasetDisabledTypesTest : public ::testing::TestWithParam<DisabledCase> {};

TEST_P(DatasetDisabledTypesTest, DisablesTypesWithoutValues)
{
    const DisabledCase& c = GetParam();
    TTaskDataset d(1);
    d.hasIP = c.hasIP;
    d.hasCurrent = c.hasCurrent;
    d.hasVoltage = c.hasVoltage;
    d.filter.appendDisableDatatypes({5}); // already disabled types stay so
    d.initDisabledDatatypesToFilter(d.filter);
    std::vector<int> off;
    for (int t = 0; t < DataType::Count; ++t)
        if (!d.isDataTypeEnabled(t))
            off.push_back(t);
    std::vector<int> expected = c.disabled;
    expected.insert(expected.begin(), 5);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(off, expected);
    EXPECT_TRUE(d.filter.IsOnlyPositiveDataEnabled());
}

INSTANTIATE_TEST_SUITE_P(Table, DatasetDisabledTypesTest,
                         ::testing::Values(DisabledCase{true, true, true, {}},
                                           DisabledCase{false, true, true, {27, 28, 29}},
                                           DisabledCase{true, false, true, {20}},
                                           DisabledCase{true, true, false, {21}},
                                           DisabledCase{false, false, false, {20, 21, 27, 28, 29}}));

} // namespace
