// Paths of the simulated instrument the client never lists first: the fixed folders (projects,
// protocols, updates) and the files it opens by name (project_name.txt, protocol and spread
// files), made FIFOs or links; and a raw-data folder swapped for a link while its files arrive.
#include "instrument/KX_DataTransfer.h"
#include "instrument/link/LibsshSftp.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/instrument/SimulatorClientSupport.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString Projects = QStringLiteral("/media/hda1/projects/");
const QString Protocols = QStringLiteral("/home/root/protocols/");
const QByteArray SpreadXml = "<Spread><Name>S</Name><Cable><Electrode><Id>1</Id><SwitchAddress>7</SwitchAddress></Electrode></Cable></Spread>";
const QByteArray ProtocolXml = "<Protocol><Name> P </Name><SpreadFile>s.xml</SpreadFile><Measure><Tx> 1 2 </Tx><Rx> 3 4 </Rx></Measure></Protocol>";

class SimulatorFixedPaths : public SimulatorLinkTest {
protected:
    // A client that raises nothing and shows no box, with its log lines kept. A FIFO opened by
    // mistake holds the peer: the short idle time-out makes that a failure instead of a long wait.
    std::unique_ptr<KXClass> client(InstrumentSim& sim, SftpComponent* sftp)
    {
        auto c = simulatorClient(sim, sftp, temp.file(QStringLiteral("known_hosts")), false);
        c->setIdleTimeout(5000);
        c->LinkNotice = [this](KXClass*, const QString& line) { log << line; };
        return c;
    }
    QStringList log;
};

TEST_F(SimulatorFixedPaths, AProjectNameFileThatIsNoRegularFileIsNeverOpenedAndCostsOnlyItsProject)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    sim.addProject(QStringLiteral("Good"), QStringLiteral("Good line"));
    sim.addProject(QStringLiteral("Other"), QStringLiteral("Other line"));
    struct Case {
        QString folder;
        std::function<bool(const QString& nameFile)> make;
        const char* what;
    };
    const Case cases[] = {
        {QStringLiteral("Fifo"), [&](const QString& f) { return sim.makeFifo(f); }, "a device, FIFO or socket"},
        {QStringLiteral("Shadow"), [&](const QString& f) { return sim.makeLink(f, QStringLiteral("/etc/shadow")); }, "a symbolic link"},
        {QStringLiteral("Folder"), [&](const QString& f) { return sim.makeDir(f); }, "a folder"},
    };
    QStringList expected;
    for (const Case& c : cases) {
        sim.addProject(c.folder, c.folder);
        const QString nameFile = Projects + c.folder + QStringLiteral("/project_name.txt");
        QFile::remove(sim.path(nameFile));
        ASSERT_TRUE(c.make(nameFile)) << c.folder.toStdString();
        expected << QStringLiteral("Refused the project folder %1%2/: its project_name.txt is %3, not a regular file")
                        .arg(Projects, c.folder, QLatin1String(c.what));
    }
    LibsshSftp sftp;
    auto kx = client(sim, &sftp);
    ASSERT_EQ(kx->KXComm_initComm(), 1);
    ASSERT_EQ(kx->KXProject_updateProjectList(true), 2) << log.join('\n').toStdString();
    EXPECT_FALSE(kx->KXProject_listingFailed());
    QStringList names;
    for (int i = 0; i < 2; ++i)
        names << kx->KXProject_getProjectListRecord(i).ProjectName.trimmed();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Good line"), QStringLiteral("Other line")}));
    log.sort();
    expected.sort();
    EXPECT_EQ(log, expected);
}

TEST_F(SimulatorFixedPaths, ProtocolFilesThatAreNoRegularFilesAreLeftOutAndTheOthersListed)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    for (const char* name : {"s1.xml", "s2.xml"})
        sim.writeFile(Protocols + QLatin1String(name), SpreadXml);
    for (const char* name : {"p1.xml", "p2.xml", "p3.xml"})
        sim.writeFile(Protocols + QLatin1String(name), ProtocolXml);
    ASSERT_TRUE(sim.makeFifo(Protocols + QStringLiteral("fifo.xml")));
    ASSERT_TRUE(sim.makeLink(Protocols + QStringLiteral("shadow.xml"), QStringLiteral("/etc/shadow")));
    LibsshSftp sftp;
    auto kx = client(sim, &sftp);
    ASSERT_EQ(kx->KXComm_initComm(), 1);
    EXPECT_EQ(kx->KXSpread_updateSpreadList(), 2);
    EXPECT_EQ(kx->KXProtocol_updateProtocolList(), 3);
    log.removeDuplicates();
    log.sort();
    EXPECT_EQ(log, (QStringList{QStringLiteral("Left out %1fifo.xml: it is a device, FIFO or socket, not a regular file").arg(Protocols),
                                QStringLiteral("Left out %1shadow.xml: it is a symbolic link, and links are not followed").arg(Protocols)}));
    // Asked for by name, they are refused too.
    for (const char* name : {"fifo.xml", "shadow.xml"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(kx->KXXML_updateXMLForFile(QLatin1String(name)).Filename, QString());
    }
    EXPECT_EQ(kx->KXXML_updateXMLForFile(QStringLiteral("p1.xml")).Filename, QStringLiteral("p1.xml"));
}

// Each fixed folder made a link to another folder: nothing is listed, fetched, written or removed
// through it, and the refusal says why.
TEST_F(SimulatorFixedPaths, FixedFoldersThatAreLinksAreRefused)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    const auto swapForLink = [&](const QString& folder, const QString& elsewhere) {
        const QString path = folder.chopped(1); // without its trailing "/"
        sim.makeDir(elsewhere);
        QDir(sim.path(elsewhere)).removeRecursively();
        return QDir().rename(sim.path(path), sim.path(elsewhere)) && sim.makeLink(path, elsewhere);
    };
    sim.addProject(QStringLiteral("P"), QStringLiteral("P"));
    sim.writeFile(Protocols + QStringLiteral("p1.xml"), ProtocolXml);
    ASSERT_TRUE(sim.makeLink(Protocols + QStringLiteral("shadow.xml"), QStringLiteral("/etc/shadow")));
    ASSERT_TRUE(swapForLink(Projects, QStringLiteral("/media/hda1/elsewhere")));
    ASSERT_TRUE(swapForLink(Protocols, QStringLiteral("/home/root/elsewhere")));
    ASSERT_TRUE(swapForLink(QStringLiteral("/updates/"), QStringLiteral("/elsewhere-updates")));
    const QString refused = QStringLiteral("Refused to read the folder %1: it is a symbolic link, not a folder");
    const QString protocols = refused.arg(QStringLiteral("/home/root/protocols"));
    const QString local = temp.write(QStringLiteral("local/a.xml"), ProtocolXml);
    const QString package = temp.write(QStringLiteral("local/kx-update.tar"), "package");

    LibsshSftp sftp;
    auto kx = client(sim, &sftp);
    ASSERT_EQ(kx->KXComm_initComm(), 1);
    struct Case {
        const char* what;
        std::function<bool()> run; // true: it did what was asked
        QString line;
    };
    const Case cases[] = {
        {"project listing", [&] { return kx->KXProject_updateProjectList(true) > 0 || !kx->KXProject_listingFailed(); },
         refused.arg(QStringLiteral("/media/hda1/projects"))},
        {"protocol listing", [&] { return kx->KXProtocol_updateProtocolList() > 0; }, protocols},
        {"one protocol file", [&] { return !kx->KXXML_updateXMLForFile(QStringLiteral("p1.xml")).Filename.isEmpty(); }, protocols},
        {"protocol download", [&] { return kx->KXProtocol_getProtocolFileByName(QStringLiteral("p1.xml"), temp.file(QStringLiteral("got"))); },
         protocols},
        {"protocol upload", [&] { return kx->KXProtocol_putProtocolFileByName(local, true); }, protocols},
        {"protocol removal", [&] { return kx->KXProtocol_deleteProtocolFileByName(QStringLiteral("p1.xml")); }, protocols},
        {"update upload", [&] { return kx->KXUpgrade_uploadUpgradeArchive(package, true); }, refused.arg(QStringLiteral("/updates"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        EXPECT_FALSE(c.run());
        EXPECT_TRUE(log.contains(c.line)) << log.join('\n').toStdString();
    }
    EXPECT_EQ(sim.readFile(QStringLiteral("/home/root/elsewhere/p1.xml")), ProtocolXml);
    EXPECT_FALSE(sim.exists(QStringLiteral("/home/root/elsewhere/a.xml")));
    EXPECT_FALSE(sim.exists(QStringLiteral("/elsewhere-updates/kx-update.tar")));
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("got"))));
}

// A protocol upload never writes through a link that stands where its file goes.
TEST_F(SimulatorFixedPaths, AnUploadOverALinkIsRefused)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    sim.writeFile(QStringLiteral("/home/root/target.txt"), "keep");
    ASSERT_TRUE(sim.makeLink(Protocols + QStringLiteral("a.xml"), QStringLiteral("/home/root/target.txt")));
    const QString local = temp.write(QStringLiteral("local/a.xml"), ProtocolXml);
    LibsshSftp sftp;
    auto kx = client(sim, &sftp);
    ASSERT_EQ(kx->KXComm_initComm(), 1);
    EXPECT_FALSE(kx->KXProtocol_putProtocolFileByName(local, true));
    EXPECT_TRUE(log.contains(QStringLiteral("Refused to write %1a.xml: it is a symbolic link, and links are not followed").arg(Protocols)))
        << log.join('\n').toStdString();
    EXPECT_EQ(sim.readFile(QStringLiteral("/home/root/target.txt")), QByteArray("keep"));
}

// A raw-data folder swapped for a link to /etc while the download runs (and left so): what was read
// through the link is not the listed file and is not kept; nothing of /etc reaches the PC, the files
// read before the swap are the listed ones, and the project is not complete.
TEST_F(SimulatorFixedPaths, ARawFolderSwappedForALinkDuringTheDownloadFailsIt)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    sim.addProject(QStringLiteral("P"), QStringLiteral("P"));
    const QString raw = Projects + QStringLiteral("P/RawData/");
    sim.writeFile(raw + QStringLiteral("0001-000001.txt"), "first");
    // Named as files of /etc, so that through the link they would be found there.
    for (const char* name : {"shadow", "passwd", "group", "hostname"})
        sim.writeFile(raw + QStringLiteral("s1/") + QLatin1String(name), "raw data");
    for (int i = 2; i < 40; ++i)
        sim.writeFile(raw + QStringLiteral("s1/0001-%1.txt").arg(i, 6, 10, QLatin1Char('0')), "raw data");
    LibsshSftp sftp;
    auto kx = client(sim, &sftp);
    ASSERT_EQ(kx->KXComm_initComm(), 1);
    bool swapped = false;
    kx->RawDataFileIsupdated = [&](KXClass*, const QString& text, int) {
        if (swapped || !text.startsWith(QLatin1String("Transfering")))
            return;
        swapped = true;
        QDir(sim.path(raw + QStringLiteral("s1"))).removeRecursively();
        sim.makeLink(raw + QStringLiteral("s1"), QStringLiteral("/etc"));
    };
    QStringList failed;
    kx->RawDataFileFailed = [&](KXClass*, const QString& name, const QString& reason) { failed << name + QStringLiteral(": ") + reason; };
    const QString target = temp.file(QStringLiteral("target"));
    QStringList excluded;
    EXPECT_FALSE(kx->KXDATA_downloadNewRawDataFromProject(target, QStringLiteral("P"), excluded));
    EXPECT_TRUE(swapped);
    // The files opened after the swap failed: those /etc holds as other files, the rest as missing.
    EXPECT_FALSE(failed.isEmpty());
    for (const QString& line : failed)
        EXPECT_TRUE(line.contains(QLatin1String("it is not the file that was listed")) || line.contains(QLatin1String("no such file")))
            << line.toStdString();
    for (const QString& name : everythingBelow(target)) {
        const QByteArray bytes = readFileBytes(target + QLatin1Char('/') + name);
        EXPECT_TRUE(bytes == "raw data" || bytes == "first") << name.toStdString() << " holds " << bytes.left(40).toStdString();
    }
    QDir(target).removeRecursively();
}

} // namespace
