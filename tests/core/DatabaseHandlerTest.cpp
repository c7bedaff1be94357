// The project database reader against generated instrument databases.
#include "core/waveform/CalibrationADConverters.h"
#include "common/KXException.h"
#include "core/database/MM_DatabaseHandler.h"
#include "tests/fixtures/SurveyFixture.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <functional>
#include <string>

using namespace kxfix;

namespace {

// A generated standard database shared by the read-only tests of this file.
class DatabaseHandlerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new TempFolder;
        survey = new SurveyDatabase(makeSurveyDatabase(folder->file(QStringLiteral("project.db"))));
    }
    static void TearDownTestSuite()
    {
        delete survey;
        delete folder;
        survey = nullptr;
        folder = nullptr;
    }
    void SetUp() override
    {
        savedLog = ErrorLogFileName;
        ErrorLogFileName = logFolder.file(QStringLiteral("errorlog.txt"));
    }
    void TearDown() override { ErrorLogFileName = savedLog; }

    QString logText() const
    {
        QFile f(ErrorLogFileName);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    static TempFolder* folder;
    static SurveyDatabase* survey;
    TempFolder logFolder;
    QString savedLog;
    FakePrompter fake;
};

TempFolder* DatabaseHandlerTest::folder = nullptr;
SurveyDatabase* DatabaseHandlerTest::survey = nullptr;

TEST_F(DatabaseHandlerTest, MissingFileIsRefusedAtCreation)
{
    const QString path = logFolder.file(QStringLiteral("nothing.db"));
    try {
        TDatabaseHandler reader(path);
        FAIL() << "no exception";
    } catch (const KXException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not find database: ") + path);
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(DatabaseHandlerTest, ListsTaskIdsInRowOrder)
{
    TDatabaseHandler reader(survey->path);
    EXPECT_EQ(reader.getTaskIDs(), (TIntegerArray{IpLineTaskId, ResLineTaskId, BoreholeTaskId, GridTaskId}));

    const QString empty = logFolder.file(QStringLiteral("empty.db"));
    makeEmptyDatabase(empty);
    EXPECT_TRUE(TDatabaseHandler(empty).getTaskIDs().empty());
}

TEST_F(DatabaseHandlerTest, ReadsEveryTaskRowAndSummary)
{
    TDatabaseHandler reader(survey->path);
    for (const ExpectedTask& t : survey->tasks) {
        SCOPED_TRACE(t.name.toStdString());
        EXPECT_EQ(reader.getTaskName(t.id), t.name);
        const QDateTime time = reader.getTaskTime(t.id);
        EXPECT_TRUE(time.isValid());
        EXPECT_EQ(time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), t.time);
        const TPosition s = reader.getElectrodeSpacing(t.id);
        EXPECT_EQ(s.X, t.spacing.X);
        EXPECT_EQ(s.Y, t.spacing.Y);
        EXPECT_EQ(s.Z, t.spacing.Z);
        EXPECT_EQ(reader.getArrayCode(t.id), t.arrayCode);
        EXPECT_EQ(reader.isBHTask(t.id), t.isBH);
        EXPECT_EQ(reader.getTaskMode(t.id), t.mode);
        EXPECT_EQ(reader.getNumberOfDataValues(t.id, t.isBH), t.nDataValues);
        const TCoordinate c = reader.getTaskCoordinate(t.id);
        EXPECT_NEAR(c.latitude, t.coordinate.latitude, 1e-9);
        EXPECT_NEAR(c.longitude, t.coordinate.longitude, 1e-9);
    }
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join(QLatin1Char('|')).toStdString();
}

// A missing task row: a code-7 box, one error-log line and the method's neutral value.
struct MissingTaskCase {
    const char* name;
    std::function<void(TDatabaseHandler&)> call;
    const char* report; // nullptr: no report
};

class DatabaseHandlerMissingTaskTest : public DatabaseHandlerTest,
                                       public ::testing::WithParamInterface<MissingTaskCase> {};

TEST_P(DatabaseHandlerMissingTaskTest, ReportsCodeSevenAndReturnsNeutralValue)
{
    TDatabaseHandler reader(survey->path);
    GetParam().call(reader);
    if (!GetParam().report) {
        EXPECT_TRUE(fake.messages.isEmpty());
        EXPECT_TRUE(logText().isEmpty());
        return;
    }
    const QString text = QString::fromLatin1(GetParam().report);
    EXPECT_EQ(fake.messagesWithoutTime(), QStringList{text + QStringLiteral(" (7)")});
    static const QRegularExpression line(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: \\(7\\) (.*)\r\n$"));
    const auto match = line.match(logText());
    ASSERT_TRUE(match.hasMatch()) << logText().toStdString();
    EXPECT_EQ(match.captured(1), text);
}

constexpr int NoTask = 99;

INSTANTIATE_TEST_SUITE_P(
    Table, DatabaseHandlerMissingTaskTest,
    ::testing::Values(
        MissingTaskCase{"name", [](TDatabaseHandler& r) { EXPECT_EQ(r.getTaskName(NoTask), QString()); },
                        "Couldn't find a name for specified task"},
        MissingTaskCase{"time", [](TDatabaseHandler& r) { EXPECT_FALSE(r.getTaskTime(NoTask).isValid()); },
                        "Couldn't find time for specified task"},
        MissingTaskCase{"spacing",
                        [](TDatabaseHandler& r) {
                            const TPosition s = r.getElectrodeSpacing(NoTask);
                            EXPECT_EQ(s.X + s.Y + s.Z, 0.0);
                        },
                        "Couldn't find electrode spacing for specified task"},
        MissingTaskCase{"arrayCode", [](TDatabaseHandler& r) { EXPECT_EQ(r.getArrayCode(NoTask), 0); },
                        "Couldn't find ArrayCode for specified task"},
        MissingTaskCase{"isBH", [](TDatabaseHandler& r) { EXPECT_FALSE(r.isBHTask(NoTask)); }, nullptr},
        MissingTaskCase{"mode", [](TDatabaseHandler& r) { EXPECT_EQ(r.getTaskMode(NoTask), "Resistivity"); },
                        nullptr},
        MissingTaskCase{"values", [](TDatabaseHandler& r) { EXPECT_EQ(r.getNumberOfDataValues(NoTask, false), 0); },
                        nullptr},
        MissingTaskCase{"coordinate",
                        [](TDatabaseHandler& r) {
                            const TCoordinate c = r.getTaskCoordinate(NoTask);
                            EXPECT_EQ(c.latitude, -1.0);
                            EXPECT_EQ(c.longitude, -1.0);
                        },
                        nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatabaseHandlerTest, UnwritableErrorLogDoesNotTurnTheReportIntoAFailure)
{
    // A folder where the log file should be: the box is shown, the query still answers.
    QDir().mkpath(ErrorLogFileName);
    TDatabaseHandler reader(survey->path);
    EXPECT_EQ(reader.getTaskName(NoTask), QString());
    EXPECT_EQ(fake.messagesWithoutTime(), QStringList{QStringLiteral("Couldn't find a name for specified task (7)")});
}

TEST_F(DatabaseHandlerTest, ReadsSettingsSessionsAndLog)
{
    TDatabaseHandler reader(survey->path);
    for (const ExpectedTask& t : survey->tasks) {
        SCOPED_TRACE(t.name.toStdString());
        const TAcqSettings acq = reader.getACQSettings(t.id);
        ASSERT_EQ(acq.nSettings, static_cast<int>(t.acqSettingsRead.size()));
        ASSERT_EQ(acq.AcqSetup.size(), t.acqSettingsRead.size());
        for (size_t i = 0; i < acq.AcqSetup.size(); ++i) {
            EXPECT_EQ(acq.AcqSetup[i].Setting, t.acqSettingsRead[i].first);
            EXPECT_EQ(acq.AcqSetup[i].Value, t.acqSettingsRead[i].second) << "stored " << t.acqSettingsStored[i].second.toStdString();
        }
        const auto settings = reader.getTaskSettings(t.id);
        ASSERT_EQ(settings.size(), t.taskSettings.size());
        for (size_t i = 0; i < settings.size(); ++i) {
            EXPECT_EQ(settings[i].Setting, t.taskSettings[i].first);
            EXPECT_EQ(settings[i].Value, t.taskSettings[i].second);
        }
        const auto sessions = reader.getInstrumentIDAndVersionForAllSessions(t.id);
        ASSERT_EQ(sessions.size(), t.sessionInstruments.size());
        for (size_t i = 0; i < sessions.size(); ++i) {
            EXPECT_EQ(sessions[i].InstrumentID, t.sessionInstruments[i].InstrumentID);
            EXPECT_EQ(sessions[i].SoftwareVersion, t.sessionInstruments[i].SoftwareVersion);
        }
        const TInstrumentData first = reader.getInstrumentIDAndVersion(t.id);
        EXPECT_EQ(first.InstrumentID, t.sessionInstruments.front().InstrumentID);
        EXPECT_EQ(first.SoftwareVersion, t.sessionInstruments.front().SoftwareVersion);

        const auto logs = reader.getLogsFromDatabase(t.id);
        ASSERT_EQ(logs.size(), t.logs.size());
        for (size_t i = 0; i < logs.size(); ++i) {
            EXPECT_EQ(logs[i].time, t.logs[i].time);
            EXPECT_EQ(logs[i].posLatitude, t.logs[i].latitude);
            EXPECT_EQ(logs[i].posLongitude, t.logs[i].longitude);
            EXPECT_EQ(logs[i].posQuality, t.logs[i].quality);
            EXPECT_EQ(logs[i].sourceType, t.logs[i].source);
            EXPECT_EQ(logs[i].measureID, t.logs[i].measureId);
            EXPECT_EQ(logs[i].description, t.logs[i].what);
        }
    }
    const TInstrumentData none = reader.getInstrumentIDAndVersion(NoTask);
    EXPECT_EQ(none.InstrumentID, QStringLiteral("?"));
    EXPECT_EQ(none.SoftwareVersion, QStringLiteral("?"));
    EXPECT_TRUE(reader.getInstrumentIDAndVersionForAllSessions(NoTask).empty());
    EXPECT_EQ(reader.getACQSettings(NoTask).nSettings, 0);

    const TProjectInfo info = reader.getProjectInfo();
    ASSERT_EQ(info.NoOfSessions, static_cast<int>(survey->sessions.size()));
    ASSERT_EQ(info.Session.size(), survey->sessions.size());
    for (size_t i = 0; i < info.Session.size(); ++i) {
        EXPECT_EQ(info.Session[i].DateTimeInitiated, survey->sessions[i].DateTimeInitiated);
        EXPECT_EQ(info.Session[i].TaskID, survey->sessions[i].TaskID);
        EXPECT_EQ(info.Session[i].InstrumentSerial, survey->sessions[i].InstrumentSerial);
        EXPECT_EQ(info.Session[i].InstrumentSoftware, survey->sessions[i].InstrumentSoftware);
    }
}

TEST_F(DatabaseHandlerTest, AcquisitionSettingNumbersIgnoreTheUserLocale)
{
    // A user with a comma-decimal locale: "0.50" is still a number and "1,5" still text.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::string savedNumeric = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // when installed
    TDatabaseHandler reader(survey->path);
    const TAcqSettings acq = reader.getACQSettings(IpLineTaskId);
    std::setlocale(LC_NUMERIC, savedNumeric.c_str());
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(GetAcqSettingValue(acq, QStringLiteral("Acq_DelaySec")), QStringLiteral("0.5"));
    EXPECT_EQ(GetAcqSettingValue(acq, QStringLiteral("TX_MaxCurrent_mA")), QStringLiteral("1000"));
    EXPECT_EQ(GetAcqSettingValue(acq, QStringLiteral("RX_Gain")), QStringLiteral("1,5"));
}

TEST_F(DatabaseHandlerTest, DepthMapChannelsAndRanges)
{
    TDatabaseHandler reader(survey->path);
    EXPECT_EQ(reader.createDepthMap(), survey->depthMap);

    const ExpectedTask& ip = survey->task(IpLineTaskId);
    const int m1 = ip.measureIds.front();
    EXPECT_TRUE(reader.isChannelUsed(1, IpLineTaskId, m1));
    EXPECT_TRUE(reader.isChannelUsed(13, IpLineTaskId, m1));
    EXPECT_TRUE(reader.isChannelUsed(14, IpLineTaskId, m1));
    EXPECT_FALSE(reader.isChannelUsed(12, IpLineTaskId, m1));
    EXPECT_FALSE(reader.isChannelUsed(1, ResLineTaskId, m1));

    // Every type-6/7 row of the measurement sets its channel; unknown codes leave the entry alone.
    for (const ExpectedTask& t : survey->tasks) {
        for (const auto& [measureId, rows] : t.rangeRows) {
            ChannelADRange.fill(7);
            EXPECT_FALSE(reader.getMeasureRange(measureId));
            std::array<int, ADChannelCount> expected;
            expected.fill(7);
            for (const auto& [channel, code] : rows)
                expected[static_cast<size_t>(channel - 1)] = rangeIndexFromCode(code, expected[static_cast<size_t>(channel - 1)]);
            EXPECT_EQ(ChannelADRange, expected) << "measure " << measureId;
        }
    }
    // Code 1024 on channel 3 of the first measurement: entry 2 becomes 1, the others keep theirs.
    ChannelADRange.fill(0);
    ChannelADRange[2] = 2;
    reader.getMeasureRange(m1);
    EXPECT_EQ(ChannelADRange[2], 1);
    ChannelADRange.fill(0);
}

TEST_F(DatabaseHandlerTest, MeasurementInformationIsATabTable)
{
    TDatabaseHandler reader(survey->path);
    const ExpectedTask& ip = survey->task(IpLineTaskId);
    const int m1 = ip.measureIds.front();
    const QString text = reader.getMeasurementInformation(m1);
    const QStringList lines = text.split(QStringLiteral("\n\r"));
    ASSERT_EQ(lines.size(), 2 + 8) << text.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("MeasureId = %1").arg(m1));
    EXPECT_EQ(lines[1], QStringLiteral("Ch\tA[m]\tB[m]\tM[m]\tN[m]\trho-a\tRange"));
    // Channel 1: A 0, B 1, M 2, N 3 (as stored), rho-a 62.831853 cut to 8 characters, range 3072.
    EXPECT_EQ(lines[2], QStringLiteral("1\t0.0\t1.0\t2.0\t3.0\t62.83185\t3072\t"));
    EXPECT_TRUE(lines[9].startsWith(QStringLiteral("8\t")));
    EXPECT_EQ(reader.getMeasurementInformation(999999),
              QStringLiteral("MeasureId = 999999\n\rCh\tA[m]\tB[m]\tM[m]\tN[m]\trho-a\tRange"));
}

TEST_F(DatabaseHandlerTest, NewFileNameTakesEffectAtTheNextCall)
{
    const QString first = logFolder.file(QStringLiteral("a.db"));
    const QString second = logFolder.file(QStringLiteral("renamed.db"));
    makeSurveyDatabase(first);
    TDatabaseHandler reader(first);
    EXPECT_EQ(reader.getTaskName(IpLineTaskId), survey->task(IpLineTaskId).name);
    ASSERT_TRUE(QFile::rename(first, second));
    reader.setDatabaseFile(second);
    EXPECT_EQ(reader.databaseFile(), second);
    EXPECT_EQ(reader.getTaskName(GridTaskId), survey->task(GridTaskId).name);
    EXPECT_FALSE(QFile::exists(first)); // a call never creates a file
}

// Task times as the instrument stores them, in every time zone of the user: the text is a wall-clock
// time, so an hour that a daylight-saving switch skips locally is still a valid task time.
struct TaskTimeCase {
    const char* stored;
    const char* read; // "yyyy-MM-dd hh:mm:ss.zzz"
};

class DatabaseHandlerTaskTimeTest : public ::testing::TestWithParam<TaskTimeCase> {};

TEST_P(DatabaseHandlerTaskTimeTest, ReadsTheStoredWallClockTime)
{
    FakePrompter fake;
    TempFolder tmp;
    const QString path = tmp.file(QStringLiteral("project.db"));
    makeEmptyDatabase(path);
    execSql(path, QStringLiteral("INSERT INTO Tasks (ID, Name, Time, ArrayCode) VALUES (1, 't', '%1', 3)")
                      .arg(QString::fromLatin1(GetParam().stored)));
    TDatabaseHandler reader(path);
    const QByteArray savedTz = qgetenv("TZ");
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Sydney"}) {
        SCOPED_TRACE(zone);
        qputenv("TZ", zone);
        tzset();
        QDateTime time;
        EXPECT_NO_THROW(time = reader.getTaskTime(1));
        EXPECT_EQ(time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toStdString(), GetParam().read);
    }
    if (savedTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz);
    tzset();
    EXPECT_TRUE(fake.messages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DatabaseHandlerTaskTimeTest,
    ::testing::Values(TaskTimeCase{"2026-05-04 09:30:00", "2026-05-04 09:30:00.000"},
                      // skipped in Central Europe (last Sunday of March) and in the USA (second Sunday of March)
                      TaskTimeCase{"2026-03-29 02:30:00", "2026-03-29 02:30:00.000"},
                      TaskTimeCase{"2026-03-08 02:15:10", "2026-03-08 02:15:10.000"},
                      // skipped in New South Wales (first Sunday of October)
                      TaskTimeCase{"2026-10-04 02:45:00", "2026-10-04 02:45:00.000"},
                      // repeated in Central Europe: the stored text stays as it is
                      TaskTimeCase{"2026-10-25 02:30:00", "2026-10-25 02:30:00.000"},
                      // the date and time formats' lenient forms: single digits, no seconds, no time
                      TaskTimeCase{"2026-5-4 9:05:07", "2026-05-04 09:05:07.000"},
                      TaskTimeCase{"2026-05-04 09:30", "2026-05-04 09:30:00.000"},
                      TaskTimeCase{" 2026-05-04 ", "2026-05-04 00:00:00.000"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A stored time that is not a time of day is an error, never read as midnight of its date; a date
// that does not exist likewise.
class DatabaseHandlerBadTaskTimeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DatabaseHandlerBadTaskTimeTest, IsRefusedNotReadAsMidnight)
{
    FakePrompter fake;
    TempFolder tmp;
    const QString path = tmp.file(QStringLiteral("project.db"));
    makeEmptyDatabase(path);
    execSql(path, QStringLiteral("INSERT INTO Tasks (ID, Name, Time, ArrayCode) VALUES (1, 't', '%1', 3)")
                      .arg(QString::fromLatin1(GetParam())));
    TDatabaseHandler reader(path);
    EXPECT_THROW(reader.getTaskTime(1), ConvertException);
}

INSTANTIATE_TEST_SUITE_P(Table, DatabaseHandlerBadTaskTimeTest,
                         ::testing::Values("2026-03-04 25:61", "2026-03-04 24:00:00", "2026-03-04 10:60",
                                           "2026-03-04 10:30:61", "2026-02-30 10:00:00", "2026-13-01"),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(DatabaseHandlerFileNameTest, AFileNameThatLooksLikeAnAddressIsStillAFile)
{
    // The engine reads "file:" names as addresses with options ("file:x.db?mode=memory"); a file the
    // user links under such a name must be opened as the file it is.
    FakePrompter fake;
    TempFolder tmp;
    makeSurveyDatabase(tmp.file(QStringLiteral("file:project.db")));
    makeSurveyDatabase(tmp.file(QStringLiteral("file:other.db?mode=memory")));
    const QString savedCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    std::vector<int> plain, withQuery;
    QString error;
    try {
        plain = TDatabaseHandler(QStringLiteral("file:project.db")).getTaskIDs();
        withQuery = TDatabaseHandler(QStringLiteral("file:other.db?mode=memory")).getTaskIDs();
    } catch (const KXException& e) {
        error = e.message();
    }
    QDir::setCurrent(savedCwd);
    EXPECT_EQ(error, QString());
    EXPECT_EQ(plain.size(), 4u);
    EXPECT_EQ(withQuery.size(), 4u);
    EXPECT_FALSE(QFile::exists(tmp.file(QStringLiteral("project.db"))));
}

// --- bad input: each gives a clear exception, never a crash, and never creates or changes a file.

struct BadInputCase {
    const char* name;
    std::function<void(const QString& path)> prepare;
    std::function<void(TDatabaseHandler&)> call;
    const char* message; // expected exception text (SQLiteException or ConvertException)
};

class DatabaseHandlerBadInputTest : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(DatabaseHandlerBadInputTest, RaisesAClearError)
{
    FakePrompter fake;
    TempFolder tmp;
    const QString path = tmp.file(QStringLiteral("project.db"));
    GetParam().prepare(path);
    TDatabaseHandler reader(path);
    try {
        GetParam().call(reader);
        FAIL() << "no exception";
    } catch (const KXException& e) {
        EXPECT_EQ(e.message().toStdString(), GetParam().message);
    }
}

const auto standard = [](const QString& p) { makeSurveyDatabase(p); };

INSTANTIATE_TEST_SUITE_P(
    Table, DatabaseHandlerBadInputTest,
    ::testing::Values(
        // The task list is the first question put to a file: a file that is no database, or a
        // database without the instrument's tables, is named as such.
        BadInputCase{"garbage", makeGarbageFile, [](TDatabaseHandler& r) { r.getTaskIDs(); },
                     "Not an instrument project database (SQLite Error 26 - file is not a database)"},
        BadInputCase{"otherDatabase",
                     [](const QString& p) {
                         makeEmptyDatabase(p);
                         execSql(p, QStringLiteral("DROP TABLE Tasks;"));
                     },
                     [](TDatabaseHandler& r) { r.getTaskIDs(); },
                     "Not an instrument project database (SQLite Error 1 - no such table: Tasks)"},
        BadInputCase{"garbageSettings", makeGarbageFile, [](TDatabaseHandler& r) { r.getACQSettings(1); },
                     "SQLite Error 26 - file is not a database"},
        BadInputCase{"missingLogTable",
                     [](const QString& p) {
                         SurveyOptions o;
                         o.variant = Variant::MissingLogTable;
                         makeSurveyDatabase(p, o);
                     },
                     [](TDatabaseHandler& r) { r.getLogsFromDatabase(IpLineTaskId); },
                     "SQLite Error 1 - no such table: Log"},
        BadInputCase{"missingColumn",
                     [](const QString& p) {
                         makeSurveyDatabase(p);
                         execSql(p, QStringLiteral("ALTER TABLE Tasks DROP COLUMN SpacingZ"));
                     },
                     [](TDatabaseHandler& r) { r.getElectrodeSpacing(IpLineTaskId); },
                     "SQLite Error 1 - no such column: SpacingZ"},
        BadInputCase{"missingContactTable",
                     [](const QString& p) {
                         makeSurveyDatabase(p);
                         execSql(p, QStringLiteral("DROP TABLE ElectrodeTestData"));
                     },
                     [](TDatabaseHandler& r) { r.getElectrodeContactTestData(IpLineTaskId); },
                     "SQLite Error 1 - no such table: ElectrodeTestData"},
        BadInputCase{"malformedTaskTime",
                     [](const QString& p) {
                         SurveyOptions o;
                         o.variant = Variant::MalformedTaskTime;
                         makeSurveyDatabase(p, o);
                     },
                     [](TDatabaseHandler& r) { r.getTaskTime(ResLineTaskId); },
                     "'yesterday 25:99' is not a valid date and time"},
        BadInputCase{"nullADRange",
                     [](const QString& p) {
                         SurveyOptions o;
                         o.variant = Variant::NullADRange;
                         const SurveyDatabase db = makeSurveyDatabase(p, o);
                         ASSERT_EQ(db.nullRangeMeasureId, 1);
                     },
                     [](TDatabaseHandler& r) { r.getMeasureRange(1); }, "'' is not a valid integer value"},
        BadInputCase{"fileRemovedAfterCreation",
                     [](const QString& p) { makeSurveyDatabase(p); },
                     [](TDatabaseHandler& r) {
                         QFile::remove(r.databaseFile());
                         struct Check {
                             QString path;
                             ~Check() { EXPECT_FALSE(QFile::exists(path)); }
                         } check{r.databaseFile()};
                         r.getTaskIDs();
                     },
                     "SQLite Error 14 - unable to open database file"},
        // Names the engine would take for a new private database instead of a file.
        BadInputCase{"emptyFileName", standard,
                     [](TDatabaseHandler& r) {
                         r.setDatabaseFile(QString());
                         r.getTaskIDs();
                     },
                     "SQLite Error 14 - unable to open database file"},
        BadInputCase{"memoryFileName", standard,
                     [](TDatabaseHandler& r) {
                         r.setDatabaseFile(QStringLiteral(":memory:"));
                         r.getTaskIDs();
                     },
                     "SQLite Error 14 - unable to open database file"},
        BadInputCase{"locked",
                     standard,
                     [](TDatabaseHandler& r) {
                         ExclusiveLock lock(r.databaseFile());
                         r.getTaskIDs();
                     },
                     "SQLite Error 5 - database is locked"},
        BadInputCase{"lockedContactTest",
                     standard,
                     [](TDatabaseHandler& r) {
                         ExclusiveLock lock(r.databaseFile());
                         r.getElectrodeContactTestData(IpLineTaskId);
                     },
                     "SQLite Error 5 - database is locked"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- reading never changes the file.

struct ReadCall {
    const char* name;
    std::function<void(TDatabaseHandler&, const SurveyDatabase&)> call;
};

TEST(DatabaseHandlerReadOnlyTest, NoReaderMethodChangesTheFile)
{
    FakePrompter fake;
    TempFolder tmp;
    const QString saved = ErrorLogFileName;
    ErrorLogFileName = tmp.file(QStringLiteral("errorlog.txt"));
    const QString path = tmp.file(QStringLiteral("project.db"));
    const SurveyDatabase db = makeSurveyDatabase(path);
    const QByteArray before = readFileBytes(path);
    ASSERT_FALSE(before.isEmpty());
    const int m1 = db.task(IpLineTaskId).measureIds.front();
    const std::vector<ReadCall> calls = {
        {"getTaskIDs", [](TDatabaseHandler& r, const SurveyDatabase&) { r.getTaskIDs(); }},
        {"getTaskName", [](TDatabaseHandler& r, const SurveyDatabase&) { r.getTaskName(1); r.getTaskName(99); }},
        {"getTaskTime", [](TDatabaseHandler& r, const SurveyDatabase&) { r.getTaskTime(1); r.getTaskTime(99); }},
        {"getElectrodeSpacing", [](TDatabaseHandler& r, const SurveyDatabase&) { r.getElectrodeSpacing(1); }},
        {"getArrayCode", [](TDatabaseHandler& r, const SurveyDatabase&) { r.getArrayCode(3); r.getArrayCode(99); }},
        {"isBHTask", [](TDatabaseHandler& r, const SurveyDatabase&) { r.isBHTask(3); }},
        {"getTaskMode", [](TDatabaseHandler& r, const SurveyDatabase&) { r.getTaskMode(1); }},
        {"getNumberOfDataValues",
         [](TDatabaseHandler& r, const SurveyDatabase&) { r.getNumberOfDataValues(1, false); r.getNumberOfDataValues(3, true); }},
        {"getTaskCoordinate", [](TDatabaseHandler& r, const SurveyDatabase&) { r.getTaskCoordinate(1); }},
        {"getElectrodeContactTestData", [](TDatabaseHandler& r, const SurveyDatabase&) { r.getElectrodeContactTestData(1); }},
        {"getACQSettings", [](TDatabaseHandler& r, const SurveyDatabase&) { r.getACQSettings(1); }},
        {"getTaskSettings", [](TDatabaseHandler& r, const SurveyDatabase&) { r.getTaskSettings(1); }},
        {"getInstrumentIDAndVersion", [](TDatabaseHandler& r, const SurveyDatabase&) { r.getInstrumentIDAndVersion(1); }},
        {"getInstrumentIDAndVersionForAllSessions",
         [](TDatabaseHandler& r, const SurveyDatabase&) { r.getInstrumentIDAndVersionForAllSessions(1); }},
        {"getProjectInfo", [](TDatabaseHandler& r, const SurveyDatabase&) { r.getProjectInfo(); }},
        {"getLogsFromDatabase", [](TDatabaseHandler& r, const SurveyDatabase&) { r.getLogsFromDatabase(1); }},
        {"createDepthMap", [](TDatabaseHandler& r, const SurveyDatabase&) { r.createDepthMap(); }},
        {"isChannelUsed", [m1](TDatabaseHandler& r, const SurveyDatabase&) { r.isChannelUsed(1, 1, m1); }},
        {"getMeasureRange", [m1](TDatabaseHandler& r, const SurveyDatabase&) { r.getMeasureRange(m1); }},
        {"getMeasurementInformation", [m1](TDatabaseHandler& r, const SurveyDatabase&) { r.getMeasurementInformation(m1); }},
    };
    TDatabaseHandler reader(path);
    for (const ReadCall& c : calls) {
        c.call(reader, db);
        EXPECT_TRUE(readFileBytes(path) == before) << c.name << " changed the file";
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal"))) << c.name;
    }
    ChannelADRange.fill(0);
    ErrorLogFileName = saved;
}

} // namespace
