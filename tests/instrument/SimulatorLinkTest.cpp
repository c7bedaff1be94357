// The libssh components and the client against the simulated instrument (a real sshd).
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/KXRemoteSH.h"
#include "instrument/KX_DataTransfer.h"
#include "instrument/link/LibsshConnection.h"
#include "instrument/link/LibsshSftp.h"
#include "instrument/link/LibsshSftpChannel.h"
#include "instrument/link/LibsshSsh.h"
#include "instrument/link/SftpBatchDownload.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cstring>
#include <memory>
#include <gtest/gtest.h>

namespace {

// One simulator for the tests of this file that need no special server.
class SimulatorLink : public ::testing::Test {
protected:
    // Starts one simulator shared by every test in the suite. When the simulator cannot run at
    // all, none is created and `sim` stays null; `SetUp` then skips each test before touching it.
    // A start that fails is not fatal here: its text is kept in `startError` so that every test
    // fails with it.
    static void SetUpTestSuite()
    {
        if (InstrumentSim::unavailableReason())
            return;
        sim = new InstrumentSim();
        QString error;
        // An empty `startError` means the simulator started; any other value is the error text
        // `start` gave back.
        startError = sim->start(error) ? QString() : error;
    }
    // Runs once after the last test. Deleting a null pointer does nothing, so this also holds when
    // the simulator was never created.
    static void TearDownTestSuite()
    {
        delete sim;
        sim = nullptr;
    }
    // The order matters. The skip check comes first because `sim` is null when the simulator is
    // unavailable. The password and known-hosts file are process-wide settings, so each test sets
    // them anew. `trustHostKey` writes the simulator's key into this test's own known_hosts file,
    // so the first connection is accepted.
    void SetUp() override
    {
        if (const auto why = InstrumentSim::unavailableReason())
            GTEST_SKIP() << "simulated instrument unavailable: " << why->toStdString();
        // A simulator that failed to start fails each test here, with its reason, instead of
        // letting the test run against a server that is not there.
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        InstrumentLinkSettings::setRootPassword(sim->password());
        InstrumentLinkSettings::setKnownHostsFile(temp.file(QStringLiteral("known_hosts")));
        ASSERT_TRUE(sim->trustHostKey(temp.file(QStringLiteral("known_hosts"))));
    }
    // Clears the process-wide settings. Without this, a later test would inherit this test's
    // password and a known-hosts path inside this test's temporary folder.
    void TearDown() override
    {
        InstrumentLinkSettings::setRootPassword({});
        InstrumentLinkSettings::setKnownHostsFile({});
    }
    // A client with the switches of the download window (report off, verbose on, raise off).
    std::unique_ptr<KXClass> quietClient()
    {
        // The client is given the fixture's own `sftp` and `ssh` objects, so it must not outlive
        // the fixture. Only the host name is set; the port is left to the client.
        auto client = std::make_unique<KXClass>(&sftp, &ssh);
        client->setKXError_reportError(false);
        client->setKXError_verboseError(true);
        client->setKXError_raiseExceptionOnError(false);
        client->setHostname(sim->host());
        return client;
    }

    // Shared by every test in the suite. Each test that adds files or folders on the instrument
    // removes them before it ends, so later tests list only what they create themselves.
    static inline InstrumentSim* sim = nullptr;
    static inline QString startError;
    // Records the messages and debug lines the code under test would show. The tests compare these
    // lists.
    FakePrompter prompter;
    TempFolder temp;
    LibsshSftp sftp;
    LibsshSsh ssh;
};

TEST_F(SimulatorLink, ConnectsWithTheRightPasswordOnlyAndListsAFolder)
{
    // Each `Connect` starts a fresh session. After the rejected password the test connects again
    // before trying the right one.
    ASSERT_EQ(sftp.Connect(sim->host(), 22), 1) << sftp.LastErrorText().toStdString();
    EXPECT_EQ(sftp.AuthenticatePw(QStringLiteral("root"), QStringLiteral("wrong")), 0);
    EXPECT_FALSE(sftp.LastErrorText().isEmpty());
    ASSERT_EQ(sftp.Connect(sim->host(), 22), 1);
    ASSERT_EQ(sftp.AuthenticatePw(QStringLiteral("root"), sim->password()), 1) << sftp.LastErrorText().toStdString();
    ASSERT_EQ(sftp.InitializeSftp(), 1) << sftp.LastErrorText().toStdString();
    ASSERT_TRUE(sim->makeDir(QStringLiteral("/media/hda1/projects/Folder")));
    const QString handle = sftp.OpenDir(QStringLiteral("/media/hda1/projects/"));
    ASSERT_FALSE(handle.isEmpty()) << sftp.LastErrorText().toStdString();
    const auto listing = sftp.ReadDir(handle);
    ASSERT_TRUE(listing.has_value());
    QStringList names;
    // Entries are paired with their type, so the checks below prove that `.` and `..` are listed
    // as directories too.
    for (const auto& e : listing->entries)
        names << e.name + QLatin1Char(':') + e.type;
    EXPECT_TRUE(names.contains(QStringLiteral(".:directory")));
    EXPECT_TRUE(names.contains(QStringLiteral("..:directory")));
    EXPECT_TRUE(names.contains(QStringLiteral("Folder:directory")));
    EXPECT_EQ(sftp.CloseHandle(handle), 1);
    // Removed here because the simulator is shared with the other tests.
    QDir(sim->path(QStringLiteral("/media/hda1/projects/Folder"))).removeRecursively();
    // The server log must record the failed login but never contain the wrong password's text.
    EXPECT_TRUE(sim->sshdLog().contains(QStringLiteral("Failed password for root")));
    EXPECT_FALSE(sim->sshdLog().contains(QStringLiteral("wrong")));
}

TEST_F(SimulatorLink, ExecReturnsStandardOutputOnlyAndDoesNotHangOnErrorOutput)
{
    KXRemoteSHClass remote(&ssh, sim->host(), QStringLiteral("root"), sim->password());
    // Only standard output comes back, with each line ending in \r\n; the "oops" written to
    // standard error is dropped.
    EXPECT_EQ(remote.cmd(QStringLiteral("printf 'a\\nb\\n'; echo oops >&2")), QStringLiteral("a\r\nb\r\n"));
    EXPECT_EQ(remote.lastExitStatus(), 0);
    // Only error output, twice (the second mkdir fails): empty output, no hang.
    EXPECT_EQ(remote.cmd(QStringLiteral("/bin/mkdir /updates/x")), QString());
    // The folder now exists, so this second `mkdir` fails with exit status 1. It still shows no
    // message to the user.
    EXPECT_EQ(remote.cmd(QStringLiteral("/bin/mkdir /updates/x")), QString());
    EXPECT_EQ(remote.lastExitStatus(), 1);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(SimulatorLink, ListsDownloadsAndMovesXmlFiles)
{
    // One project with raw data in s1 and s2; the listing below counts four raw files over both.
    sim->addProject(QStringLiteral("P1"), QStringLiteral("Line 1"));
    sim->addRawMeasurement(QStringLiteral("P1"), QStringLiteral("s1"), 1, 1);
    sim->addRawMeasurement(QStringLiteral("P1"), QStringLiteral("s2"), 1, 2);
    // Left out: a folder without a database, one with an empty database, a loose file.
    const QString projects = QStringLiteral("/media/hda1/projects/");
    sim->writeFile(projects + QStringLiteral("Templates/project_name.txt"), "Templates");
    sim->writeFile(projects + QStringLiteral("EmptyDb/project_name.txt"), "EmptyDb");
    sim->writeFile(projects + QStringLiteral("EmptyDb/project.db"), {});
    sim->writeFile(projects + QStringLiteral("loose.db"), "x");
    auto client = quietClient();
    // Only P1 counts as a project. Templates has no database, EmptyDb has a database of zero
    // bytes, and loose.db is a file, not a folder.
    ASSERT_EQ(client->KXProject_updateProjectList(true), 1);
    const TKXProjdirData p = client->KXProject_getProjectListRecord(0);
    // The name comes back with a \r\n at its end.
    EXPECT_EQ(p.ProjectName, QStringLiteral("Line 1\r\n"));
    EXPECT_EQ(p.pathInKX, QStringLiteral("/media/hda1/projects/P1/"));
    EXPECT_EQ(p.NDataFiles, 4);

    ASSERT_TRUE(client->KXDATA_downloadFileFromProject(temp.path(), QStringLiteral("P1"), QStringLiteral("project.db")));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("project.db"))),
              sim->readFile(QStringLiteral("/media/hda1/projects/P1/project.db")));
    QStringList excluded;
    ASSERT_TRUE(client->KXDATA_downloadNewRawDataFromProject(temp.file(QStringLiteral("Rawdata")), QStringLiteral("P1"), excluded));
    EXPECT_EQ(QDir(temp.file(QStringLiteral("Rawdata"))).entryList(QDir::Files).size(), 4);

    // A round trip of one protocol: up to /home/root/protocols, back down into another folder,
    // then deleted on the instrument.
    const QString local = temp.write(QStringLiteral("up/a.xml"), QByteArrayLiteral("<Protocol><Name>a</Name></Protocol>"));
    ASSERT_TRUE(client->KXProtocol_putProtocolFileByName(local, false));
    EXPECT_EQ(sim->readFile(QStringLiteral("/home/root/protocols/a.xml")), readFileBytes(local));
    QDir().mkpath(temp.file(QStringLiteral("down")));
    ASSERT_TRUE(client->KXProtocol_getProtocolFileByName(QStringLiteral("a.xml"), temp.file(QStringLiteral("down"))));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("down/a.xml"))), readFileBytes(local));
    ASSERT_TRUE(client->KXProtocol_deleteProtocolFileByName(QStringLiteral("a.xml")));
    EXPECT_FALSE(sim->exists(QStringLiteral("/home/root/protocols/a.xml")));
    // Cleanup for the shared simulator, including the folders the listing left out.
    for (const char* name : {"P1", "Templates", "EmptyDb"})
        QDir(sim->path(projects + QLatin1String(name))).removeRecursively();
    QFile::remove(sim->path(projects + QStringLiteral("loose.db")));
}

TEST_F(SimulatorLink, PutGetAndRemoveGiveTheirFailureTexts)
{
    auto client = quietClient();
    client->setKXError_reportError(true);
    const QString notes = temp.write(QStringLiteral("notes.txt"), "n");
    // A file without the .xml suffix is refused before any transfer, and the message names the
    // local path.
    EXPECT_FALSE(client->KXProtocol_putProtocolFileByName(notes, false));
    EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("Source File error: ") + notes});

    ASSERT_TRUE(sim->writeFile(QStringLiteral("/home/root/protocols/p.xml"), "old"));
    const QString local = temp.write(QStringLiteral("p.xml"), "<Protocol><Name>new</Name><SpreadFile>s</SpreadFile></Protocol>");
    prompter.messages.clear();
    // p.xml already exists on the instrument and overwrite is off. Three messages come, the file
    // keeps its old bytes, and the call with overwrite on at the next step replaces it.
    EXPECT_FALSE(client->KXProtocol_putProtocolFileByName(local, false));
    ASSERT_EQ(prompter.messages.size(), 3);
    EXPECT_EQ(prompter.messages[0], QStringLiteral("File exists or could not open file "));
    EXPECT_EQ(sim->readFile(QStringLiteral("/home/root/protocols/p.xml")), QByteArray("old"));
    EXPECT_TRUE(client->KXProtocol_putProtocolFileByName(local, true));
    EXPECT_EQ(sim->readFile(QStringLiteral("/home/root/protocols/p.xml")), readFileBytes(local));

    // The summary of one file, fully analysed.
    const TKXData summary = client->KXXML_updateXMLForFile(QStringLiteral("p.xml"));
    EXPECT_EQ(summary.Filename, QStringLiteral("p.xml"));
    EXPECT_EQ(summary.Name, QStringLiteral("new"));
    EXPECT_TRUE(summary.isProtocol);
    prompter.messages.clear();
    // There is no p.txt on the instrument, so the analysis reports that it could not open it.
    client->KXXML_updateXMLForFile(QStringLiteral("p.txt"));
    EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("Could not open file for analysis")});

    // "readme" has no .xml: the removal goes to the folder itself and fails.
    prompter.messages.clear();
    EXPECT_FALSE(client->KXProtocol_deleteProtocolFileByName(QStringLiteral("readme")));
    EXPECT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(sim->exists(QStringLiteral("/home/root/protocols")));
    // The spread delete also removes p.xml: spreads and protocols share the /home/root/protocols
    // folder.
    EXPECT_TRUE(client->KXSpread_deleteSpreadFileByName(QStringLiteral("p.xml")));
    EXPECT_FALSE(sim->exists(QStringLiteral("/home/root/protocols/p.xml")));
    prompter.messages.clear();
    // Fetching the file just deleted fails with one message and leaves no .part file in the
    // target.
    EXPECT_FALSE(client->KXProtocol_getProtocolFileByName(QStringLiteral("p.xml"), temp.path()));
    EXPECT_EQ(prompter.messages.size(), 1);
    EXPECT_FALSE(QFile::exists(temp.file(QStringLiteral("p.xml.part"))));

    // Update packages: only plain names go to the instrument.
    const QString hostile = temp.write(QStringLiteral("a;reboot;.tar"), "t");
    prompter.messages.clear();
    // The ';' in the name makes the client refuse the package before anything is sent.
    EXPECT_FALSE(client->KXUpgrade_uploadUpgradeArchive(hostile, true));
    EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("Archive name error: ") + hostile});
    const QString package = temp.write(QStringLiteral("sw-2.1.tar"), "package");
    // A plain name ending in .tar goes through and lands in /updates.
    EXPECT_TRUE(client->KXUpgrade_uploadUpgradeArchive(package, true));
    EXPECT_EQ(sim->readFile(QStringLiteral("/updates/sw-2.1.tar")), QByteArray("package"));
}

// The package name later goes into the instrument's shell commands: the client itself lets only
// whole plain names through. The comments say which weaker rules would let a bad name pass: one
// that finds a plain name anywhere in the text ("unanchored"), or one anchored at one end only.
TEST_F(SimulatorLink, UpdatePackagesGoUpOnlyUnderAWholePlainName)
{
    struct Case {
        QString name;
        bool accepted;
    };
    // Going by the table's expectations: only letters, digits and a few marks such as '-', '_',
    // '+' and '.' are accepted. There must be at least one character before ".tar", and the name
    // must end in ".tar" itself. So ".tar" and "a.tar.gz" are refused.
    const std::vector<Case> cases = {
        {QStringLiteral("kx-update-2.1.tar"), true},
        {QStringLiteral("a.tar"), true},
        {QStringLiteral("KX_fw+1.0-rc2.tar"), true},
        {QStringLiteral("x;reboot;a.tar"), false},      // unanchored; end only
        {QStringLiteral("a.tar;reboot;b.tar"), false},  // unanchored; start only
        {QStringLiteral("x y.tar"), false},             // unanchored; end only
        {QStringLiteral("$(reboot)a.tar"), false},      // unanchored; end only
        {QStringLiteral("it's.tar"), false},            // unanchored; end only
        {QStringLiteral("a\nb.tar"), false},            // unanchored; end only
        {QStringLiteral("a;reboot;.tar"), false},
        {QStringLiteral(".tar"), false},
        {QStringLiteral("a.tar.gz"), false},
    };
    auto client = quietClient();
    client->setKXError_reportError(true);
    const QDir updates(sim->path(QStringLiteral("/updates")));
    // A snapshot of /updates, hidden entries included. After each case it must look the same:
    // accepted uploads are removed at once, and refused ones must leave nothing, not even a hidden
    // partial file.
    const QStringList before = updates.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The file's content is its own name, so an accepted upload can be matched byte for byte.
        const QString local = temp.write(QStringLiteral("packages/") + c.name, c.name.toUtf8());
        prompter.messages.clear();
        EXPECT_EQ(client->KXUpgrade_uploadUpgradeArchive(local, true), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(sim->readFile(QStringLiteral("/updates/") + c.name), c.name.toUtf8());
            QFile::remove(sim->path(QStringLiteral("/updates/") + c.name));
        } else {
            EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("Archive name error: ") + local});
        }
        EXPECT_EQ(updates.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
}

TEST_F(SimulatorLink, SpreadAndProtocolListsAndTheSerialNumber)
{
    // With Tx 1 2 and Rx 3 4, the analysis should give minTX 1 and maxRX 4. The spaces around the
    // numbers test that padding is ignored.
    sim->writeFile(QStringLiteral("/home/root/protocols/proto.xml"),
                   "<Protocol><Name> P </Name><SpreadFile>s.xml</SpreadFile><Measure><Tx> 1 2 </Tx><Rx> 3 4 </Rx></Measure></Protocol>");
    sim->writeFile(QStringLiteral("/home/root/protocols/s.xml"),
                   "<Spread><Name>S</Name><Cable><Electrode><Id>1</Id><SwitchAddress>7</SwitchAddress></Electrode></Cable></Spread>");
    // other.txt is not XML, so each list holds exactly one record.
    sim->writeFile(QStringLiteral("/home/root/protocols/other.txt"), "x");
    auto client = quietClient();
    client->setKXProtocol_analyzeProtocols(true);
    client->setKXSpread_analyzeSpreads(true);
    ASSERT_EQ(client->KXProtocol_updateProtocolList(), 1);
    const TKXData p = client->KXProtocol_getProtocolListRecord(0);
    EXPECT_EQ(p.Filename, QStringLiteral("proto.xml"));
    EXPECT_EQ(p.minTX, 1);
    EXPECT_EQ(p.maxRX, 4);
    ASSERT_EQ(client->KXSpread_updateSpreadList(), 1);
    const TKXData s = client->KXSpread_getSpreadListRecord(0);
    EXPECT_EQ(s.cableConfig, QStringLiteral("1"));
    EXPECT_EQ(s.maxSwitchAddress, 7);

    // The serial number file holds the simulator's serial followed by a newline.
    ASSERT_TRUE(client->downloadBrontavaneSerialNumberFile(temp.path()));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("serialnumber.txt"))), sim->serial().toLatin1() + '\n');
    for (const char* name : {"proto.xml", "s.xml", "other.txt"})
        QFile::remove(sim->path(QStringLiteral("/home/root/protocols/") + QLatin1String(name)));
}

TEST_F(SimulatorLink, TransfersReportRisingPercentsAndCanBeAborted)
{
    // 17 bytes past 1 MiB, so the file does not end on a whole number of chunks and the last short
    // piece is tested.
    const QByteArray data(1024 * 1024 + 17, 'd');
    ASSERT_TRUE(sim->writeFile(QStringLiteral("/updates/one.bin"), data));
    ASSERT_EQ(sftp.Connect(sim->host(), 22), 1);
    ASSERT_EQ(sftp.AuthenticatePw(QStringLiteral("root"), sim->password()), 1);
    ASSERT_EQ(sftp.InitializeSftp(), 1);
    std::vector<int> percents;
    int checks = 0;
    sftp.OnPercentDone = [&](int p) { percents.push_back(p); };
    sftp.OnAbortCheck = [&](bool&) { ++checks; };
    sftp.HeartbeatMs = 0;
    ASSERT_EQ(sftp.DownloadFileByName(QStringLiteral("/updates/one.bin"), temp.file(QStringLiteral("one.bin"))), 1);
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("one.bin"))), data);
    ASSERT_FALSE(percents.empty());
    // Sorted and no two neighbours equal means the percents strictly rise, ending at 100.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end()); // each value once
    EXPECT_EQ(percents.back(), 100);
    EXPECT_GT(checks, 0);

    // Upload with rising percents; then an aborted download leaves nothing behind.
    percents.clear();
    // `createNew` makes the open fail when the file already exists; the check after the upload
    // relies on that.
    const QString handle = sftp.OpenFile(QStringLiteral("/updates/back.bin"), QStringLiteral("writeOnly"), QStringLiteral("createNew"));
    ASSERT_FALSE(handle.isEmpty());
    ASSERT_EQ(sftp.UploadFile(handle, temp.file(QStringLiteral("one.bin"))), 1);
    ASSERT_EQ(sftp.CloseHandle(handle), 1);
    EXPECT_EQ(sim->readFile(QStringLiteral("/updates/back.bin")), data);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(sftp.OpenFile(QStringLiteral("/updates/back.bin"), QStringLiteral("writeOnly"), QStringLiteral("createNew")).isEmpty());
    // Every abort check asks to stop, so the download fails at its first check.
    sftp.OnAbortCheck = [](bool& abort) { abort = true; };
    EXPECT_EQ(sftp.DownloadFileByName(QStringLiteral("/updates/one.bin"), temp.file(QStringLiteral("again.bin"))), 0);
    EXPECT_EQ(sftp.LastErrorText(), QStringLiteral("Aborted"));
    // The abort leaves neither again.bin nor a hidden partial file. The listing is sorted by name,
    // so known_hosts comes before one.bin.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("known_hosts")} + QStringList{QStringLiteral("one.bin")});
    QFile::remove(sim->path(QStringLiteral("/updates/one.bin")));
    QFile::remove(sim->path(QStringLiteral("/updates/back.bin")));
}

// The channel as the download sees it, but giving at most `most` bytes at a time. The channel
// gets a buffer of exactly the room it is told of (so that a write past it is caught) and must
// give no more than that.
class TakeAtMost : public SftpStream {
public:
    TakeAtMost(LibsshSftpChannel& channel, qint64 most) : _channel(channel), _most(most) {}
    bool send(const QByteArray& bytes, QString& error) override { return _channel.send(bytes, error); }
    qint64 receive(char* buffer, qint64 capacity, int timeoutMs, QString& error) override
    {
        // The room is the smaller of what the caller offers and the cap. For example, a capacity
        // of 1 MiB with `most` 4093 gives 4093.
        const qint64 room = qMin(capacity, _most);
        // A separate buffer of exactly `room` bytes, left uninitialised, so memory tools catch a
        // write past it that the caller's larger buffer would hide.
        const auto exact = std::make_unique_for_overwrite<char[]>(size_t(room));
        const qint64 n = _channel.receive(exact.get(), room, timeoutMs, error);
        // A count above the room means the channel claims more bytes than it was allowed to write.
        // The read is failed.
        if (n > room) {
            ADD_FAILURE() << "the channel gave " << n << " bytes for a room of " << room;
            return -1;
        }
        // Zero or a negative result is passed back untouched, and `taken` counts only bytes really
        // handed on.
        if (n > 0) {
            std::memcpy(buffer, exact.get(), size_t(n));
            taken += n;
        }
        return n;
    }
    // Running total of bytes handed to the download; the stop condition of the reopening test
    // reads it.
    qint64 taken = 0;

private:
    LibsshSftpChannel& _channel;
    qint64 _most;
};

// The channel reads ahead of the download, in pieces that do not line up with what the download
// takes: files of bytes that do not repeat, around and beyond that read-ahead, fetched in one
// batch, each arrive whole and in order however little is taken at a time.
TEST_F(SimulatorLink, ABatchOfFilesBeyondTheChannelsReadAheadArrivesByteForByte)
{
    // File sizes are chosen around the channel's read-ahead: above twice it, exactly it, just
    // under a 128 KiB read, empty, and tiny.
    constexpr qint64 ahead = LibsshSftpChannel::ReceiveWindow;
    const struct {
        const char* name;
        qint64 bytes;
    } files[] = {
        {"more_than_two_read_aheads.bin", 2 * ahead + 12345},
        {"empty.bin", 0},
        {"one_byte_less_than_a_read.bin", 128 * 1024 - 1},
        {"one_read_ahead.bin", ahead},
        {"a_few_bytes.bin", 7},
    };
    std::vector<SftpDownload> batch;
    std::vector<QByteArray> contents;
    quint32 seed = 1;
    for (const auto& f : files) {
        // Three spare bytes so that `size / 4` whole words cover every wanted byte. For example, 7
        // bytes gives a 10-byte buffer and 2 words (8 bytes), which is then cut to 7. An empty
        // file gives 3 bytes and 0 words.
        QByteArray bytes(f.bytes + 3, Qt::Uninitialized);
        // A new seed for each file, so no two files share content and a mix-up between files
        // shows.
        QRandomGenerator(seed++).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        bytes.truncate(f.bytes);
        const QString remote = QStringLiteral("/updates/") + QLatin1String(f.name);
        ASSERT_TRUE(sim->writeFile(remote, bytes));
        batch.push_back(SftpDownload{remote, temp.file(QLatin1String(f.name))});
        contents.push_back(bytes);
    }
    LibsshConnection connection;
    QString error;
    ASSERT_TRUE(connection.connect(sim->host(), 22, 10000, error)) << error.toStdString();
    ASSERT_TRUE(connection.authenticate(QStringLiteral("root"), sim->password(), error)) << error.toStdString();
    // A piece of a packet, and about what the download takes at a time.
    for (const qint64 most : {qint64(4093), qint64(1024 * 1024)}) {
        // A new channel for each cap, on the same authenticated connection.
        LibsshSftpChannel channel;
        ASSERT_TRUE(channel.open(connection.session(), error)) << error.toStdString();
        TakeAtMost stream(channel, most);
        SftpBatchDownload download(stream);
        ASSERT_TRUE(download.handshake(error)) << error.toStdString();
        // Preset to a non-empty text, so a file whose callback never comes fails the empty-error
        // check.
        std::vector<QString> errors(batch.size(), QStringLiteral("not reported"));
        download.run(batch, [&](size_t i, const QString& e) { errors[i] = e; });
        for (size_t i = 0; i < batch.size(); ++i) {
            EXPECT_EQ(errors[i], QString()) << files[i].name << " taking " << most;
            const QByteArray got = readFileBytes(batch[i].localPath);
            EXPECT_EQ(got.size(), contents[i].size()) << files[i].name << " taking " << most;
            // Compared with `==` rather than `EXPECT_EQ`, so a mismatch does not print megabytes
            // of bytes.
            EXPECT_TRUE(got == contents[i]) << files[i].name << " taking " << most << ": the bytes differ";
            // Removed so that the next pass must write each file afresh.
            QFile::remove(batch[i].localPath);
        }
    }
    // Cleanup of the shared simulator's /updates folder.
    for (const SftpDownload& f : batch)
        QFile::remove(sim->path(f.remotePath));
}

// A channel closed while it still holds bytes read ahead (a download stopped halfway) starts
// empty when it is opened again: the new handshake and download read only what the peer sends
// on the new channel.
TEST_F(SimulatorLink, AChannelClosedWithBytesReadAheadStartsEmptyWhenOpenedAgain)
{
    // 3 MiB is a multiple of 4, so `fillRange` fills every byte without spare room.
    QByteArray bytes(3 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    const QString remote = QStringLiteral("/updates/reopened.bin");
    ASSERT_TRUE(sim->writeFile(remote, bytes));
    LibsshConnection connection;
    QString error;
    ASSERT_TRUE(connection.connect(sim->host(), 22, 10000, error)) << error.toStdString();
    ASSERT_TRUE(connection.authenticate(QStringLiteral("root"), sim->password(), error)) << error.toStdString();
    // One channel object is used for both downloads; only close and open come between them.
    LibsshSftpChannel channel;
    ASSERT_TRUE(channel.open(connection.session(), error)) << error.toStdString();
    {
        // Taken a piece of a packet at a time and stopped once some of the file came: the
        // channel has read more than was taken.
        TakeAtMost stream(channel, 4093);
        SftpBatchDownload download(stream);
        ASSERT_TRUE(download.handshake(error)) << error.toStdString();
        // Stops once more than 256 KiB have been handed on, well before the 3 MiB file ends, while
        // the channel still holds bytes read ahead.
        download.abortRequested = [&] { return stream.taken > 256 * 1024; };
        QStringList errors;
        download.run({SftpDownload{remote, temp.file(QStringLiteral("stopped.bin"))}},
                     [&](size_t, const QString& e) { errors << e; });
        // The one file of the batch is reported as aborted.
        ASSERT_EQ(errors, QStringList{QStringLiteral("Aborted")});
    }
    // Closing must drop the bytes read ahead. Otherwise the new handshake would first read
    // leftovers of the old download.
    channel.close();
    ASSERT_TRUE(channel.open(connection.session(), error)) << error.toStdString();
    TakeAtMost stream(channel, 4093);
    SftpBatchDownload download(stream);
    ASSERT_TRUE(download.handshake(error)) << error.toStdString();
    QStringList errors;
    download.run({SftpDownload{remote, temp.file(QStringLiteral("again.bin"))}}, [&](size_t, const QString& e) { errors << e; });
    // One empty error text means the single file arrived.
    EXPECT_EQ(errors, QStringList{QString()});
    EXPECT_TRUE(readFileBytes(temp.file(QStringLiteral("again.bin"))) == bytes) << "the bytes differ";
    QFile::remove(temp.file(QStringLiteral("again.bin")));
    // Cleanup for the shared simulator.
    QFile::remove(sim->path(remote));
}

} // namespace
