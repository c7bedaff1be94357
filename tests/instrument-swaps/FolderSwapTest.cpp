// A folder of the instrument swapped for a link to another folder holding files of the same names,
// at every request of a download and put back at every later one (or not at all): whatever the
// moment, nothing of the link's target reaches the PC, and a download that says it is complete
// holds exactly the instrument's files. The swaps are made by the instrument's own SFTP subsystem
// (tests/instrument-sim/SftpSwapProxy.cpp) exactly between two numbered requests.
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/InternalInstrument.h"
#include "instrument/KX_DataTransfer.h"
#include "instrument/ui/KX_DataTransferForm.h"
#include "instrument/link/LibsshSftp.h"
#include "protocols/KXProtocolLink.h"
#include "tests/fixtures/SurveyFixture.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QString Projects = QStringLiteral("/media/hda1/projects/");
const QString Project = Projects + QStringLiteral("P");
const QString Protocols = QStringLiteral("/home/root/protocols");
const QString Control = QStringLiteral("/swapctl");
const QString ProxyOnInstrument = QStringLiteral("/usr/local/bin/kx-sftp-swap-proxy");

// One moment of the swap: before request `at` the folder becomes a link to `target`, before
// request `back` it is put back (a number past the run's last request: it stays swapped).
struct Swap {
    long at = 0;
    long back = 0;
    QString folder;
    QString target;
};

class FolderSwaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto why = InstrumentSim::unavailableReason())
            GTEST_SKIP() << "simulated instrument unavailable: " << why->toStdString();
        InstrumentSim::Options options;
        options.sftpServer = ProxyOnInstrument + QLatin1Char(' ') + Control;
        sim = std::make_unique<InstrumentSim>(options);
        QString error;
        ASSERT_TRUE(sim->start(error)) << error.toStdString();
        ASSERT_TRUE(sim->installExecutable(QStringLiteral(KX_SWAP_PROXY), ProxyOnInstrument));
        ASSERT_TRUE(sim->makeDir(Control));
        InstrumentLinkSettings::setKnownHostsFile(temp.file(QStringLiteral("known_hosts")));
        ASSERT_TRUE(sim->trustHostKey(temp.file(QStringLiteral("known_hosts"))));
        InstrumentLinkSettings::setRootPassword(sim->password());
    }
    void TearDown() override
    {
        InstrumentLinkSettings::setRootPassword({});
        InstrumentLinkSettings::setKnownHostsFile({});
    }

    // The instrument's project P and, in /secret, a folder for each folder of its chain that
    // holds files of the same names with other contents (a database of another survey, texts of
    // another size, a raw file of the same size written later).
    void addProjectAndItsLookAlike()
    {
        kxfix::SurveyOptions other;
        other.ipPoints = 30;
        sim->addProject(QStringLiteral("P"), QStringLiteral("Line 1"));
        kxfix::makeProjectFolder(sim->path(QStringLiteral("/secret")), QStringLiteral("P"), QStringLiteral("Secret line"), other);
        sim->writeFile(Project + QStringLiteral("/RawData/0001-000001.txt"), "cycle of the first measurement\n");
        sim->writeFile(Project + QStringLiteral("/RawData/s1/0001-000002.txt"), "cycle of the second measurement\n");
        sim->writeFile(Project + QStringLiteral("/RawData/s1/0001-000002_1.raw"), QByteArray(4000, 'r'));
        sim->writeFile(QStringLiteral("/secret/P/RawData/0001-000001.txt"), "SECRET first\n");
        sim->writeFile(QStringLiteral("/secret/P/RawData/s1/0001-000002.txt"), "SECRET second\n");
        // The same size: only its modification time tells it from the listed one.
        sim->writeFile(QStringLiteral("/secret/P/RawData/s1/0001-000002_1.raw"), QByteArray(4000, 'S'));
        QFile secretRaw(sim->path(QStringLiteral("/secret/P/RawData/s1/0001-000002_1.raw")));
        ASSERT_TRUE(secretRaw.open(QIODevice::ReadWrite));
        ASSERT_TRUE(secretRaw.setFileTime(
            QFileInfo(sim->path(Project + QStringLiteral("/RawData/s1/0001-000002_1.raw"))).lastModified().addSecs(60),
            QFileDevice::FileModificationTime));
    }

    // The folder's swapped-out original back in place when a run left it swapped.
    void putBack(const Swap& swap)
    {
        if (QFileInfo(sim->path(swap.folder)).isSymLink()) {
            QFile::remove(sim->path(swap.folder));
            ASSERT_TRUE(QDir().rename(sim->path(swap.folder + QStringLiteral(".swapped-away")), sim->path(swap.folder)));
        }
    }
    void arm(const Swap& swap)
    {
        sim->writeFile(Control + QStringLiteral("/count"), "0");
        sim->writeFile(Control + QStringLiteral("/plan"),
                       QStringLiteral("%1 %2 %3 %4").arg(swap.at).arg(swap.back).arg(swap.folder, swap.target).toUtf8());
    }
    long requestsMade() const { return sim->readFile(Control + QStringLiteral("/count")).toLong(); }

    // Every moment: `run` downloads into an empty folder and says whether it reported the download
    // complete; `check` looks at what arrived. The run without a swap comes first: its number of
    // requests bounds the moments.
    void everyMoment(const QString& folder, const QString& target, const std::function<bool(const QString&)>& run,
                     const std::function<void(const QString&, bool, const QString&)>& check)
    {
        arm({0, 0, folder, target});
        const QString plain = temp.file(QStringLiteral("plain"));
        QDir().mkpath(plain);
        ASSERT_TRUE(run(plain)) << "the download without a swap is complete";
        check(plain, true, QStringLiteral("no swap"));
        const long requests = requestsMade();
        ASSERT_GT(requests, 5);
        std::printf("%s: %ld requests\n", qPrintable(folder), requests);
        if (qEnvironmentVariableIsSet("KX_SWAP_LOG"))
            std::printf("%s\n", sim->readFile(Control + QStringLiteral("/log")).constData());
        std::fflush(stdout);
        QDir(plain).removeRecursively();
        int completeRuns = 0;
        for (long at = 1; at <= requests; ++at) {
            for (long back = at + 1; back <= requests + 1; ++back) {
                const Swap swap{at, back, folder, target};
                arm(swap);
                const QString local = temp.file(QStringLiteral("run"));
                QDir().mkpath(local);
                const bool complete = run(local);
                putBack(swap);
                completeRuns += complete ? 1 : 0;
                check(local, complete, QStringLiteral("%1 swapped at request %2, put back at %3").arg(folder).arg(at).arg(back));
                QDir(local).removeRecursively();
                if (HasFatalFailure())
                    return;
            }
        }
        // Swaps that fall outside the files' reads leave the download whole.
        EXPECT_GT(completeRuns, 0);
    }

    TempFolder temp;
    FakePrompter prompter;
    std::unique_ptr<InstrumentSim> sim;
};

// Every file below `local` equals the instrument's file `remoteOf` names (nothing else is there);
// a complete download has all of `expected`.
void expectOnlyTheInstrumentsFiles(InstrumentSim& sim, const QString& local, bool complete,
                                   const std::map<QString, QString>& expected, const QString& moment)
{
    QDirIterator it(local, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = QDir(local).relativeFilePath(it.next());
        const auto remote = expected.find(file);
        ASSERT_NE(remote, expected.end()) << moment.toStdString() << ": " << file.toStdString() << " is no file of the project";
        EXPECT_EQ(readFileBytes(local + QLatin1Char('/') + file), sim.readFile(remote->second))
            << moment.toStdString() << ": " << file.toStdString() << " is not the instrument's file";
    }
    if (!complete)
        return;
    for (const auto& [file, remote] : expected)
        EXPECT_TRUE(QFileInfo(local + QLatin1Char('/') + file).isFile())
            << moment.toStdString() << ": reported complete without " << file.toStdString();
}

TEST_F(FolderSwaps, AProjectDownloadKeepsOnlyWhatWasListedWhateverFolderIsSwappedWhenever)
{
    ASSERT_NO_FATAL_FAILURE(addProjectAndItsLookAlike());
    LibsshSftp sftp;
    KXClass kx(&sftp, nullptr);
    kx.setKXError_reportError(false);
    kx.setKXError_verboseError(true);
    kx.setKXError_raiseExceptionOnError(false);
    kx.setHostname(sim->host());
    kx.setIdleTimeout(20000);
    ASSERT_EQ(kx.KXComm_initComm(), 1);
    const std::map<QString, QString> expected = {
        {QStringLiteral("project.db"), Project + QStringLiteral("/project.db")},
        {QStringLiteral("project_name.txt"), Project + QStringLiteral("/project_name.txt")},
        {QStringLiteral("Rawdata/0001-000001.txt"), Project + QStringLiteral("/RawData/0001-000001.txt")},
        {QStringLiteral("Rawdata/0001-000002.txt"), Project + QStringLiteral("/RawData/s1/0001-000002.txt")},
        {QStringLiteral("Rawdata/0001-000002_1.raw"), Project + QStringLiteral("/RawData/s1/0001-000002_1.raw")},
    };
    // What the download window does with a project: the listing (which reads its name), then its
    // database, its name file and its raw data.
    const auto download = [&](const QString& local) {
        if (kx.KXProject_updateProjectList(true) < 1)
            return false;
        bool listed = false;
        for (int i = 0; i < kx.KXProject_Nprojects(); ++i) {
            const TKXProjdirData record = kx.KXProject_getProjectListRecord(i);
            if (record.pathInKX != Project + QLatin1Char('/'))
                continue;
            listed = true;
            EXPECT_EQ(record.ProjectName.trimmed(), QStringLiteral("Line 1")) << "the listing read another project's name";
        }
        if (!listed)
            return false;
        bool complete = kx.KXDATA_downloadFileFromProject(local, QStringLiteral("P"), QStringLiteral("project.db"));
        complete = kx.KXDATA_downloadFileFromProject(local, QStringLiteral("P"), QStringLiteral("project_name.txt")) && complete;
        QStringList present;
        complete = kx.KXDATA_downloadNewRawDataFromProject(local + QStringLiteral("/Rawdata"), QStringLiteral("P"), present) && complete;
        return complete;
    };
    const auto check = [&](const QString& local, bool complete, const QString& moment) {
        expectOnlyTheInstrumentsFiles(*sim, local, complete, expected, moment);
    };
    for (const QString& folder : {Project, Project + QStringLiteral("/RawData"), Project + QStringLiteral("/RawData/s1")}) {
        SCOPED_TRACE(folder.toStdString());
        everyMoment(folder, QStringLiteral("/secret/P") + folder.mid(Project.size()), download, check);
    }
}

TEST_F(FolderSwaps, TheManagerKeepsOnlyTheListedProtocolWhateverTheFolderSwappedWhenever)
{
    const QByteArray real = "<Protocol><Name>Real</Name><SpreadFile>s.xml</SpreadFile><Measure><Tx>1 2</Tx><Rx>3 4</Rx></Measure></Protocol>";
    sim->writeFile(Protocols + QStringLiteral("/p.xml"), real);
    sim->writeFile(QStringLiteral("/secret/protocols/p.xml"),
                   "<Protocol><Name>SECRET</Name><SpreadFile>s.xml</SpreadFile><Measure><Tx>1 2</Tx><Rx>3 4</Rx></Measure><Measure><Tx>1 2</Tx><Rx>3 4</Rx></Measure></Protocol>");
    TKXProtocolLink link(sim->serial(), sim->host(), true);
    link.client().setKXError_raiseExceptionOnError(false);
    link.client().setKXError_reportError(false);
    link.client().setIdleTimeout(20000);
    // What the manager does: the instrument's protocol list (each file read for its summary), then
    // the file fetched to the PC.
    const auto fetch = [&](const QString& local) {
        const int protocols = link.updateProtocolList();
        for (int i = 0; i < protocols; ++i)
            EXPECT_NE(link.protocolListRecord(i).Name, QStringLiteral("SECRET")) << "a summary of another file was listed";
        return link.getProtocolFileByName(QStringLiteral("p.xml"), local + QStringLiteral("/p.xml")) && protocols == 1;
    };
    const auto check = [&](const QString& local, bool complete, const QString& moment) {
        expectOnlyTheInstrumentsFiles(*sim, local, complete, {{QStringLiteral("p.xml"), Protocols + QStringLiteral("/p.xml")}},
                                      moment);
    };
    everyMoment(Protocols, QStringLiteral("/secret/protocols"), fetch, check);
}

// The moment the testers found: a raw-data folder swapped for the link just before the first raw
// file is opened and put back after the last one was. The window names the file that was not the
// listed one and what differed, and writes no project file: the project does not look complete.
TEST_F(FolderSwaps, TheDownloadWindowWritesNoProjectFileWhenAFileWasNotTheListedOne)
{
    ASSERT_NO_FATAL_FAILURE(addProjectAndItsLookAlike());
    auto instrument = std::make_shared<TInternalInstrument>(sim->serial());
    instrument->setConnectedIP(sim->host());
    TfrmDataTransferKX window;
    window.initData(nullptr, instrument);
    window.show();
    window.cbIncludeRaw->setChecked(true);
    window.btnListProjectsClick();
    ASSERT_EQ(window.lvwProjectList->topLevelItemCount(), 1);
    window.lvwProjectList->topLevelItem(0)->setCheckState(0, Qt::Checked);
    window.rbTargetFolder->setChecked(true);
    window.chbBatchMode->setChecked(true);
    const auto getInto = [&](const QString& name, const Swap& swap) {
        const QString target = temp.file(name);
        QDir().mkpath(target);
        window.edtProjectPathPC->setText(target);
        arm(swap);
        sim->writeFile(Control + QStringLiteral("/log"), {});
        window.btnGetProjectsClick();
        putBack(swap);
        return target;
    };
    // Without a swap, to learn which requests open the raw files.
    const QString s1 = Project + QStringLiteral("/RawData/s1");
    const QString whole = getInto(QStringLiteral("whole"), {0, 0, s1, QStringLiteral("/secret/P/RawData/s1")});
    ASSERT_TRUE(QFileInfo(whole + QStringLiteral("/Line 1.brontavane")).isFile()) << window.logLines().join('\n').toStdString();
    long firstOpen = 0;
    long lastOpen = 0;
    for (const QByteArray& line : sim->readFile(Control + QStringLiteral("/log")).split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[1] == "3" && parts[2].contains("/RawData/")) {
            lastOpen = parts[0].toLong();
            firstOpen = firstOpen == 0 ? lastOpen : firstOpen;
        }
    }
    ASSERT_GT(firstOpen, 0);

    const QString swapped =
        getInto(QStringLiteral("swapped"), {firstOpen, lastOpen + 1, s1, QStringLiteral("/secret/P/RawData/s1")});
    const QStringList log = window.logLines();
    const QString text = log.join('\n');
    EXPECT_TRUE(text.contains(QStringLiteral("Raw file \"0001-000002_1.raw\" not downloaded: Refused to download %1/0001-000002_1.raw: "
                                             "it is not the file that was listed (it was modified after it was listed)")
                                  .arg(s1)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Could not transfer \"Line 1\" completely"))) << text.toStdString();
    QDirIterator it(swapped, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        EXPECT_FALSE(file.endsWith(QLatin1String(".brontavane"))) << "the project looks complete: " << file.toStdString();
        EXPECT_FALSE(readFileBytes(file).contains("SECRET")) << file.toStdString();
        EXPECT_NE(readFileBytes(file), QByteArray(4000, 'S')) << file.toStdString();
    }
}

} // namespace
