// The spread and protocol manager says what really happened, against instruments that hang, trickle,
// stop answering or hold files it cannot read: it is on screen with its "Stop" while it waits, a
// Stop brings no box, a failure says its reason in the window, and a command whose link was given
// up ends there, once.
#include "app/mainwindow/SpreadProtocolManagerCommand.h"
#include "core/model/GlobalVariables.h"
#include "instrument/InternalInstrument.h"
#include "instrument/KX_DataTransfer.h"
#include "instrument/link/LibsshSftp.h"
#include "protocols/KXProtocolLink.h"
#include "protocols/RIP_ProtocolHandling.h"
#include "protocols/ui/RIP_ProtocolHandlingForm.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/instrument-sim/SilenceWatchdog.h"
#include "tests/instrument-ui/HostileSftp.h"
#include "tests/instrument-ui/SimulatorWindowSupport.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

namespace {

const QString Protocols = QStringLiteral("/home/root/protocols/");
const QByteArray Spread = "<Spread><Name>s</Name><Description>spread</Description><Cable/></Spread>";

QByteArray protocol(const char* name)
{
    return QByteArray("<Protocol><Name>") + name + "</Name><Description>protocol</Description><SpreadFile>s.xml</SpreadFile></Protocol>";
}

std::string text(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }

// The item of `tree` whose text is `name`, or null.
QTreeWidgetItem* itemNamed(QTreeWidget* tree, const QString& name)
{
    const QList<QTreeWidgetItem*> found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// The manager window on a link of its own to `sim`, shown: it has listed both sides. Its waits for
// silence are bounded by `idleTimeoutMs` from the first listing on when that is above 0; the link
// goes through `sftp` when given.
struct ManagerOn {
    explicit ManagerOn(const InstrumentSim& sim, int idleTimeoutMs = 0, SftpComponent* sftp = nullptr)
        : link(QStringLiteral("KX1234"), sim.host(), true, sftp)
    {
        if (idleTimeoutMs > 0)
            link.client().setIdleTimeout(idleTimeoutMs);
        form.show();
        form.initData(&link);
    }
    TKXProtocolLink link;
    TfrmProtocolHandling form;
};

class ManagerOutcomes : public SimulatorWindowTest {
protected:
    void prepare() override
    {
        SpreadsAndProtocolsDirectory = home.file(QStringLiteral("pc"));
        ProtocolManagerDirectory = home.file(QStringLiteral("pc"));
        home.write(QStringLiteral("pc/s.xml"), Spread);
        home.write(QStringLiteral("pc/up.xml"), protocol("up"));
    }
    void TearDown() override
    {
        SpreadsAndProtocolsDirectory.clear();
        ProtocolManagerDirectory.clear();
        SimulatorWindowTest::TearDown();
    }
    // Starts the instrument (with its hostile SFTP relay when it has one) with a spread and a protocol.
    void start(InstrumentSim& sim, bool hostile)
    {
        ASSERT_NO_FATAL_FAILURE(SimulatorWindowTest::start(sim, hostile));
        sim.writeFile(Protocols + QStringLiteral("s.xml"), Spread);
        sim.writeFile(Protocols + QStringLiteral("p.xml"), protocol("p"));
    }

    FakePrompter prompter;
};

} // namespace

// Against an SFTP server that never answers its start, the manager is on screen with "Stop"
// enabled while it waits; a second command brings it forward instead of opening another, and Stop
// ends the wait without a box and without a second link.
TEST_F(ManagerOutcomes, TheManagerIsOnScreenWithItsStopWhileItWaitsAndAStopIsNoError)
{
    InstrumentSim sim(hostileSftpOptions(HostileSftp::Silent, QStringLiteral("127.0.0.21")));
    start(sim, true);
    auto instrument = std::make_shared<TInternalInstrument>(sim.serial());
    instrument->setConnectedIP(sim.host());
    QWidget owner;
    bool sawItWaiting = false;
    int executed = 0;
    qsizetype windowsAfterSecondOpen = -1;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        const QList<TfrmProtocolHandling*> windows = owner.findChildren<TfrmProtocolHandling*>();
        // Logged in, and waiting for the SFTP start that never comes.
        if (sawItWaiting || windows.size() != 1 || loginsAccepted(sim) < 1)
            return;
        TfrmProtocolHandling* window = windows.first();
        if (!window->isVisible() || !window->btnStop->isEnabled())
            return;
        sawItWaiting = true;
        openSpreadProtocolManagerWindow(&owner, instrument, [&](QDialog&) { return ++executed; });
        windowsAfterSecondOpen = owner.findChildren<TfrmProtocolHandling*>().size();
        QTest::mouseClick(window->btnStop, Qt::LeftButton);
    });
    user.start(20);
    QStringList log;
    openSpreadProtocolManagerWindow(&owner, instrument, [&](QDialog& dialog) {
        ++executed;
        log = dynamic_cast<TfrmProtocolHandling&>(dialog).model().log;
        return 0;
    });
    user.stop();

    EXPECT_TRUE(sawItWaiting) << "the manager was not on screen with its Stop while it waited";
    EXPECT_EQ(windowsAfterSecondOpen, 1);
    EXPECT_EQ(executed, 1) << "a second manager was opened";
    EXPECT_TRUE(prompter.messages.isEmpty()) << text(prompter.messages);
    EXPECT_TRUE(log.contains(QStringLiteral("Stopped. The files on the instrument were not listed."))) << text(log);
    EXPECT_TRUE(log.filter(QStringLiteral("Aborted")).isEmpty()) << text(log);
    EXPECT_EQ(loginsAccepted(sim), 1) << "a new link was made after the Stop";
}

// An SFTP start that is never answered is told once, with its reason in the log.
TEST_F(ManagerOutcomes, AnSftpStartThatIsNeverAnsweredIsToldOnceWithItsReason)
{
    InstrumentSim sim(hostileSftpOptions(HostileSftp::Silent, QStringLiteral("127.0.0.22")));
    start(sim, true);
    ManagerOn manager(sim, 2000);

    const QStringList& log = manager.form.model().log;
    EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("Initialization Error")});
    EXPECT_TRUE(log.contains(QStringLiteral("Could not list the files on the instrument: Could not start SFTP: "
                                            "the instrument stopped answering (nothing came for 2 s)")))
        << text(log);
    EXPECT_EQ(loginsAccepted(sim), 1) << "the second list waited for the instrument again";
}

// A put to an instrument that stopped answering waits once: the first file fails with the reason,
// the one after it is named as not uploaded, the count says how many of the checked files went,
// and no new link is made.
TEST_F(ManagerOutcomes, APutToAnInstrumentThatStopsAnsweringEndsAtTheFirstFileAndNamesTheRest)
{
    InstrumentSim sim(at(QStringLiteral("127.0.0.23")));
    start(sim, false);
    ManagerOn manager(sim);
    // Short only for the put: a loaded machine's listing is not taken for silence.
    manager.link.client().setIdleTimeout(2000);
    for (const QString& name : {QStringLiteral("s.xml"), QStringLiteral("up.xml")}) {
        QTreeWidgetItem* item = itemNamed(manager.form.tvComputerFiles, name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        item->setCheckState(0, Qt::Checked);
    }
    manager.form.cbInstrumentAllowOverwrite->setChecked(true);
    manager.form.model().log.clear();
    prompter.messages.clear();
    const int logins = loginsAccepted(sim);

    sim.stopSessions();
    SilenceWatchdog watchdog(sim, 30);
    manager.form.btnTransferToInstrument->click();
    watchdog.end();
    sim.continueSessions();

    const QStringList& log = manager.form.model().log;
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("Error")}) << text(log);
    const QStringList failed = log.filter(QRegularExpression(QStringLiteral("^Could not upload ")));
    const QStringList notDone = log.filter(QRegularExpression(QStringLiteral("^Not uploaded ")));
    ASSERT_EQ(failed.size(), 1) << text(log);
    ASSERT_EQ(notDone.size(), 1) << text(log);
    const QStringList paths = {home.file(QStringLiteral("pc/s.xml")), home.file(QStringLiteral("pc/up.xml"))};
    EXPECT_TRUE(paths.contains(failed[0].mid(QStringLiteral("Could not upload ").size()))) << text(log);
    EXPECT_TRUE(paths.contains(notDone[0].mid(QStringLiteral("Not uploaded ").size()))) << text(log);
    EXPECT_NE(failed[0].section(QLatin1Char(' '), 3), notDone[0].section(QLatin1Char(' '), 2));
    EXPECT_EQ(log.filter(SftpBatchDownload::StoppedAnswering).size(), 1) << text(log);
    EXPECT_TRUE(log.contains(QStringLiteral("0 of 2 files uploaded."))) << text(log);
    EXPECT_EQ(loginsAccepted(sim), logins) << "a new link was made after the instrument stopped answering";
    sim.killSessions();
}

// An instrument that trickles its answers a byte at a time: the listing ends with the first answer
// that does not end within the idle time-out, once, with its reason, and on the one link.
TEST_F(ManagerOutcomes, ATrickledListingEndsAtTheFirstAnswerThatDoesNotEnd)
{
    InstrumentSim sim(hostileSftpOptions(HostileSftp::Trickle, QStringLiteral("127.0.0.24")));
    start(sim, true);
    ManagerOn manager(sim, 2000);

    const QStringList& log = manager.form.model().log;
    EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("Error")}) << text(log);
    EXPECT_EQ(log.filter(QStringLiteral("an answer it began did not end within 2 s")).size(), 1) << text(log);
    EXPECT_EQ(itemNamed(manager.form.tvInstrumentFiles, QStringLiteral("p.xml")), nullptr);
    EXPECT_EQ(loginsAccepted(sim), 1) << "the second list waited for the instrument again";
    sim.killSessions();
}

namespace {

// The real component, whose instrument spoils two protocol files each time just after their folder
// was listed ("gone.xml" becomes a link to nowhere, "dir.xml" a folder) and mends them before the
// folder is opened again.
class FilesGoAfterTheListing : public LibsshSftp {
public:
    explicit FilesGoAfterTheListing(const InstrumentSim& sim) : _sim(sim) {}
    QString OpenDir(const QString& path) override
    {
        mend();
        return LibsshSftp::OpenDir(path);
    }
    std::optional<std::vector<SftpPathInfo>> OpenCheckedDir(const std::vector<QString>& chain, QString& handle) override
    {
        mend();
        return LibsshSftp::OpenCheckedDir(chain, handle);
    }
    std::optional<SftpDirListing> ReadDir(const QString& handle) override
    {
        std::optional<SftpDirListing> listing = LibsshSftp::ReadDir(handle);
        const auto listed = [&](const char* name) {
            return listing && std::any_of(listing->entries.begin(), listing->entries.end(),
                                          [&](const SftpDirEntry& e) { return e.name == QLatin1String(name); });
        };
        if (listed("gone.xml") && listed("dir.xml")) {
            replace(QStringLiteral("gone.xml"), [&](const QString& path) { _sim.makeLink(path, QStringLiteral("nowhere.xml")); });
            replace(QStringLiteral("dir.xml"), [&](const QString& path) { _sim.makeDir(path); });
            _spoiled = true;
        }
        return listing;
    }

private:
    void replace(const QString& name, const std::function<void(const QString&)>& make)
    {
        const QString path = Protocols + name;
        QFile::remove(_sim.path(path));
        QDir(_sim.path(path)).removeRecursively();
        make(path);
    }
    void mend()
    {
        if (!std::exchange(_spoiled, false))
            return;
        for (const char* name : {"gone", "dir"})
            replace(QLatin1String(name) + QStringLiteral(".xml"),
                    [&](const QString& path) { _sim.writeFile(path, protocol(name)); });
    }

    const InstrumentSim& _sim;
    bool _spoiled = false;
};

} // namespace

// A protocol file that cannot be opened, or opened and not read, costs only itself: the others are
// listed, and a line names each with its reason.
TEST_F(ManagerOutcomes, AProtocolFileThatCannotBeOpenedOrReadCostsOnlyItself)
{
    InstrumentSim sim(at(QStringLiteral("127.0.0.25")));
    start(sim, false);
    sim.writeFile(Protocols + QStringLiteral("gone.xml"), protocol("gone"));
    sim.writeFile(Protocols + QStringLiteral("dir.xml"), protocol("dir"));
    FilesGoAfterTheListing sftp(sim);
    ManagerOn manager(sim, 0, &sftp);

    const QStringList& log = manager.form.model().log;
    EXPECT_TRUE(prompter.messages.isEmpty()) << text(prompter.messages);
    EXPECT_NE(itemNamed(manager.form.tvInstrumentFiles, QStringLiteral("s.xml")), nullptr) << text(log);
    EXPECT_NE(itemNamed(manager.form.tvInstrumentFiles, QStringLiteral("p.xml")), nullptr) << text(log);
    for (const QString& name : {QStringLiteral("gone.xml"), QStringLiteral("dir.xml")}) {
        const QStringList lines = log.filter(QStringLiteral("Could not read ") + Protocols + name + QStringLiteral(": "));
        ASSERT_FALSE(lines.isEmpty()) << name.toStdString() << "\n" << text(log);
        EXPECT_GT(lines[0].size(), (QStringLiteral("Could not read ") + Protocols + name + QStringLiteral(": ")).size())
            << "the line says why";
    }
}

// A Stop inside a single request (the listing of a file to analyse, the look before an upload) is a
// Stop: no box, no new link, and the link given up; the next command makes a new one and works.
TEST_F(ManagerOutcomes, AStopInsideARequestGivesTheLinkUpWithoutABoxOrANewLink)
{
    InstrumentSim sim(at(QStringLiteral("127.0.0.26")));
    start(sim, false);
    ManagerOn manager(sim);
    ASSERT_NE(itemNamed(manager.form.tvInstrumentFiles, QStringLiteral("p.xml")), nullptr) << text(manager.form.model().log);
    QTreeWidgetItem* up = itemNamed(manager.form.tvComputerFiles, QStringLiteral("up.xml"));
    ASSERT_NE(up, nullptr);
    up->setCheckState(0, Qt::Checked);
    manager.form.cbInstrumentAllowOverwrite->setChecked(true);

    struct Case {
        const char* what;
        std::function<void()> command;
        QString stoppedLine;
        QString doneLine;
    };
    const Case cases[] = {
        {"analysing a file",
         [&] {
             manager.form.tvInstrumentFiles->setCurrentItem(itemNamed(manager.form.tvInstrumentFiles, QStringLiteral("p.xml")));
             manager.form.mnuInstrument->actions().at(0)->trigger();
         },
         QStringLiteral("Stopped. p.xml was not analysed."), QStringLiteral("Protocol  p in p.xml")},
        {"uploading a file", [&] { manager.form.btnTransferToInstrument->click(); },
         QStringLiteral("Stopped: the files after it were not transferred."),
         QStringLiteral("Success in uploading ") + home.file(QStringLiteral("pc/up.xml"))},
        {"downloading a file",
         [&] {
             // The PC lacks p.xml until the download that is not stopped.
             manager.form.tvComputerFiles->findItems(QStringLiteral("up.xml"), Qt::MatchExactly | Qt::MatchRecursive)
                 .first()->setCheckState(0, Qt::Unchecked);
             QTreeWidgetItem* p = itemNamed(manager.form.tvInstrumentFiles, QStringLiteral("p.xml"));
             if (p && p->checkState(0) != Qt::Checked)
                 p->setCheckState(0, Qt::Checked);
             manager.form.btnTransferToComputer->click();
         },
         QStringLiteral("Stopped: the files after it were not transferred."),
         QStringLiteral("Success in downloading p.xml to ") + home.file(QStringLiteral("pc"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        manager.form.model().log.clear();
        prompter.messages.clear();
        const int logins = loginsAccepted(sim);
        sim.stopSessions();
        SilenceWatchdog watchdog(sim, 30);
        // "Stop" once the command waits for the instrument.
        QTimer user;
        bool clicked = false;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (!clicked && manager.form.btnStop->isEnabled()) {
                clicked = true;
                QTimer::singleShot(300, &manager.form, [&] { QTest::mouseClick(manager.form.btnStop, Qt::LeftButton); });
            }
        });
        user.start(20);
        c.command();
        user.stop();
        watchdog.end();

        const QStringList& log = manager.form.model().log;
        EXPECT_FALSE(watchdog.fired) << "Stop did not end the wait";
        EXPECT_TRUE(prompter.messages.isEmpty()) << text(prompter.messages);
        EXPECT_TRUE(log.contains(c.stoppedLine)) << text(log);
        EXPECT_TRUE(log.filter(QStringLiteral("Aborted")).isEmpty()) << text(log);
        EXPECT_TRUE(manager.link.linkGivenUp()) << "the link that may still owe an answer was kept";
        EXPECT_EQ(loginsAccepted(sim), logins) << "a new link was made after the Stop";

        // The instrument goes on: the next command makes a new link and does what it is asked.
        sim.killSessions();
        manager.form.model().log.clear();
        c.command();
        EXPECT_TRUE(log.filter(c.doneLine).size() == 1) << text(log);
        EXPECT_EQ(loginsAccepted(sim), logins + 1);
        EXPECT_TRUE(prompter.messages.size() <= 1) << text(prompter.messages); // the analysis shows its summary
    }
}
