// The rules of each export format on small tasks, and bad input: the message or a clear error, no file.
#include "common/KXException.h"
#include "core/export/MM_DataExporter.h"
#include "tests/core/ExportCheckers.h"
#include "tests/core/ExportTestData.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace exporttest;
using exportcheck::checkLas;
using exportcheck::checkRes2dinv;
using exportcheck::join;

struct ExportTest : ::testing::Test {
    FakePrompter prompter;
    TempFolder tmp;
    TDataExporter exporter;
    QString path = tmp.file("out");
    std::string bytes() const { return readBytes(path); }
    std::vector<std::string> lines() const
    {
        exportcheck::Problems ignored;
        return exportcheck::crlfLines(bytes(), ignored, true);
    }
};

// ---- text table ----

TEST(ExportSpacing, SmallestElectrodeSpacingIsTheSmallestComponentThatIsNotZero)
{
    struct Case {
        TPosition spacing;
        double smallest;
    };
    const Case cases[] = {{{5, 0, 0}, 5},       {{1, 0, 0}, 1},     {{2, 3, 0}, 2},  {{0, 0, 0.1}, 0.1},
                          {{3, 2, 0.5}, 0.5},   {{0, 0, 0}, 0},     {{0, 4, 0}, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(smallestElectrodeSpacing(c.spacing), c.smallest) << c.spacing.X << " " << c.spacing.Y << " " << c.spacing.Z;
}

TEST_F(ExportTest, TextTableLayoutByteForByte)
{
    TExportTask task = lineTask(3, 2);
    task.spacing = TPosition{1, 0, 0};
    task.log.resize(1);
    TDatasetFilter& f = task.dataset->filter;
    f.appendDisableDatatypes({0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                              24, 25, 26, 27, 29, 30, 31, 34, 35});
    f.setPointIsActive(1, false);
    exporter.ExportToTxt(path, "Survey \u00C5", task, true);
    const std::string expected = "Filename: " + path.toStdString() +
                                 "\r\n"
                                 "Project name: Survey \xC5\r\n"
                                 "Task name: Line 1\r\n"
                                 "ArrayCode: 11\r\n"
                                 "Time: 2026-03-04 13:30:00\r\n"
                                 "Smallest electrode spacing: 1\r\n"
                                 "Operator: Field crew\r\n"
                                 "Protocol: DD-2m\r\n"
                                 "Measurement mode: IP\r\n"
                                 "InstrumentSerial: KX-0042\r\n"
                                 "InstrumentSoftware: 2.1.7\r\n"
                                 "InstrumentSerial: KX-0042\r\n"
                                 "InstrumentSoftware: 2.1.8\r\n"
                                 "Has IP Measures: Yes\r\n"
                                 "\r\n"
                                 "Acquirement settings in use from time 2026-03-04 13:30:00\r\n"
                                 "\t- IP_WindowSecList: 0.01 0.02 0.04\r\n"
                                 "\t- Acq_TimeSec: 2\r\n"
                                 "\t- Acq_DelaySec: 0.5\r\n"
                                 "\t- IP_OffTimeSec: 2\r\n"
                                 "\t- Tx_Voltage: 100\r\n"
                                 "\r\n"
                                 "MeasID\tR(?)\tIP #1(mV/V)\tIP #2(mV/V)\tT int(\xB0" "C)\tT log(\xB0" "C)\t\r\n"
                                 "100\t10\t5.1\t5.2\t21.25\t12.3456789\t\r\n"
                                 "101\t13\t7.1\t7.2\t21.25\t12.3456789\t\r\n"
                                 "\r\n" +
                                 std::string(79, '-') +
                                 "\r\n"
                                 "Measurement log:\r\n"
                                 "Time\t\t\tLatitude\tLongitude\tPos.Quality\tSource Type\tMeasID\tDescription\r\n"
                                 "2026-03-04 13:29:00\t59.91\t\t10.75\t\t2\t\tGPS\t100\tFix acquired";
    EXPECT_EQ(bytes(), expected);
}

TEST_F(ExportTest, TextTableSummedIPIsOneColumnAndEmptyLogEndsWithoutLineEnd)
{
    TExportTask task = lineTask(4, 3);
    task.log.clear();
    TDatasetFilter& f = task.dataset->filter;
    f.setDoSumIpData(true);
    f.setStartIPSumWindow(2);
    f.setEndIPSumWindow(3);
    exporter.ExportToTxt(path, "P", task, true);
    const std::string b = bytes();
    EXPECT_NE(b.find("\tIP sum window 2-3\tPint(V)"), std::string::npos);
    EXPECT_EQ(b.find("IP #"), std::string::npos);
    // (0.04 x 5.2 + 0.08 x 5.3) / 0.12
    EXPECT_NE(b.find("\t5.26666666666667\t"), std::string::npos);
    EXPECT_TRUE(b.size() > 11 && b.substr(b.size() - 11) == "Description");
    EXPECT_TRUE(exportcheck::checkTxt(b, true).empty()) << join(exportcheck::checkTxt(b, true));
}

TEST_F(ExportTest, TextTableWithoutSettingsHoldsHeaderAndDataOnly)
{
    TExportTask task = lineTask(4, 0);
    task.dataset->filter.setDoIncludeIPData(true);
    task.dataset->filter.setDoSumIpData(true); // a task without IP gets no IP column, and no message
    int dataLines = 0, columns = 0;
    exporter.ExportToTxt(path, "P", task, false);
    EXPECT_TRUE(exportcheck::checkTxt(bytes(), false, &dataLines, &columns).empty());
    EXPECT_EQ(dataLines, 4);
    EXPECT_EQ(columns, 36 - 2); // types 0..35; 28 and 29 have no windows (27 stays, empty)
    EXPECT_EQ(lines().at(0).rfind("Time\tMeasID", 0), 0u);
    EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST_F(ExportTest, TextTableCellsAreTheDatasetsTexts)
{
    TExportTask task = lineTask(6, 2);
    TTaskDataset& ds = *task.dataset;
    ds.LTemp[1] = 12.345678912345;
    ds.R[2] = 1234567.0;
    ds.Vr[3] = 1.5e-7;
    ds.hasCurrent = false;
    exporter.ExportToTxt(path, "P", task, false);
    const std::vector<std::string> l = lines();
    int row = 0;
    for (int i = 0; i < ds.number_of_datapoints(); ++i) {
        if (!ds.isDataPointEnabled(i))
            continue;
        ++row;
        QStringList expected;
        for (const int t : ds.filter.getEnableDatatypes()) {
            if (t == DataType::IP || t == DataType::Vip)
                for (int w = 0; w < ds.number_of_ip_values(); ++w)
                    expected << ds.getDataValueAsString(t, i, w);
            else
                expected << ds.getDataValueAsString(t, i, 0).replace('\t', ' ');
        }
        EXPECT_EQ(l.at(static_cast<size_t>(row)), (expected.join('\t') + '\t').toStdString()) << "row " << i;
    }
}

TEST_F(ExportTest, TextTableLeavesOutCulledNegativeAndExcludedPointsButKeepsTheHeader)
{
    TExportTask task = lineTask(8, 0);
    TTaskDataset& ds = *task.dataset;
    ds.R[0] = -0.1;                         // negative: out while positive-only is on
    ds.filter.setPointIsActive(1, false);   // culled
    ds.filter.setDoIncludeGammaArrays(false); // rows 2 and 6
    int dataLines = 0;
    exporter.ExportToTxt(path, "P", task, false);
    exportcheck::checkTxt(bytes(), false, &dataLines);
    EXPECT_EQ(dataLines, 4);
    for (int i = 0; i < 8; ++i)
        ds.filter.setPointIsActive(i, false);
    exporter.ExportToTxt(path, "P", task, false);
    EXPECT_EQ(lines().size(), 1u); // the header line alone
}

TEST_F(ExportTest, NamesCannotBreakALineOrAddAColumn)
{
    TExportTask task = lineTask(2, 0);
    task.name = "Line\r\n~A 1";
    task.taskSettings.push_back({"Crew", "A\tB"});
    task.log[0].description = "two\nlines";
    exporter.ExportToTxt(path, "P\rQ", task, true);
    const std::string b = bytes();
    EXPECT_NE(b.find("Task name: Line  ~A 1\r\n"), std::string::npos);
    EXPECT_NE(b.find("Project name: P Q\r\n"), std::string::npos);
    EXPECT_NE(b.find("Crew: A B\r\n"), std::string::npos);
    EXPECT_NE(b.find("\ttwo lines"), std::string::npos);
    EXPECT_TRUE(exportcheck::checkTxt(b, true).empty()) << join(exportcheck::checkTxt(b, true));
}

// ---- Universal Sounding Format ----

TEST(ExportGeometry, GeometricFactorOfTheSchlumbergerExample)
{
    const double k = TDataExporter::electrodeGeometry(0, 0, 10, 0, 4.5, 0, 5.5, 0);
    EXPECT_NEAR(k, 2 * M_PI / (1 / 4.5 - 1 / 5.5 - 1 / 5.5 + 1 / 4.5), 1e-12);
    EXPECT_NEAR(k, 77.754, 1e-3);
    EXPECT_EQ(TDataExporter::electrodeGeometry(4.5, 0, 10, 0, 4.5, 0, 5.5, 0), 0.0); // A on M
    EXPECT_EQ(TDataExporter::electrodeGeometry(0, 0, 10, 0, 5, 0, 5, 0), 0.0);       // M = N
    // A remote B (1e20) leaves the pole-dipole factor 2 pi / (1/AM - 1/AN).
    EXPECT_NEAR(TDataExporter::electrodeGeometry(0, 0, 1e20, 0, 1, 0, 2, 0), 2 * M_PI / (1.0 - 0.5), 1e-9);
}

TEST_F(ExportTest, SoundingAtMidnightWithACulledPoint)
{
    TExportTask task = soundingTask(4, 0);
    task.time = QDateTime(QDate(2025, 11, 30), QTime(0, 0));
    task.dataset->filter.setPointIsActive(1, false);
    ASSERT_TRUE(exporter.ExportToUSF(path, task, {"P", "KX-1", "2.0"}));
    const std::string b = bytes();
    EXPECT_NE(b.find("! 2025-11-30\r\n\r\n/ARRAY:\tSCHLUMBERGER\r\n/DATE:\t20251130\r\n/DAYTIME:\t0\r\n/POINTS:\t3\r\n"),
              std::string::npos)
        << b;
    EXPECT_EQ(b.find("Google maps"), std::string::npos);
    EXPECT_NE(b.find("INDEX,\tSPACING,\tMN,\tRESISTIVITY\r\n1,\t1.5000,\t1.0000,\t62.8319\r\n3,"), std::string::npos);
    EXPECT_TRUE(exportcheck::checkUsf(b).empty()) << join(exportcheck::checkUsf(b));
}

TEST_F(ExportTest, SoundingDateAndDecimalHoursOfTheDay)
{
    const struct {
        QTime time;
        const char* expected;
    } cases[] = {
        {QTime(13, 30, 0), "/DATE:\t20260304\r\n/DAYTIME:\t13.5\r\n"},
        {QTime(9, 5, 0), "/DATE:\t20260304\r\n/DAYTIME:\t9.08333333333333\r\n"},
        {QTime(23, 59, 59), "/DATE:\t20260304\r\n/DAYTIME:\t23.9997222222222\r\n"},
        {QTime(0, 0, 36), "/DATE:\t20260304\r\n/DAYTIME:\t0.01\r\n"},
    };
    for (const auto& c : cases) {
        TExportTask task = soundingTask(2, 0);
        task.time = QDateTime(QDate(2026, 3, 4), c.time);
        ASSERT_TRUE(exporter.ExportToUSF(path, task, {"P", "KX-1", "2.0"}));
        EXPECT_NE(bytes().find(c.expected), std::string::npos) << c.expected << "\n" << bytes();
    }
}

TEST_F(ExportTest, SoundingMapLinkHoldsTheMeanRecordedPositionLatitudeFirst)
{
    TExportTask task = soundingTask(3, 0);
    task.hasCoordinates = true;
    TTaskDataset& ds = *task.dataset;
    ds.Latitude = {60.0, 0.0, 61.0}; // the second point has no fix
    ds.Longitude = {10.0, 0.0, 11.0};
    ASSERT_TRUE(exporter.ExportToUSF(path, task, {"P", "KX-1", "2.0"}));
    EXPECT_NE(bytes().find("! ! Google maps: https://maps.google.com/maps?q=60.500000,10.500000\r\n"),
              std::string::npos);
}

TEST_F(ExportTest, ArraysOtherThanWennerAndSchlumbergerGetTheMessageAndNoFile)
{
    for (const auto& [code, name] : {std::pair{3, "Dipole-dipole"}, std::pair{1001, "1001"}, std::pair{11, "General electrode array"}}) {
        prompter.messages.clear();
        TExportTask task = soundingTask(3, 0, code);
        EXPECT_FALSE(exporter.ExportToUSF(path, task, {"P", "KX-1", "2.0"}));
        EXPECT_EQ(prompter.messages,
                  QStringList{QStringLiteral("Sorry, export to Universal Sounding Format is not implemented for ") + name});
        EXPECT_FALSE(QFile::exists(path));
    }
}

// ---- Res2Dinv ----

TEST_F(ExportTest, Res2dinvResistivityTaskWithoutEnabledPoints)
{
    TExportTask task = lineTask(4, 0);
    for (int i = 0; i < 4; ++i)
        task.dataset->filter.setPointIsActive(i, false);
    ASSERT_TRUE(exporter.ExportToDatFileRes2dinv(path, task));
    EXPECT_EQ(bytes(), "Line 1\r\n2\r\n11\r\n11\r\nType of measurement (0=app.resistivity,1=resistance)\r\n1\r\n0\r\n2\r\n"
                       "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");
}

TEST_F(ExportTest, Res2dinvPolePoleLinesCarryAAndM)
{
    TExportTask task = lineTask(4, 2, 2);
    ASSERT_TRUE(exporter.ExportToDatFileRes2dinv(path, task));
    const std::vector<std::string> l = lines();
    EXPECT_EQ(l.at(8), "0"); // an IP task whose lines carry no IP values announces none
    EXPECT_EQ(l.at(9), "2\t0\t-0.5\t4\t0\t10");
    EXPECT_TRUE(checkRes2dinv(bytes()).empty()) << join(checkRes2dinv(bytes()));
}

TEST_F(ExportTest, Res2dinvIPBlockFollowsWhatTheLinesCarry)
{
    TExportTask task = lineTask(4, 3);
    ASSERT_TRUE(exporter.ExportToDatFileRes2dinv(path, task));
    std::vector<std::string> l = lines();
    ASSERT_GE(l.size(), 13u);
    EXPECT_EQ(std::vector<std::string>(l.begin() + 8, l.begin() + 12),
              (std::vector<std::string>{"11", "Chargeability", "mV/V", "3 0.01 0.02 0.04 0.08 2.5 2"}));
    EXPECT_EQ(l.at(12), "4\t0\t-0.5\t2\t0\t4\t0\t6\t0\t10\t5.1\t5.2\t5.3");
    EXPECT_EQ(exporter.IPtimeList, "3 0.01 0.02 0.04 0.08 2.5 2");

    task.dataset->filter.setDoIncludeIPData(false); // IP excluded: no block, no values
    ASSERT_TRUE(exporter.ExportToDatFileRes2dinv(path, task));
    l = lines();
    EXPECT_EQ(l.at(8), "0");
    EXPECT_EQ(l.at(9), "4\t0\t-0.5\t2\t0\t4\t0\t6\t0\t10");
}

TEST_F(ExportTest, Res2dinvSummedWindowStatesItsOwnDelay)
{
    TExportTask task = lineTask(4, 3);
    TDatasetFilter& f = task.dataset->filter;
    f.setDoSumIpData(true);
    f.setStartIPSumWindow(3);
    f.setEndIPSumWindow(3);
    ASSERT_TRUE(exporter.ExportToDatFileRes2dinv(path, task));
    const std::vector<std::string> l = lines();
    EXPECT_EQ(l.at(8), "1");
    EXPECT_EQ(l.at(11), "0.07 0.08"); // window 3 starts after the delay and windows 1 and 2
    EXPECT_EQ(l.at(12), "4\t0\t-0.5\t2\t0\t4\t0\t6\t0\t10\t5.3");
}

TEST_F(ExportTest, Res2dinvUnreadableSettingsShowTheirMessageAndStillWrite)
{
    TExportTask task = lineTask(2, 2);
    task.acqSettings.AcqSetup[1].Value = "two";
    ASSERT_TRUE(exporter.ExportToDatFileRes2dinv(path, task));
    EXPECT_TRUE(prompter.messages.contains("Error reading Acq_TimeSec"));
    EXPECT_EQ(lines().at(11), "2 0.01 0.02 0.04 0.5 2");
}

TEST_F(ExportTest, Res2dinvWindowListShorterOrLongerThanTheData)
{
    TExportTask task = lineTask(2, 3);
    task.acqSettings.AcqSetup[0].Value = "0.01 0.02 0.04 0.08 0.16 0.32"; // five windows listed, three measured
    ASSERT_TRUE(exporter.ExportToDatFileRes2dinv(path, task));
    EXPECT_EQ(lines().at(11), "3 0.01 0.02 0.04 0.08 2.5 2");
    EXPECT_TRUE(checkRes2dinv(bytes()).empty()) << join(checkRes2dinv(bytes()));
    task.acqSettings.AcqSetup[0].Value = "0.01 0.02"; // one window listed, three measured
    QFile::remove(path);
    EXPECT_THROW(exporter.ExportToDatFileRes2dinv(path, task), KXException);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ExportTest, Res2dinvSumNeedsEveryWindowOfItsRangeInTheList)
{
    // The list is the delay followed by one length per window: summing windows 1 to 3 needs four
    // numbers. One short must be reported, not written with the last window silently left out.
    TExportTask task = lineTask(2, 3);
    TDatasetFilter& f = task.dataset->filter;
    f.setDoSumIpData(true);
    f.setStartIPSumWindow(1);
    f.setEndIPSumWindow(3);
    task.acqSettings.AcqSetup[0].Value = "0.01 0.02 0.04 0.08";
    ASSERT_TRUE(exporter.ExportToDatFileRes2dinv(path, task));
    EXPECT_EQ(lines().at(11), "0.01 0.14");
    QFile::remove(path);
    task.acqSettings.AcqSetup[0].Value = "0.01 0.02 0.04";
    EXPECT_THROW(exporter.ExportToDatFileRes2dinv(path, task), KXException);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ExportTest, DatExportsRefuseABoreholeTask)
{
    TExportTask task = boreholeTask({-1, -2}, 1, 0);
    EXPECT_THROW(exporter.ExportToDatFileRes2dinv(path, task), KXException);
    EXPECT_THROW(exporter.ExportToDatFileRes3dinv(path, task), KXException);
    EXPECT_FALSE(QFile::exists(path));
}

// ---- Res3Dinv ----

TEST_F(ExportTest, Res3dinvGridHeaderOfTheGridExample)
{
    TExportTask task = gridTask(0);
    ASSERT_TRUE(exporter.ExportToDatFileRes3dinv(path, task));
    const std::vector<std::string> l = lines();
    EXPECT_EQ(l.at(1), "21");
    EXPECT_EQ(l.at(2), "11");
    EXPECT_EQ(l.at(5), "0.000\t1.000\t2.000\t3.000\t4.000\t5.000\t6.000\t7.000\t8.000\t9.000");
    EXPECT_EQ(l.at(7), "20.000");
    EXPECT_EQ(l.at(8), "Y-location of grid lines");
    EXPECT_EQ(l.at(10), "10.000");
    EXPECT_EQ(l.at(15), "24");
    EXPECT_EQ(l.at(16), "4\t0\t0\t2\t0\t4\t0\t6\t0\t10"); // a resistivity task: the data follow the count
    EXPECT_TRUE(exportcheck::checkRes3dinv(bytes()).empty());
}

TEST_F(ExportTest, Res3dinvZeroSpacingAcrossElectrodesIsRefusedWithoutAFile)
{
    TExportTask task = gridTask(0);
    task.spacing.Y = 0;
    try {
        exporter.ExportToDatFileRes3dinv(path, task);
        FAIL() << "no error";
    } catch (const KXException& e) {
        EXPECT_TRUE(e.message().contains("Y electrode spacing of the task is 0")) << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ExportTest, Res3dinvUnknownModeIsNamed)
{
    TExportTask task = gridTask(2);
    task.mode = "?";
    ASSERT_TRUE(exporter.ExportToDatFileRes3dinv(path, task));
    EXPECT_EQ(prompter.messages, QStringList{"Mode ? not recognized"});
    EXPECT_EQ(bytes().find("IP present"), std::string::npos);
}

TEST_F(ExportTest, Res3dinvGridSpansTheElectrodesTheLinesCarry)
{
    // A pole-dipole task whose remote current electrode B lies 10 km away: no line carries B, so
    // the grid ends at the last electrode that lines do carry.
    TExportTask task = lineTask(8, 0, 6);
    task.spacing.Y = 2;
    for (TPosition& b : task.dataset->ElectrodeArrayB)
        b.X = 10000;
    ASSERT_TRUE(exporter.ExportToDatFileRes3dinv(path, task));
    EXPECT_EQ(lines().at(1), "9"); // A, M and N lie from 0 to 8 m: grid lines in steps of 1 m
    EXPECT_TRUE(exportcheck::checkRes3dinv(bytes()).empty()) << join(exportcheck::checkRes3dinv(bytes()));

    // The same far electrode on the lines of a general array: refused, not a million grid lines.
    task.arrayCode = 11;
    task.dataset->ElectrodeArrayB[0].X = 1e20;
    QFile::remove(path);
    EXPECT_THROW(exporter.ExportToDatFileRes3dinv(path, task), KXException);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ExportTest, SoundingRowsMatchTheColumnLineWhenAPointHasNoIPValues)
{
    TExportTask task = soundingTask(4, 2);
    task.dataset->IP.setNIP(2, 0);
    for (int w = 1; w <= 2; ++w)
        task.dataset->IP.setWindow(2, w, 0);
    ASSERT_TRUE(exporter.ExportToUSF(path, task, {"P", "KX-1", "2.0"}));
    const std::string b = bytes();
    EXPECT_TRUE(exportcheck::checkUsf(b).empty()) << join(exportcheck::checkUsf(b));
    EXPECT_NE(b.find(",\t0.0000\r\n"), std::string::npos);
}

TEST_F(ExportTest, SoundingWithElectrodesStoredInReverseOrderWritesTheSameRows)
{
    // The instrument may store B before A or N before M; spacing, MN and apparent resistivity are
    // distances and a positive factor, so the rows must not change sign.
    ASSERT_TRUE(exporter.ExportToUSF(path, soundingTask(4, 0), {"P", "KX-1", "2.0"}));
    const std::string normal = bytes();
    TExportTask swapped = soundingTask(4, 0);
    TTaskDataset& ds = *swapped.dataset;
    std::swap(ds.ElectrodeArrayA[0], ds.ElectrodeArrayB[0]); // B before A
    std::swap(ds.ElectrodeArrayM[1], ds.ElectrodeArrayN[1]); // N before M
    std::swap(ds.ElectrodeArrayA[2], ds.ElectrodeArrayB[2]); // both
    std::swap(ds.ElectrodeArrayM[2], ds.ElectrodeArrayN[2]);
    ASSERT_TRUE(exporter.ExportToUSF(path, swapped, {"P", "KX-1", "2.0"}));
    const std::string reversed = bytes();
    EXPECT_EQ(reversed, normal);
    EXPECT_EQ(reversed.find(",\t-"), std::string::npos) << reversed;
}

// ---- VLTLOG ----

TEST_F(ExportTest, WellLogSharesADepthLineAndSetsIPCurvesOnlyWhenSummed)
{
    // Two measurements at -2: temperature (1003) and short normal (1007).
    TExportTask task = boreholeTask({-1, -2, -2, -3}, 1, 2);
    TTaskDataset& ds = *task.dataset;
    ds.Mode = {1008, 1003, 1007, 1009};
    ds.filter.setPointIsActive(3, false); // culled: its line stays, with nulls
    exporter.ExportToVLTLOG(path, task, "P");
    std::vector<std::string> l = lines();
    const auto data = std::find(l.begin(), l.end(), "~ASCII Log data section");
    ASSERT_EQ(l.end() - data, 4);
    EXPECT_EQ(data[1], "  -1.00   -999.25000   -999.25000   -999.25000   -999.25000    100.00000   -999.25000   "
                       "-999.25000   -999.25000   -999.25000");
    EXPECT_EQ(data[2], "  -2.00     10.10000   -999.25000    102.00000   -999.25000   -999.25000   -999.25000   "
                       "-999.25000   -999.25000   -999.25000");
    EXPECT_EQ(data[3], "  -3.00   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   "
                       "-999.25000   -999.25000   -999.25000");

    ds.filter.setDoSumIpData(true);
    ds.filter.setStartIPSumWindow(1);
    ds.filter.setEndIPSumWindow(2);
    exporter.ExportToVLTLOG(path, task, "P");
    l = lines();
    // (0.02 x 5.1 + 0.04 x 5.2) / 0.06 on the -1 line (long normal of point 0)
    EXPECT_NE(std::find(l.begin(), l.end(), "  -1.00   -999.25000   -999.25000   -999.25000   -999.25000    100.00000  "
                                            "    5.16667   -999.25000   -999.25000   -999.25000"),
              l.end());
    EXPECT_TRUE(checkLas(bytes()).empty()) << join(checkLas(bytes()));
}

TEST_F(ExportTest, WellLogValuesAlwaysStaySeparated)
{
    TExportTask task = boreholeTask({-1, -2}, 1, 0);
    task.dataset->Mode = {1007, 1008};
    task.dataset->Rho = {1234567.5, -123456.25};
    exporter.ExportToVLTLOG(path, task, "P");
    const std::string b = bytes();
    EXPECT_NE(b.find(" 1234567.50000"), std::string::npos);
    EXPECT_NE(b.find(" -123456.25000"), std::string::npos);
    EXPECT_TRUE(checkLas(b).empty()) << join(checkLas(b));
}

TEST_F(ExportTest, WellLogBadInputGivesAClearErrorAndNoFile)
{
    TExportTask zeroStep = boreholeTask({-1, -2}, 0, 0);
    EXPECT_THROW(exporter.ExportToVLTLOG(path, zeroStep, "P"), KXException);
    TExportTask noDepth = boreholeTask({-1, -2}, 1, 0);
    noDepth.depthMap.erase(201);
    EXPECT_THROW(exporter.ExportToVLTLOG(path, noDepth, "P"), KXException);
    TExportTask surface = lineTask(4, 0);
    EXPECT_THROW(exporter.ExportToVLTLOG(path, surface, "P"), KXException);
    EXPECT_FALSE(QFile::exists(path));
}

// ---- files ----

TEST_F(ExportTest, ATargetThatCannotBeWrittenRaisesAndLeavesNoFile)
{
    const QString blocker = tmp.write("plain-file", "x");
    TExportTask task = lineTask(4, 2);
    EXPECT_THROW(exporter.ExportToTxt(blocker + "/out.txt", "P", task, true), FileIOException);
    EXPECT_THROW(exporter.ExportToDatFileRes2dinv(blocker + "/out.dat", task), FileIOException);
    EXPECT_EQ(readBytes(blocker), "x");
}

TEST_F(ExportTest, AFailedExportKeepsThePreviousFile)
{
    tmp.write("out", "previous export");
    TExportTask task = gridTask(0);
    task.spacing.X = 0;
    EXPECT_THROW(exporter.ExportToDatFileRes3dinv(path, task), KXException);
    EXPECT_EQ(readBytes(path), "previous export");
}

} // namespace
