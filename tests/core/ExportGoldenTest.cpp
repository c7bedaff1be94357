// Byte-for-byte export files of tasks read from fixture databases through the real data load.
//
// The expected files live in tests/data/export/. After a deliberate change of a format, regenerate
// them with
//     KX_REGENERATE_GOLDEN=1 KX_TEST_DATA=<source>/tests/data ./tests/core/kx_core_tests --gtest_filter='Golden*'
// and read every changed file against the format's rules before committing it.
#include "core/export/ExportTask.h"
#include "core/model/InternalTask.h"
#include "core/model/MM_ProjectHandler.h"
#include "core/export/MM_DataExporter.h"
#include "core/database/MM_DatabaseHandler.h"
#include "tests/core/ExportCheckers.h"
#include "tests/core/ExportTestData.h"
#include "tests/fixtures/SurveyFixture.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>

namespace {

enum class Format { Txt, Usf, Res2, Res3, Las };

struct Golden {
    const char* file;
    int taskId;
    Format format;
    const char* sql; // changes the fixture database before the load (empty: none)
    std::function<void(TDatasetFilter&)> filter;
};

// The filter as the export dialog leaves it: negative values dropped, every array kind, IP included.
void dialogDefaults(TDatasetFilter& f)
{
    f.setIsOnlyPositiveDataEnabled(true);
    f.setDoIncludeIPData(true);
    f.setDoSumIpData(false);
}

void sumWindows(TDatasetFilter& f, int start, int end)
{
    dialogDefaults(f);
    f.setDoSumIpData(true);
    f.setStartIPSumWindow(start);
    f.setEndIPSumWindow(end);
}

// The IP line turned into a Schlumberger sounding: A and B widen around 25 spacings, M and N stay.
constexpr const char* SoundingSql =
    "UPDATE Tasks SET ArrayCode = 7, Name = 'VES 1' WHERE ID = 1;"
    "UPDATE DP_ABMN SET APosX = 25 - (ID % 24 + 1) * 0.5, BPosX = 25 + (ID % 24 + 1) * 0.5, MPosX = 24.9, "
    "NPosX = 25.1 WHERE TaskID = 1;";

const Golden kGolden[] = {
    {"ip_line.txt", kxfix::IpLineTaskId, Format::Txt, "",
     [](TDatasetFilter& f) {
         dialogDefaults(f);
         f.setPointIsActive(3, false);
     }},
    {"ip_line.dat", kxfix::IpLineTaskId, Format::Res2, "", dialogDefaults},
    {"ip_line_sum_2_5.dat", kxfix::IpLineTaskId, Format::Res2, "", [](TDatasetFilter& f) { sumWindows(f, 2, 5); }},
    {"ip_line_3d_sum.dat", kxfix::IpLineTaskId, Format::Res3, "", [](TDatasetFilter& f) { sumWindows(f, 1, 10); }},
    {"pole_dipole.dat", kxfix::ResLineTaskId, Format::Res2, "", dialogDefaults},
    {"pole_dipole.txt", kxfix::ResLineTaskId, Format::Txt, "", dialogDefaults},
    {"grid.dat", kxfix::GridTaskId, Format::Res3, "", dialogDefaults},
    {"sounding.usf", kxfix::IpLineTaskId, Format::Usf, SoundingSql,
     [](TDatasetFilter& f) {
         dialogDefaults(f);
         f.setPointIsActive(2, false);
     }},
    {"borehole_pad_off.las", kxfix::BoreholeTaskId, Format::Las, "",
     [](TDatasetFilter& f) {
         dialogDefaults(f);
         f.setDoPadBHData(false);
     }},
    {"borehole_pad_on.las", kxfix::BoreholeTaskId, Format::Las, "",
     [](TDatasetFilter& f) {
         dialogDefaults(f);
         f.setDoPadBHData(true);
     }},
};

void PrintTo(const Golden& g, std::ostream* os)
{
    *os << g.file;
}

class GoldenExport : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenExport, FileIsByteForByteTheReviewedOne)
{
    const Golden& g = GetParam();
    FakePrompter prompter;
    TempFolder tmp;
    const kxfix::SurveyDatabase db = kxfix::makeSurveyDatabase(tmp.file("project.db"));
    if (*g.sql)
        kxfix::execSql(db.path, QString::fromLatin1(g.sql));
    TDatabaseHandler reader(db.path);
    TExportTask task = exportTaskFromDatabase(reader, g.taskId);
    ASSERT_TRUE(task.dataset);
    g.filter(task.dataset->filter);

    TDataExporter exporter;
    const QString out = tmp.file(QString::fromLatin1(g.file));
    exportcheck::Problems problems;
    switch (g.format) {
    case Format::Txt:
        exporter.ExportToTxt(out, "Survey 2026", task, true);
        problems = exportcheck::checkTxt(exporttest::readBytes(out), true);
        break;
    case Format::Usf:
        ASSERT_TRUE(exporter.ExportToUSF(out, task, {"Survey 2026", "1234", "3.1.8"}));
        problems = exportcheck::checkUsf(exporttest::readBytes(out));
        break;
    case Format::Res2:
        ASSERT_TRUE(exporter.ExportToDatFileRes2dinv(out, task));
        problems = exportcheck::checkRes2dinv(exporttest::readBytes(out));
        break;
    case Format::Res3:
        ASSERT_TRUE(exporter.ExportToDatFileRes3dinv(out, task));
        problems = exportcheck::checkRes3dinv(exporttest::readBytes(out));
        break;
    case Format::Las:
        exporter.ExportToVLTLOG(out, task, "Survey 2026");
        problems = exportcheck::checkLas(exporttest::readBytes(out));
        break;
    }
    EXPECT_TRUE(problems.empty()) << exportcheck::join(problems);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();

    // The file's own path appears in the text table's first line; it is compared without it.
    std::string actual = exporttest::readBytes(out);
    if (g.format == Format::Txt)
        actual.replace(0, actual.find("\r\n"), "Filename: " + std::string(g.file));

    const QString data = qEnvironmentVariable("KX_TEST_DATA");
    ASSERT_FALSE(data.isEmpty()) << "KX_TEST_DATA is not set";
    const QString golden = QDir(data).filePath(QStringLiteral("export/") + QString::fromLatin1(g.file));
    if (qEnvironmentVariableIsSet("KX_REGENERATE_GOLDEN")) {
        QDir().mkpath(QDir(data).filePath("export"));
        QFile f(golden);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(actual.data(), static_cast<qint64>(actual.size()));
        GTEST_SKIP() << "regenerated " << golden.toStdString();
    }
    const std::string expected = exporttest::readBytes(golden);
    ASSERT_FALSE(expected.empty()) << "missing " << golden.toStdString();
    EXPECT_TRUE(actual == expected) << g.file << " differs from " << golden.toStdString() << "\n--- written ---\n"
                                    << actual;
}

// The program writes through the project handler, which gathers the task from its own accessors:
// the same reviewed bytes must come out that way too.
TEST_P(GoldenExport, ProjectHandlerWritesTheSameFile)
{
    const Golden& g = GetParam();
    FakePrompter prompter;
    TempFolder tmp;
    const kxfix::SurveyDatabase db = kxfix::makeSurveyDatabase(tmp.file("project.db"));
    if (*g.sql)
        kxfix::execSql(db.path, QString::fromLatin1(g.sql));
    const auto reader = std::make_shared<TDatabaseHandler>(db.path);
    const auto task = std::make_shared<TInternalTask>(reader, g.taskId, reader->isBHTask(g.taskId));
    g.filter(task->getDataset()->filter);
    TProjectHandler handler(tmp.file("storage"), tmp.file("storage/projects.qevaproj"));
    static const TExportFormats formats[] = {TXT, USF, RES2DINV, RES3DINV, VLTLOG};
    const QString out = tmp.file(QString::fromLatin1(g.file));
    handler.exportToFile(task, out, "Survey 2026", formats[static_cast<int>(g.format)]);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();

    std::string actual = exporttest::readBytes(out);
    if (g.format == Format::Txt)
        actual.replace(0, actual.find("\r\n"), "Filename: " + std::string(g.file));
    const QString data = qEnvironmentVariable("KX_TEST_DATA");
    ASSERT_FALSE(data.isEmpty()) << "KX_TEST_DATA is not set";
    std::string expected =
        exporttest::readBytes(QDir(data).filePath(QStringLiteral("export/") + QString::fromLatin1(g.file)));
    ASSERT_FALSE(expected.empty());
    if (g.format == Format::Usf) {
        // The handler names the instrument of the task's own session; the reviewed file was
        // written with a header given by the test.
        const TInstrumentData instrument = reader->getInstrumentIDAndVersion(g.taskId);
        const auto replaceLine = [&expected](const std::string& start, const QString& value) {
            const size_t at = expected.find(start);
            ASSERT_NE(at, std::string::npos) << start;
            const size_t end = expected.find("\r\n", at);
            expected.replace(at, end - at, start + value.toStdString());
        };
        replaceLine("! Data measured by QEVA Brontavane KX S/N: ", instrument.InstrumentID);
        replaceLine("! Instrument software version: ", instrument.SoftwareVersion);
    }
    EXPECT_TRUE(actual == expected) << g.file << " through the project handler:\n" << actual;
}

INSTANTIATE_TEST_SUITE_P(Files, GoldenExport, ::testing::ValuesIn(kGolden),
                         [](const ::testing::TestParamInfo<Golden>& info) {
                             std::string n = info.param.file;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

} // namespace
