// The walk of a project's folders on the simulated instrument: folders that are no plain folders
// (links, files, FIFOs, a folder swapped for a link after the listing), a project without RawData/
// beside a link that dropped, and names the PC cannot take as they are (not UTF-8, 243-255 bytes).
#include "instrument/KX_DataTransfer.h"
#include "instrument/link/LibsshSftp.h"
#include "instrument/link/SftpFolderListing.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/instrument/SimulatorClientSupport.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString Projects = QStringLiteral("/media/hda1/projects/");

class SimulatorRawFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstrumentLinkSettings::setKnownHostsFile(temp.file(QStringLiteral("known_hosts")));
    }
    void TearDown() override
    {
        InstrumentLinkSettings::setRootPassword({});
        InstrumentLinkSettings::setKnownHostsFile({});
    }
    // A client that raises nothing and shows no box, with its log lines and raw-data events kept.
    std::unique_ptr<KXClass> client(InstrumentSim& sim, SftpComponent* sftp)
    {
        auto c = simulatorClient(sim, sftp, temp.file(QStringLiteral("known_hosts")), false);
        c->LinkNotice = [this](KXClass*, const QString& line) { log << line; };
        c->RawDataFileIsupdated = [this](KXClass*, const QString& text, int percent) {
            lastEvent = text + QStringLiteral(" %1").arg(percent);
        };
        return c;
    }
    FakePrompter prompter;
    TempFolder temp;
    QStringList log;
    QString lastEvent;
};

TEST_F(SimulatorRawFolders, FoldersThatAreNoPlainFoldersAreRefusedBeforeTheyAreOpened)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    sim.addProject(QStringLiteral("Good"), QStringLiteral("Good line"));
    sim.addRawMeasurement(QStringLiteral("Good"), QStringLiteral("s1"), 1, 1);
    struct Case {
        QString folder;
        std::function<void()> make;
        QString refused; // the folder refused
        const char* why;
    };
    const auto rawOf = [](const QString& folder) { return Projects + folder + QStringLiteral("/RawData"); };
    const auto replaceRawData = [&](const QString& folder) { QDir(sim.path(rawOf(folder))).removeRecursively(); };
    const Case cases[] = {
        {QStringLiteral("LinkToEtc"), [&] { replaceRawData(QStringLiteral("LinkToEtc")); sim.makeLink(rawOf(QStringLiteral("LinkToEtc")), QStringLiteral("/etc")); },
         rawOf(QStringLiteral("LinkToEtc")), "it is a symbolic link, not a folder"},
        {QStringLiteral("AFile"), [&] { replaceRawData(QStringLiteral("AFile")); sim.writeFile(rawOf(QStringLiteral("AFile")), "not a folder"); },
         rawOf(QStringLiteral("AFile")), "it is a file, not a folder"},
        {QStringLiteral("AFifo"), [&] { replaceRawData(QStringLiteral("AFifo")); sim.makeFifo(rawOf(QStringLiteral("AFifo"))); },
         rawOf(QStringLiteral("AFifo")), "it is a device, FIFO or socket, not a folder"},
    };
    for (const Case& c : cases) {
        sim.addProject(c.folder, c.folder);
        c.make();
    }
    // A raw-data folder that became a link after the listing is left out, and the log says so.
    sim.addProject(QStringLiteral("Swapped"), QStringLiteral("Swapped"));
    sim.addRawMeasurement(QStringLiteral("Swapped"), QStringLiteral("s1"), 1, 1);
    ASSERT_TRUE(sim.makeFifo(rawOf(QStringLiteral("Swapped")) + QStringLiteral("/pipe")));
    // A project folder that is itself a link (to the good project) is not listed, and not followed.
    ASSERT_TRUE(sim.makeLink(Projects + QStringLiteral("Linked"), QStringLiteral("Good")));

    LibsshSftp sftp;
    auto kx = client(sim, &sftp);
    ASSERT_EQ(kx->KXProject_updateProjectList(true), 2 + int(std::size(cases)));
    EXPECT_TRUE(log.contains(QStringLiteral("Refused the project folder %1Linked: it is a symbolic link, not a folder").arg(Projects)))
        << log.join('\n').toStdString();
    for (int i = 0; i < kx->KXProject_Nprojects(); ++i) {
        const TKXProjdirData p = kx->KXProject_getProjectListRecord(i);
        EXPECT_EQ(p.NDataFiles, p.pathInKX.contains(QLatin1String("/Good/")) || p.pathInKX.contains(QLatin1String("/Swapped/")) ? 2 : 0)
            << p.pathInKX.toStdString();
    }
    const QString swapped = rawOf(QStringLiteral("Swapped")) + QStringLiteral("/s1");
    QDir(sim.path(swapped)).removeRecursively();
    ASSERT_TRUE(sim.makeLink(swapped, QStringLiteral("/etc")));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        log.clear();
        const QString target = temp.file(c.folder + QStringLiteral("/Rawdata"));
        QStringList excluded;
        EXPECT_FALSE(kx->KXDATA_downloadNewRawDataFromProject(target, c.folder, excluded));
        EXPECT_EQ(log, QStringList{QStringLiteral("Refused to read the folder %1: %2").arg(c.refused, QLatin1String(c.why))})
            << log.join('\n').toStdString();
        EXPECT_EQ(lastEvent, QStringLiteral("FAILED: Could not read the rawdata folder 0"));
        EXPECT_EQ(everythingBelow(temp.file(c.folder)), QStringList());
    }
    log.clear();
    QStringList none;
    // The link may stand for the folder of raw data it replaced: the project is not complete.
    EXPECT_FALSE(kx->KXDATA_downloadNewRawDataFromProject(temp.file(QStringLiteral("Swapped")), QStringLiteral("Swapped"), none));
    log.sort();
    EXPECT_EQ(log, (QStringList{QStringLiteral("Left out %1/pipe: it is a device, FIFO or socket, not a regular file")
                                    .arg(rawOf(QStringLiteral("Swapped"))),
                                QStringLiteral("Refused to read the folder %1: it holds %2, a symbolic link, and links are not followed")
                                    .arg(rawOf(QStringLiteral("Swapped")), swapped)}))
        << log.join('\n').toStdString();
    EXPECT_EQ(lastEvent, QStringLiteral("FAILED: Could not read the rawdata folder 0"));
    EXPECT_EQ(everythingBelow(temp.file(QStringLiteral("Swapped"))), QStringList());
    log.clear();
    const QString target = temp.file(QStringLiteral("Linked"));
    EXPECT_FALSE(kx->KXDATA_downloadFileFromProject(target, QStringLiteral("Linked"), QStringLiteral("project.db")));
    EXPECT_EQ(log, QStringList{QStringLiteral("Refused to read the folder %1Linked: it is a symbolic link, not a folder").arg(Projects)});
    EXPECT_EQ(everythingBelow(target), QStringList());
    // Nor are its raw data walked: through the link they would be those of the good project.
    log.clear();
    EXPECT_FALSE(kx->KXDATA_downloadNewRawDataFromProject(target + QStringLiteral("/Rawdata"), QStringLiteral("Linked"), none));
    EXPECT_EQ(log, QStringList{QStringLiteral("Refused to read the folder %1Linked: it is a symbolic link, not a folder").arg(Projects)});
    EXPECT_EQ(everythingBelow(target), QStringList());
    // The connection still serves the good project.
    QStringList excluded;
    EXPECT_TRUE(kx->KXDATA_downloadNewRawDataFromProject(temp.file(QStringLiteral("Good")), QStringLiteral("Good"), excluded));
    EXPECT_EQ(everythingBelow(temp.file(QStringLiteral("Good"))),
              (QStringList{QStringLiteral("0001-000001.txt"), QStringLiteral("0001-000001_1.raw")}));
}

TEST_F(SimulatorRawFolders, NoRawDataFolderIsNothingToFetchButALinkThatDroppedIsAFailure)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    sim.addProject(QStringLiteral("NoRaw"), QStringLiteral("No raw"));
    ASSERT_TRUE(QDir(sim.path(Projects + QStringLiteral("NoRaw/RawData"))).removeRecursively());
    sim.addProject(QStringLiteral("Other"), QStringLiteral("Other"));
    sim.addRawMeasurement(QStringLiteral("Other"), QStringLiteral("s1"), 1, 1);
    LibsshSftp sftp;
    auto kx = client(sim, &sftp);
    ASSERT_EQ(kx->KXComm_initComm(), 1);
    QStringList excluded;
    // The peer's "no such file" for RawData/: complete, with nothing to fetch.
    EXPECT_TRUE(kx->KXDATA_downloadNewRawDataFromProject(temp.file(QStringLiteral("NoRaw")), QStringLiteral("NoRaw"), excluded));
    EXPECT_EQ(lastEvent, QStringLiteral("DONE: No rawdata to transfer 100"));
    EXPECT_EQ(log, QStringList());
    // The instrument goes away: its silence is no "no such file", not even right after one.
    const std::optional<SftpPathInfo> missing = sftp.LstatPath(Projects + QStringLiteral("NoRaw/RawData"));
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->exists);
    sim.stop();
    EXPECT_FALSE(sftp.LstatPath(Projects + QStringLiteral("NoRaw/RawData")).has_value());
    EXPECT_TRUE(sftp.LinkDropped());
    EXPECT_FALSE(kx->KXDATA_downloadNewRawDataFromProject(temp.file(QStringLiteral("Other")), QStringLiteral("Other"), excluded));
    EXPECT_FALSE(lastEvent.startsWith(QLatin1String("DONE"))) << lastEvent.toStdString();
    EXPECT_EQ(everythingBelow(temp.file(QStringLiteral("Other"))), QStringList());
}

TEST_F(SimulatorRawFolders, NamesThatAreNoUtf8OrNearTheLengthLimitArriveUnderSafeNames)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    sim.addProject(QStringLiteral("Odd"), QStringLiteral("Odd names"));
    const QByteArray raw = "/media/hda1/projects/Odd/RawData";
    struct Name {
        QByteArray remote; // as the instrument has it
        QString local;     // as it arrives
        bool told;         // a line in the log says so
    };
    const QByteArray e2(QByteArrayLiteral("\xc3\xa9")); // "é": two bytes
    const std::vector<Name> names = {
        {"bad\xff\xfeutf8.raw", QStringLiteral("bad%FF%FEutf8.raw"), true},
        {"lat1-\xe9.raw", QStringLiteral("lat1-%E9.raw"), true},
        {QByteArray(239, 'a') + ".raw", QString(239, QLatin1Char('a')) + QStringLiteral(".raw"), false},  // 243 bytes
        {QByteArray(251, 'b') + ".raw", QString(251, QLatin1Char('b')) + QStringLiteral(".raw"), false},  // 255 bytes
        // 255 bytes whose cut for the temporary name falls inside a character.
        {"x" + e2.repeated(125) + ".raw", QStringLiteral("x") + QString(125, QChar(0xe9)) + QStringLiteral(".raw"), false},
        {QByteArray(248, 'c') + "\xff.raw", QString(248, QLatin1Char('c')) + QStringLiteral("%FF.raw"), true}, // 255 bytes
    };
    for (const Name& n : names)
        ASSERT_TRUE(sim.writeFileBytes(raw + '/' + n.remote, "bytes of " + n.remote)) << n.remote.toStdString();
    // A folder below RawData/ whose name is no UTF-8 is walked like any other.
    ASSERT_TRUE(sim.writeFileBytes(raw + "/s\xe9\xff/in-odd-folder.raw", "inside"));
    // A project folder whose name is no UTF-8 is listed and fetched.
    sim.addProject(QStringLiteral("Renamed"), QStringLiteral("Odd folder"));
    ASSERT_TRUE(sim.renameBytes("/media/hda1/projects/Renamed", "/media/hda1/projects/Odd-\xe9\xfe"));

    LibsshSftp sftp;
    auto kx = client(sim, &sftp);
    ASSERT_EQ(kx->KXProject_updateProjectList(true), 2) << prompter.messages.join('\n').toStdString();
    QString oddFolder;
    for (int i = 0; i < 2; ++i) {
        const TKXProjdirData p = kx->KXProject_getProjectListRecord(i);
        if (p.ProjectName.startsWith(QLatin1String("Odd folder")))
            oddFolder = p.pathInKX.section(QLatin1Char('/'), -2, -2);
        else
            EXPECT_EQ(p.NDataFiles, int(names.size()) + 1);
    }
    ASSERT_FALSE(oddFolder.isEmpty());
    const QString db = temp.file(QStringLiteral("odd-folder"));
    QDir().mkpath(db);
    ASSERT_TRUE(kx->KXDATA_downloadFileFromProject(db, oddFolder, QStringLiteral("project.db")))
        << sftp.LastErrorText().toStdString() << log.join('\n').toStdString();
    EXPECT_EQ(readFileBytes(db + QStringLiteral("/project.db")), sim.readFileBytes("/media/hda1/projects/Odd-\xe9\xfe/project.db"));
    EXPECT_GT(QFileInfo(db + QStringLiteral("/project.db")).size(), 0);

    const QString target = temp.file(QStringLiteral("Odd/Rawdata"));
    QStringList excluded;
    ASSERT_TRUE(kx->KXDATA_downloadNewRawDataFromProject(target, QStringLiteral("Odd"), excluded))
        << log.join('\n').toStdString() << prompter.messages.join('\n').toStdString();
    QStringList expected{QStringLiteral("in-odd-folder.raw")};
    for (const Name& n : names) {
        SCOPED_TRACE(n.local.toStdString());
        expected << n.local;
        EXPECT_EQ(readFileBytes(target + QLatin1Char('/') + n.local), "bytes of " + n.remote);
        const bool told = std::any_of(log.begin(), log.end(), [&](const QString& line) {
            return line.startsWith(QLatin1String("The raw file \"")) && line.endsWith(QStringLiteral("\" is stored as \"%1\".").arg(n.local));
        });
        EXPECT_EQ(told, n.told) << log.join('\n').toStdString();
    }
    EXPECT_TRUE(log.contains(QStringLiteral("The raw file \"bad\\xFF\\xFEutf8.raw\" is stored as \"bad%FF%FEutf8.raw\".")))
        << log.join('\n').toStdString();
    expected.sort();
    EXPECT_EQ(everythingBelow(target), expected) << "no temporary file stays";
}

} // namespace

namespace {

// The libssh component that notes the bounds each folder read counts against.
class BoundsNotingSftp : public LibsshSftp {
public:
    std::optional<SftpDirListing> ReadDir(const QString& handle) override
    {
        budgets.push_back(ListingBudget);
        return LibsshSftp::ReadDir(handle);
    }
    std::vector<const SftpListingBudget*> budgets;
};

// Every folder of one listing operation counts against the same bounds, so that a peer cannot pass
// them by spreading its answers over folders: the listing of every project with its raw data, and
// a download's walk of one project.
TEST_F(SimulatorRawFolders, EveryFolderOfOneListingCountsAgainstTheSameBounds)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    sim.addProject(QStringLiteral("P"), QStringLiteral("P"));
    sim.addRawMeasurement(QStringLiteral("P"), QStringLiteral("s1"), 1, 1);
    sim.addRawMeasurement(QStringLiteral("P"), QStringLiteral("s2"), 1, 2);
    sim.addProject(QStringLiteral("Q"), QStringLiteral("Q"));
    sim.addRawMeasurement(QStringLiteral("Q"), QStringLiteral("t1"), 1, 1);
    BoundsNotingSftp sftp;
    auto kx = client(sim, &sftp);
    const auto oneSet = [&](size_t folders) {
        EXPECT_EQ(sftp.budgets.size(), folders);
        for (const SftpListingBudget* budget : sftp.budgets) {
            EXPECT_NE(budget, nullptr);
            EXPECT_EQ(budget, sftp.budgets.front());
        }
        EXPECT_EQ(sftp.ListingBudget, nullptr) << "the bounds end with the operation";
        sftp.budgets.clear();
    };
    ASSERT_EQ(kx->KXProject_updateProjectList(true), 2);
    oneSet(6); // the projects folder, RawData/ of both projects and their three folders
    QStringList present;
    EXPECT_TRUE(kx->KXDATA_downloadNewRawDataFromProject(temp.file(QStringLiteral("raw")), QStringLiteral("P"), present));
    oneSet(3);
}

// A device or FIFO among the raw data is left out with its line, and the raw data on the PC is then
// not the whole: the download says FAILED, never DONE, also when nothing else was there to fetch.
TEST_F(SimulatorRawFolders, ARawFileThatIsNoFileIsLeftOutAndTheDownloadIsNotComplete)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    struct Case {
        const char* project;
        bool withAFile;
        const char* lastEvent;
    };
    const Case cases[] = {
        {"WithFile", true, "FAILED: Not every rawdata file was transferred 100"},
        {"OnlyFifo", false, "FAILED: Not every rawdata file was transferred 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project);
        const QString project = QLatin1String(c.project);
        sim.addProject(project, project);
        if (c.withAFile)
            sim.addRawMeasurement(project, QStringLiteral("s1"), 1, 1);
        ASSERT_TRUE(sim.makeFifo(Projects + project + QStringLiteral("/RawData/s1/0001-000009.txt")));
    }
    LibsshSftp sftp;
    auto kx = client(sim, &sftp);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project);
        log.clear();
        const QString project = QLatin1String(c.project);
        QStringList present;
        EXPECT_FALSE(kx->KXDATA_downloadNewRawDataFromProject(temp.file(project), project, present));
        EXPECT_EQ(log, QStringList{QStringLiteral("Left out %1%2/RawData/s1/0001-000009.txt: it is a device, FIFO or socket, "
                                                  "not a regular file").arg(Projects, project)});
        EXPECT_EQ(lastEvent, QLatin1String(c.lastEvent));
    }
}

// A raw-data download the user stops says that it stopped, never FAILED: while the folders are
// walked, and while the files arrive.
TEST_F(SimulatorRawFolders, AStoppedRawDataDownloadSaysItStopped)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    sim.addProject(QStringLiteral("P"), QStringLiteral("P"));
    for (int m = 1; m <= 40; ++m)
        sim.addRawMeasurement(QStringLiteral("P"), QStringLiteral("s%1").arg(m % 4), 1, m);
    LibsshSftp sftp;
    auto kx = client(sim, &sftp);
    ASSERT_EQ(kx->KXComm_initComm(), 1);
    sftp.HeartbeatMs = 1; // the Stop is seen at once, however fast the files come
    for (const bool duringTheWalk : {true, false}) {
        SCOPED_TRACE(duringTheWalk ? "during the walk" : "while the files arrive");
        bool stop = false;
        kx->RawDataFileIsupdated = [&](KXClass*, const QString& text, int percent) {
            lastEvent = text + QStringLiteral(" %1").arg(percent);
            stop = stop || duringTheWalk || text.startsWith(QLatin1String("Transfering"));
        };
        sftp.OnAbortCheck = [&](bool& abort) { abort = stop; };
        QStringList present;
        EXPECT_FALSE(kx->KXDATA_downloadNewRawDataFromProject(temp.file(QStringLiteral("raw")), QStringLiteral("P"), present));
        EXPECT_TRUE(kx->KXComm_stopped());
        EXPECT_TRUE(lastEvent.startsWith(QLatin1String("STOPPED: The rawdata transfer was stopped"))) << lastEvent.toStdString();
        sftp.OnAbortCheck = nullptr;
    }
}

} // namespace
