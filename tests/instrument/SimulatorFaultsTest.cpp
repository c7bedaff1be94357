// Bad peers and bad input against the simulated instrument: host keys, refused and dying
// connections, idle commands, hostile names, hostile XML, a full local disk, 64-bit sizes.
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/KXRemoteSH.h"
#include "instrument/KX_DataTransfer.h"
#include "instrument/LibsshSftp.h"
#include "instrument/LibsshSsh.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

namespace {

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
    QString knownHosts() const { return temp.file(QStringLiteral("config/instruments.known_hosts")); }
    // Logged in over SFTP, the host key trusted beforehand.
    void open(InstrumentSim& sim, LibsshSftp& sftp)
    {
        sim.trustHostKey(knownHosts());
        ASSERT_EQ(sftp.Connect(sim.host(), 22), 1) << sftp.LastErrorText().toStdString();
        ASSERT_EQ(sftp.AuthenticatePw(QStringLiteral("root"), sim.password()), 1) << sftp.LastErrorText().toStdString();
        ASSERT_EQ(sftp.InitializeSftp(), 1) << sftp.LastErrorText().toStdString();
    }
    std::unique_ptr<KXClass> client(InstrumentSim& sim, SftpComponent* sftp, bool report = true)
    {
        sim.trustHostKey(knownHosts());
        InstrumentLinkSettings::setRootPassword(sim.password());
        auto c = std::make_unique<KXClass>(sftp, nullptr);
        c->setKXError_reportError(report);
        c->setKXError_verboseError(true);
        c->setKXError_raiseExceptionOnError(false);
        c->setHostname(sim.host());
        return c;
    }
    // Every entry below a folder (hidden ones too), relative.
    static QStringList everything(const QString& folder)
    {
        QStringList found;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(folder).relativeFilePath(it.next());
        found.sort();
        return found;
    }

    FakePrompter prompter;
    TempFolder temp;
};

TEST_F(SimulatorFaults, HostKeyIsTrustedOnFirstUseAndAChangedKeyIsRefusedBeforeAnyPassword)
{
    QString knownHostsText;
    {
        InstrumentSim sim;
        KX_START_SIM_OR_SKIP(sim);
        LibsshSftp sftp;
        // Declined: nothing stored, no password sent.
        prompter.answers = {PromptAnswer::No};
        EXPECT_EQ(sftp.Connect(sim.host(), 22), 0);
        ASSERT_EQ(prompter.questions.size(), 1);
        EXPECT_TRUE(prompter.questions[0].contains(sim.hostKeyFingerprint())) << prompter.questions[0].toStdString();
        EXPECT_FALSE(QFile::exists(knownHosts()));
        // Accepted: stored in the program's own file, and asked only once.
        prompter.answers = {PromptAnswer::Yes};
        ASSERT_EQ(sftp.Connect(sim.host(), 22), 1) << sftp.LastErrorText().toStdString();
        ASSERT_TRUE(QFile::exists(knownHosts()));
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
    EXPECT_EQ(client.KXComm_initComm(), 0);
    EXPECT_FALSE(client.KXComm_isInitialized());
    ASSERT_FALSE(prompter.messages.isEmpty());
    EXPECT_TRUE(prompter.messages[0].contains(QStringLiteral("has changed"))) << prompter.messages[0].toStdString();
    EXPECT_EQ(prompter.questions.size(), 2); // no trust question for a changed key
    EXPECT_EQ(QString::fromLatin1(readFileBytes(knownHosts())), knownHostsText);
    EXPECT_FALSE(other.sshdLog().contains(QStringLiteral("password for")));
}

TEST_F(SimulatorFaults, AKeyThatCannotBeStoredFailsTheConnect)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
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
        c.setKXError_reportError(true);
        c.setKXError_verboseError(true);
        c.setKXError_raiseExceptionOnError(false);
        c.setHostname(QStringLiteral("127.0.0.9"));
        EXPECT_EQ(c.KXComm_initComm(), 0);
        ASSERT_FALSE(prompter.messages.isEmpty());
        EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("Could not connect to 127.0.0.9"))) << prompter.messages[0].toStdString();
    }
    prompter.messages.clear();
    auto c = client(sim, &sftp);
    InstrumentLinkSettings::setRootPassword(QStringLiteral("not-the-password"));
    EXPECT_EQ(c->KXComm_initComm(), 0);
    EXPECT_FALSE(c->KXComm_isInitialized());
    EXPECT_TRUE(prompter.messages.contains(QStringLiteral("Authentication failed: the login or password was refused")))
        << prompter.messages.join(QLatin1Char('|')).toStdString();
    for (const QString& m : prompter.messages)
        EXPECT_FALSE(m.contains(QStringLiteral("not-the-password")));
    // Opening again frees the earlier session and works with the right password.
    InstrumentLinkSettings::setRootPassword(sim.password());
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
    remote.setTimeout(300);
    EXPECT_EQ(remote.cmd(QStringLiteral("sleep 3; echo late")), QString());
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].contains(QStringLiteral("idle time-out"))) << prompter.messages[0].toStdString();
    // The next command connects anew.
    remote.setTimeout(5000);
    EXPECT_EQ(remote.cmd(QStringLiteral("echo ok")), QStringLiteral("ok\r\n"));
    for (const auto& [command, message] : {std::pair{QString(), QStringLiteral("No command supplied")}}) {
        prompter.messages.clear();
        EXPECT_EQ(remote.cmd(command), QString());
        EXPECT_EQ(prompter.messages, QStringList{message});
    }
    KXRemoteSHClass noHost(&ssh, QString(), QStringLiteral("root"), sim.password());
    prompter.messages.clear();
    EXPECT_EQ(noHost.cmd(QStringLiteral("echo")), QString());
    EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("No hostname supplied")});
}

TEST_F(SimulatorFaults, PeerDyingMidTransferLeavesNoPartialFileAndReportsIt)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    const QByteArray big(32 * 1024 * 1024, 'k');
    ASSERT_TRUE(sim.writeFile(QStringLiteral("/media/hda1/projects/P/big.raw"), big));
    const QString target = temp.file(QStringLiteral("down"));
    QDir().mkpath(target);
    LibsshSftp sftp;
    open(sim, sftp);
    std::vector<int> percents;
    sftp.OnPercentDone = [&](int p) {
        percents.push_back(p);
        if (p == 10)
            sim.killSessions();
    };
    EXPECT_EQ(sftp.DownloadFileByName(QStringLiteral("/media/hda1/projects/P/big.raw"), target + QStringLiteral("/big.raw")), 0);
    EXPECT_FALSE(sftp.LastErrorText().isEmpty());
    EXPECT_EQ(everything(target), QStringList());
    ASSERT_FALSE(percents.empty());
    EXPECT_LT(percents.back(), 100);

    // An upload cut off: the failure is reported, never success.
    LibsshSftp up;
    open(sim, up);
    const QString local = temp.write(QStringLiteral("big.xml"), big);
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
    const QString project = QStringLiteral("x;touch pwned;$(touch pwned2)");
    sim.addProject(project, QStringLiteral("Hostile"));
    const QString raw = QStringLiteral("/media/hda1/projects/") + project + QStringLiteral("/RawData/");
    const QStringList names = {QStringLiteral("a;reboot.raw"), QStringLiteral("$(id).raw"), QStringLiteral("new\nline.raw"),
                               QStringLiteral("back\\..\\slash.raw"), QStringLiteral("..raw")};
    for (const QString& name : names)
        ASSERT_TRUE(sim.writeFile(raw + QStringLiteral("s 1;$(x)/") + name, name.toUtf8()));
    ASSERT_TRUE(sim.writeFile(raw + QStringLiteral("s 1;$(x)/deeper/0001-000001.txt"), "deep"));
    const QString target = temp.file(QStringLiteral("target/Rawdata"));
    LibsshSftp sftp;
    auto c = client(sim, &sftp);
    ASSERT_EQ(c->KXProject_updateProjectList(true), 1);
    EXPECT_EQ(c->KXProject_getProjectListRecord(0).NDataFiles, 6);
    QStringList excluded;
    ASSERT_TRUE(c->KXDATA_downloadNewRawDataFromProject(target, project, excluded))
        << prompter.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(everything(temp.file(QStringLiteral("target"))),
              (QStringList{QStringLiteral("Rawdata"), QStringLiteral("Rawdata/$(id).raw"), QStringLiteral("Rawdata/..raw"),
                           QStringLiteral("Rawdata/0001-000001.txt"), QStringLiteral("Rawdata/a;reboot.raw"),
                           QStringLiteral("Rawdata/back_.._slash.raw"), QStringLiteral("Rawdata/new_line.raw")}));
    EXPECT_EQ(readFileBytes(target + QStringLiteral("/new_line.raw")), QByteArray("new\nline.raw"));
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
    sim.writeFile(folder + QStringLiteral("laughs.xml"),
                  "<?xml version=\"1.0\"?><!DOCTYPE Protocol [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                  "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><Protocol><Name>&c;</Name><SpreadFile>s</SpreadFile></Protocol>");
    sim.writeFile(folder + QStringLiteral("external.xml"),
                  "<?xml version=\"1.0\"?><!DOCTYPE Spread [<!ENTITY x SYSTEM \"file:///etc/shadow\">]><Spread><Name>&x;</Name></Spread>");
    sim.writeFile(folder + QStringLiteral("huge.xml"), QByteArray(LibsshSftp::MaxTextBytes + 10, ' '));
    const QString longName = QString(90, QLatin1Char('p')) + QStringLiteral(".xml");
    sim.writeFile(folder + longName, "<Protocol><Name>long</Name><SpreadFile>s.xml</SpreadFile></Protocol>");
    LibsshSftp sftp;
    auto c = client(sim, &sftp, false);
    c->setKXProtocol_analyzeProtocols(true);
    EXPECT_EQ(c->KXXML_updateXMLList(), 5);
    QStringList summary;
    for (const TKXData& d : c->metadataList())
        summary << d.Filename + QLatin1Char(':') + d.Datatype + QLatin1Char(':') + d.Name + QLatin1Char(':') + d.Description;
    summary.sort();
    // The long name is kept whole, so the file is found; the huge file is refused (empty record).
    EXPECT_EQ(summary, (QStringList{QStringLiteral(":::"), QStringLiteral("broken.xml:::NOT QEVA KX FILE"),
                                    QStringLiteral("external.xml:::NOT QEVA KX FILE"),
                                    QStringLiteral("laughs.xml:::NOT QEVA KX FILE"),
                                    longName + QStringLiteral(":Protocol:long:")}));
    EXPECT_EQ(c->KXProtocol_updateProtocolList(), 1);
    EXPECT_EQ(c->KXProtocol_getProtocolListRecord(0).Filename, longName);
    QDir().mkpath(temp.file(QStringLiteral("get")));
    EXPECT_TRUE(c->KXProtocol_getProtocolFileByName(longName, temp.file(QStringLiteral("get"))));
    EXPECT_TRUE(QFile::exists(temp.file(QStringLiteral("get/")) + longName));
}

TEST_F(SimulatorFaults, FullLocalDiskFailsTheDownloadAndLeavesNothing)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    SmallDisk disk(256 * 1024);
    ASSERT_TRUE(disk.mounted()) << disk.reason().toStdString();
    sim.addProject(QStringLiteral("P"), QStringLiteral("P"));
    sim.writeFile(QStringLiteral("/media/hda1/projects/P/RawData/s1/0001-000001_1.raw"), QByteArray(1024 * 1024, 'r'));
    LibsshSftp sftp;
    auto c = client(sim, &sftp);
    QStringList excluded;
    EXPECT_FALSE(c->KXDATA_downloadNewRawDataFromProject(disk.path(), QStringLiteral("P"), excluded));
    EXPECT_TRUE(prompter.messages.contains(QStringLiteral("Could not download rawdata.")));
    EXPECT_TRUE(prompter.messages.join(QLatin1Char('|')).contains(QStringLiteral("No space left on device")))
        << prompter.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(everything(disk.path()), QStringList());
}

TEST_F(SimulatorFaults, FilesBeyondTwoGigabytesListAndDownloadWhole)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    // A sparse 3 GB file with marks at both ends of the 2 GB boundary and at its end.
    const qint64 size = 3LL * 1024 * 1024 * 1024;
    sim.addProject(QStringLiteral("Big"), QStringLiteral("Big"));
    const QString remote = QStringLiteral("/media/hda1/projects/Big/RawData/0001-000001_1.raw");
    {
        QFile f(sim.path(remote));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));
        for (const qint64 at : {0LL, (1LL << 31) - 2, size - 4}) {
            ASSERT_TRUE(f.seek(at));
            f.write("MARK", 4);
        }
    }
    LibsshSftp sftp;
    auto c = client(sim, &sftp);
    ASSERT_EQ(c->KXProject_updateProjectList(true), 1);
    EXPECT_EQ(c->KXProject_getProjectListRecord(0).totalSizeOfDataFiles, size);
    EXPECT_EQ(sftp.GetFileSize64(remote), size);
    QStringList excluded;
    const QString target = temp.file(QStringLiteral("raw"));
    ASSERT_TRUE(c->KXDATA_downloadNewRawDataFromProject(target, QStringLiteral("Big"), excluded));
    QFile local(target + QStringLiteral("/0001-000001_1.raw"));
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_EQ(local.size(), size);
    for (const qint64 at : {0LL, (1LL << 31) - 2, size - 4}) {
        local.seek(at);
        EXPECT_EQ(local.read(4), QByteArray("MARK")) << at;
    }
    local.close();
    QFile::remove(local.fileName());
}

} // namespace
