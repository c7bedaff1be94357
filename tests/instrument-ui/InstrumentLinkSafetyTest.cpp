// The download window into a project group against instruments that are not the usual one: raw-data
// folders that are links out of the project, a project without a raw-data folder, raw files whose
// names meet in the flat raw-data folder on the PC, an instrument that allows one channel per
// connection, a link that dropped between the listing and the download, an instrument that stops
// answering while the projects are listed.
#include "app/explorer/ProjectExplorerCommands.h"
#include "app/mainwindow/MainForm.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalProjectGroup.h"
#include "instrument/InstrumentHandler.h"
#include "instrument/InternalInstrument.h"
#include "instrument/link/LibsshSftp.h"
#include "instrument/link/SftpBatchDownload.h"
#include "instrument/ui/InstrumentIPDialog.h"
#include "instrument/ui/KX_DataTransferForm.h"
#include "protocols/KXProtocolLink.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/instrument-sim/SilenceWatchdog.h"
#include "tests/instrument-ui/SimulatorWindowSupport.h"
#include "tests/support/EventGapMeter.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// The folder that holds the instrument's projects. The tests join it with a project folder, as in
// Projects + "ToRoot/RawData".
const QString Projects = QStringLiteral("/media/hda1/projects/");

// The real client, whose instrument stops its connection processes (SIGSTOP) just before the
// first call about a path that holds `stopAt`: that call, and what follows, get no answer.
class SilencedSftp : public LibsshSftp {
public:
    // Only a reference to the simulator is kept, so `sim` has to outlive this client.
    SilencedSftp(const InstrumentSim& sim, QString stopAt) : _sim(sim), _stopAt(std::move(stopAt)) {}
    // Set by silenceAt when the silence begins. In the last test, the user timer and the gap meter
    // read it to know that the instrument has gone quiet.
    std::atomic<bool> stopped{false};

    // Every override calls silenceAt before forwarding, so the very call that names the path is
    // the first to go unanswered.
    std::optional<SftpPathInfo> LstatPath(const QString& path) override
    {
        silenceAt(path);
        return LibsshSftp::LstatPath(path);
    }
    QString OpenFile(const QString& path, const QString& access, const QString& disposition) override
    {
        silenceAt(path);
        return LibsshSftp::OpenFile(path, access, disposition);
    }
    QString OpenDir(const QString& path) override
    {
        silenceAt(path);
        return LibsshSftp::OpenDir(path);
    }
    std::optional<std::vector<SftpPathInfo>> LstatPaths(const std::vector<QString>& paths) override
    {
        // In a batch, every path is checked before the batch goes out, so any path in it can start
        // the silence.
        for (const QString& path : paths)
            silenceAt(path);
        return LibsshSftp::LstatPaths(paths);
    }
    std::optional<std::vector<SftpPathInfo>> OpenCheckedDir(const std::vector<QString>& chain, QString& handle) override
    {
        for (const QString& path : chain)
            silenceAt(path);
        return LibsshSftp::OpenCheckedDir(chain, handle);
    }

private:
    // Matches by substring, so "P2/RawData" also catches "/media/hda1/projects/P2/RawData/s1".
    // Only the first match stops the sessions; after that `stopped` is true and later calls pass
    // straight through.
    void silenceAt(const QString& path)
    {
        if (!stopped && path.contains(_stopAt)) {
            _sim.stopSessions();
            stopped = true;
        }
    }
    const InstrumentSim& _sim;
    const QString _stopAt;
};

// The download window on that client.
class SilencedWindow : public TfrmDataTransferKX {
public:
    SilencedWindow(const InstrumentSim& sim, const QString& stopAt)
    {
        // The abort check is copied from the window's own component before that component is
        // replaced, so "Stop" still reaches the new client.
        auto silenced = std::make_unique<SilencedSftp>(sim, stopAt);
        silenced->OnAbortCheck = sftpComponent->OnAbortCheck;
        // This raw pointer stays valid as long as the window owns the client through
        // sftpComponent.
        client = silenced.get();
        sftpComponent = std::move(silenced);
    }
    SilencedSftp* client = nullptr;
};

class LinkSafetyWindows : public SimulatorWindowTest {
protected:
    // Every test uses this one loopback address. A maxSessions of 1 gives the one-channel
    // instrument.
    static InstrumentSim::Options at(int maxSessions = 100)
    {
        InstrumentSim::Options options;
        options.address = QStringLiteral("127.0.0.5");
        options.maxSessions = maxSessions;
        return options;
    }
    // The project's RawData/ becomes a link to `target`.
    static void linkRawData(const InstrumentSim& sim, const QString& folder, const QString& target)
    {
        const QString raw = Projects + folder + QStringLiteral("/RawData");
        // The real folder is removed first so that makeLink can create the link under the same
        // name.
        ASSERT_TRUE(QDir(sim.path(raw)).removeRecursively());
        ASSERT_TRUE(sim.makeLink(raw, target));
    }
    // The download window on `sim`, listed with raw data, every row ticked, into the first group.
    std::unique_ptr<TfrmDataTransferKX> listedAll(const InstrumentSim& sim, TProjectHandler* handler)
    {
        // Each window gets its own instrument object, built from the simulator's serial and host.
        auto instrument = std::make_shared<TInternalInstrument>(sim.serial());
        instrument->setConnectedIP(sim.host());
        auto window = std::make_unique<TfrmDataTransferKX>();
        window->initData(handler, instrument);
        window->show();
        window->cbIncludeRaw->setChecked(true);
        window->btnListProjectsClick();
        // Rows are ticked only after the listing has filled the tree, so every listed project
        // takes part in the download.
        for (int r = 0; r < window->lvwProjectList->topLevelItemCount(); ++r)
            window->lvwProjectList->topLevelItem(r)->setCheckState(0, Qt::Checked);
        return window;
    }
    // Runs "Get Project(s)"; a run that does not end fails the test instead of hanging it.
    static void getProjects(TfrmDataTransferKX& window, const InstrumentSim& sim)
    {
        // If the run is still going after 120000 ms (two minutes), the watchdog kills the
        // sessions. That makes the blocked calls fail, so btnGetProjectsClick returns and the test
        // does not hang.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] { sim.killSessions(); });
        watchdog.start(120000);
        window.btnGetProjectsClick();
        // A watchdog that has fired is no longer active, so this check passes only when the run
        // ended on its own.
        EXPECT_TRUE(watchdog.isActive()) << "the run ended by itself, not cut off by the watchdog";
    }
    // Returns the names in the first project group, sorted so that comparisons do not depend on
    // the order of registration.
    static QStringList registered(TProjectHandler* handler)
    {
        QStringList names;
        for (const auto& p : handler->ProjectGroups()[0]->ProjectsList())
            names << p->name();
        names.sort();
        return names;
    }
    static QString text(const QStringList& lines) { return lines.join(QLatin1Char('\n')); }

    // Answers the window's prompts; one test fills in `answers` before its second download.
    FakePrompter prompter;
};

TEST_F(LinkSafetyWindows, RawDataFoldersThatAreLinksAreRefusedAndOnlyTheGoodProjectIsRegistered)
{
    InstrumentSim sim(at());
    start(sim);
    sim.addProject(QStringLiteral("Good"), QStringLiteral("Good line"));
    sim.addRawMeasurement(QStringLiteral("Good"), QStringLiteral("s1"), 1, 1);
    sim.addProject(QStringLiteral("ToRoot"), QStringLiteral("Root line"));
    // One link points at the instrument's root and the other at /etc, two folders that lie outside
    // any project.
    linkRawData(sim, QStringLiteral("ToRoot"), QStringLiteral("/"));
    sim.addProject(QStringLiteral("ToEtc"), QStringLiteral("Etc line"));
    linkRawData(sim, QStringLiteral("ToEtc"), QStringLiteral("/etc"));

    TfBrontavaneUtilitySoftwareMain main;
    TProjectHandler* handler = main.getProjectHandler();
    ASSERT_NE(handler->createNewProjectGroup(), nullptr);
    auto window = listedAll(sim, handler);
    ASSERT_EQ(window->lvwProjectList->topLevelItemCount(), 3) << text(window->logLines()).toStdString();
    // The listing did not walk behind the links either: no raw file is counted for those projects,
    // and their count is shown as unknown, not as 0.
    QStringList rawCounts;
    for (int r = 0; r < window->lvwProjectList->topLevelItemCount(); ++r)
        rawCounts << window->lvwProjectList->topLevelItem(r)->text(0) + QLatin1Char('=')
                         + window->lvwProjectList->topLevelItem(r)->text(2);
    rawCounts.sort();
    // Column 2 holds the raw-file count. A single addRawMeasurement yields "2" here, and two of
    // them yield "4" in the one-channel test.
    EXPECT_EQ(rawCounts.join(QLatin1Char(' ')), QStringLiteral("Etc line=could not be read Good line=2 Root line=could not be read"));
    getProjects(*window, sim);

    const QStringList log = window->logLines();
    // Each link gets its own refusal line, naming the full path on the instrument.
    for (const QString& folder : {QStringLiteral("ToRoot"), QStringLiteral("ToEtc")}) {
        const QString why = QStringLiteral("Refused to read the folder %1%2/RawData: it is a symbolic link, not a folder")
                                .arg(Projects, folder);
        EXPECT_TRUE(log.contains(why)) << why.toStdString() << "\n" << text(log).toStdString();
    }
    EXPECT_EQ(registered(handler), QStringList{QStringLiteral("Good line")});
    // Nothing of the instrument's system arrived: the refused projects' raw-data folders are empty,
    // and no folder behind the links was ever opened on the instrument.
    QDirIterator files(handler->ProjectGroups()[0]->Path(), QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    // Any file that arrived under a Rawdata folder has to belong to the good project's folder.
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.contains(QLatin1String("/Rawdata/"))) {
            EXPECT_TRUE(path.contains(QLatin1String("/Good line_"))) << path.toStdString();
        }
    }
    main.close();
}

TEST_F(LinkSafetyWindows, AProjectWithoutARawDataFolderIsRegisteredWithRawDataOn)
{
    InstrumentSim sim(at());
    start(sim);
    sim.addProject(QStringLiteral("NoRaw"), QStringLiteral("No raw folder"));
    // The project is left with its name file but with no RawData at all.
    ASSERT_TRUE(QDir(sim.path(Projects + QStringLiteral("NoRaw/RawData"))).removeRecursively());
    TfBrontavaneUtilitySoftwareMain main;
    TProjectHandler* handler = main.getProjectHandler();
    ASSERT_NE(handler->createNewProjectGroup(), nullptr);
    auto window = listedAll(sim, handler);
    ASSERT_EQ(window->lvwProjectList->topLevelItemCount(), 1);
    getProjects(*window, sim);
    const QStringList log = window->logLines();
    EXPECT_EQ(registered(handler), QStringList{QStringLiteral("No raw folder")}) << text(log).toStdString();
    // One story in the log: nothing to transfer, and no failure beside it.
    EXPECT_TRUE(log.contains(QStringLiteral("DONE: No rawdata to transfer  100%"))) << text(log).toStdString();
    // A missing raw-data folder counts as "nothing to transfer", not as a failed transfer.
    for (const QString& line : log) {
        EXPECT_FALSE(line.startsWith(QLatin1String("Could not transfer"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("FAILED"))) << line.toStdString();
    }
    main.close();
}

TEST_F(LinkSafetyWindows, AProjectFolderAndRawFilesWhoseNamesAreNoUtf8AreListedAndArrive)
{
    InstrumentSim sim(at());
    start(sim);
    sim.addProject(QStringLiteral("Tmp"), QStringLiteral("Latin folder"));
    // The project folder is renamed to raw bytes that are not valid UTF-8, so the listing has to
    // cope with a folder name it cannot decode.
    ASSERT_TRUE(sim.renameBytes("/media/hda1/projects/Tmp", "/media/hda1/projects/Proj-\xe9"));
    ASSERT_TRUE(sim.writeFileBytes("/media/hda1/projects/Proj-\xe9/RawData/s\xff/lat1-\xe9.raw", "latin"));
    // 251 characters plus ".raw" make a 255-byte name, which has to arrive unchanged.
    ASSERT_TRUE(sim.writeFileBytes("/media/hda1/projects/Proj-\xe9/RawData/" + QByteArray(251, 'n') + ".raw", "long"));
    TfBrontavaneUtilitySoftwareMain main;
    TProjectHandler* handler = main.getProjectHandler();
    ASSERT_NE(handler->createNewProjectGroup(), nullptr);
    auto window = listedAll(sim, handler);
    ASSERT_EQ(window->lvwProjectList->topLevelItemCount(), 1) << text(window->logLines()).toStdString();
    EXPECT_EQ(window->lvwProjectList->topLevelItem(0)->text(2), QStringLiteral("2"));
    getProjects(*window, sim);
    const QStringList log = window->logLines();
    EXPECT_EQ(registered(handler), QStringList{QStringLiteral("Latin folder")}) << text(log).toStdString();
    // The byte 0xE9 is shown in the log as "\xE9" and stored on the PC as "%E9".
    EXPECT_TRUE(log.contains(QStringLiteral("The raw file \"lat1-\\xE9.raw\" is stored as \"lat1-%E9.raw\".")))
        << text(log).toStdString();
    // The project folder on the PC is named after the name file's text, followed by what appear to
    // be the simulator's serial and a timestamp. Its raw files sit flat in "Rawdata".
    const QString raw = handler->ProjectGroups()[0]->Path() + QStringLiteral("/Latin folder_1234_2026-05-04_09-28-12/Rawdata/");
    EXPECT_EQ(readFileBytes(raw + QStringLiteral("lat1-%E9.raw")), QByteArray("latin"));
    EXPECT_EQ(readFileBytes(raw + QString(251, QLatin1Char('n')) + QStringLiteral(".raw")), QByteArray("long"));
    // Exactly two files means no partial or temporary download was left next to them.
    EXPECT_EQ(QDir(raw).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file stays";
    main.close();
}

TEST_F(LinkSafetyWindows, RawFilesWhoseNamesMeetOnThePcEachArriveOrTheProjectIsNotRegistered)
{
    InstrumentSim sim(at());
    start(sim);
    // Three names that would be one on the PC with their bytes replaced: each arrives under a name
    // of its own, which its own name alone gives.
    sim.addProject(QStringLiteral("Meet"), QStringLiteral("Meet line"));
    // Replacing the odd bytes would turn both 0xFF and 0xFE into "a_.txt". Escaping gives
    // "a%FF.txt" and "a%FE.txt" instead, and the real "a_.txt" keeps its own name.
    ASSERT_TRUE(sim.writeFileBytes("/media/hda1/projects/Meet/RawData/s1/a\xff.txt", "FF"));
    ASSERT_TRUE(sim.writeFileBytes("/media/hda1/projects/Meet/RawData/s1/a\xfe.txt", "FE"));
    ASSERT_TRUE(sim.writeFileBytes("/media/hda1/projects/Meet/RawData/s1/a_.txt", "underscore"));
    // The same name in two folders is one file in the flat folder on the PC: not the whole project.
    sim.addProject(QStringLiteral("Twice"), QStringLiteral("Twice line"));
    // The top-level x.raw and s1/x.raw meet in the flat Rawdata folder. The one listed later, with
    // content "s1", is kept, and the project counts as incomplete.
    ASSERT_TRUE(sim.writeFile(Projects + QStringLiteral("Twice/RawData/x.raw"), "top"));
    ASSERT_TRUE(sim.writeFile(Projects + QStringLiteral("Twice/RawData/s1/x.raw"), "s1"));
    TfBrontavaneUtilitySoftwareMain main;
    TProjectHandler* handler = main.getProjectHandler();
    ASSERT_NE(handler->createNewProjectGroup(), nullptr);
    const QString group = handler->ProjectGroups()[0]->Path();
    // Section -3 of the path is the project folder and -1 the file name. Cutting the folder at its
    // first '_' leaves the project name. For example, ".../Meet line_1234_.../Rawdata/a_.txt"
    // holding "underscore" becomes "Meet line a_.txt=underscore".
    const auto arrived = [&] {
        QStringList files;
        QDirIterator it(group, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QLatin1String("/Rawdata/")))
                files << path.section(QLatin1Char('/'), -3, -3).section(QLatin1Char('_'), 0, 0) + QLatin1Char(' ') +
                             QFileInfo(path).fileName() + QLatin1Char('=') + QString::fromUtf8(readFileBytes(path));
        }
        files.sort();
        return text(files);
    };
    {
        auto window = listedAll(sim, handler);
        ASSERT_EQ(window->lvwProjectList->topLevelItemCount(), 2) << text(window->logLines()).toStdString();
        getProjects(*window, sim);
        const QStringList log = window->logLines();
        // "Twice line" is not registered, but the x.raw it fetched stays on disk, as the check on
        // arrived() shows.
        EXPECT_EQ(text(registered(handler)), QStringLiteral("Meet line")) << text(log).toStdString();
        for (const QString& line :
             {QStringLiteral("The raw file \"a\\xFE.txt\" is stored as \"a%FE.txt\"."),
              QStringLiteral("The raw file \"a\\xFF.txt\" is stored as \"a%FF.txt\"."),
              QStringLiteral("The raw file \"%1Twice/RawData/x.raw\" is not kept: \"%1Twice/RawData/s1/x.raw\" has the same name "
                             "\"x.raw\" on the PC, and the one listed later is kept.")
                  .arg(Projects)})
            EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << text(log).toStdString();
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& line) {
            return line.startsWith(QLatin1String("Could not transfer \"Twice line\" completely"));
        })) << text(log).toStdString();
        EXPECT_EQ(arrived(), QStringLiteral("Meet line a%FE.txt=FE\nMeet line a%FF.txt=FF\nMeet line a_.txt=underscore\n"
                                            "Twice line x.raw=s1"));
    }
    // The instrument gains names, one of them what another is stored as, and a file changes its
    // size: the next download fetches those, keeps what is there, and moves nothing.
    ASSERT_TRUE(sim.writeFileBytes("/media/hda1/projects/Meet/RawData/s1/a\xfd.txt", "FD"));
    ASSERT_TRUE(sim.writeFileBytes("/media/hda1/projects/Meet/RawData/s1/a%FF.txt", "percent"));
    // The same name with a new size is fetched again, and the new content replaces the old.
    ASSERT_TRUE(sim.writeFileBytes("/media/hda1/projects/Meet/RawData/s1/a_.txt", "underscore, longer"));
    prompter.answers = {PromptAnswer::Yes, PromptAnswer::Yes}; // the folder, and the group's project
    {
        auto window = listedAll(sim, handler);
        // Only "Meet line" is ticked, so the second run leaves Twice line's files alone.
        for (int r = 0; r < window->lvwProjectList->topLevelItemCount(); ++r) {
            QTreeWidgetItem* row = window->lvwProjectList->topLevelItem(r);
            row->setCheckState(0, row->text(0) == QLatin1String("Meet line") ? Qt::Checked : Qt::Unchecked);
        }
        getProjects(*window, sim);
        EXPECT_EQ(text(registered(handler)), QStringLiteral("Meet line")) << text(window->logLines()).toStdString();
    }
    // Twice line's x.raw is still listed, unchanged from the first run.
    EXPECT_EQ(arrived(), QStringLiteral("Meet line a%25FF.txt=percent\nMeet line a%FD.txt=FD\nMeet line a%FE.txt=FE\n"
                                        "Meet line a%FF.txt=FF\nMeet line a_.txt=underscore, longer\nTwice line x.raw=s1"));
    main.close();
}

TEST_F(LinkSafetyWindows, AnInstrumentThatAllowsOneChannelConnectsListsDownloadsAndGivesItsProtocols)
{
    InstrumentSim sim(at(1));
    start(sim);
    sim.addProject(QStringLiteral("P1"), QStringLiteral("Line 1"));
    sim.addRawMeasurement(QStringLiteral("P1"), QStringLiteral("s1"), 1, 1);
    sim.addRawMeasurement(QStringLiteral("P1"), QStringLiteral("s2"), 1, 2);
    const QByteArray protocol = "<Protocol><Name>one</Name><SpreadFile>s.xml</SpreadFile></Protocol>";
    const QByteArray spread = "<Spread><Name>s</Name></Spread>";
    sim.writeFile(QStringLiteral("/home/root/protocols/one.xml"), protocol);
    sim.writeFile(QStringLiteral("/home/root/protocols/s.xml"), spread);

    TfBrontavaneUtilitySoftwareMain main;
    // "Connect new instrument": the serial number is read from the instrument's /etc/hostname.
    main.explorerCommands()->execInstrumentDialog = [&](QDialog& dialog) {
        auto& form = dynamic_cast<TInstrumentIPForm&>(dialog);
        form.cmbIPAdress->setEditText(sim.host());
        form.btnConnectClick();
        return form.result();
    };
    main.projectExplorer()->setCurrentItem(main.getInstrumentsNode());
    main.explorerCommands()->miConnectNewInstrumentClick();
    // Exactly one instrument node means the single allowed channel was enough to connect and read
    // the serial.
    ASSERT_EQ(main.getInstrumentsNode()->childCount(), 1) << prompter.log.join('|').toStdString();
    EXPECT_EQ(main.getInstrumentsNode()->child(0)->text(0), sim.serial());
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();

    TProjectHandler* handler = main.getProjectHandler();
    ASSERT_NE(handler->createNewProjectGroup(), nullptr);
    auto window = listedAll(sim, handler);
    ASSERT_EQ(window->lvwProjectList->topLevelItemCount(), 1);
    EXPECT_EQ(window->lvwProjectList->topLevelItem(0)->text(2), QStringLiteral("4")) << "the raw files were listed";
    getProjects(*window, sim);
    const QStringList log = window->logLines();
    EXPECT_EQ(registered(handler), QStringList{QStringLiteral("Line 1")}) << text(log).toStdString();
    // The one-channel notice is logged once per run, not once per file.
    EXPECT_EQ(log.count(QStringLiteral("The instrument allows one channel only, so downloads are slower.")), 1)
        << text(log).toStdString();
    const QString raw = handler->ProjectGroups()[0]->Path() + QStringLiteral("/Line 1_1234_2026-05-04_09-28-12/Rawdata/");
    EXPECT_EQ(QDir(raw).entryList(QDir::Files).size(), 4) << raw.toStdString();
    // The bytes on the PC are compared with the file as the simulator holds it.
    EXPECT_EQ(readFileBytes(raw + QStringLiteral("0001-000002.txt")),
              sim.readFile(Projects + QStringLiteral("P1/RawData/s2/0001-000002.txt")));

    // The spread and protocol manager's side of the link.
    TKXProtocolLink link(sim.serial(), sim.host(), true);
    // One protocol file and one spread file were written to the simulator, so each list reports 1.
    EXPECT_EQ(link.updateProtocolList(), 1);
    EXPECT_EQ(link.updateSpreadList(), 1);
    const QString local = home.file(QStringLiteral("manager/one.xml"));
    QDir().mkpath(home.file(QStringLiteral("manager")));
    EXPECT_TRUE(link.getProtocolFileByName(QStringLiteral("one.xml"), local)) << prompter.log.join('|').toStdString();
    EXPECT_EQ(readFileBytes(local), protocol);
    main.close();
}

TEST_F(LinkSafetyWindows, AfterALinkDroppedTheDownloadConnectsAgainOnce)
{
    InstrumentSim sim(at());
    start(sim);
    sim.addProject(QStringLiteral("P1"), QStringLiteral("Line 1"));
    sim.addRawMeasurement(QStringLiteral("P1"), QStringLiteral("s1"), 1, 1);
    TfBrontavaneUtilitySoftwareMain main;
    TProjectHandler* handler = main.getProjectHandler();
    ASSERT_NE(handler->createNewProjectGroup(), nullptr);
    auto window = listedAll(sim, handler);
    ASSERT_EQ(window->lvwProjectList->topLevelItemCount(), 1);
    // The link drops while the window stands listed (the instrument restarted its server, say).
    sim.killSessions();
    getProjects(*window, sim);
    const QStringList log = window->logLines();
    EXPECT_EQ(registered(handler), QStringList{QStringLiteral("Line 1")}) << text(log).toStdString();
    // Exactly one "connecting again" line means the window reconnected once and did not loop.
    EXPECT_EQ(log.count(QStringLiteral("The link to the instrument had dropped; connecting again.")), 1)
        << text(log).toStdString();
    main.close();
}

TEST_F(LinkSafetyWindows, AListingOnAnInstrumentThatStopsAnsweringEndsByItselfOrWhenTheUserStopsIt)
{
    // stopAt names the path whose first call starts the silence. With userStops the test clicks
    // "Stop"; without it the window has to give up by itself.
    struct Case {
        const char* what;
        int maxSessions;
        const char* stopAt; // the path whose first call the instrument no longer answers
        bool userStops;
    };
    const Case cases[] = {
        {"looking at a raw-data folder", 100, "P2/RawData", false},
        {"opening a project's name file", 100, "P2/project_name.txt", false},
        {"the user stops it", 100, "P2/RawData", true},
        {"one channel, looking at a raw-data folder", 1, "P2/RawData", false},
        {"one channel, the user stops it", 1, "P2/project_name.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts a fresh simulator, so a stopped session from one case cannot reach the
        // next.
        InstrumentSim sim(at(c.maxSessions));
        start(sim);
        for (const QString& p : {QStringLiteral("P1"), QStringLiteral("P2")}) {
            sim.addProject(p, QStringLiteral("Line ") + p.mid(1));
            sim.addRawMeasurement(p, QStringLiteral("s1"), 1, 1);
        }
        auto instrument = std::make_shared<TInternalInstrument>(sim.serial());
        instrument->setConnectedIP(sim.host());
        SilencedWindow window(sim, QString::fromLatin1(c.stopAt));
        // A null handler suffices because this test only lists projects and never registers them.
        window.initData(nullptr, instrument);
        // Waiting for the user's "Stop" does not end by itself first (a Stop that does nothing
        // then ends with the time-out, and its own log lines).
        window.setIdleTimeout(c.userStops ? AnsweringWindow::StoppedWaitTimeoutMs : AnsweringWindow::TimedOutWaitMs);
        window.show();
        window.cbIncludeRaw->setChecked(true);
        QElapsedTimer sinceStop;
        QTimer user;
        // Checks every 20 ms. Stop is clicked only once, after the silence began and while the
        // button is enabled; sinceStop starts just before the click and also guards against a
        // second click.
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (c.userStops && window.client->stopped && window.btnStop->isEnabled() && !sinceStop.isValid()) {
                sinceStop.start();
                QTest::mouseClick(window.btnStop, Qt::LeftButton);
            }
        });
        user.start(20);
        // Watches the silenced instrument; its `fired` flag is checked after the listing.
        SilenceWatchdog watchdog(sim, 30);
        // Only gaps from the moment the client went silent onward count toward the longest gap.
        EventGapMeter gaps([&] { return window.client->stopped.load(); });
        window.btnListProjectsClick();
        gaps.stop();
        // The value is -1 when Stop was never clicked.
        const qint64 stopToEndMs = sinceStop.isValid() ? sinceStop.elapsed() : -1;
        watchdog.end();
        user.stop();
        // The window kept answering while the instrument was silent, and a Stop ended the run at once.
        EXPECT_GE(gaps.longestGapMs(), 0) << "the window took no events while the instrument was silent";
        EXPECT_LT(gaps.longestGapMs(), AnsweringWindow::LongestGapMs) << "the window went this long without taking its events";
        if (c.userStops) {
            EXPECT_GE(stopToEndMs, 0) << "Stop was never clicked";
            EXPECT_LT(stopToEndMs, AnsweringWindow::StopEndsWithinMs) << "the run ended this long after Stop was clicked";
        }

        const QStringList log = window.logLines();
        EXPECT_TRUE(window.client->stopped) << "the listing ended before the instrument stopped";
        EXPECT_FALSE(watchdog.fired) << "the listing waited until the instrument went on";
        if (c.userStops) {
            EXPECT_EQ(log.last(), QStringLiteral("The listing was stopped; list the projects again to download them."))
                << text(log).toStdString();
        } else {
            // Without a user Stop, the window reports exactly one "stopped answering" line and
            // then the listing failure.
            EXPECT_TRUE(log.filter(SftpBatchDownload::StoppedAnswering).size() == 1) << text(log).toStdString();
            EXPECT_EQ(log.last(), QStringLiteral("Failed to read list of projects from Brontavane KX!")) << text(log).toStdString();
        }
        // A listing that was cut short leaves the tree empty rather than half filled.
        EXPECT_EQ(window.lvwProjectList->topLevelItemCount(), 0) << "a listing cut short shows nothing";
        EXPECT_FALSE(window.isTransferring());
        EXPECT_FALSE(window.btnStop->isEnabled());
        EXPECT_TRUE(window.btnListProjects->isEnabled());

        // Once the instrument goes on, the next listing connects again and shows every project.
        sim.continueSessions();
        window.setIdleTimeout(30000);
        window.btnListProjectsClick();
        const QStringList again = window.logLines();
        EXPECT_EQ(window.lvwProjectList->topLevelItemCount(), 2) << text(again).toStdString();
        EXPECT_EQ(again.last(), QStringLiteral("Finished reading list of projects from Brontavane KX")) << text(again).toStdString();
        // The guard keeps topLevelItem(1) from being read when the second listing showed fewer
        // rows.
        if (window.lvwProjectList->topLevelItemCount() == 2) {
            EXPECT_EQ(window.lvwProjectList->topLevelItem(1)->text(2), QStringLiteral("2")) << "the raw files were listed";
        }
        window.close();
    }
}

} // namespace
