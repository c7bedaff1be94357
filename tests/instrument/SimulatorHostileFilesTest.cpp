// Files on the simulated instrument that are not what a download expects: project databases that
// are links to endless devices or FIFOs, raw-data links that point out of the project, a project
// named "..", files that end in zeros.
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/InternalInstrument.h"
#include "instrument/KX_DataTransfer.h"
#include "instrument/link/LibsshSftp.h"
#include "instrument/ui/KX_DataTransferForm.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/instrument/SimulatorClientSupport.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

const QString Projects = QStringLiteral("/media/hda1/projects/");

class SimulatorHostileFiles : public SimulatorLinkTest {
protected:
    std::unique_ptr<KXClass> client(InstrumentSim& sim, SftpComponent* sftp)
    {
        return simulatorClient(sim, sftp, temp.file(QStringLiteral("known_hosts")));
    }
    static QString refusedLink(const QString& path)
    {
        return QStringLiteral("Refused to download %1: it is a symbolic link, not a regular file").arg(path);
    }
};

TEST_F(SimulatorHostileFiles, ProjectDatabasesThatAreNoRegularFilesAreRefusedAndAGoodProjectStillArrives)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    sim.addProject(QStringLiteral("Good"), QStringLiteral("Good line"));
    const QStringList hostile = sim.addHostileDeviceProjects();
    LibsshSftp sftp;
    auto c = client(sim, &sftp);
    // A download that never ends, or a peer that blocks opening a FIFO, fails the test instead of
    // hanging it.
    c->setIdleTimeout(20000);
    ASSERT_EQ(c->KXComm_initComm(), 1);
    QElapsedTimer running;
    running.start();
    sftp.OnAbortCheck = [&](bool& abort) { abort = running.elapsed() > 60000; };

    // The links have a size of their own, so the listing shows those projects: only the download
    // can tell what they are.
    ASSERT_EQ(c->KXProject_updateProjectList(false), 4);
    const QString target = temp.file(QStringLiteral("target"));
    QDir().mkpath(target);
    for (const QString& folder : hostile) {
        SCOPED_TRACE(folder.toStdString());
        const QString db = Projects + folder + QStringLiteral("/project.db");
        prompter.messages.clear();
        prompter.debugLines.clear();
        EXPECT_FALSE(c->KXDATA_downloadFileFromProject(target, folder, QStringLiteral("project.db")));
        const QString why = folder == QLatin1String("Fifo")
                                ? QStringLiteral("Refused to download %1: it is a device, FIFO or socket, not a regular file").arg(db)
                                : refusedLink(db);
        EXPECT_EQ(prompter.debugLines, QStringList{why});
        EXPECT_EQ(prompter.messages, (QStringList{why, QStringLiteral("Could not download project.db from %1 to %2/project.db.")
                                                           .arg(db, target)}));
        EXPECT_EQ(everythingBelow(target), QStringList());
    }
    EXPECT_LT(running.elapsed(), 60000) << "refused at once, not cut off by the watchdog";
    // The connection is still good for the project beside them.
    EXPECT_TRUE(c->KXDATA_downloadFileFromProject(target, QStringLiteral("Good"), QStringLiteral("project.db")));
    EXPECT_EQ(readFileBytes(target + QStringLiteral("/project.db")), sim.readFile(Projects + QStringLiteral("Good/project.db")));
    EXPECT_EQ(everythingBelow(target), QStringList{QStringLiteral("project.db")});
}

TEST_F(SimulatorHostileFiles, TheDownloadWindowSaysWhichProjectsItRefusedAndFetchesTheRest)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    sim.addProject(QStringLiteral("Good"), QStringLiteral("Good line"));
    sim.addHostileDeviceProjects();
    sim.trustHostKey(temp.file(QStringLiteral("known_hosts")));
    InstrumentLinkSettings::setRootPassword(sim.password());
    auto instrument = std::make_shared<TInternalInstrument>(sim.serial());
    instrument->setConnectedIP(sim.host());
    TfrmDataTransferKX window;
    window.initData(nullptr, instrument);
    window.show();
    window.cbIncludeRaw->setChecked(false);
    window.btnListProjectsClick();
    const QString target = temp.file(QStringLiteral("downloads"));
    QDir().mkpath(target);
    window.rbTargetFolder->setChecked(true);
    window.edtProjectPathPC->setText(target);
    QStringList names;
    for (int r = 0; r < window.lvwProjectList->topLevelItemCount(); ++r) {
        QTreeWidgetItem* row = window.lvwProjectList->topLevelItem(r);
        row->setCheckState(0, Qt::Checked);
        names << row->text(0);
        prompter.fileAnswers.push_back(target + QLatin1Char('/') + row->text(0) + QStringLiteral(".brontavane"));
    }
    ASSERT_EQ(names.size(), 4) << names.join(QLatin1Char('|')).toStdString();
    // A download that never ends fails the test instead of hanging it: the window keeps handling
    // events meanwhile, so the watchdog can cut the link.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] { sim.killSessions(); });
    watchdog.start(60000);
    window.btnGetProjectsClick();
    EXPECT_TRUE(watchdog.isActive()) << "refused at once, not cut off by the watchdog";
    watchdog.stop();

    const QStringList log = window.logLines();
    for (const QString& folder : {QStringLiteral("LinkToUrandom"), QStringLiteral("LinkToZero"), QStringLiteral("LinkToFifo")}) {
        EXPECT_TRUE(log.contains(QStringLiteral("Could not transfer \"%1\". The project database could not be downloaded. %2")
                                     .arg(folder, refusedLink(Projects + folder + QStringLiteral("/project.db")))))
            << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(prompter.debugLines.contains(refusedLink(Projects + folder + QStringLiteral("/project.db"))))
            << prompter.debugLines.join(QLatin1Char('\n')).toStdString();
    }
    // The last line names each project that did not arrive, in the order the instrument listed them.
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("- Transfer not complete: 3 of 4 projects did not arrive: ")))
        << log.last().toStdString();
    for (const QString& folder : {QStringLiteral("LinkToUrandom"), QStringLiteral("LinkToZero"), QStringLiteral("LinkToFifo")})
        EXPECT_TRUE(log.last().contains(QLatin1Char('"') + folder + QLatin1Char('"'))) << log.last().toStdString();
    // Only the good project arrived.
    const QStringList arrived = QDir(target).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(arrived.size(), 1) << arrived.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(arrived[0].startsWith(QLatin1String("Good line_")));
    EXPECT_EQ(readFileBytes(target + QLatin1Char('/') + arrived[0] + QStringLiteral("/project.db")),
              sim.readFile(Projects + QStringLiteral("Good/project.db")));
}

TEST_F(SimulatorHostileFiles, AFileThatBecameALinkAfterTheListingIsNotFollowed)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    sim.addProject(QStringLiteral("P"), QStringLiteral("P"));
    const QString raw = Projects + QStringLiteral("P/RawData/s1/");
    sim.writeFile(raw + QStringLiteral("0001-000001.txt"), "one");
    sim.writeFile(raw + QStringLiteral("0001-000002.txt"), "two");
    sim.writeFile(raw + QStringLiteral("0001-000003.txt"), "three");
    LibsshSftp sftp;
    auto c = client(sim, &sftp);
    ASSERT_EQ(c->KXProject_updateProjectList(true), 1);
    ASSERT_EQ(c->KXProject_getProjectListRecord(0).NDataFiles, 3);
    // After the listing the middle file is swapped for a link to a file outside the project.
    QFile::remove(sim.path(raw + QStringLiteral("0001-000002.txt")));
    ASSERT_TRUE(sim.makeLink(raw + QStringLiteral("0001-000002.txt"), QStringLiteral("/etc/hostname")));
    std::vector<SftpDownload> files;
    for (const char* name : {"0001-000001.txt", "0001-000002.txt", "0001-000003.txt"})
        files.push_back({raw + QLatin1String(name), temp.file(QLatin1String(name))});
    QStringList results;
    sftp.DownloadFiles(files, [&](size_t i, int status) {
        results << QStringLiteral("%1:%2:%3").arg(i).arg(status).arg(sftp.LastErrorText());
    });
    EXPECT_EQ(results, (QStringList{QStringLiteral("0:1:"), QStringLiteral("1:0:") + refusedLink(raw + QStringLiteral("0001-000002.txt")),
                                    QStringLiteral("2:1:")}));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("0001-000001.txt"))), QByteArray("one"));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("0001-000003.txt"))), QByteArray("three"));
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("0001-000002.txt"))));
}

TEST_F(SimulatorHostileFiles, RawDataLinksAndProjectNamesThatLeaveTheProjectAreNotFollowed)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    sim.addProject(QStringLiteral("P"), QStringLiteral("P"));
    sim.addRawMeasurement(QStringLiteral("P"), QStringLiteral("s1"), 1, 1);
    const QString raw = Projects + QStringLiteral("P/RawData/");
    // What a project named ".." would walk: /media/hda1/projects/../RawData/.
    sim.writeFile(QStringLiteral("/media/hda1/RawData/s1/0009-000009.txt"), "outside");
    // Links inside RawData/ to a file and to a folder outside the project.
    ASSERT_TRUE(sim.makeLink(raw + QStringLiteral("s1/0001-000002.txt"), QStringLiteral("/etc/hostname")));
    ASSERT_TRUE(sim.makeLink(raw + QStringLiteral("s2"), QStringLiteral("/media/hda1/RawData/s1")));
    LibsshSftp sftp;
    auto c = client(sim, &sftp);
    // A link in the raw data may stand for a folder of it: the project's raw data is refused whole,
    // never counted or fetched without what the link holds.
    const QString refused = QStringLiteral("Refused to read the folder %1: it holds %2, a symbolic link, and links are not followed")
                                .arg(Projects + QStringLiteral("P/RawData"), raw + QStringLiteral("s2"));
    ASSERT_EQ(c->KXProject_updateProjectList(true), 1);
    EXPECT_EQ(c->KXProject_getProjectListRecord(0).files, QStringList());
    EXPECT_TRUE(prompter.messages.contains(refused)) << prompter.messages.join(QLatin1Char('|')).toStdString();

    const QString target = temp.file(QStringLiteral("P/Rawdata"));
    QStringList excluded;
    prompter.messages.clear();
    EXPECT_FALSE(c->KXDATA_downloadNewRawDataFromProject(target, QStringLiteral("P"), excluded));
    EXPECT_TRUE(prompter.messages.contains(refused)) << prompter.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(everythingBelow(target), QStringList());

    // Names that are not one folder of the projects folder fetch nothing.
    for (const QString& name : {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("../P"), QStringLiteral("P/../..")}) {
        SCOPED_TRACE(name.toStdString());
        const QString elsewhere = temp.file(QStringLiteral("other/Rawdata"));
        std::vector<std::pair<QString, int>> events;
        c->RawDataFileIsupdated = [&](KXClass*, const QString& text, int percent) { events.emplace_back(text, percent); };
        EXPECT_FALSE(c->KXDATA_downloadNewRawDataFromProject(elsewhere, name, excluded));
        ASSERT_FALSE(events.empty());
        // A failure, never "nothing to transfer".
        EXPECT_EQ(events.back(), std::make_pair(QStringLiteral("FAILED: Could not read the rawdata folder"), 0));
        EXPECT_EQ(everythingBelow(temp.file(QStringLiteral("other"))), QStringList());
    }
}

TEST_F(SimulatorHostileFiles, FilesEndingInZerosKeepTheirWholeSize)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    sim.addProject(QStringLiteral("Z"), QStringLiteral("Zeros"));
    // A database whose last pages are empty, over more than one read of the download.
    const QByteArray db = sim.readFile(Projects + QStringLiteral("Z/project.db")) + QByteArray(300 * 1024, '\0');
    ASSERT_TRUE(sim.writeFile(Projects + QStringLiteral("Z/project.db"), db));
    // Raw files of nothing but zeros, and ending in a zero run shorter than a read.
    const QByteArray zeros(200001, '\0');
    const QByteArray tail = QByteArray(5000, 'r') + QByteArray(3000, '\0');
    sim.writeFile(Projects + QStringLiteral("Z/RawData/s1/0001-000001_1.raw"), zeros);
    sim.writeFile(Projects + QStringLiteral("Z/RawData/s1/0001-000002_1.raw"), tail);
    LibsshSftp sftp;
    auto c = client(sim, &sftp);
    ASSERT_EQ(c->KXComm_initComm(), 1);
    ASSERT_TRUE(c->KXDATA_downloadFileFromProject(temp.path(), QStringLiteral("Z"), QStringLiteral("project.db")));
    EXPECT_EQ(QFileInfo(temp.file(QStringLiteral("project.db"))).size(), db.size());
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("project.db"))), db);
    QStringList excluded;
    ASSERT_TRUE(c->KXDATA_downloadNewRawDataFromProject(temp.file(QStringLiteral("raw")), QStringLiteral("Z"), excluded));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("raw/0001-000001_1.raw"))), zeros);
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("raw/0001-000002_1.raw"))), tail);
}

} // namespace
