// The instrument windows against the simulated instrument (a real sshd): connecting a new
// instrument from the explorer, the project download into a folder and into a project group, and
// the software update with its log file.
#include "app/mainwindow/MainForm.h"
#include "app/explorer/ProjectExplorerCommands.h"
#include "common/MM_Common.h"
#include "core/model/GlobalVariables.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalProjectGroup.h"
#include "core/model/InternalTask.h"
#include "core/model/MM_Dataset.h"
#include "instrument/InstrumentHandler.h"
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/InternalInstrument.h"
#include "instrument/ui/InstrumentIPDialog.h"
#include "instrument/ui/InstrumentLogView.h"
#include "instrument/ui/KX_DataTransferForm.h"
#include "instrument/ui/ProjectDownloadFiles.h"
#include "instrument/ui/KX_UpdateBrontavane.h"
#include "tests/fixtures/SurveyFixture.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/KxHomeScope.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempFolder.h"
#include "tests/support/EventGapMeter.h"
#include "tests/instrument-ui/UpdatePackage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Every folder of the program below one temporary folder.
class KxHome {
public:
    // Members are built in declaration order, so the temporary folder exists before the body
    // points KX_HOME at it. The earlier value and whether it was set at all are taken first, so
    // the destructor can put things back exactly.
    KxHome() : _old(qgetenv("KX_HOME")), _had(qEnvironmentVariableIsSet("KX_HOME"))
    {
        qputenv("KX_HOME", _temp.path().toUtf8());
    }
    // Puts back the earlier value if there was one, even an empty one, and otherwise unsets the
    // variable. This keeps a variable that was unset from staying behind as an empty string for
    // later tests.
    ~KxHome()
    {
        if (_had)
            qputenv("KX_HOME", _old);
        else
            qunsetenv("KX_HOME");
    }
    const TempFolder& folder() const { return _temp; }
    // The project storage folder below the temporary home. The connect test reads the saved
    // instrument list there, and the hostile-name test allows its project list file as the only
    // new entry outside the target.
    QString storage() const { return _temp.path() + QStringLiteral("/Documents/BrontavaneKX/KXprojects"); }

private:
    // Declared first so that it is constructed before the constructor body reads its path.
    TempFolder _temp;
    // KX_HOME as it stood before this object changed it; used only when _had is true.
    QByteArray _old;
    bool _had;
};

// One simulated instrument for the whole program, with three projects, a project without a
// session and the Templates folder.
class InstrumentWindows : public ::testing::Test {
protected:
    // Runs once for the whole suite. If the simulator cannot run at all, sim stays null and every
    // SetUp skips. If it cannot start, the error is kept so that each test fails with it in SetUp,
    // and the object stays allocated until TearDownTestSuite deletes it.
    static void SetUpTestSuite()
    {
        if (InstrumentSim::unavailableReason())
            return;
        sim = new InstrumentSim();
        QString error;
        if (!sim->start(error)) {
            startError = error;
            return;
        }
        sim->addProject(QStringLiteral("P1"), QStringLiteral("Line 1"));
        sim->addRawMeasurement(QStringLiteral("P1"), QStringLiteral("s1"), 1, 1);
        sim->addRawMeasurement(QStringLiteral("P1"), QStringLiteral("s1"), 1, 2);
        sim->addProject(QStringLiteral("P2"), QStringLiteral("Line 2"));
        const kxfix::ProjectFolder empty = sim->addProject(QStringLiteral("P3"), QStringLiteral("No sessions"));
        // Emptying Sessions makes P3 the "No sessions" project, which every download refuses with
        // "Not enough data in projectfile" and reports in its closing summary.
        kxfix::execSql(empty.databasePath, QStringLiteral("DELETE FROM Sessions"));
        // A Templates project, so that the listing can be seen to leave it out: four projects
        // exist but three rows are shown.
        sim->addProject(QStringLiteral("Templates"), QStringLiteral("Templates"));
    }
    static void TearDownTestSuite()
    {
        delete sim;
        sim = nullptr;
    }
    // The fixture's KxHome is a member and already exists here, so the known_hosts file lies
    // inside this test's own temporary home. trustHostKey writes the simulator's key there before
    // any window connects.
    void SetUp() override
    {
        if (const auto why = InstrumentSim::unavailableReason())
            GTEST_SKIP() << "simulated instrument unavailable: " << why->toStdString();
        // A start failure recorded in SetUpTestSuite fails each test here with the simulator's own
        // message.
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        InstrumentLinkSettings::setRootPassword(sim->password());
        InstrumentLinkSettings::setUpdatePassword(sim->password());
        InstrumentLinkSettings::setKnownHostsFile(home.folder().file(QStringLiteral("known_hosts")));
        ASSERT_TRUE(sim->trustHostKey(home.folder().file(QStringLiteral("known_hosts"))));
        // A fresh instrument object per test, pointed at the shared simulator. Tests that start
        // their own simulator repoint it with setConnectedIP.
        instrument = std::make_shared<TInternalInstrument>(sim->serial());
        instrument->setConnectedIP(sim->host());
    }
    // Clears the global link settings. Tests that use a simulator of their own set the root
    // password to its password, and this keeps that password from reaching the next test.
    void TearDown() override
    {
        InstrumentLinkSettings::setRootPassword({});
        InstrumentLinkSettings::setUpdatePassword({});
        InstrumentLinkSettings::setKnownHostsFile({});
    }

    // The download window, listed (raw data included when asked), with the rows of `ticked` checked.
    std::unique_ptr<TfrmDataTransferKX> listed(TProjectHandler* handler, bool raw, const QStringList& ticked)
    {
        // The handler may be null; the folder-only tests pass nullptr. The raw checkbox is set
        // before listing because the listing fills the raw columns only when raw data is included.
        // Without it, columns 2 and 3 show "?".
        auto window = std::make_unique<TfrmDataTransferKX>();
        window->initData(handler, instrument);
        window->show();
        window->cbIncludeRaw->setChecked(raw);
        window->btnListProjectsClick();
        // Rows are matched by column 0, the project name shown. Names that appear in `ticked` but
        // in no row are simply ignored.
        for (int r = 0; r < window->lvwProjectList->topLevelItemCount(); ++r) {
            QTreeWidgetItem* row = window->lvwProjectList->topLevelItem(r);
            if (ticked.contains(row->text(0)))
                row->setCheckState(0, Qt::Checked);
        }
        return window;
    }
    // Ticks every row whose instrument folder (the "File path" column) is one of `folders`.
    static void tickFolders(TfrmDataTransferKX& window, const QStringList& folders)
    {
        // Column 4 holds the instrument's folder path, such as "/media/hda1/projects/P1/".
        // Matching its last component lets tests tick rows whose shown names are hostile, cut or
        // duplicated.
        for (int r = 0; r < window.lvwProjectList->topLevelItemCount(); ++r) {
            QTreeWidgetItem* row = window.lvwProjectList->topLevelItem(r);
            if (folders.contains(LastPathComponent(row->text(4))))
                row->setCheckState(0, Qt::Checked);
        }
    }
    // Prefix match over every log line; an empty log gives false.
    static bool logHas(const TfrmDataTransferKX& window, const QString& start)
    {
        return std::any_of(window.logLines().begin(), window.logLines().end(),
                           [&](const QString& l) { return l.startsWith(start); });
    }
    static QStringList rows(const TfrmDataTransferKX& window)
    {
        QStringList out;
        for (int r = 0; r < window.lvwProjectList->topLevelItemCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 5; ++c)
                cells << window.lvwProjectList->topLevelItem(r)->text(c);
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    // Shared by every test of the suite; tests that change its projects undo the change with a
    // scope guard.
    static inline InstrumentSim* sim = nullptr;
    static inline QString startError;
    // One temporary home per test. It is declared before the prompter and the instrument, so it is
    // built before them and destroyed after them.
    KxHome home;
    // Queues the answers to questions and file dialogs and records the questions and messages
    // shown. Each test fills it in the order its window will ask.
    FakePrompter prompter;
    std::shared_ptr<TInternalInstrument> instrument;
};

// The folder a downloaded project gets on the PC. It is built from the project name with a suffix
// that both projects share, so only the name part tells them apart.
const QString Line1Folder = QStringLiteral("Line 1_1234_2026-05-04_09-28-12");
const QString Line2Folder = QStringLiteral("Line 2_1234_2026-05-04_09-28-12");

} // namespace

TEST_F(InstrumentWindows, ConnectingANewInstrumentShowsItsNodeAndTheListSurvivesARestart)
{
    // The instrument list the main window writes into the storage folder of the temporary home.
    const QString list = home.storage() + QStringLiteral("/instruments.qevainstr");
    {
        TfBrontavaneUtilitySoftwareMain window;
        // Replaces the modal exec of the address dialog. The lambda types the simulator's address,
        // presses Connect and returns the dialog's result, so no event loop waits for a user.
        window.explorerCommands()->execInstrumentDialog = [](QDialog& dialog) {
            auto& form = dynamic_cast<TInstrumentIPForm&>(dialog);
            form.cmbIPAdress->setEditText(sim->host());
            form.btnConnectClick();
            return form.result();
        };
        // The connect command is run with the Instruments node current, as it would be from that
        // node's menu.
        window.projectExplorer()->setCurrentItem(window.getInstrumentsNode());
        window.explorerCommands()->miConnectNewInstrumentClick();
        // On failure the prompter's log shows what the program said instead of adding the node.
        ASSERT_EQ(window.getInstrumentsNode()->childCount(), 1) << prompter.log.join('|').toStdString();
        EXPECT_EQ(window.getInstrumentsNode()->child(0)->text(0), sim->serial());
        EXPECT_TRUE(window.getInstrumentsNode()->isExpanded());
        ASSERT_EQ(window.getInstrumentHandler()->instrumentNodes().size(), 1u);
        EXPECT_EQ(window.getInstrumentHandler()->instrumentNodes()[0].imageIndex, 4);
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
        // The window is closed and then destroyed at the end of this block, before the list file
        // is read below.
        window.close();
    }
    // Compared byte for byte, including the XML declaration, the two-space indent and the CRLF
    // line endings.
    EXPECT_EQ(readFileBytes(list), QByteArray("<?xml version=\"1.0\"?>\r\n<Instruments>\r\n  <Instrument "
                                              "serialnumber=\"KX1234\" lastUsedIP=\"127.0.0.1\"/>\r\n</Instruments>\r\n"));
    // A second main window reads the list back, which stands for a restart of the program.
    TfBrontavaneUtilitySoftwareMain again;
    ASSERT_EQ(again.getInstrumentsNode()->childCount(), 1);
    ASSERT_EQ(again.getInstrumentHandler()->instrumentNodes().size(), 1u);
    EXPECT_EQ(again.getInstrumentHandler()->instrumentNodes()[0].imageIndex, 5);
    again.close();
    // Closing the restarted window rewrites the list without doubling the one entry.
    EXPECT_EQ(readFileBytes(list).count("<Instrument "), 1);
}

TEST_F(InstrumentWindows, ListingLeavesOutTemplatesAndShowsSizes)
{
    // No handler and no raw data, so the raw columns hold "?".
    auto window = listed(nullptr, false, {});
    EXPECT_EQ(window->logLines().last(), QStringLiteral("Finished reading list of projects from Brontavane KX"));
    const QStringList shown = rows(*window);
    ASSERT_EQ(shown.size(), 3) << shown.join('\n').toStdString();
    // The size column is the project database's size in whole KiB, by integer division. For
    // example, a 20480-byte project.db shows 20 and a 20479-byte one shows 19.
    const qint64 kb = QFileInfo(sim->path(QStringLiteral("/media/hda1/projects/P1/project.db"))).size() / 1024;
    EXPECT_TRUE(shown.contains(QStringLiteral("Line 1|%1|?|?|/media/hda1/projects/P1/").arg(kb)))
        << shown.join('\n').toStdString();
    auto raw = listed(nullptr, true, {});
    const QStringList withRaw = rows(*raw);
    EXPECT_TRUE(std::any_of(withRaw.begin(), withRaw.end(),
                            [](const QString& r) { return r.startsWith(QStringLiteral("Line 1|")) && r.section('|', 2, 2) == "4"; }))
        << withRaw.join('\n').toStdString();
}

TEST_F(InstrumentWindows, DownloadIntoAFolderSkipsAProjectWithoutSessionsAndFetchesOnlyNewRawFiles)
{
    // The target folder lies inside the temporary home, so everything the download writes is
    // removed with it.
    const QString target = home.folder().file(QStringLiteral("downloads"));
    QDir().mkpath(target);
    // A raw file already on the PC with the size the instrument lists is not fetched again; one of
    // another size is.
    const QString rawFolder = target + QLatin1Char('/') + Line1Folder + QStringLiteral("/Rawdata/");
    const QString present = rawFolder + QStringLiteral("0001-000001.txt");
    const QString shorter = rawFolder + QStringLiteral("0001-000002.txt");
    // The instrument keeps raw files in a subfolder of RawData, so both files are found by walking
    // every level. Note that the PC copy uses "Rawdata" and the instrument "RawData".
    QDirIterator instrumentFiles(sim->path(QStringLiteral("/media/hda1/projects/P1/RawData")), QDirIterator::Subdirectories);
    QString instrumentFile;
    QString instrumentShorter;
    while (instrumentFiles.hasNext()) {
        const QString path = instrumentFiles.next();
        if (path.endsWith(QLatin1String("/0001-000001.txt")))
            instrumentFile = path;
        else if (path.endsWith(QLatin1String("/0001-000002.txt")))
            instrumentShorter = path;
    }
    // Both instrument files must exist, or the sizes and contents compared below mean nothing.
    ASSERT_FALSE(instrumentFile.isEmpty() || instrumentShorter.isEmpty());
    // Same size as the instrument's file but different bytes. If the download skips it, the PC
    // copy stays all 'm', which shows that only the size was compared.
    const QByteArray mine(QFileInfo(instrumentFile).size(), 'm');
    const QString rawRelative = QStringLiteral("downloads/") + Line1Folder + QStringLiteral("/Rawdata/");
    home.folder().write(rawRelative + QStringLiteral("0001-000001.txt"), mine);
    home.folder().write(rawRelative + QStringLiteral("0001-000002.txt"), "short");
    // Three rows are ticked, including the "No sessions" project, which must fail without stopping
    // the other two.
    auto window = listed(nullptr, true, {QStringLiteral("Line 1"), QStringLiteral("No sessions"), QStringLiteral("Line 2")});
    window->rbTargetFolder->setChecked(true);
    window->edtProjectPathPC->setText(target);
    // The save dialog asks row by row, in the order the instrument listed them.
    for (int r = 0; r < window->lvwProjectList->topLevelItemCount(); ++r)
        if (window->lvwProjectList->topLevelItem(r)->checkState(0) == Qt::Checked)
            prompter.fileAnswers.push_back(target + QLatin1Char('/') + window->lvwProjectList->topLevelItem(r)->text(0) +
                                           QStringLiteral(".brontavane"));
    prompter.answers.push_back(PromptAnswer::Yes); // Line 1's folder exists already: replace
    window->btnGetProjectsClick();

    EXPECT_TRUE(window->logLines().contains(QStringLiteral("Could not transfer \"No sessions\". Not enough data in projectfile.")))
        << window->logLines().join('\n').toStdString();
    EXPECT_EQ(window->logLines().last(), QStringLiteral("- Transfer not complete: 1 of 3 projects did not arrive: \"No sessions\"."));
    // The refused project leaves no folder starting with its name behind.
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/No sessions_")));
    for (const QString& folder : {Line1Folder, Line2Folder}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_TRUE(QFileInfo(target + QLatin1Char('/') + folder + QStringLiteral("/project.db")).isFile());
        EXPECT_TRUE(QFileInfo(target + QLatin1Char('/') + folder + QStringLiteral("/project_name.txt")).isFile());
    }
    // The same-sized file was left untouched.
    EXPECT_EQ(readFileBytes(present), mine);
    // The file of another size was fetched again.
    EXPECT_EQ(readFileBytes(shorter), readFileBytes(instrumentShorter));
    // A raw file with no PC copy arrives.
    EXPECT_TRUE(QFileInfo(rawFolder + QStringLiteral("0001-000001_1.raw")).isFile());
    // The project file written next to the folders records the PC folder name and the instrument's
    // serial number.
    const QByteArray info = readFileBytes(target + QStringLiteral("/Line 1.brontavane"));
    EXPECT_TRUE(info.contains("<ProjectFileDir>" + Line1Folder.toUtf8() + "</ProjectFileDir>")) << info.toStdString();
    EXPECT_TRUE(info.contains("Serialnumber=\"KX1234\"")) << info.toStdString();
    // The transfer flag is cleared at the end of the run, even though one project failed.
    EXPECT_FALSE(window->isTransferring());
}

TEST_F(InstrumentWindows, DownloadIntoAGroupRegistersTheProjectsWhoseTasksThenOpen)
{
    TfBrontavaneUtilitySoftwareMain window;
    TProjectHandler* handler = window.getProjectHandler();
    ASSERT_NE(handler->createNewProjectGroup(), nullptr);
    auto download = listed(handler, false, {QStringLiteral("Line 1"), QStringLiteral("No sessions"), QStringLiteral("Line 2")});
    ASSERT_TRUE(download->rbTargetProjectgroup->isChecked());
    download->btnGetProjectsClick();
    EXPECT_EQ(download->logLines().last(), QStringLiteral("- Transfer not complete: 1 of 3 projects did not arrive: \"No sessions\"."));

    // Only the two good projects are registered. Names are sorted because the test does not fix
    // their registration order.
    ASSERT_EQ(handler->ProjectGroups().size(), 1u);
    const auto& projects = handler->ProjectGroups()[0]->ProjectsList();
    QStringList names;
    for (const auto& p : projects)
        names << p->name();
    names.sort();
    EXPECT_EQ(names, (QStringList{"Line 1", "Line 2"}));
    ASSERT_EQ(window.getProjectGroupsNode()->childCount(), 1);
    EXPECT_EQ(window.getProjectGroupsNode()->child(0)->childCount(), 2);
    ASSERT_FALSE(projects.empty());
    // Opening the last project's first task loads a dataset with data points, which shows the
    // downloaded database can be read.
    ASSERT_FALSE(projects.back()->tasks().empty());
    const auto dataset = projects.back()->tasks()[0]->getDataset();
    ASSERT_NE(dataset, nullptr);
    EXPECT_GT(dataset->number_of_datapoints(), 0);
    // The project folder lies directly below the group's path.
    const QString folder = handler->ProjectGroups()[0]->Path() + QLatin1Char('/') + Line1Folder;
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/project_name.txt")).isFile());

    // The same project again: the folder question (Yes), then the group question (No) keeps the group.
    auto again = listed(handler, false, {QStringLiteral("Line 1")});
    prompter.answers = {PromptAnswer::Yes, PromptAnswer::No};
    prompter.questions.clear();
    again->btnGetProjectsClick();
    ASSERT_EQ(prompter.questions.size(), 2);
    EXPECT_EQ(prompter.questions[0], QStringLiteral("Project Line 1 already exists in this projectgroup. Do you wish to replace it?"));
    EXPECT_EQ(prompter.questions[1], QStringLiteral("Project with the name Line 1 already exists. Do you wish to replace it?"));
    EXPECT_EQ(handler->ProjectGroups()[0]->ProjectsList().size(), 2u);
    window.close();
}

TEST_F(InstrumentWindows, NothingTickedSaysSoAndWritesNothing)
{
    // An empty target; after the click it must still be empty.
    const QString target = home.folder().file(QStringLiteral("none"));
    QDir().mkpath(target);
    auto window = listed(nullptr, false, {});
    window->rbTargetFolder->setChecked(true);
    window->edtProjectPathPC->setText(target);
    window->btnGetProjectsClick();
    ASSERT_FALSE(prompter.messages.isEmpty());
    EXPECT_EQ(prompter.messages.last(), QStringLiteral("Select the project(s) to transfer by checking the\n\r"
                                                       "corresponding boxes in the project list first!"));
    // Nothing ticked means nothing is written to the target.
    EXPECT_TRUE(QDir(target).isEmpty());
}

TEST(DownloadedProjectNames, OnlyOnePlainComponentOfBoundedLengthIsAccepted)
{
    struct Case {
        const char* name;
        // When true, the name counts as too long, and even a plain name is refused.
        bool tooLong;
        bool accepted;
    };
    // Accepted are one plain name, including non-ASCII letters. Refused are forward or backward
    // slashes, "." and "..", a line break, the empty name, and any name flagged too long.
    const Case cases[] = {
        {"Line 1", false, true},         {"Line 1", true, false},       {"../../evil", false, false},
        {"/tmp/abs-escape", false, false}, {"a\\b", false, false},       {"..", false, false},
        {".", false, false},             {"two\nlines", false, false},  {"", false, false},
        {"Profil Nord-Süd", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty reason means the name is accepted.
        EXPECT_EQ(RefusedProjectNameReason(QString::fromUtf8(c.name), c.tooLong).isEmpty(), c.accepted);
    }
    // The suggested project file lies in the target whatever the name.
    EXPECT_EQ(DefaultProjectFileName(QStringLiteral("/data/group"), QStringLiteral(" Line 1\r\n")),
              QStringLiteral("/data/group/Line 1.brontavane"));
    // Each '/' becomes '_', so "../../evil" becomes ".._.._evil". The target's trailing slash does
    // not produce a double slash.
    EXPECT_EQ(DefaultProjectFileName(QStringLiteral("/data/group/"), QStringLiteral("../../evil")),
              QStringLiteral("/data/group/.._.._evil.brontavane"));
    // A leading '/' also becomes '_', so the file stays inside the target.
    EXPECT_EQ(DefaultProjectFileName(QStringLiteral("/data/group"), QStringLiteral("/tmp/x")),
              QStringLiteral("/data/group/_tmp_x.brontavane"));
}

TEST_F(InstrumentWindows, HostileProjectNamesAreRefusedAndTheGoodProjectsBesideThemArrive)
{
    // A second simulator at its own address, so the hostile projects never reach the shared one.
    // The root password is switched to it here and reset by TearDown.
    InstrumentSim::Options options;
    options.address = QStringLiteral("127.0.0.3");
    InstrumentSim hostile(options);
    QString error;
    ASSERT_TRUE(hostile.start(error)) << error.toStdString();
    ASSERT_TRUE(hostile.trustHostKey(home.folder().file(QStringLiteral("known_hosts"))));
    InstrumentLinkSettings::setRootPassword(hostile.password());
    hostile.addProject(QStringLiteral("P1"), QStringLiteral("Line 1"));
    hostile.addRawMeasurement(QStringLiteral("P1"), QStringLiteral("s1"), 1, 1);
    hostile.addProject(QStringLiteral("P2"), QStringLiteral("Line 2"));
    const QString absolute = home.folder().file(QStringLiteral("abs-escape"));
    hostile.addHostileNameProjects(absolute);
    // Projects whose project.db is not a regular file. The listing refuses them, so they never
    // become rows.
    const QStringList devices = hostile.addHostileDeviceProjects();
    instrument->setConnectedIP(hostile.host());
    // A project.db that is no regular file (a FIFO, a link to a device) is refused by the listing,
    // which says so.
    const QStringList all = QStringList{"P1", "P2", "Escape", "Absolute", "HugeName"};

    // Into a group, and in batch mode into a folder (no dialog): the rows' names never move the target.
    for (const bool toGroup : {true, false}) {
        SCOPED_TRACE(toGroup ? "group" : "batch folder");
        TfBrontavaneUtilitySoftwareMain window;
        TProjectHandler* handler = window.getProjectHandler();
        // The batch target in folder mode. In group mode it is replaced by the group's own folder.
        QString target = home.folder().file(QStringLiteral("batch"));
        if (toGroup) {
            ASSERT_NE(handler->createNewProjectGroup(), nullptr);
            target = handler->ProjectGroups()[0]->Path();
        }
        QDir().mkpath(target);
        // Nothing is ticked by name here, because the hostile names are matched by folder through
        // tickFolders instead.
        auto download = listed(handler, true, {});
        // The five folders in `all` are listed; the device projects are not.
        ASSERT_EQ(download->lvwProjectList->topLevelItemCount(), all.size()) << rows(*download).join('\n').toStdString();
        // The 10 MB name is shown cut.
        for (int r = 0; r < download->lvwProjectList->topLevelItemCount(); ++r)
            EXPECT_LE(download->lvwProjectList->topLevelItem(r)->text(0).size(), 101);
        tickFolders(*download, all);
        if (!toGroup) {
            download->rbTargetFolder->setChecked(true);
            download->edtProjectPathPC->setText(target);
            download->chbBatchMode->setChecked(true);
        }
        const QString relativeTarget = QDir(home.folder().path()).relativeFilePath(target) + QLatin1Char('/');
        // The relative entries present before the run. Anything new must lie inside the target.
        const std::vector<std::string> before = folderLayout(home.folder().path());
        // A database that never ends (a link to a device) must be refused, not cut off: the window
        // handles events while it downloads, so the watchdog can end a run that would never stop.
        QTimer watchdog;
        // The watchdog can fire only because the window handles events while it downloads. Its 60
        // s limit ends a run that would otherwise read a device forever.
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] { hostile.killSessions(); });
        watchdog.start(60000);
        download->btnGetProjectsClick();
        // A timer still active means it never fired, so the run ended by itself.
        EXPECT_TRUE(watchdog.isActive()) << "the run was cut off by the watchdog";
        watchdog.stop();

        const QStringList log = download->logLines();
        // The three whose names are refused; those whose database is no file were never listed.
        EXPECT_TRUE(log.last().startsWith(QStringLiteral("- Transfer not complete: 3 of 5 projects did not arrive: ")))
            << log.join('\n').toStdString();
        for (const std::string& entry : folderLayout(home.folder().path())) {
            const bool old = std::find(before.begin(), before.end(), entry) != before.end();
            const bool inside = QString::fromStdString(entry).startsWith(relativeTarget);
            // The program's project list in the storage folder is the only new file allowed
            // outside the target.
            EXPECT_TRUE(old || inside || entry == "Documents/BrontavaneKX/KXprojects/projects.qevaproj")
                << "written outside the target: " << entry;
        }
        EXPECT_FALSE(QFileInfo::exists(absolute + QStringLiteral(".brontavane")));
        EXPECT_TRUE(logHas(*download, QStringLiteral("Could not transfer \"../../evil\". Its name is no plain file name")))
            << log.join('\n').toStdString();
        EXPECT_TRUE(logHas(*download, QStringLiteral("Could not transfer \"") + absolute +
                                          QStringLiteral("\". Its name is no plain file name")));
        // The very long name is reported by its first characters.
        EXPECT_TRUE(logHas(*download, QStringLiteral("Could not transfer \"NNNN")));
        // The too-long refusal stays under 200 characters, so the huge name is not echoed in full.
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& l) {
            return l.endsWith(QStringLiteral("Its name is longer than 4096 bytes.")) && l.size() < 200;
        }));
        for (const QString& device : devices)
            EXPECT_TRUE(logHas(*download, QStringLiteral("Refused the project folder /media/hda1/projects/%1/: its project.db is ")
                                              .arg(device)))
                << log.join('\n').toStdString();
        for (const QString& folder : {Line1Folder, Line2Folder})
            EXPECT_TRUE(QFileInfo(target + QLatin1Char('/') + folder + QStringLiteral("/project.db")).isFile()) << folder.toStdString();
        // In both modes, the project file lies in the target, not at a place a name points to.
        EXPECT_TRUE(QFileInfo(target + QStringLiteral("/Line 2.brontavane")).isFile());
        if (toGroup) {
            QStringList names;
            for (const auto& p : handler->ProjectGroups()[0]->ProjectsList())
                names << p->name();
            names.sort();
            EXPECT_EQ(names, (QStringList{"Line 1", "Line 2"}));
        }
        window.close();
    }
}

TEST_F(InstrumentWindows, TheDownloadAndUpdateWindowsAreModalWindowsOfTheirOwn)
{
    TfBrontavaneUtilitySoftwareMain main;
    main.show();
    struct Seen {
        bool window = false;
        bool modal = false;
        QString caption;
        QSize client;
        QPoint offCentre;
    };
    std::vector<Seen> seen;
    // The hook shows the dialog and lets events run so its geometry settles. It then records
    // whether the dialog is a window, whether it is modal, its title, size and the offset of its
    // frame centre from the centre of the available screen area. It closes the dialog and returns
    // Rejected, so no modal loop waits.
    main.explorerCommands()->execInstrumentDialog = [&seen](QDialog& dialog) {
        dialog.show();
        QCoreApplication::processEvents();
        const QRect screen = dialog.screen()->availableGeometry();
        seen.push_back({dialog.isWindow(), dialog.isModal() || dialog.windowModality() != Qt::NonModal,
                        dialog.windowTitle(), dialog.size(), dialog.frameGeometry().center() - screen.center()});
        dialog.close();
        return int(QDialog::Rejected);
    };
    // Both windows go through the same hook, so seen[0] is the download window and seen[1] the
    // update window.
    main.explorerCommands()->openProjectDownloadWindow(instrument);
    main.explorerCommands()->openUpdateWindow(instrument, true);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].window);
    EXPECT_TRUE(seen[0].modal);
    EXPECT_EQ(seen[0].caption, QStringLiteral("Data Transfer Brontavane KX"));
    // The client size of the download window.
    EXPECT_EQ(seen[0].client, QSize(920, 514));
    // Centred within 2 pixels of Manhattan distance; for example, an offset of (1, 1) passes and
    // (2, 1) fails.
    EXPECT_LE(seen[0].offCentre.manhattanLength(), 2);
    EXPECT_TRUE(seen[1].window);
    EXPECT_EQ(seen[1].caption, QStringLiteral("Update Brontavane KX Instrument Software"));
    EXPECT_LE(seen[1].offCentre.manhattanLength(), 2);
    main.close();
}

TEST_F(InstrumentWindows, AProjectWithoutRawFilesIsRegisteredWhenFullWaveformDataIsIncluded)
{
    TfBrontavaneUtilitySoftwareMain window;
    TProjectHandler* handler = window.getProjectHandler();
    ASSERT_NE(handler->createNewProjectGroup(), nullptr);
    auto download = listed(handler, true, {QStringLiteral("Line 2")});
    download->btnGetProjectsClick();
    const QStringList log = download->logLines();
    EXPECT_FALSE(logHas(*download, QStringLiteral("Could not transfer"))) << log.join('\n').toStdString();
    // The project is still registered, even with no raw file to fetch.
    ASSERT_EQ(handler->ProjectGroups()[0]->ProjectsList().size(), 1u);
    EXPECT_EQ(handler->ProjectGroups()[0]->ProjectsList()[0]->name(), QStringLiteral("Line 2"));
    EXPECT_TRUE(QFileInfo(handler->ProjectGroups()[0]->Path() + QStringLiteral("/Line 2.brontavane")).isFile());
    // No progress line of a file that has long arrived stays in the log.
    EXPECT_FALSE(logHas(*download, QStringLiteral("Current file "))) << log.join('\n').toStdString();
    window.close();
}

TEST_F(InstrumentWindows, AProjectsFolderThatCannotBeReadIsReportedAsAFailedListing)
{
    // The whole projects folder is renamed away so that the listing cannot read it.
    const QString projects = sim->path(QStringLiteral("/media/hda1/projects"));
    const QString away = sim->path(QStringLiteral("/media/hda1/projects-away"));
    ASSERT_TRUE(QDir().rename(projects, away));
    // The guard renames the folder back when the test ends, including through a failed ASSERT, so
    // the shared simulator is whole for later tests.
    const auto restore = qScopeGuard([&] { QDir().rename(away, projects); });
    auto window = listed(nullptr, false, {});
    // A failed listing shows no rows.
    EXPECT_EQ(window->lvwProjectList->topLevelItemCount(), 0);
    EXPECT_EQ(window->logLines().last(), QStringLiteral("Failed to read list of projects from Brontavane KX!"))
        << window->logLines().join('\n').toStdString();
}

TEST_F(InstrumentWindows, AListingThatCouldNotReadEveryProjectNamesThemAndNeverSaysFinished)
{
    // Q1's name file is a FIFO (the project cannot be read); Q2's raw data is a link (its raw
    // files cannot be counted).
    const QString projects = QStringLiteral("/media/hda1/projects/");
    // Two extra projects on the shared simulator; the guard below removes both when the test ends.
    sim->addProject(QStringLiteral("Q1"), QStringLiteral("Q1"));
    sim->addProject(QStringLiteral("Q2"), QStringLiteral("Raw unknown"));
    const auto remove = qScopeGuard([&] {
        for (const char* folder : {"Q1", "Q2"})
            QDir(sim->path(projects + QLatin1String(folder))).removeRecursively();
    });
    // The regular name file is removed first, because the FIFO takes its place.
    QFile::remove(sim->path(projects + QStringLiteral("Q1/project_name.txt")));
    ASSERT_TRUE(sim->makeFifo(projects + QStringLiteral("Q1/project_name.txt")));
    QDir(sim->path(projects + QStringLiteral("Q2/RawData"))).removeRecursively();
    // Q2's RawData becomes a link to a system folder. Its raw files are then not counted through
    // the link.
    ASSERT_TRUE(sim->makeLink(projects + QStringLiteral("Q2/RawData"), QStringLiteral("/etc")));
    auto window = std::make_unique<TfrmDataTransferKX>();
    window->initData(nullptr, instrument);
    // Without a time limit, opening the FIFO by mistake would block the listing. With 5 s, the
    // test fails instead.
    window->setIdleTimeout(5000); // a FIFO opened by mistake fails the test instead of holding it
    window->show();
    window->cbIncludeRaw->setChecked(true);
    window->btnListProjectsClick();
    const QStringList log = window->logLines();
    const QStringList shown = rows(*window);
    // Four rows: the three original projects plus Q2. Q1 is refused and Templates is left out.
    EXPECT_EQ(shown.size(), 4) << shown.join('\n').toStdString();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& r) {
        // Q2 is listed, but its raw columns read "could not be read" and "?".
        return r.startsWith(QStringLiteral("Raw unknown|")) && r.section('|', 2, 3) == QStringLiteral("could not be read|?");
    })) << shown.join('\n').toStdString();
    for (const QString& line :
         {QStringLiteral("Refused the project folder %1Q1/: its project_name.txt is a device, FIFO or socket, not a regular file").arg(projects),
          QStringLiteral("Could not read 1 of the projects on Brontavane KX (see above); the others are listed."),
          QStringLiteral("Could not count the raw files of 1 listed projects (see above).")})
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << log.join('\n').toStdString();
    EXPECT_TRUE(logHas(*window, QStringLiteral("Refused to read the folder %1Q2/RawData: it is a symbolic link").arg(projects)))
        << log.join('\n').toStdString();
    // A listing with a refused project does not end with a "Finished" line.
    EXPECT_FALSE(logHas(*window, QStringLiteral("Finished"))) << log.join('\n').toStdString();
    // The lines said while the projects were listed stand below those said before, and above the
    // listing's own progress line.
    const qsizetype refused = log.indexOf(
        QStringLiteral("Refused the project folder %1Q1/: its project_name.txt is a device, FIFO or socket, not a regular file").arg(projects));
    EXPECT_GT(refused, log.indexOf(QStringLiteral("Communication with Brontavane KX initialised successfully."))) << log.join('\n').toStdString();
    EXPECT_GT(log.indexOf(QStringLiteral("INCOMPLETE: Not every project could be read  100%")), refused)
        << log.join('\n').toStdString();
}

// A folder an unfinished download left is named so, and the question says what each answer does:
// Yes completes the download (the leftovers go, the missing files come, the project is
// registered), No skips the project and leaves the folder as it was.
TEST_F(InstrumentWindows, AFolderLeftByAnUnfinishedDownloadIsNamedSoAndCompletedOnYesOnly)
{
    // Each answer is run with a fresh home, main window and group, so the Yes run leaves nothing
    // for the No run.
    for (const PromptAnswer answer : {PromptAnswer::Yes, PromptAnswer::No}) {
        const bool yes = answer == PromptAnswer::Yes;
        SCOPED_TRACE(yes ? "Yes" : "No");
        // Each answer with a program home of its own: its lists and project group start empty.
        const TempFolder ownHome;
        // Points the program home at ownHome for this iteration, so the lists and groups read here
        // start empty.
        const KxHomeScope scope(ownHome.path());
        TfBrontavaneUtilitySoftwareMain window;
        TProjectHandler* handler = window.getProjectHandler();
        ASSERT_NE(handler->createNewProjectGroup(), nullptr);
        const QString group = handler->ProjectGroups()[0]->Path();
        // What a download stopped during the raw files leaves: the database, a hidden part of a
        // raw file, no project file.
        const QString folder = group + QLatin1Char('/') + Line1Folder;
        // The PC side uses "Rawdata". The folder is given a copied database and a hidden part
        // file, but no project file.
        QDir().mkpath(folder + QStringLiteral("/Rawdata"));
        QFile::copy(sim->path(QStringLiteral("/media/hda1/projects/P1/project.db")), folder + QStringLiteral("/project.db"));
        const QString part = folder + QStringLiteral("/Rawdata/.0001-000001_1.raw.part-Ab12Cd");
        {
            QFile f(part);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("half");
        }
        // Taken before the run, so the No case can show the folder is left exactly as it was.
        const std::vector<std::string> before = folderLayout(folder);

        auto download = listed(handler, true, {QStringLiteral("Line 1")});
        prompter.questions.clear();
        prompter.answers = {answer};
        download->btnGetProjectsClick();
        // Exactly one question: the completion question, not a replace question.
        ASSERT_EQ(prompter.questions.size(), 1) << prompter.questions.join('\n').toStdString();
        EXPECT_EQ(prompter.questions[0],
                  QStringLiteral("Directory with an unfinished download of project Line 1 already exists. Do you "
                                 "wish to complete that download?\nYes keeps the files that arrived and fetches the "
                                 "rest; No skips the project and leaves the directory as it is."));
        // The hidden part file goes only on Yes.
        EXPECT_NE(QFileInfo::exists(part), yes);
        // The raw file whose part was there arrives whole only on Yes.
        EXPECT_EQ(QFileInfo(folder + QStringLiteral("/Rawdata/0001-000001_1.raw")).isFile(), yes);
        // Yes registers the project in the group; No registers nothing.
        EXPECT_EQ(handler->ProjectGroups()[0]->ProjectsList().size(), yes ? 1u : 0u);
        if (yes) {
            const QByteArray info = readFileBytes(group + QStringLiteral("/Line 1.brontavane"));
            EXPECT_TRUE(info.contains("<ProjectFileDir>" + Line1Folder.toUtf8() + "</ProjectFileDir>")) << info.toStdString();
        } else {
            EXPECT_EQ(folderLayout(folder), before);
            EXPECT_FALSE(QFileInfo::exists(group + QStringLiteral("/Line 1.brontavane")));
        }
        // The download window, which holds the handler, is destroyed before the main window is
        // closed.
        download.reset();
        window.close();
    }
}

TEST_F(InstrumentWindows, AFullDiskIsToldPerProjectAndLeavesNoProjectFile)
{
    // SmallDisk supplies a small mounted filesystem; the test fails with its reason if none could
    // be mounted.
    SmallDisk disk;
    ASSERT_TRUE(disk.mounted()) << disk.reason().toStdString();
    // Filled before the download, so every write gets "No space left on device".
    disk.fill();
    auto download = listed(nullptr, false, {QStringLiteral("Line 1"), QStringLiteral("Line 2")});
    download->rbTargetFolder->setChecked(true);
    download->edtProjectPathPC->setText(disk.path());
    // Batch mode takes the file dialogs away, so no answers need queuing.
    download->chbBatchMode->setChecked(true);
    download->btnGetProjectsClick();
    const QStringList log = download->logLines();
    // Each project says why it did not arrive, and the download goes on to its end.
    for (const QString& name : {QStringLiteral("Line 1"), QStringLiteral("Line 2")})
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString& l) {
            return l.startsWith(QStringLiteral("Could not transfer \"") + name + QLatin1Char('"')) &&
                   l.contains(QStringLiteral("No space left on device"));
        })) << name.toStdString() << "\n" << log.join('\n').toStdString();
    // The last line names both, in the order the instrument listed them.
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("- Transfer not complete: 2 of 2 projects did not arrive: ")))
        << log.last().toStdString();
    for (const QString& name : {QStringLiteral("\"Line 1\""), QStringLiteral("\"Line 2\"")})
        EXPECT_TRUE(log.last().contains(name)) << log.last().toStdString();
    // Afterwards only the filler and directories remain, so no project file or partial file is
    // left behind.
    for (const std::string& entry : folderLayout(disk.path()))
        EXPECT_TRUE(entry == ".filler" || QString::fromStdString(entry).endsWith(QLatin1Char('/'))) << entry;
}

// ---- software update ----

TEST_F(InstrumentWindows, UpdateUploadsUnpacksAndInstallsWithItsLogFile)
{
    // Builds an update package named sw-2.1.tar inside the temporary home. The third argument is 0
    // here and 3 in the failing-script test.
    const QString package = makeUpdatePackage(home.folder(), QStringLiteral("sw-2.1.tar"), 0);
    TfrmUpdateBrontavane window;
    window.initData(nullptr, instrument);
    // With an instrument given by initData, the address field cannot be edited.
    EXPECT_FALSE(window.txtIP->isEnabled());
    window.show();
    // Queued in order: Yes confirms the update, and the file answer picks the package.
    prompter.answers.push_back(PromptAnswer::Yes);
    prompter.fileAnswers.push_back(package);
    EXPECT_TRUE(window.btnUpdateClick()) << window.logLines().join('\n').toStdString();
    // "Update process completed." stands third from the end of the window's log, with two more
    // lines after it.
    EXPECT_EQ(window.logLines().at(window.logLines().size() - 3), QStringLiteral("Update process completed."));
    // The uploaded copy on the instrument matches the package byte for byte.
    EXPECT_EQ(sim->readFile(QStringLiteral("/updates/sw-2.1.tar")), readFileBytes(package));
    // The log file is written next to the package and named after it with ".log".
    const QString log = QString::fromLatin1(readFileBytes(home.folder().file(QStringLiteral("sw-2.1.log"))));
    const QStringList expected = {
        "// Create updates directory in Brontavane KX if it does not exist.",
        "// Uploading update package to Brontavane KX.",
        "// Unpacking update package in Brontavane KX.",
        "/bin/tar -xv -C /updates -f '/updates/sw-2.1.tar'",
        "./kxupdate.sh",
        "// Installing update package in Brontavane KX. Please wait ...",
        "/bin/sh /updates/kxupdate.sh 'sw-2.1'",
        "installing sw-2.1",
        "// Update process completed.",
    };
    // The expected lines are searched in order, each with its CRLF and starting where the last
    // match ended. For example, a first match at 0 of a 10-character line moves the next search to
    // 10, so lines found out of order fail.
    qsizetype at = 0;
    for (const QString& line : expected) {
        const qsizetype found = log.indexOf(line + QStringLiteral("\r\n"), at);
        EXPECT_GE(found, at) << line.toStdString() << "\n---\n" << log.toStdString();
        if (found >= 0)
            at = found + line.size();
    }
    // The update run sets UpdateDirectory to the folder of the chosen package.
    EXPECT_EQ(UpdateDirectory, home.folder().path());
}

TEST_F(InstrumentWindows, AFailingScriptOrAMissingScriptIsReportedAsAFailure)
{
    // Once with a script that fails and once with a package that has no script at all.
    for (const bool withScript : {true, false}) {
        SCOPED_TRACE(withScript ? "script fails" : "no script");
        const QString name = withScript ? QStringLiteral("bad-1.tar") : QStringLiteral("empty-1.tar");
        const QString package = makeUpdatePackage(home.folder(), name, 3, withScript);
        TfrmUpdateBrontavane window;
        window.initData(nullptr, instrument);
        window.show();
        prompter.answers.push_back(PromptAnswer::Yes);
        prompter.fileAnswers.push_back(package);
        EXPECT_FALSE(window.btnUpdateClick());
        EXPECT_FALSE(window.logLines().contains(QStringLiteral("Update process completed.")));
        EXPECT_TRUE(std::any_of(window.logLines().begin(), window.logLines().end(),
                                [](const QString& l) { return l.startsWith(QStringLiteral("Update process failed")); }))
            << window.logLines().join('\n').toStdString();
        // After a failure, the Update button can be pressed again.
        EXPECT_TRUE(window.btnUpdate->isEnabled());
    }
}

TEST_F(InstrumentWindows, APackageNameThatTheShellWouldReadIsRefusedBeforeAnythingIsSent)
{
    // The name holds shell separators, so it is refused before anything is sent.
    const QString package = home.folder().write(QStringLiteral("a;reboot;.tar"), "x");
    TfrmUpdateBrontavane window;
    window.initData(nullptr, instrument);
    window.show();
    prompter.answers.push_back(PromptAnswer::Yes);
    prompter.fileAnswers.push_back(package);
    // Logins are counted in the simulator's sshd log before and after. An unchanged count shows
    // the instrument was not even logged into.
    const qsizetype loginsBefore = sim->sshdLog().count(QStringLiteral("Accepted password"));
    EXPECT_FALSE(window.btnUpdateClick());
    EXPECT_FALSE(sim->exists(QStringLiteral("/updates/a;reboot;.tar")));
    // Refused before the instrument was even logged into.
    EXPECT_EQ(sim->sshdLog().count(QStringLiteral("Accepted password")), loginsBefore) << sim->sshdLog().toStdString();
    ASSERT_FALSE(prompter.messages.isEmpty());
    EXPECT_TRUE(prompter.messages.last().contains(QStringLiteral("is not accepted"))) << prompter.messages.last().toStdString();
}

TEST_F(InstrumentWindows, CancellingTheConfirmationChangesNothing)
{
    TfrmUpdateBrontavane window;
    window.initData(nullptr, instrument);
    window.show();
    // No to the confirmation, so no file answer is needed.
    prompter.answers.push_back(PromptAnswer::No);
    EXPECT_FALSE(window.btnUpdateClick());
    // The abort is both logged and shown as a message, and nothing else happens.
    EXPECT_EQ(window.logLines(), (QStringList{"Update process aborted."}));
    EXPECT_EQ(prompter.messages, (QStringList{"Update process aborted."}));
}

// ---- pictures for people to look at (under a real X server) ----

TEST_F(InstrumentWindows, PictureOfTheExplorerWithInstrumentsAndTheDownloadWindow)
{
    // Runs only under an X11 platform. Under any other, such as offscreen, the grabs below would
    // show nothing useful.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "taken under xvfb-run by the ctest entry kx_instrument_ui_pictures";
    TfBrontavaneUtilitySoftwareMain window;
    TInstrumentHandler& handler = *window.getInstrumentHandler();
    // One instrument known only from the list with a last IP, plus the connected simulator, gives
    // two nodes.
    handler.createInstrument(QStringLiteral("KX0042"))->setLastUsedIP(QStringLiteral("192.168.1.40"));
    ASSERT_TRUE(handler.connectNewInstrument(sim->host()));
    window.getInstrumentsNode()->setExpanded(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTreeWidget* tree = window.projectExplorer();
    ASSERT_EQ(window.getInstrumentsNode()->childCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(tree->visualItemRect(window.getInstrumentsNode()->child(i)).isEmpty()) << i;

    auto download = listed(window.getProjectHandler(), true, {QStringLiteral("Line 1")});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(download.get()));
    EXPECT_EQ(download->lvwProjectList->topLevelItemCount(), 3);
    QCoreApplication::processEvents();
    const QImage main = window.grab().toImage();
    const QImage list = download->grab().toImage();
    EXPECT_FALSE(main.isNull());
    EXPECT_FALSE(list.isNull());
    // Images are saved only when the variable names a folder; otherwise the test just checks the
    // grabs are not null.
    const QString folder = qEnvironmentVariable("KX_TEST_ARTIFACTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        main.save(folder + QStringLiteral("/instruments-explorer.png"));
        list.save(folder + QStringLiteral("/project-download-window.png"));
    }
    download->close();
    window.close();
}

TEST_F(InstrumentWindows, ALinkThatDropsDuringTheRawFilesRegistersNoProject)
{
    // A simulator of its own, because this test stops it in the middle of a download.
    InstrumentSim::Options options;
    options.address = QStringLiteral("127.0.0.2");
    InstrumentSim dropping(options);
    QString error;
    ASSERT_TRUE(dropping.start(error)) << error.toStdString();
    ASSERT_TRUE(dropping.trustHostKey(home.folder().file(QStringLiteral("known_hosts"))));
    InstrumentLinkSettings::setRootPassword(dropping.password());
    dropping.addProject(QStringLiteral("P1"), QStringLiteral("Line 1"));
    // 600 files of 200,000 bytes (120 MB in total) keep the raw phase running long enough for the
    // link to drop during it. The fill letter cycles through 'a'..'z', so neighbouring files
    // differ.
    for (int f = 0; f < 600; ++f)
        dropping.writeFile(QStringLiteral("/media/hda1/projects/P1/RawData/s1/0001-%1.raw").arg(f, 6, 10, QLatin1Char('0')),
                           QByteArray(200 * 1000, char('a' + f % 26)));
    instrument->setConnectedIP(dropping.host());

    TfBrontavaneUtilitySoftwareMain window;
    TProjectHandler* handler = window.getProjectHandler();
    ASSERT_NE(handler->createNewProjectGroup(), nullptr);
    auto download = listed(handler, true, {QStringLiteral("Line 1")});
    ASSERT_EQ(download->lvwProjectList->topLevelItemCount(), 1);
    // The instrument goes away once the raw files are coming (the window processes events
    // meanwhile): its processes freeze first, so that no file more than the link held arrives.
    QTimer instrumentGoes;
    // Polls the log every millisecond for the raw data line. It freezes the sessions before
    // stopping the simulator, so no file beyond what was already on the link arrives. It can run
    // only because the window handles events during the download.
    QObject::connect(&instrumentGoes, &QTimer::timeout, [&] {
        for (const QString& line : download->logLines()) {
            if (line.startsWith(QStringLiteral("Transfering rawdata"))) {
                instrumentGoes.stop();
                dropping.stopSessions();
                dropping.stop();
                return;
            }
        }
    });
    instrumentGoes.start(1);
    download->btnGetProjectsClick();
    // Stopped here as well, in case the raw data line never came.
    instrumentGoes.stop();
    EXPECT_TRUE(std::any_of(download->logLines().begin(), download->logLines().end(),
                            [](const QString& l) { return l.startsWith(QStringLiteral("Could not transfer \"Line 1\" completely")); }))
        << download->logLines().join('\n').toStdString();
    // A project cut off during its raw files is not registered.
    EXPECT_TRUE(handler->ProjectGroups()[0]->ProjectsList().empty());
    // Nothing marks the half-fetched folder as a downloaded project.
    EXPECT_FALSE(QFileInfo::exists(handler->ProjectGroups()[0]->Path() + QStringLiteral("/Line 1.brontavane")));
    // The transfer flag is cleared even after a lost link.
    EXPECT_FALSE(download->isTransferring());
    window.close();
}

// ---- an instrument that stops answering, the user's "Stop", failed raw files ----

namespace {

// Raw files below `folder` of the PC, hidden ones (temporary files) included.
QStringList filesBelow(const QString& folder)
{
    QStringList names;
    // Hidden and system files are included, so leftover temporary part files, whose names start
    // with '.', are counted too. Paths are relative to `folder`.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    return names;
}

} // namespace

TEST_F(InstrumentWindows, AnInstrumentThatStopsAnsweringEndsTheRunByItselfOrWhenTheUserStopsIt)
{
    struct Case {
        const char* what;
        bool userStops;
        // Passed through arg() with the name of the first listed project.
        QString projectLine; // of the project that was coming when the instrument stopped ("%1": its name)
        // Passed through arg() with the name of the second listed project, which never starts.
        QString nextLine;    // of the ticked project after it
        // For the time-out, passed through arg() with both names in list order. "- Transfer
        // stopped." takes no arguments.
        QString lastLine;
    };
    const Case cases[] = {
        {"idleTimeOut", false,
         QStringLiteral("Could not transfer \"%1\" completely: the instrument stopped answering. The files that arrived are in "),
         QStringLiteral("Could not transfer \"%1\". The instrument stopped answering."),
         QStringLiteral("- Transfer not complete: 2 of 2 projects did not arrive: \"%1\", \"%2\".")},
        {"stopButton", true,
         QStringLiteral("Could not transfer \"%1\" completely: the download was stopped. The files that arrived are in "),
         QStringLiteral("Could not transfer \"%1\". The download was stopped."), QStringLiteral("- Transfer stopped.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A home of its own for each case, so each case starts with an empty group. It restores
        // KX_HOME to the fixture home's value when the iteration ends.
        KxHome caseHome; // a project group of its own
        InstrumentSim::Options options;
        options.address = QStringLiteral("127.0.0.3");
        InstrumentSim hanging(options);
        QString error;
        ASSERT_TRUE(hanging.start(error)) << error.toStdString();
        ASSERT_TRUE(hanging.trustHostKey(home.folder().file(QStringLiteral("known_hosts"))));
        InstrumentLinkSettings::setRootPassword(hanging.password());
        for (const QString& p : {QStringLiteral("P1"), QStringLiteral("P2")}) {
            hanging.addProject(p, QStringLiteral("Line ") + p.mid(1));
            // 300 files of 200,000 bytes per project, so the first project is still coming when
            // the instrument goes silent.
            for (int f = 0; f < 300; ++f)
                hanging.writeFile(QStringLiteral("/media/hda1/projects/%1/RawData/s1/0001-%2.raw").arg(p).arg(f, 6, 10, QLatin1Char('0')),
                                  QByteArray(200 * 1000, char('a' + f % 26)));
        }
        instrument->setConnectedIP(hanging.host());

        TfBrontavaneUtilitySoftwareMain window;
        TProjectHandler* handler = window.getProjectHandler();
        ASSERT_NE(handler->createNewProjectGroup(), nullptr);
        const QString group = handler->ProjectGroups()[0]->Path();
        auto download = std::make_unique<TfrmDataTransferKX>();
        download->initData(handler, instrument);
        download->show();
        download->cbIncludeRaw->setChecked(true);
        download->btnListProjectsClick();
        tickFolders(*download, {QStringLiteral("P1"), QStringLiteral("P2")});
        // For the download only, so that a loaded machine's slow listing is not taken for silence.
        // Waiting for the user to press "Stop" does not end by itself first (a Stop that does
        // nothing then ends with the time-out, and its own log lines).
        download->setIdleTimeout(c.userStops ? AnsweringWindow::StoppedWaitTimeoutMs : AnsweringWindow::TimedOutWaitMs);
        ASSERT_EQ(download->lvwProjectList->topLevelItemCount(), 2);
        // The rows are fetched in the order the instrument listed them.
        const QString first = download->lvwProjectList->topLevelItem(0)->text(0);
        const QString second = download->lvwProjectList->topLevelItem(1)->text(0);
        const QString firstFolder = LastPathComponent(download->lvwProjectList->topLevelItem(0)->text(4));
        const QString rawFolder = group + QLatin1Char('/') + (first == QStringLiteral("Line 1") ? Line1Folder : Line2Folder) +
                                  QStringLiteral("/Rawdata");
        EXPECT_FALSE(download->btnStop->isEnabled()) << "nothing to stop between runs";

        // The instrument's connection processes stop once some raw files arrived, the link open.
        std::atomic<bool> stopped{false};
        std::atomic<bool> finished{false};
        // Runs on its own thread because the download blocks this one. Once 20 entries, hidden
        // ones included, are in the PC raw folder, it freezes the instrument's sessions and leaves
        // the link open. It also stops waiting once the run has finished.
        std::thread watcher([&] {
            while (!finished && QDir(rawFolder).entryList(QDir::Files | QDir::Hidden).size() < 20)
                QThread::msleep(2);
            hanging.stopSessions();
            stopped = true;
        });
        // The user presses "Stop" in the window while the download hangs.
        QElapsedTimer sinceStop;
        QTimer user;
        // Every 20 ms, clicks Stop once, only after the instrument froze and while Stop is
        // enabled. sinceStop becoming valid both times the ending and blocks a second click.
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (c.userStops && stopped && download->btnStop->isEnabled() && !sinceStop.isValid()) {
                sinceStop.start();
                QTest::mouseClick(download->btnStop, Qt::LeftButton);
            }
        });
        user.start(20);
        // Measures the longest pause between events handled while the instrument is frozen.
        EventGapMeter gaps([&] { return stopped.load(); });
        download->btnGetProjectsClick();
        gaps.stop();
        // -1 when Stop was never clicked.
        const qint64 stopToEndMs = sinceStop.isValid() ? sinceStop.elapsed() : -1;
        // Set before join so the watcher's loop ends even if fewer than 20 files arrived.
        finished = true;
        watcher.join();
        user.stop();
        // The window kept answering while the instrument was silent, and a Stop ended the run at once.
        EXPECT_GE(gaps.longestGapMs(), 0) << "the window took no events while the instrument was silent";
        EXPECT_LT(gaps.longestGapMs(), AnsweringWindow::LongestGapMs) << "the window went this long without taking its events";
        if (c.userStops) {
            EXPECT_GE(stopToEndMs, 0) << "Stop was never clicked";
            EXPECT_LT(stopToEndMs, AnsweringWindow::StopEndsWithinMs) << "the run ended this long after Stop was clicked";
        }

        const QStringList log = download->logLines();
        const std::string shown = log.join('\n').toStdString();
        EXPECT_TRUE(stopped) << "the download ended before the instrument stopped";
        EXPECT_TRUE(logHas(*download, c.projectLine.arg(first))) << shown;
        EXPECT_TRUE(log.contains(c.nextLine.arg(second))) << shown;
        EXPECT_EQ(log.last(), c.userStops ? c.lastLine : c.lastLine.arg(first, second)) << shown;
        EXPECT_FALSE(logHas(*download, QStringLiteral("Current file "))) << "no progress line of a file that failed stays";
        EXPECT_FALSE(logHas(*download, QStringLiteral("Raw file "))) << "files not fetched because the run ended are no failures of their own";
        // Nothing is registered or marked complete; what arrived is whole; nothing of the second came.
        EXPECT_TRUE(handler->ProjectGroups()[0]->ProjectsList().empty());
        // The group holds only the first project's folder: the folder above rawFolder. Nothing of
        // the second project is created.
        EXPECT_EQ(QDir(group).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                  QStringList{LastPathComponent(QFileInfo(rawFolder).path())});
        const QStringList arrived = filesBelow(rawFolder);
        EXPECT_FALSE(arrived.isEmpty());
        // Fewer than all 300 files arrived, so the run really ended in the middle.
        EXPECT_LT(arrived.size(), 300);
        // Each file that arrived is whole and equal to the instrument's copy, and no temporary
        // file with a leading dot stays.
        for (const QString& name : arrived) {
            EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << "a temporary file stayed: " << name.toStdString();
            EXPECT_EQ(readFileBytes(rawFolder + QLatin1Char('/') + name),
                      hanging.readFile(QStringLiteral("/media/hda1/projects/") + firstFolder + QStringLiteral("/RawData/s1/") + name))
                << name.toStdString();
        }
        EXPECT_FALSE(download->isTransferring());
        EXPECT_FALSE(download->btnStop->isEnabled());
        EXPECT_TRUE(download->btnClose->isEnabled());
        // The stopped processes go before the window's link closes.
        hanging.killSessions();
        download.reset();
        window.close();
    }
}

TEST_F(InstrumentWindows, FailedRawFilesAreNamedWithTheirReasonUpToAScreenfulThenCounted)
{
    // A simulator of its own with a single project, so every failure in the log belongs to it.
    InstrumentSim::Options options;
    options.address = QStringLiteral("127.0.0.4");
    InstrumentSim many(options);
    QString error;
    ASSERT_TRUE(many.start(error)) << error.toStdString();
    ASSERT_TRUE(many.trustHostKey(home.folder().file(QStringLiteral("known_hosts"))));
    InstrumentLinkSettings::setRootPassword(many.password());
    many.addProject(QStringLiteral("P1"), QStringLiteral("Line 1"));
    for (int f = 0; f < 30; ++f)
        many.writeFile(QStringLiteral("/media/hda1/projects/P1/RawData/0001-%1.raw").arg(f, 6, 10, QLatin1Char('0')),
                       QByteArray(1000 + f, 'r'));
    instrument->setConnectedIP(many.host());
    // 25 of the files find a folder of their name in their place on the PC: they cannot arrive.
    const QString target = home.folder().file(QStringLiteral("failing"));
    // Files 0 to 24 find a directory of their own name on the PC, so writing each of them fails
    // with "Is a directory".
    for (int f = 0; f < 25; ++f)
        ASSERT_TRUE(QDir().mkpath(target + QLatin1Char('/') + Line1Folder +
                                  QStringLiteral("/Rawdata/0001-%1.raw/").arg(f, 6, 10, QLatin1Char('0'))));
    auto download = listed(nullptr, true, {QStringLiteral("Line 1")});
    download->rbTargetFolder->setChecked(true);
    download->edtProjectPathPC->setText(target);
    download->chbBatchMode->setChecked(true);
    // The project folder already exists because of those directories, so the replace question is
    // answered Yes.
    prompter.answers.push_back(PromptAnswer::Yes); // the folder is there: replace
    download->btnGetProjectsClick();

    const QStringList log = download->logLines();
    const std::string shown = log.join('\n').toStdString();
    // Matches the per-file failure lines for files 00 to 99, each naming its reason.
    const QStringList failed = log.filter(QRegularExpression(QStringLiteral("^Raw file \"0001-0000\\d\\d\\.raw\" not downloaded: .+")));
    EXPECT_EQ(failed.size(), 20) << shown;
    for (const QString& line : failed)
        EXPECT_TRUE(line.contains(QStringLiteral("Is a directory"))) << line.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("... and 5 more raw files could not be downloaded."))) << shown;
    EXPECT_TRUE(logHas(*download, QStringLiteral("Could not transfer \"Line 1\" completely: not every file could be downloaded."))) << shown;
    EXPECT_FALSE(logHas(*download, QStringLiteral("Current file "))) << shown;
    // The raw-data line says the five of thirty that arrived, not "DONE".
    EXPECT_FALSE(logHas(*download, QStringLiteral("DONE: Finished transfering rawdata"))) << shown;
    // 5 of 30 files arrived: 5/30 is 16.7 %, which shows as 17%.
    EXPECT_TRUE(log.contains(QStringLiteral("FAILED: Not every rawdata file was transferred  17%"))) << shown;
    EXPECT_EQ(log.last(), QStringLiteral("- Transfer not complete: 1 of 1 projects did not arrive: \"Line 1\"."));
    // The memo shows the log as it is: lines put before the transfer lines, and those lines as
    // the events left them.
    EXPECT_EQ(InstrumentLogView::asWritten(download->Memo1->toPlainText()).split(QLatin1Char('\n')), log);
    // The five that could arrive did.
    for (int f = 25; f < 30; ++f)
        EXPECT_EQ(QFileInfo(target + QLatin1Char('/') + Line1Folder + QStringLiteral("/Rawdata/0001-%1.raw").arg(f, 6, 10, QLatin1Char('0'))).size(),
                  1000 + f);
    download.reset();
    // The instrument is pointed back at the shared simulator before the test ends.
    instrument->setConnectedIP(sim->host());
}
