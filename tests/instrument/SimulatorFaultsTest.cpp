// Bad peers and bad input against the simulated instrument: host keys, refused and dying
// connections, idle commands, an instrument that stops answering, hostile names, hostile XML, a full
// local disk, 64-bit sizes.
#include "common/KXException.h"
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/KXRemoteSH.h"
#include "instrument/KX_DataTransfer.h"
#include "instrument/link/LibsshSftp.h"
#include "instrument/link/LibsshSsh.h"
#include "instrument/link/SftpBatchDownload.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/instrument-sim/SilenceWatchdog.h"
#include "tests/instrument/SimulatorClientSupport.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary folder, and the known-hosts file is pointed into it before the
// body runs. The password and known-hosts settings are set through static calls, so TearDown puts
// both back; otherwise they would carry into the next test.
class SimulatorFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstrumentLinkSettings::setKnownHostsFile(knownHosts());
    }
    void TearDown() override
    {
        InstrumentLinkSettings::setRootPassword({});
        InstrumentLinkSettings::setKnownHostsFile({});
    }
    // The file lies in a "config" subfolder of the temporary folder. The first test checks that it
    // appears only once a key has been accepted.
    QString knownHosts() const { return temp.file(QStringLiteral("config/instruments.known_hosts")); }
    // Logged in over SFTP, the host key trusted beforehand.
    void open(InstrumentSim& sim, LibsshSftp& sftp)
    {
        // The key is trusted before Connect, so no question reaches the prompter. These ASSERTs
        // return only from this helper, not from the calling test, which then goes on with a link
        // that failed.
        sim.trustHostKey(knownHosts());
        ASSERT_EQ(sftp.Connect(sim.host(), 22), 1) << sftp.LastErrorText().toStdString();
        ASSERT_EQ(sftp.AuthenticatePw(QStringLiteral("root"), sim.password()), 1) << sftp.LastErrorText().toStdString();
        ASSERT_EQ(sftp.InitializeSftp(), 1) << sftp.LastErrorText().toStdString();
    }
    // With report false, the client's errors reach no message box, so the prompter's lists stay
    // empty.
    std::unique_ptr<KXClass> client(InstrumentSim& sim, SftpComponent* sftp, bool report = true)
    {
        return simulatorClient(sim, sftp, knownHosts(), report);
    }

    FakePrompter prompter;
    TempFolder temp;
};

TEST_F(SimulatorFaults, HostKeyIsTrustedOnFirstUseAndAChangedKeyIsRefusedBeforeAnyPassword)
{
    // The file's text after the key was accepted, kept so the end of the test can show that the
    // refused key rewrote nothing.
    QString knownHostsText;
    {
        // Scoped so this simulator is destroyed before the second one starts and takes the same
        // address with a new key.
        InstrumentSim sim;
        KX_START_SIM_OR_SKIP(sim);
        LibsshSftp sftp;
        // Declined: nothing stored, no password sent.
        prompter.answers = {PromptAnswer::No};
        // A declined key makes Connect return 0.
        EXPECT_EQ(sftp.Connect(sim.host(), 22), 0);
        ASSERT_EQ(prompter.questions.size(), 1);
        EXPECT_TRUE(prompter.questions[0].contains(sim.hostKeyFingerprint())) << prompter.questions[0].toStdString();
        EXPECT_FALSE(QFile::exists(knownHosts()));
        // Accepted: stored in the program's own file, and asked only once.
        prompter.answers = {PromptAnswer::Yes};
        ASSERT_EQ(sftp.Connect(sim.host(), 22), 1) << sftp.LastErrorText().toStdString();
        ASSERT_TRUE(QFile::exists(knownHosts()));
        // No answers are queued, so a second question would find none; the count staying at 2 (one
        // declined, one accepted) shows the stored key was used.
        ASSERT_EQ(sftp.Connect(sim.host(), 22), 1);
        EXPECT_EQ(prompter.questions.size(), 2);
        EXPECT_EQ(sftp.AuthenticatePw(QStringLiteral("root"), sim.password()), 1);
        knownHostsText = QString::fromLatin1(readFileBytes(knownHosts()));
    }
    // The same address with another key (a new run of the simulator).
    InstrumentSim other;
    KX_START_SIM_OR_SKIP(other);
    InstrumentLinkSettings::setRootPassword(other.password());
    KXClass kxc(nullptr, nullptr);
    LibsshSftp sftp;
    KXClass client(&sftp, nullptr);
    client.setKXError_reportError(true);
    client.setKXError_verboseError(true);
    client.setKXError_raiseExceptionOnError(false);
    client.setHostname(other.host());
    // The client connects through initComm, not Connect, so the changed key is refused on the
    // client's own path.
    EXPECT_EQ(client.KXComm_initComm(), 0);
    EXPECT_FALSE(client.KXComm_isInitialized());
    ASSERT_FALSE(prompter.messages.isEmpty());
    EXPECT_TRUE(prompter.messages[0].contains(QStringLiteral("has changed"))) << prompter.messages[0].toStdString();
    EXPECT_EQ(prompter.questions.size(), 2); // no trust question for a changed key
    EXPECT_EQ(QString::fromLatin1(readFileBytes(knownHosts())), knownHostsText);
    // The simulator's sshd log holds no password prompt, so the refusal came before any password
    // was sent.
    EXPECT_FALSE(other.sshdLog().contains(QStringLiteral("password for")));
}

TEST_F(SimulatorFaults, AKeyThatCannotBeStoredFailsTheConnect)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    // The small disk is filled, so writing the known-hosts file on it fails with the system's "No
    // space left on device".
    SmallDisk disk;
    ASSERT_TRUE(disk.mounted()) << disk.reason().toStdString();
    disk.fill();
    InstrumentLinkSettings::setKnownHostsFile(disk.file(QStringLiteral("instruments.known_hosts")));
    InstrumentLinkSettings::setRootPassword(sim.password());
    LibsshSftp sftp;
    KXClass client(&sftp, nullptr);
    client.setKXError_reportError(true);
    client.setKXError_verboseError(true);
    client.setKXError_raiseExceptionOnError(false);
    client.setHostname(sim.host());
    // The user trusts the key, but it cannot be written down: no connection, and it says why.
    prompter.answers = {PromptAnswer::Yes};
    EXPECT_EQ(client.KXComm_initComm(), 0);
    EXPECT_FALSE(client.KXComm_isInitialized());
    // The failure is classified as a host-key refusal, both by the client and by the SFTP
    // component's LastRefusal.
    EXPECT_TRUE(client.KXComm_hostKeyRefused());
    EXPECT_EQ(sftp.LastRefusal(), LinkRefusal::HostKey);
    ASSERT_EQ(prompter.questions.size(), 1);
    ASSERT_EQ(prompter.messages.size(), 1) << prompter.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("Could not store the host key of the instrument")))
        << prompter.messages[0].toStdString();
    EXPECT_TRUE(prompter.messages[0].contains(QStringLiteral("No space left on device")))
        << prompter.messages[0].toStdString();
    EXPECT_FALSE(sim.sshdLog().contains(QStringLiteral("password for")));
    // Nothing half-written is taken for a trusted key: the next connect asks again.
    prompter.answers = {PromptAnswer::No};
    // Only one answer, No, is queued. A second question shows the key was not taken as trusted
    // from a partly written file.
    EXPECT_EQ(sftp.Connect(sim.host(), 22), 0);
    EXPECT_EQ(prompter.questions.size(), 2);
}

TEST_F(SimulatorFaults, RefusedConnectionAndWrongPasswordAreReported)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    LibsshSftp sftp;
    {
        // Nothing listens on this address of the private loopback.
        KXClass c(&sftp, nullptr);
        // The usual error settings: report through the prompter, verbose, no exceptions.
        c.setKXError_reportError(true);
        c.setKXError_verboseError(true);
        c.setKXError_raiseExceptionOnError(false);
        c.setHostname(QStringLiteral("127.0.0.9"));
        EXPECT_EQ(c.KXComm_initComm(), 0);
        ASSERT_FALSE(prompter.messages.isEmpty());
        EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("Could not connect to 127.0.0.9"))) << prompter.messages[0].toStdString();
    }
    // Cleared so the checks below see only the messages of the wrong password.
    prompter.messages.clear();
    auto c = client(sim, &sftp);
    // Set after client() has stored the right one, so only this login is refused.
    InstrumentLinkSettings::setRootPassword(QStringLiteral("not-the-password"));
    EXPECT_EQ(c->KXComm_initComm(), 0);
    EXPECT_FALSE(c->KXComm_isInitialized());
    EXPECT_TRUE(prompter.messages.contains(QStringLiteral("Authentication failed: the login or password was refused")))
        << prompter.messages.join(QLatin1Char('|')).toStdString();
    // The refused password never appears in any message shown to the user.
    for (const QString& m : prompter.messages)
        EXPECT_FALSE(m.contains(QStringLiteral("not-the-password")));
    // Opening again frees the earlier session and works with the right password.
    InstrumentLinkSettings::setRootPassword(sim.password());
    // Two initComm calls in a row both return 1: the second opens a new session in place of the
    // first.
    EXPECT_EQ(c->KXComm_initComm(), 1);
    EXPECT_EQ(c->KXComm_initComm(), 1);
    EXPECT_TRUE(c->KXComm_isInitialized());
}

TEST_F(SimulatorFaults, IdleCommandTimesOutWithTheComponentsText)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    sim.trustHostKey(knownHosts());
    LibsshSsh ssh;
    KXRemoteSHClass remote(&ssh, sim.host(), QStringLiteral("root"), sim.password());
    // 300 ms of idle time is far shorter than the command's three-second sleep, so the command
    // ends with an idle time-out and returns an empty string.
    remote.setTimeout(300);
    EXPECT_EQ(remote.cmd(QStringLiteral("sleep 3; echo late")), QString());
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].contains(QStringLiteral("idle time-out"))) << prompter.messages[0].toStdString();
    // The next command connects anew.
    remote.setTimeout(5000);
    // The output comes back with "\r\n" after it, and the command reconnects after the time-out.
    EXPECT_EQ(remote.cmd(QStringLiteral("echo ok")), QStringLiteral("ok\r\n"));
    // One case: an empty command returns nothing and gives exactly the one message shown.
    for (const auto& [command, message] : {std::pair{QString(), QStringLiteral("No command supplied")}}) {
        prompter.messages.clear();
        EXPECT_EQ(remote.cmd(command), QString());
        EXPECT_EQ(prompter.messages, QStringList{message});
    }
    // An empty host name is caught before any connection is tried.
    KXRemoteSHClass noHost(&ssh, QString(), QStringLiteral("root"), sim.password());
    prompter.messages.clear();
    EXPECT_EQ(noHost.cmd(QStringLiteral("echo")), QString());
    EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("No hostname supplied")});
}

TEST_F(SimulatorFaults, EverySftpCallOnAnInstrumentThatStopsAnsweringEndsWithTheIdleTimeOutAndTheNextLinkWorks)
{
    // Project path on the simulated instrument. Each case addresses a file or folder below it.
    const QString project = QStringLiteral("/media/hda1/projects/P/");
    // A 300 KiB local file for the upload case.
    const QString upload = temp.file(QStringLiteral("upload.bin"));
    {
        QFile file(upload);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray(300 * 1024, 'u')), 300 * 1024);
    }
    // Counter for the remove case. The call on the stopped instrument removes gone0.xml (counter 0
    // to 1), and that removal may still happen once the instrument goes on. The later call
    // therefore targets gone1.xml, so its success does not depend on the first.
    int removals = 0;
    // What is open on the instrument before it stops answering: the call's handle.
    enum class Opened { Nothing, NameFile, Folder, NewFile };
    // maxSessions is the simulator's limit on sessions; the cases with 1 say "one channel". Opened
    // is what must be open before the call runs, and its handle is passed to the call.
    struct Case {
        const char* what;
        int maxSessions;
        Opened opened;
        std::function<bool(LibsshSftp&, const QString& handle)> call; // true when it worked
    };
    const Case cases[] = {
        {"look at a folder", 100, Opened::Nothing, [&](LibsshSftp& s, const QString&) { return s.LstatPath(project + QStringLiteral("RawData")).has_value(); }},
        {"size of a file", 100, Opened::Nothing, [&](LibsshSftp& s, const QString&) { return s.GetFileSize64(project + QStringLiteral("project.db")) > 0; }},
        {"open a folder", 100, Opened::Nothing, [&](LibsshSftp& s, const QString&) { return !s.OpenDir(project + QStringLiteral("RawData")).isEmpty(); }},
        {"read a folder", 100, Opened::Folder, [](LibsshSftp& s, const QString& h) { return s.ReadDir(h).has_value(); }},
        {"open a file", 100, Opened::Nothing,
         [&](LibsshSftp& s, const QString&) { return !s.OpenFile(project + QStringLiteral("project_name.txt"), QStringLiteral("readOnly"), QStringLiteral("openExisting")).isEmpty(); }},
        {"read a text", 100, Opened::NameFile, [](LibsshSftp& s, const QString& h) { return !s.ReadFileText(h, 1000, QStringLiteral("ansi")).isEmpty(); }},
        {"upload", 100, Opened::NewFile, [&](LibsshSftp& s, const QString& h) { return s.UploadFile(h, upload) == 1; }},
        // The stopped instrument still removes the first when it goes on.
        {"remove", 100, Opened::Nothing,
         [&](LibsshSftp& s, const QString&) { return s.RemoveFile(QStringLiteral("/home/root/protocols/gone%1.xml").arg(removals++)) == 1; }},
        {"close", 100, Opened::NameFile, [](LibsshSftp& s, const QString& h) { return s.CloseHandle(h) == 1; }},
        {"download", 100, Opened::Nothing,
         [&](LibsshSftp& s, const QString&) { return s.DownloadFileByName(project + QStringLiteral("project.db"), temp.file(QStringLiteral("project.db"))) == 1; }},
        {"one channel: read a folder", 1, Opened::Folder, [](LibsshSftp& s, const QString& h) { return s.ReadDir(h).has_value(); }},
        {"one channel: read a text", 1, Opened::NameFile, [](LibsshSftp& s, const QString& h) { return !s.ReadFileText(h, 1000, QStringLiteral("ansi")).isEmpty(); }},
        {"one channel: download", 1, Opened::Nothing,
         [&](LibsshSftp& s, const QString&) { return s.DownloadFileByName(project + QStringLiteral("project.db"), temp.file(QStringLiteral("project.db"))) == 1; }},
    };
    // Each case gets a new simulator with the same project, one raw measurement and the two files
    // to remove.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstrumentSim::Options options;
        options.maxSessions = c.maxSessions;
        InstrumentSim sim(options);
        KX_START_SIM_OR_SKIP(sim);
        sim.addProject(QStringLiteral("P"), QStringLiteral("Line"));
        sim.addRawMeasurement(QStringLiteral("P"), QStringLiteral("s1"), 1, 1);
        for (const char* name : {"gone0.xml", "gone1.xml"})
            sim.writeFile(QStringLiteral("/home/root/protocols/") + QLatin1String(name), "<Protocol/>");
        // Opens what the case needs and returns its handle, or an empty string when nothing is
        // needed. It is called again after reconnecting, because the first handle belongs to the
        // dropped link.
        const auto openWhat = [&](LibsshSftp& s) {
            switch (c.opened) {
            case Opened::Nothing: return QString();
            case Opened::NameFile: return s.OpenFile(project + QStringLiteral("project_name.txt"), QStringLiteral("readOnly"), QStringLiteral("openExisting"));
            case Opened::Folder: return s.OpenDir(project + QStringLiteral("RawData"));
            case Opened::NewFile: return s.OpenFile(QStringLiteral("/home/root/protocols/up.bin"), QStringLiteral("writeOnly"), QStringLiteral("createTruncate"));
            }
            return QString();
        };
        LibsshSftp sftp;
        sftp.IdleTimeoutMs = 2000; // well above a loaded machine's answer, well below the watchdog
        QStringList notices;
        sftp.OnNotice = [&](const QString& line) { notices << line; };
        open(sim, sftp);
        QString handle = openWhat(sftp);
        // A handle must exist exactly when the case opened something; otherwise the call below
        // would test the wrong failure.
        ASSERT_EQ(handle.isEmpty(), c.opened == Opened::Nothing) << sftp.LastErrorText().toStdString();

        // Sessions are stopped, not killed: the link stays up but nothing answers, so only the
        // component's own idle time-out can end the call.
        sim.stopSessions();
        // The watchdog bounds the test itself. If it fires, the call did not end by its own
        // time-out.
        SilenceWatchdog watchdog(sim, 30);
        EXPECT_FALSE(c.call(sftp, handle));
        watchdog.end();
        EXPECT_FALSE(watchdog.fired) << "the call waited until the instrument went on";
        // The error names the shared StoppedAnswering text.
        EXPECT_TRUE(sftp.LastErrorText().contains(SftpBatchDownload::StoppedAnswering)) << sftp.LastErrorText().toStdString();
        // The link is both given up and dropped, so the component does not reuse it.
        EXPECT_TRUE(sftp.LinkGivenUp());
        EXPECT_TRUE(sftp.LinkDropped());
        // With more than one session allowed, no notice is expected. With one channel a notice may
        // come, so it is not checked.
        if (c.maxSessions > 1) {
            EXPECT_TRUE(notices.isEmpty()) << "a silent peer has refused no channel: " << notices.join('|').toStdString();
        }
        // The calls after it fail at once (an answer may still be owed on the link), saying why.
        EXPECT_FALSE(sftp.LstatPath(project).has_value());
        EXPECT_TRUE(sftp.LastErrorText().contains(SftpBatchDownload::StoppedAnswering)) << sftp.LastErrorText().toStdString();
        // Closing the stale handle also fails at once with the same reason, instead of waiting on
        // the dead link.
        if (!handle.isEmpty()) {
            EXPECT_EQ(sftp.CloseHandle(handle), 0);
            EXPECT_TRUE(sftp.LastErrorText().contains(SftpBatchDownload::StoppedAnswering)) << sftp.LastErrorText().toStdString();
        }

        // Once the instrument goes on, a new link does it.
        sim.continueSessions();
        // The same LibsshSftp object logs in anew, and LinkGivenUp is cleared by the new link.
        open(sim, sftp);
        EXPECT_FALSE(sftp.LinkGivenUp());
        // The handle is reopened on the new link, and the same call must now succeed.
        handle = openWhat(sftp);
        EXPECT_TRUE(c.call(sftp, handle)) << sftp.LastErrorText().toStdString();
        // For the upload, the new file is closed before its bytes on the instrument are compared
        // with the local file.
        if (c.opened == Opened::NewFile) {
            sftp.CloseHandle(handle);
            EXPECT_EQ(sim.readFile(QStringLiteral("/home/root/protocols/up.bin")), readFileBytes(upload));
        }
    }
}

TEST_F(SimulatorFaults, PeerDyingMidTransferLeavesNoPartialFileAndReportsIt)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    // 32 MiB, so the transfer reports many percentages before it ends.
    const QByteArray big(32 * 1024 * 1024, 'k');
    ASSERT_TRUE(sim.writeFile(QStringLiteral("/media/hda1/projects/P/big.raw"), big));
    const QString target = temp.file(QStringLiteral("down"));
    QDir().mkpath(target);
    LibsshSftp sftp;
    open(sim, sftp);
    std::vector<int> percents;
    // Sessions are killed when exactly 10 is reported; the transfer is then cut partway.
    sftp.OnPercentDone = [&](int p) {
        percents.push_back(p);
        if (p == 10)
            sim.killSessions();
    };
    // The target folder exists but holds nothing, so an empty listing afterwards shows no partial
    // file was left.
    EXPECT_EQ(sftp.DownloadFileByName(QStringLiteral("/media/hda1/projects/P/big.raw"), target + QStringLiteral("/big.raw")), 0);
    EXPECT_FALSE(sftp.LastErrorText().isEmpty());
    // Nothing at all is left below the target, neither the file nor any temporary name.
    EXPECT_EQ(everythingBelow(target), QStringList());
    ASSERT_FALSE(percents.empty());
    // The last percentage reported stays below 100, so the download was never reported as
    // complete.
    EXPECT_LT(percents.back(), 100);

    // An upload cut off: the failure is reported, never success.
    LibsshSftp up;
    // A second component, logged in on its own, because the sessions of the first were killed.
    open(sim, up);
    const QString local = temp.write(QStringLiteral("big.xml"), big);
    // Reporting is off; only the false result of the upload is checked.
    auto c = client(sim, &up, false);
    up.OnPercentDone = [&](int p) {
        if (p == 10)
            sim.killSessions();
    };
    EXPECT_FALSE(c->KXProtocol_putProtocolFileByName(local, true));
}

TEST_F(SimulatorFaults, HostileRemoteNamesStayInsideTheTargetFolder)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    // Shell metacharacters in the project name. They would create /root/pwned files only if a
    // shell interpreted the name.
    const QString project = QStringLiteral("x;touch pwned;$(touch pwned2)");
    sim.addProject(project, QStringLiteral("Hostile"));
    const QString raw = QStringLiteral("/media/hda1/projects/") + project + QStringLiteral("/RawData/");
    // Names with a semicolon, a command substitution, a newline, backslashes and a leading "..",
    // all as plain characters of names on the instrument.
    const QStringList names = {QStringLiteral("a;reboot.raw"), QStringLiteral("$(id).raw"), QStringLiteral("new\nline.raw"),
                               QStringLiteral("back\\..\\slash.raw"), QStringLiteral("..raw")};
    for (const QString& name : names)
        ASSERT_TRUE(sim.writeFile(raw + QStringLiteral("s 1;$(x)/") + name, name.toUtf8()));
    // A file one folder deeper than the rest. With the five above, the project counts 6 data
    // files.
    ASSERT_TRUE(sim.writeFile(raw + QStringLiteral("s 1;$(x)/deeper/0001-000001.txt"), "deep"));
    const QString target = temp.file(QStringLiteral("target/Rawdata"));
    LibsshSftp sftp;
    auto c = client(sim, &sftp);
    ASSERT_EQ(c->KXProject_updateProjectList(true), 1);
    // 6 data files: the five names in the measurement folder plus the one in "deeper".
    EXPECT_EQ(c->KXProject_getProjectListRecord(0).NDataFiles, 6);
    QStringList excluded;
    ASSERT_TRUE(c->KXDATA_downloadNewRawDataFromProject(target, project, excluded))
        << prompter.messages.join(QLatin1Char('|')).toStdString();
    // Every file lands directly in Rawdata, the one from "deeper" too, and no measurement folder
    // is created. A backslash becomes %5C and a newline %0A, so each remote name stays a single
    // local name.
    EXPECT_EQ(everythingBelow(temp.file(QStringLiteral("target"))),
              (QStringList{QStringLiteral("Rawdata"), QStringLiteral("Rawdata/$(id).raw"), QStringLiteral("Rawdata/..raw"),
                           QStringLiteral("Rawdata/0001-000001.txt"), QStringLiteral("Rawdata/a;reboot.raw"),
                           QStringLiteral("Rawdata/back%5C..%5Cslash.raw"), QStringLiteral("Rawdata/new%0Aline.raw")}));
    // Only the local name is changed; the file's bytes are still those the instrument holds.
    EXPECT_EQ(readFileBytes(target + QStringLiteral("/new%0Aline.raw")), QByteArray("new\nline.raw"));
    // No shell ran: the raw data are walked over SFTP.
    EXPECT_FALSE(sim.exists(QStringLiteral("/root/pwned")));
    EXPECT_FALSE(sim.exists(QStringLiteral("/root/pwned2")));
    EXPECT_FALSE(sim.sshdLog().contains(QStringLiteral("exec")));
    // A project name that is not one folder name is refused.
    EXPECT_FALSE(c->KXDATA_downloadFileFromProject(temp.path(), QStringLiteral("../.."), QStringLiteral("etc/hostname")));
    EXPECT_FALSE(QFile::exists(temp.file(QStringLiteral("hostname"))));
}

TEST_F(SimulatorFaults, HostileXmlFilesGiveEmptySummariesWithoutExpansion)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    const QString folder = QStringLiteral("/home/root/protocols/");
    sim.writeFile(folder + QStringLiteral("broken.xml"), "<Protocol><Name>x</Protocol>");
    // Nested entities: c expands to 8 b, each b to 8 a, each a to 10 characters, so 640 characters
    // if expanded. Expected: not expanded, and the file is marked as not a file of this kind.
    sim.writeFile(folder + QStringLiteral("laughs.xml"),
                  "<?xml version=\"1.0\"?><!DOCTYPE Protocol [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                  "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><Protocol><Name>&c;</Name><SpreadFile>s</SpreadFile></Protocol>");
    // An external entity naming a local system file. Expected: the file is not read into the name,
    // and the file is marked the same way.
    sim.writeFile(folder + QStringLiteral("external.xml"),
                  "<?xml version=\"1.0\"?><!DOCTYPE Spread [<!ENTITY x SYSTEM \"file:///etc/shadow\">]><Spread><Name>&x;</Name></Spread>");
    // Ten bytes over the component's text limit, so reading it is refused.
    sim.writeFile(folder + QStringLiteral("huge.xml"), QByteArray(LibsshSftp::MaxTextBytes + 10, ' '));
    // 90 characters plus ".xml", 94 in all; the name must be kept whole for the file to be found.
    const QString longName = QString(90, QLatin1Char('p')) + QStringLiteral(".xml");
    sim.writeFile(folder + longName, "<Protocol><Name>long</Name><SpreadFile>s.xml</SpreadFile></Protocol>");
    LibsshSftp sftp;
    auto c = client(sim, &sftp, false);
    c->setKXProtocol_analyzeProtocols(true);
    // All five files are counted, the refused ones included.
    EXPECT_EQ(c->KXXML_updateXMLList(), 5);
    QStringList summary;
    for (const TKXData& d : c->metadataList())
        summary << d.Filename + QLatin1Char(':') + d.Datatype + QLatin1Char(':') + d.Name + QLatin1Char(':') + d.Description;
    // Sorted so the huge file's empty record ":::" comes first whatever the order of listing.
    summary.sort();
    // The long name is kept whole, so the file is found; the huge file is refused (empty record).
    EXPECT_EQ(summary, (QStringList{QStringLiteral(":::"), QStringLiteral("broken.xml:::NOT QEVA KX FILE"),
                                    QStringLiteral("external.xml:::NOT QEVA KX FILE"),
                                    QStringLiteral("laughs.xml:::NOT QEVA KX FILE"),
                                    longName + QStringLiteral(":Protocol:long:")}));
    // Only the long-named file is a valid protocol, so the protocol list holds it alone.
    EXPECT_EQ(c->KXProtocol_updateProtocolList(), 1);
    EXPECT_EQ(c->KXProtocol_getProtocolListRecord(0).Filename, longName);
    QDir().mkpath(temp.file(QStringLiteral("get")));
    EXPECT_TRUE(c->KXProtocol_getProtocolFileByName(longName, temp.file(QStringLiteral("get"))));
    EXPECT_TRUE(QFile::exists(temp.file(QStringLiteral("get/")) + longName));
}

TEST_F(SimulatorFaults, ProjectNamesLeadingOutOfTheProjectsFolderAreRefused)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    sim.addProject(QStringLiteral("P"), QStringLiteral("P"));
    ASSERT_TRUE(sim.writeFile(QStringLiteral("/media/hda1/beside.txt"), "beside the projects"));
    ASSERT_TRUE(sim.writeFile(QStringLiteral("/media/hda1/projects/loose.txt"), "in the projects folder itself"));
    LibsshSftp sftp;
    auto c = client(sim, &sftp);
    // The link is up before the cases, so each failure below comes from the name check, not from
    // connecting.
    ASSERT_EQ(c->KXComm_initComm(), 1);
    // Every one of these names a file that exists on the instrument, reached through "..".
    struct Case {
        QString project;
        QString file;
    };
    // The escaping names use "..", "." and the empty string, each reaching a file that exists.
    const std::vector<Case> cases = {
        {QStringLiteral("../../../etc"), QStringLiteral("hostname")},
        {QStringLiteral("../../../etc"), QStringLiteral("passwd")},
        {QStringLiteral("P/../../../../etc"), QStringLiteral("hostname")},
        {QStringLiteral(".."), QStringLiteral("beside.txt")},
        {QStringLiteral("."), QStringLiteral("loose.txt")},
        {QString(), QStringLiteral("loose.txt")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.project.toStdString() + " " + k.file.toStdString());
        const QString target = temp.file(QStringLiteral("down"));
        // The target is emptied and made anew for each case, so an empty listing belongs to that
        // case alone.
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        prompter.messages.clear();
        EXPECT_FALSE(c->KXDATA_downloadFileFromProject(target, k.project, k.file));
        EXPECT_EQ(everythingBelow(target), QStringList());
        // Exactly one message per refusal, naming the file.
        EXPECT_EQ(prompter.messages.size(), 1);
        EXPECT_TRUE(prompter.messages.value(0).startsWith(QStringLiteral("Could not download ") + k.file))
            << prompter.messages.join(QLatin1Char('|')).toStdString();
    }
    // The same client fetches a file of a real project into the same folder.
    EXPECT_TRUE(c->KXDATA_downloadFileFromProject(temp.file(QStringLiteral("down")), QStringLiteral("P"),
                                                  QStringLiteral("project_name.txt")));
    // The refusals left the client usable: a file of the real project downloads, alone, into the
    // same folder.
    EXPECT_EQ(everythingBelow(temp.file(QStringLiteral("down"))), QStringList{QStringLiteral("project_name.txt")});
}

// Names are taken whole as the instrument listed them: on Linux "\" and ":" are ordinary
// characters of a name, so cutting there would fetch or remove another file.
TEST_F(SimulatorFaults, ProtocolFilesAreFetchedAndRemovedByTheirWholeListedName)
{
    // Three names that would collide if cut at "\" or ":". Each file holds its own name as its
    // bytes, so each download shows which file was fetched.
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    const QString folder = QStringLiteral("/home/root/protocols/");
    const QStringList names = {QStringLiteral("a\\b.xml"), QStringLiteral("b.xml"), QStringLiteral("c:b.xml")};
    for (const QString& name : names)
        ASSERT_TRUE(sim.writeFile(folder + name, name.toUtf8()));
    ASSERT_TRUE(sim.writeFile(QStringLiteral("/home/root/outside.xml"), "outside"));
    LibsshSftp sftp;
    auto c = client(sim, &sftp);
    const QString target = temp.file(QStringLiteral("get"));
    QDir().mkpath(target);
    // Fetched by the whole name. Here a backslash becomes "_" locally, unlike the %5C of the
    // raw-data download, while ":" is kept.
    ASSERT_TRUE(c->KXProtocol_getProtocolFileByName(QStringLiteral("a\\b.xml"), target));
    ASSERT_TRUE(c->KXProtocol_getProtocolFileByName(QStringLiteral("c:b.xml"), target));
    // On the PC the name becomes one safe component; the bytes are those of the named file.
    EXPECT_EQ(everythingBelow(target), (QStringList{QStringLiteral("a_b.xml"), QStringLiteral("c:b.xml")}));
    // The contents are those of "a\b.xml", not of "b.xml", so the name was not cut at the
    // backslash.
    EXPECT_EQ(readFileBytes(target + QStringLiteral("/a_b.xml")), QByteArray("a\\b.xml"));
    EXPECT_EQ(readFileBytes(target + QStringLiteral("/c:b.xml")), QByteArray("c:b.xml"));

    // The protocol and spread deletions both act on the same protocol folder. If either cut the
    // name, it would remove b.xml, which the check below finds still whole.
    ASSERT_TRUE(c->KXProtocol_deleteProtocolFileByName(QStringLiteral("a\\b.xml")));
    ASSERT_TRUE(c->KXSpread_deleteSpreadFileByName(QStringLiteral("c:b.xml")));
    EXPECT_FALSE(sim.exists(folder + QStringLiteral("a\\b.xml")));
    EXPECT_FALSE(sim.exists(folder + QStringLiteral("c:b.xml")));
    EXPECT_EQ(sim.readFile(folder + QStringLiteral("b.xml")), QByteArray("b.xml"));

    // A name that is not one name of the protocol folder is refused, never cut down to one.
    for (const QString& name : {QStringLiteral("../outside.xml"), QStringLiteral("sub/b.xml"), QStringLiteral("/home/root/protocols/b.xml"),
                                QStringLiteral(".."), QStringLiteral("b.xml") + QChar(0) + QStringLiteral("x.xml")}) {
        // Each refused name gets one get and one delete, hence two identical messages naming it.
        SCOPED_TRACE(name.toStdString());
        prompter.messages.clear();
        EXPECT_FALSE(c->KXProtocol_getProtocolFileByName(name, target));
        EXPECT_FALSE(c->KXProtocol_deleteProtocolFileByName(name));
        // The name list covers a path out of the folder, a subfolder, an absolute path, ".." and
        // an embedded NUL.
        EXPECT_EQ(prompter.messages,
                  QStringList(2, QStringLiteral("Not a file name of the instrument's protocol folder: ") + name));
    }
    EXPECT_EQ(sim.readFile(folder + QStringLiteral("b.xml")), QByteArray("b.xml"));
    EXPECT_EQ(sim.readFile(QStringLiteral("/home/root/outside.xml")), QByteArray("outside"));
    EXPECT_EQ(everythingBelow(target), (QStringList{QStringLiteral("a_b.xml"), QStringLiteral("c:b.xml")}));
}

// With the full analysis on, a file whose number does not convert is marked bad (an empty record
// with its name) and a line names it; the files after it are still read, also with raising on:
// one bad file costs only itself.
TEST_F(SimulatorFaults, AFileWithABadNumberIsMarkedBadAndTheListGoesOn)
{
    // Two good files and two bad ones, in alphabetical order, so a bad file comes between good
    // ones and the list must go past it.
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    const QString folder = QStringLiteral("/home/root/protocols/");
    sim.writeFile(folder + QStringLiteral("a-spread.xml"),
                  "<Spread><Name>good</Name><Cable><Electrode><Id>1</Id><SwitchAddress>5</SwitchAddress></Electrode></Cable></Spread>");
    // 1e99 is not an integer value; in the protocol file below, the second value of "1 x" is not
    // one either.
    sim.writeFile(folder + QStringLiteral("b-spread.xml"),
                  "<Spread><Name>bad</Name><Cable><Electrode><Id>1e99</Id></Electrode></Cable></Spread>");
    sim.writeFile(folder + QStringLiteral("c-protocol.xml"),
                  "<Protocol><Name>bad</Name><SpreadFile>s.xml</SpreadFile><Measure><Tx>1 x</Tx></Measure></Protocol>");
    sim.writeFile(folder + QStringLiteral("d-protocol.xml"),
                  "<Protocol><Name>good</Name><SpreadFile>s.xml</SpreadFile><Measure><Tx>1 2</Tx></Measure></Protocol>");
    LibsshSftp sftp;
    auto c = client(sim, &sftp);
    QStringList lines;
    // Notices of the list go to lines instead of the prompter; the prompter must stay empty.
    c->LinkNotice = [&](KXClass*, const QString& line) { lines << line; };
    c->setKXProtocol_analyzeProtocols(true);
    c->setKXSpread_analyzeSpreads(true);
    // All four files are counted, the bad ones as empty records with their names.
    ASSERT_EQ(c->KXXML_updateXMLList(), 4);
    QStringList summary;
    for (const TKXData& d : c->metadataList())
        summary << d.Filename + QLatin1Char(':') + d.Datatype + QLatin1Char(':') + d.Name;
    summary.sort();
    EXPECT_EQ(summary, (QStringList{QStringLiteral("a-spread.xml:Spread:good"), QStringLiteral("b-spread.xml::"),
                                    QStringLiteral("c-protocol.xml::"), QStringLiteral("d-protocol.xml:Protocol:good")}));
    const QStringList badLines = {QStringLiteral("Could not analyse b-spread.xml: '1e99' is not a valid integer value"),
                             QStringLiteral("Could not analyse c-protocol.xml: 'x' is not a valid integer value")};
    lines.sort();
    EXPECT_EQ(lines, badLines);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
    // The bad files are left out of the spread and protocol lists. The values come from the good
    // files: switch address 5, and the largest of "1 2", which is 2.
    EXPECT_EQ(c->KXSpread_updateSpreadList(), 1);
    EXPECT_EQ(c->KXSpread_getSpreadListRecord(0).maxSwitchAddress, 5);
    EXPECT_EQ(c->KXProtocol_updateProtocolList(), 1);
    EXPECT_EQ(c->KXProtocol_getProtocolListRecord(0).maxTX, 2);

    // One file's summary: the bad file's record, reported the same way.
    prompter.messages.clear();
    // Analysing a single file reports its failure as a message box, not as a notice line.
    const TKXData bad = c->KXXML_updateXMLForFile(QStringLiteral("b-spread.xml"));
    EXPECT_EQ(bad.Filename, QStringLiteral("b-spread.xml"));
    EXPECT_FALSE(bad.isSpread || bad.isProtocol);
    EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("Could not analyse b-spread.xml: '1e99' is not a valid integer value")});

    // Raising on: the list still goes on to its end (the reader's conversion error never escapes).
    c->setKXError_reportError(false);
    c->setKXError_raiseExceptionOnError(true);
    lines.clear();
    try {
        EXPECT_EQ(c->KXXML_updateXMLList(), 4);
    } catch (const std::exception&) {
        ADD_FAILURE() << "one bad file ended the list";
    }
    lines.sort();
    EXPECT_EQ(lines, badLines);
}

TEST_F(SimulatorFaults, FullLocalDiskFailsTheDownloadAndLeavesNothing)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    // 256 KiB of space for a 1 MiB file, so the write runs out of room partway.
    SmallDisk disk(256 * 1024);
    ASSERT_TRUE(disk.mounted()) << disk.reason().toStdString();
    sim.addProject(QStringLiteral("P"), QStringLiteral("P"));
    sim.writeFile(QStringLiteral("/media/hda1/projects/P/RawData/s1/0001-000001_1.raw"), QByteArray(1024 * 1024, 'r'));
    LibsshSftp sftp;
    auto c = client(sim, &sftp);
    QStringList excluded;
    // The download fails, and the messages include both the general text and the system's reason.
    EXPECT_FALSE(c->KXDATA_downloadNewRawDataFromProject(disk.path(), QStringLiteral("P"), excluded));
    EXPECT_TRUE(prompter.messages.contains(QStringLiteral("Could not download rawdata.")));
    EXPECT_TRUE(prompter.messages.join(QLatin1Char('|')).contains(QStringLiteral("No space left on device")))
        << prompter.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(everythingBelow(disk.path()), QStringList());
}

TEST_F(SimulatorFaults, FilesBeyondTwoGigabytesListAndDownloadWhole)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    // A sparse 3 GB file with marks at both ends of the 2 GB boundary and at its end.
    const qint64 size = 3LL * 1024 * 1024 * 1024;
    // 3 GiB is above both 2^31 and 2^32, so any size kept in 32 bits would be wrong.
    sim.addProject(QStringLiteral("Big"), QStringLiteral("Big"));
    const QString remote = QStringLiteral("/media/hda1/projects/Big/RawData/0001-000001_1.raw");
    {
        QFile f(sim.path(remote));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));
        // Marks at 0, at 2^31 - 2 (its four bytes span the 2 GiB boundary) and in the last four
        // bytes. resize leaves everything between them as zeros, so the file takes little space on
        // the instrument.
        for (const qint64 at : {0LL, (1LL << 31) - 2, size - 4}) {
            ASSERT_TRUE(f.seek(at));
            f.write("MARK", 4);
        }
    }
    LibsshSftp sftp;
    auto c = client(sim, &sftp);
    ASSERT_EQ(c->KXProject_updateProjectList(true), 1);
    // The project's total and the single file's size both equal the full 3 GiB.
    EXPECT_EQ(c->KXProject_getProjectListRecord(0).totalSizeOfDataFiles, size);
    EXPECT_EQ(sftp.GetFileSize64(remote), size);
    QStringList excluded;
    const QString target = temp.file(QStringLiteral("raw"));
    ASSERT_TRUE(c->KXDATA_downloadNewRawDataFromProject(target, QStringLiteral("Big"), excluded));
    QFile local(target + QStringLiteral("/0001-000001_1.raw"));
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_EQ(local.size(), size);
    // Each mark is found at its offset in the local copy, so no part of the file was shifted, cut
    // or wrapped.
    for (const qint64 at : {0LL, (1LL << 31) - 2, size - 4}) {
        local.seek(at);
        EXPECT_EQ(local.read(4), QByteArray("MARK")) << at;
    }
    local.close();
    // The 3 GiB local copy is removed as soon as it is checked.
    QFile::remove(local.fileName());
}

} // namespace
