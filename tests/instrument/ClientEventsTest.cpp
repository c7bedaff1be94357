// The instrument client against the in-memory fake: event sequences, error texts, switches.
#include "common/KXException.h"
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/KX_DataTransfer.h"
#include "tests/instrument-sim/FakeInstrument.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using Events = std::vector<std::pair<QString, int>>;

class ClientEvents : public ::testing::Test {
protected:
    void SetUp() override { InstrumentLinkSettings::setRootPassword(QStringLiteral("vesk")); }
    void TearDown() override { InstrumentLinkSettings::setRootPassword({}); }

    // A client with the given switches (report, verbose, raise), recording every event.
    std::unique_ptr<KXClass> client(bool report = false, bool verbose = true, bool raise = false)
    {
        auto c = std::make_unique<KXClass>(&sftp, &ssh);
        c->setKXError_reportError(report);
        c->setKXError_verboseError(verbose);
        c->setKXError_raiseExceptionOnError(raise);
        c->setHostname(kx.host);
        c->ProjectListIsupdated = [this](KXClass*, const QString& name, int percent) { events.emplace_back(name, percent); };
        c->XMLIsupdated = [this](KXClass*, const QString& name, int percent) { events.emplace_back(name, percent); };
        c->RawDataFileIsupdated = [this](KXClass*, const QString& text, int percent) { events.emplace_back(text, percent); };
        return c;
    }
    void addProject(const QString& folder, int rawFiles = 0)
    {
        const QString p = QStringLiteral("/media/hda1/projects/") + folder;
        kx.addFile(p + QStringLiteral("/project_name.txt"), folder.toLatin1() + "\r\n");
        kx.addFile(p + QStringLiteral("/project.db"), QByteArray(100, 'x'));
        for (int i = 0; i < rawFiles; ++i)
            kx.addFile(p + QStringLiteral("/RawData/%1.raw").arg(i), QByteArray(10 + i, 'r'));
    }

    FakePrompter prompter;
    FakeInstrument kx;
    FakeSftp sftp{kx};
    FakeSsh ssh{kx};
    Events events;
    TempFolder temp;
};

TEST_F(ClientEvents, ProjectListProgress)
{
    const QString pdir = QStringLiteral("/media/hda1/projects/");
    struct Case {
        const char* what;
        int projects;
        int rawFilesOfFirst;
        bool includeRaw;
        Events expected;
    };
    const std::vector<Case> cases = {
        {"no project", 0, 0, false, {{QStringLiteral("DONE"), 100}}},
        {"three projects", 3, 0, false, {{pdir, 0}, {pdir, 33}, {pdir, 67}, {QStringLiteral("DONE"), 100}}},
        // Project 0 of 2 with 4 raw files: halves go to the even neighbour.
        {"raw files", 2, 4, true,
         {{pdir, 0}, {pdir, 12}, {pdir, 25}, {pdir, 38}, {pdir, 50}, {pdir, 50}, {QStringLiteral("DONE"), 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kx = FakeInstrument();
        kx.addDir(pdir);
        for (int i = 0; i < c.projects; ++i)
            addProject(QStringLiteral("P%1").arg(i), i == 0 ? c.rawFilesOfFirst : 0);
        events.clear();
        auto kxc = client();
        EXPECT_EQ(kxc->KXProject_updateProjectList(c.includeRaw), c.projects);
        EXPECT_EQ(events, c.expected);
        EXPECT_EQ(sftp.openHandles(), 0);
    }
}

TEST_F(ClientEvents, ProjectListKeepsOnlyFoldersWithANameFileAndADatabase)
{
    addProject(QStringLiteral("A"), 2);
    kx.addFile(QStringLiteral("/media/hda1/projects/NoDb/project_name.txt"), "NoDb");
    kx.addFile(QStringLiteral("/media/hda1/projects/EmptyDb/project_name.txt"), "EmptyDb");
    kx.addFile(QStringLiteral("/media/hda1/projects/EmptyDb/project.db"), {});
    kx.addFile(QStringLiteral("/media/hda1/projects/NoName/project.db"), "x");
    kx.addFile(QStringLiteral("/media/hda1/projects/loose.txt"), "x");
    auto kxc = client();
    ASSERT_EQ(kxc->KXProject_updateProjectList(true), 1);
    const TKXProjdirData a = kxc->KXProject_getProjectListRecord(0);
    EXPECT_EQ(a.ProjectName, QStringLiteral("A\r\n"));
    EXPECT_EQ(a.dbFile, QStringLiteral("/media/hda1/projects/A/project.db"));
    EXPECT_EQ(a.sizeOfDB, 100);
    EXPECT_EQ(a.NDataFiles, 2);
    EXPECT_EQ(a.totalSizeOfDataFiles, 21);
    EXPECT_EQ(kxc->KXProject_getProjectListRecord(1).pathInKX, QString());
    // Every project_name.txt opened is closed again, also of the folders left out.
    EXPECT_EQ(sftp.openHandles(), 0);
}

TEST_F(ClientEvents, RawDataDownloadProgressAndExcludedNames)
{
    const QString raw = QStringLiteral("/media/hda1/projects/P/RawData/");
    addProject(QStringLiteral("P"));
    for (const char* name : {"s1/0001-000001.txt", "s1/0001-000001_1.raw", "s1/0001-000002.txt", "s2/0001-000001.txt"})
        kx.addFile(raw + QLatin1String(name), name);
    QStringList excluded{QStringLiteral("0001-000001.txt")};
    auto kxc = client();
    // The same name in s1 and s2 is one file on the PC: the download is not complete.
    EXPECT_FALSE(kxc->KXDATA_downloadNewRawDataFromProject(temp.path(), QStringLiteral("P"), excluded));
    const QString t = QStringLiteral("Transfering rawdata: ");
    const Events expected = {{QStringLiteral("Preparing to transfer rawdata"), 0},
                             {t, 25}, {t, 50}, {t, 75}, {t, 100},
                             {QStringLiteral("FAILED: Not every rawdata file was transferred"), 100}};
    EXPECT_EQ(events, expected);
    // The excluded name was skipped once and taken out; the same name in s2 then came.
    EXPECT_TRUE(excluded.isEmpty());
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("0001-000001.txt"))), QByteArray("s2/0001-000001.txt"));
    EXPECT_EQ(kxc->dataDirectories().NumberOfSubdirs, 2);
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files).size(), 3);
}

// "DONE" is said only when every raw file arrived; otherwise the last line says not every one
// did, with the share that is on the PC.
TEST_F(ClientEvents, RawDataThatDidNotAllArriveIsNotReportedDone)
{
    const QString raw = QStringLiteral("/media/hda1/projects/P/RawData/s1/");
    struct Case {
        const char* what;
        QString refusedByInstrument; // a raw file the instrument fails to give
        QString folderOnPc;          // a raw file whose place on the PC is a folder
        std::pair<QString, int> last;
    };
    const QString notEvery = QStringLiteral("FAILED: Not every rawdata file was transferred");
    const Case cases[] = {
        {"every file arrives", {}, {}, {QStringLiteral("DONE: Finished transfering rawdata"), 100}},
        {"the instrument fails one", QStringLiteral("b.raw"), {}, {notEvery, 75}},
        {"one cannot be written", {}, QStringLiteral("c.raw"), {notEvery, 75}},
    };
    addProject(QStringLiteral("P"));
    for (const char* name : {"a.raw", "b.raw", "c.raw", "d.raw"})
        kx.addFile(raw + QLatin1String(name), name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder target;
        kx.failPaths.clear();
        if (!c.refusedByInstrument.isEmpty())
            kx.failPaths.insert(raw + c.refusedByInstrument);
        if (!c.folderOnPc.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(target.file(c.folderOnPc)));
        }
        events.clear();
        QStringList excluded;
        auto kxc = client();
        EXPECT_EQ(kxc->KXDATA_downloadNewRawDataFromProject(target.path(), QStringLiteral("P"), excluded),
                  c.last.first.startsWith(QLatin1String("DONE")));
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), c.last);
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                [](const auto& e) { return e.first.startsWith(QLatin1String("DONE")); }),
                  c.last.first.startsWith(QLatin1String("DONE")) ? 1 : 0);
    }
}

TEST_F(ClientEvents, NamesAlreadyOnThePcAreSkippedOnceEachByTheirExactName)
{
    struct Case {
        const char* what;
        QStringList remote;   // below RawData/, in listing order
        QStringList excluded; // the names on the PC
        QStringList fetched;  // what arrives (its content: the remote path)
        QStringList left;     // what stays in the list of names on the PC
        bool complete = true;
    };
    const std::vector<Case> cases = {
        {"exactName", {"s1/A.TXT", "s1/b.raw"}, {"A.TXT"}, {"s1/b.raw"}, {}},
        // The PC's file system tells the two apart: a.txt there is not A.TXT.
        {"caseDiffers", {"s1/A.TXT", "s1/b.raw"}, {"a.txt"}, {"s1/A.TXT", "s1/b.raw"}, {"a.txt"}},
        {"listedTwicePresentOnce", {"s1/x.raw", "s2/x.raw"}, {"x.raw"}, {"s2/x.raw"}, {}, false},
        {"presentTwice", {"s1/x.raw", "s2/x.raw"}, {"x.raw", "x.raw"}, {}, {}, false},
        {"notListedStays", {"s1/x.raw"}, {"other.raw", "x.raw", "zz.txt"}, {}, {"other.raw", "zz.txt"}},
        {"firstOfEachGoes", {"s1/b.raw"}, {"b.raw", "B.RAW", "c.raw", "b.raw"}, {}, {"B.RAW", "c.raw", "b.raw"}},
        {"notOnlyAscii", {"s1/\u00c4rger.raw", "s1/\u00df.raw"}, {"\u00c4rger.raw"}, {"s1/\u00df.raw"}, {}},
        {"notOnlyAsciiCaseDiffers", {"s1/\u00c4rger.raw"}, {"\u00e4rger.raw"}, {"s1/\u00c4rger.raw"}, {"\u00e4rger.raw"}},
        // A file of the name but not of the listed size (stopped half-way, or rewritten since) is
        // not the listed one: it is fetched again.
        {"otherSize", {"s1/b.raw", "s1/c.raw"}, {"b.raw", "c.raw"}, {"s1/b.raw"}, {"b.raw"}},
    };
    const QStringList otherSize = {QStringLiteral("b.raw")}; // in the case of that name: one byte more on the PC
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kx = FakeInstrument();
        addProject(QStringLiteral("P"));
        for (const QString& name : c.remote)
            kx.addFile(QStringLiteral("/media/hda1/projects/P/RawData/") + name, name.toUtf8());
        TempFolder target;
        // The names on the PC that the instrument lists are files there of the listed size, but
        // for those of another size; "#" marks what was there before.
        for (const QString& name : c.excluded)
            for (const QString& path : c.remote)
                if (path.section(QLatin1Char('/'), -1) == name)
                    target.write(name, QByteArray(path.toUtf8().size() + (c.what == std::string("otherSize") && otherSize.contains(name) ? 1 : 0), '#'));
        QStringList excluded = c.excluded;
        auto kxc = client();
        EXPECT_EQ(kxc->KXDATA_downloadNewRawDataFromProject(target.path(), QStringLiteral("P"), excluded), c.complete);
        EXPECT_EQ(excluded, c.left);
        QStringList fetched;
        for (const QString& name : QDir(target.path()).entryList(QDir::Files, QDir::Name))
            if (const QByteArray content = readFileBytes(target.file(name)); !content.startsWith('#'))
                fetched << QString::fromUtf8(content);
        EXPECT_EQ(fetched, c.fetched);
    }
}

TEST_F(ClientEvents, EveryTransferHasAnIdleTimeOut)
{
    // A silent instrument must never hold a transfer for ever: the client's own default bounds it.
    auto kxc = client();
    kxc->KXComm_initComm();
    EXPECT_GT(kxc->IdleTimeoutValue(), 0);
    EXPECT_EQ(sftp.IdleTimeoutMs, kxc->IdleTimeoutValue());
}

TEST_F(ClientEvents, XmlListProgressAndCount)
{
    kx.addFile(QStringLiteral("/home/root/protocols/a.xml"), "<Protocol><Name>a</Name><SpreadFile>s.xml</SpreadFile></Protocol>");
    kx.addFile(QStringLiteral("/home/root/protocols/notes.txt"), "x");
    kx.addFile(QStringLiteral("/home/root/protocols/s.xml"), "<Spread><Name>s</Name><Cable/></Spread>");
    auto kxc = client();
    EXPECT_EQ(kxc->KXXML_updateXMLList(), 2);
    const Events expected = {{QStringLiteral("a.xml"), 0}, {QStringLiteral("notes.txt"), 33},
                             {QStringLiteral("s.xml"), 67}, {QStringLiteral("Done"), 0}};
    EXPECT_EQ(events, expected);
    ASSERT_EQ(kxc->metadataList().size(), 2u);
    EXPECT_EQ(kxc->metadataList()[0].Filename, QStringLiteral("a.xml"));
    EXPECT_TRUE(kxc->metadataList()[0].isProtocol);
    EXPECT_TRUE(kxc->metadataList()[1].isSpread);
}

TEST_F(ClientEvents, EmptyHostnameWithTheManagersSwitches)
{
    auto kxc = client(true, false, true);
    kxc->setHostname(QString());
    EXPECT_EQ(kxc->KXComm_initComm(), 0);
    EXPECT_FALSE(kxc->KXComm_isInitialized());
    // One failure, one box: the one that says the link could not be made.
    EXPECT_EQ(prompter.messages, (QStringList{QStringLiteral("Initialization Error")}));
}

TEST_F(ClientEvents, EmptyHostnameWithReportsVerbose)
{
    auto kxc = client(true, true, false);
    kxc->setHostname(QString());
    EXPECT_EQ(kxc->KXComm_initComm(), 0);
    EXPECT_FALSE(kxc->KXComm_isInitialized());
    ASSERT_GE(prompter.messages.size(), 2);
    EXPECT_EQ(prompter.messages[0], QStringLiteral("NO HOSTNAME DEFINED"));
    EXPECT_TRUE(prompter.messages[1].startsWith(QStringLiteral("Could not connect")));
}

TEST_F(ClientEvents, AFolderThatIsALinkByTheTimeItIsOpenedIsRefusedAndNotOpened)
{
    // The listing shows RawData/s2 as a folder; by the time the walk reaches it, it is a link.
    const QString raw = QStringLiteral("/media/hda1/projects/P/RawData");
    addProject(QStringLiteral("P"), 1);
    kx.addFile(raw + QStringLiteral("/s1/a.raw"), "a");
    kx.addFile(raw + QStringLiteral("/s2/b.raw"), "b");
    kx.linkPaths.insert(raw + QStringLiteral("/s2"));
    auto c = client();
    QStringList lines;
    c->LinkNotice = [&](KXClass*, const QString& line) { lines << line; };
    QStringList excluded;
    EXPECT_FALSE(c->KXDATA_downloadNewRawDataFromProject(temp.path(), QStringLiteral("P"), excluded));
    EXPECT_EQ(lines, QStringList{QStringLiteral("Refused to read the folder %1/s2: it is a symbolic link, not a folder").arg(raw)});
    EXPECT_FALSE(kx.calls.contains(QStringLiteral("OpenDir %1/s2").arg(raw))) << kx.calls.join('\n').toStdString();
    EXPECT_EQ(events.back(), std::make_pair(QStringLiteral("FAILED: Could not read the rawdata folder"), 0));
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), QStringList());
}

TEST_F(ClientEvents, AProjectThatCouldNotBeReadIsNamedWithItsReasonAndTheOthersAreKept)
{
    const QString projects = QStringLiteral("/media/hda1/projects/");
    struct Case {
        const char* what;
        bool raise;
    };
    addProject(QStringLiteral("A"), 2);
    addProject(QStringLiteral("B"), 1);
    addProject(QStringLiteral("C"), 1);
    // B's name cannot be read at all; C's raw-data folder cannot be listed.
    kx.failPaths.insert(projects + QStringLiteral("B/project_name.txt"));
    kx.failPaths.insert(projects + QStringLiteral("C/RawData"));
    for (const Case& c : {Case{"told", false}, Case{"raised", true}}) {
        SCOPED_TRACE(c.what);
        auto kxc = client(false, true, c.raise);
        QStringList lines;
        kxc->LinkNotice = [&](KXClass*, const QString& line) { lines << line; };
        ASSERT_EQ(kxc->KXProject_updateProjectList(true), 2);
        EXPECT_FALSE(kxc->KXProject_listingFailed());
        const QString leftOut = QStringLiteral("Could not read the project folder %1B/: Could not look at %1B/project_name.txt: failure")
                                    .arg(projects);
        EXPECT_EQ(kxc->KXProject_leftOut(), QStringList{leftOut});
        EXPECT_TRUE(lines.contains(leftOut)) << lines.join('\n').toStdString();
        const TKXProjdirData a = kxc->KXProject_getProjectListRecord(0);
        const TKXProjdirData rawUnknown = kxc->KXProject_getProjectListRecord(1);
        EXPECT_EQ(a.pathInKX, projects + QStringLiteral("A/"));
        EXPECT_EQ(a.NDataFiles, 2);
        EXPECT_EQ(a.RawFilesUnreadable, QString());
        EXPECT_EQ(rawUnknown.pathInKX, projects + QStringLiteral("C/"));
        EXPECT_EQ(rawUnknown.RawFilesUnreadable, QStringLiteral("Could not look at %1C/RawData: failure").arg(projects));
        EXPECT_TRUE(lines.contains(rawUnknown.RawFilesUnreadable)) << lines.join('\n').toStdString();
        // Never "DONE" over a list with gaps.
        EXPECT_EQ(events.back(), std::make_pair(QStringLiteral("INCOMPLETE: Not every project could be read"), 100));
        events.clear();
        prompter.messages.clear();
    }
}

} // namespace
