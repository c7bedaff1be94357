// The manager's instrument side through the real client, on the simulated instrument; and files
// the converters write, read back by the instrument's summary reader.
#include "common/MM_Common.h"
#include "core/model/GlobalVariables.h"
#include "instrument/KX_DataTransfer.h"
#include "instrument/InstrumentLinkSettings.h"
#include "protocols/KXProtocolLink.h"
#include "protocols/RIP_ConvertADRtoXML.h"
#include "protocols/RIP_ConvertORGtoXML.h"
#include "protocols/RIP_ProtocolHandling.h"
#include "protocols/ui/RIP_ProtocolHandlingForm.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/instrument-sim/SilenceWatchdog.h"
#include "tests/support/EventGapMeter.h"
#include "tests/protocols/ProtocolFixtures.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The trailing slash lets bare file names be appended directly.
const QString Protocols = QStringLiteral("/home/root/protocols/");

// `EXPECT` rather than `ASSERT`, so a failed conversion still returns whatever bytes are at the
// output path and the caller goes on.
QByteArray convertedSpread(const TempFolder& tmp)
{
    const QString adr = tmp.write("conv/demo.adr", protofix::namedLineAdr());
    QStringList log;
    EXPECT_TRUE(ConvertAddressFileToSpread(adr, tmp.file("conv/demo.xml"), {}, log));
    return readFileBytes(tmp.file("conv/demo.xml"));
}

// The address file is written beside each protocol on every call, so a protocol naming `demo.adr`
// finds it. The same `name` rewrites the same output file.
QByteArray convertedProtocol(const TempFolder& tmp, const QByteArray& org, const char* name)
{
    tmp.write("conv/demo.adr", protofix::namedLineAdr());
    const QString in = tmp.write(QStringLiteral("conv/") + name + ".org", org);
    TOrgConversionLog log;
    const QString out = tmp.file(QStringLiteral("conv/") + name + ".xml");
    EXPECT_TRUE(ConvertOrgFileToProtocol(in, out, {}, log));
    return readFileBytes(out);
}

} // namespace

TEST(ConvertedFiles, PassTheSummaryReadersFullAnalysis)
{
    FakePrompter prompter;
    TempFolder tmp;
    const TKXData spread = ReadKXSummary(QString::fromUtf8(convertedSpread(tmp)), true, false);
    EXPECT_TRUE(spread.isSpread);
    EXPECT_EQ(spread.Name, QStringLiteral("demo"));
    EXPECT_EQ(spread.numberOfCables, 2);
    EXPECT_EQ(spread.numberOfElectrodes, 8);
    EXPECT_EQ(spread.cableConfig, QStringLiteral("4-4"));
    EXPECT_EQ(spread.rollAlongX, 8.0);
    EXPECT_EQ(spread.minId, 5); // the ranges describe the last cable
    EXPECT_EQ(spread.maxId, 8);
    EXPECT_EQ(spread.minSwitchAddress, 1);
    EXPECT_EQ(spread.maxSwitchAddress, 4);

    // Pole-dipole: transmitters with the remote electrode, four channels.
    const QByteArray xml = convertedProtocol(tmp, "6 4 4\r\ndemo.adr PD\r\n1 0 2 3 3 4 0 0 0 0\r\n8 0 7 6 6 5 5 4 0 0\r\n", "pd");
    const TKXData p = ReadKXSummary(QString::fromUtf8(xml), false, true);
    EXPECT_TRUE(p.isProtocol);
    EXPECT_EQ(p.usedSpreads, QStringLiteral("demo.xml"));
    EXPECT_EQ(p.numberOfTX, 2);
    EXPECT_EQ(p.minTX, 1);
    EXPECT_EQ(p.maxTX, 8);
    EXPECT_TRUE(p.TXHas0);
    EXPECT_EQ(p.numberOfRX, 5);
    EXPECT_EQ(p.minRX, 2);
    EXPECT_EQ(p.maxRX, 7);
    EXPECT_FALSE(p.RXHas0);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();

    // The manager's own header read agrees.
    TKXData header;
    // This reads the file from disk through the manager's own parser, so two different readers are
    // checked against the same converted file.
    ASSERT_TRUE(readSpreadProtocolXml(tmp.file("conv/pd.xml"), header));
    EXPECT_EQ(header.Name, QStringLiteral("pd"));
    EXPECT_EQ(header.Description, QStringLiteral("PD"));
    EXPECT_EQ(header.usedSpreads, QStringLiteral("demo.xml"));
}

class ManagerOnInstrument : public ::testing::Test {
protected:
    // One simulator serves the whole suite. When it is unavailable, `sim` stays null and `SetUp`
    // skips each test before using it. A start failure is stored rather than asserted, so every
    // test reports it instead of crashing on a dead simulator.
    static void SetUpTestSuite()
    {
        if (InstrumentSim::unavailableReason())
            return;
        sim = new InstrumentSim();
        QString error;
        startError = sim->start(error) ? QString() : error;
    }
    static void TearDownTestSuite()
    {
        delete sim;
        sim = nullptr;
    }
    // Credentials and the known-hosts file are set before the link is built. The remote folder is
    // wiped and refilled, so each test starts with `demo.xml`, `dd.xml` and `orphan.xml` whatever
    // earlier tests uploaded or deleted.
    void SetUp() override
    {
        if (const auto why = InstrumentSim::unavailableReason())
            GTEST_SKIP() << "simulated instrument unavailable: " << why->toStdString();
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        InstrumentLinkSettings::setRootPassword(sim->password());
        InstrumentLinkSettings::setKnownHostsFile(tmp.file(QStringLiteral("known_hosts")));
        ASSERT_TRUE(sim->trustHostKey(tmp.file(QStringLiteral("known_hosts"))));
        ErrorLogFileName = tmp.file(QStringLiteral("errorlog.txt"));
        QDir(sim->path(Protocols)).removeRecursively();
        sim->makeDir(Protocols);
        sim->writeFile(Protocols + "demo.xml", convertedSpread(tmp));
        sim->writeFile(Protocols + "dd.xml", convertedProtocol(tmp, "5 1 1\r\ndemo.adr DD\r\n1 2 3 4\r\n1 2 4 5\r\n", "dd"));
        // The orphan names an address file that is never written, which puts it under "Protocols
        // missing spread" in the tree.
        sim->writeFile(Protocols + "orphan.xml",
                       convertedProtocol(tmp, "5 1 1\r\nother.adr Orphan\r\n1 2 3 4\r\n", "orphan"));
        QDir().mkpath(tmp.file(QStringLiteral("pc")));
        // On the PC side, `up.xml` is new to the instrument, while `dd.xml` already exists there
        // with a different description; this is what the overwrite tests rely on.
        tmp.write("pc/up.xml", convertedProtocol(tmp, "10 1 1\r\ndemo WS\r\n1 4 2 3\r\n", "up"));
        tmp.write("pc/dd.xml", convertedProtocol(tmp, "5 1 1\r\ndemo.adr DD new\r\n1 2 3 4\r\n", "dd"));
        link = std::make_unique<TKXProtocolLink>(QStringLiteral("KX1234"), sim->host(), true);
        model.setInstrument(link.get());
        prompter.messages.clear(); // the conversion of the orphan said its address file is missing
        // `busy` records every busy change in order; the transfer tests expect true and false to
        // alternate.
        model.busyChanged = [this](bool b) { busy.push_back(b); };
    }
    void TearDown() override
    {
        // The model is detached before the link is destroyed, so it never holds a pointer to a
        // link that is gone.
        model.setInstrument(nullptr);
        link.reset();
        InstrumentLinkSettings::setRootPassword({});
        InstrumentLinkSettings::setKnownHostsFile({});
        ErrorLogFileName.clear();
    }
    // Returns the first node with this text that carries data. Group nodes such as "Info" or
    // "Protocols" are skipped, and the result is nullptr when nothing matches.
    TProtocolTreeNode* find(TProtocolTreeNode* root, const QString& text)
    {
        std::vector<TProtocolTreeNode*> all;
        root->collect(all);
        for (TProtocolTreeNode* n : all)
            if (n->text == text && n->data)
                return n;
        return nullptr;
    }

    static inline InstrumentSim* sim = nullptr;
    static inline QString startError;
    FakePrompter prompter;
    TempFolder tmp;
    std::unique_ptr<TKXProtocolLink> link;
    TProtocolHandlingModel model;
    std::vector<bool> busy;
};

TEST_F(ManagerOnInstrument, InstrumentTreeOfItsProtocolFolder)
{
    model.buildInstrumentTree();
    EXPECT_EQ(TProtocolHandlingModel::dump(model.instrumentRoot()), QStringLiteral(R"(Spreads
  [ ] demo.xml
    Info
      Name: demo
      Description: Demo spread ø & <1>
    Protocols
      [ ] dd.xml
        Name: dd
        Description: DD
        Number of used spreads: 1
  Protocols missing spread
    [ ] orphan.xml
      Name: orphan
      Description: Orphan
      Number of used spreads: 1
)"));
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
    EXPECT_TRUE(model.log.contains(QStringLiteral("0: demo.xml, demo")));
    // Either the idle message or at least one progress line with a percent sign is accepted.
    EXPECT_TRUE(model.log.contains(QStringLiteral("No XML Transfer active")) || model.log.filter("%").size() > 0);
}

TEST_F(ManagerOnInstrument, UploadDownloadWithOverwriteOffAndOn)
{
    model.buildComputerTree(tmp.file("pc"));
    model.buildInstrumentTree();
    model.toggleNodeCheck(find(model.computerRoot(), "up.xml"));
    model.toggleNodeCheck(find(model.computerRoot(), "dd.xml"));
    model.log.clear();
    // With overwrite off, `dd.xml` already exists on the instrument and is not uploaded; only
    // `up.xml` goes up.
    model.transferToInstrument(false);
    EXPECT_TRUE(model.log.contains("Success in uploading " + tmp.file("pc/up.xml"))) << model.log.join('\n').toStdString();
    EXPECT_TRUE(model.log.filter("uploading").filter("dd.xml").isEmpty()) << model.log.join('\n').toStdString();
    EXPECT_EQ(sim->readFile(Protocols + "up.xml"), readFileBytes(tmp.file("pc/up.xml")));
    EXPECT_TRUE(sim->readFile(Protocols + "dd.xml").contains("<Description> DD </Description>"));
    EXPECT_NE(find(model.instrumentRoot(), "up.xml"), nullptr);

    // The same checked files are sent again with overwrite on, and this time `dd.xml` is replaced
    // by the "DD new" copy.
    model.transferToInstrument(true);
    EXPECT_TRUE(sim->readFile(Protocols + "dd.xml").contains("<Description> DD new </Description>"));

    // "<=": only what the PC folder lacks comes down (dd.xml brings its spread's box along).
    model.toggleNodeCheck(find(model.instrumentRoot(), "orphan.xml"));
    model.toggleNodeCheck(find(model.instrumentRoot(), "dd.xml"));
    model.log.clear();
    // Only `demo.xml` and `orphan.xml` are expected to come down: `dd.xml` already exists in the
    // PC folder, and `demo.xml` comes along as `dd.xml`'s spread.
    model.transferToComputer(tmp.file("pc"));
    EXPECT_EQ(model.log.filter("downloading"), QStringList({"Success in downloading demo.xml to " + tmp.file("pc"),
                                                            "Success in downloading orphan.xml to " + tmp.file("pc")}))
        << model.log.join('\n').toStdString();
    EXPECT_EQ(readFileBytes(tmp.file("pc/orphan.xml")), sim->readFile(Protocols + "orphan.xml"));
    EXPECT_TRUE(readFileBytes(tmp.file("pc/dd.xml")).contains("DD new"));
    // Every transfer raises busy and then lowers it, so the even entries are true, the odd ones
    // false, and the last one false.
    for (size_t i = 0; i < busy.size(); ++i)
        EXPECT_EQ(busy[i], i % 2 == 0) << i;
    EXPECT_FALSE(busy.empty());
    EXPECT_FALSE(busy.back());
}

TEST_F(ManagerOnInstrument, AFailedTransferIsLoggedAndLeavesTheControlsEnabled)
{
    model.buildComputerTree(tmp.file("pc"));
    model.buildInstrumentTree();
    model.toggleNodeCheck(find(model.instrumentRoot(), "orphan.xml"));
    model.toggleNodeCheck(find(model.instrumentRoot(), "demo.xml"));
    // The file vanishes on the instrument after the listing: the download fails midway.
    QFile::remove(sim->path(Protocols + "demo.xml"));
    model.log.clear();
    model.transferToComputer(tmp.file("pc"));
    EXPECT_TRUE(model.log.contains("Could not download demo.xml to " + tmp.file("pc"))) << model.log.join('\n').toStdString();
    EXPECT_TRUE(model.log.contains("Success in downloading orphan.xml to " + tmp.file("pc")));
    // The failed download leaves no partial file behind.
    EXPECT_FALSE(QFileInfo::exists(tmp.file("pc/demo.xml")));
    EXPECT_FALSE(busy.empty());
    EXPECT_FALSE(busy.back());
    // The client reported the failure as its error box.
    EXPECT_TRUE(prompter.messages.contains(QStringLiteral("Error"))) << prompter.messages.join('|').toStdString();
}

TEST_F(ManagerOnInstrument, DeleteAndAnalyseOnTheInstrument)
{
    // The space, semicolon, dollar sign and parentheses in this name must reach the instrument as
    // a literal name: the first delete must leave the file and the second must remove exactly that
    // file.
    sim->writeFile(Protocols + "odd name;$(x).xml", sim->readFile(Protocols + "dd.xml"));
    model.buildInstrumentTree();
    TProtocolTreeNode* odd = find(model.instrumentRoot(), "odd name;$(x).xml");
    ASSERT_NE(odd, nullptr);
    // The answers are used in order: the first delete is refused with No and the file stays; the
    // second is confirmed with Yes.
    prompter.answers = {PromptAnswer::No, PromptAnswer::Yes};
    model.deleteInstrumentFile(odd);
    EXPECT_TRUE(sim->exists(Protocols + "odd name;$(x).xml"));
    model.deleteInstrumentFile(find(model.instrumentRoot(), "odd name;$(x).xml"));
    EXPECT_FALSE(sim->exists(Protocols + "odd name;$(x).xml"));
    EXPECT_TRUE(sim->exists(Protocols + "dd.xml"));
    EXPECT_TRUE(model.log.contains(QStringLiteral("Deleted file 'odd name;$(x).xml' from KX1234")));

    prompter.messages.clear();
    model.analyseInstrumentFile(find(model.instrumentRoot(), "dd.xml"));
    // The two data lines share the transmitter pair 1 2, giving one TX pair with min 1 and max 2.
    // The receivers 3 4 and 4 5 give two RX pairs, with min 3 and max 5.
    EXPECT_EQ(model.log.mid(0, 7), QStringList({"Analysing dd.xml...", "Protocol  dd in dd.xml", "Depends on spread(s) demo.xml",
                                                "No of TX pairs: 1", "Min TX: 1, MaxTX: 2", "No of RX pairs: 2",
                                                "Min RX: 3, MaxRX: 5"}));
    EXPECT_EQ(prompter.messages.size(), 1);
}

// This test starts its own simulator, on its own address and limited to one session, rather than
// using the suite's shared one.
TEST(ManagerOnAOneChannelInstrument, ListsAndDownloadsOnTheOneChannel)
{
    if (const auto why = InstrumentSim::unavailableReason())
        GTEST_SKIP() << "simulated instrument unavailable: " << why->toStdString();
    FakePrompter prompter;
    TempFolder tmp;
    InstrumentSim::Options options;
    options.address = QStringLiteral("127.0.0.6");
    options.maxSessions = 1;
    InstrumentSim sim(options);
    QString error;
    ASSERT_TRUE(sim.start(error)) << error.toStdString();
    InstrumentLinkSettings::setRootPassword(sim.password());
    InstrumentLinkSettings::setKnownHostsFile(tmp.file(QStringLiteral("known_hosts")));
    // The guard restores the global link settings even when an `ASSERT` below returns early.
    const auto restore = qScopeGuard([] {
        InstrumentLinkSettings::setRootPassword({});
        InstrumentLinkSettings::setKnownHostsFile({});
    });
    ASSERT_TRUE(sim.trustHostKey(tmp.file(QStringLiteral("known_hosts"))));
    sim.writeFile(Protocols + "demo.xml", convertedSpread(tmp));
    sim.writeFile(Protocols + "dd.xml", convertedProtocol(tmp, "5 1 1\r\ndemo.adr DD\r\n1 2 3 4\r\n1 2 4 5\r\n", "dd"));
    QDir().mkpath(tmp.file(QStringLiteral("pc")));
    TKXProtocolLink link(QStringLiteral("KX1234"), sim.host(), true);
    TProtocolHandlingModel model;
    model.setInstrument(&link);
    model.buildInstrumentTree();
    TProtocolTreeNode* dd = nullptr;
    std::vector<TProtocolTreeNode*> all;
    model.instrumentRoot()->collect(all);
    for (TProtocolTreeNode* n : all)
        if (n->text == QLatin1String("dd.xml") && n->data)
            dd = n;
    ASSERT_NE(dd, nullptr) << TProtocolHandlingModel::dump(model.instrumentRoot()).toStdString();
    model.toggleNodeCheck(dd);
    model.log.clear();
    model.transferToComputer(tmp.file("pc"));
    // The first download finds the second channel refused: the log says once why it is slower.
    EXPECT_EQ(model.log.filter(QStringLiteral("The instrument allows one channel only")).size(), 1)
        << model.log.join('\n').toStdString();
    EXPECT_TRUE(model.log.contains("Success in downloading dd.xml to " + tmp.file("pc"))) << model.log.join('\n').toStdString();
    EXPECT_EQ(readFileBytes(tmp.file("pc/dd.xml")), sim.readFile(Protocols + "dd.xml"));
    EXPECT_EQ(readFileBytes(tmp.file("pc/demo.xml")), sim.readFile(Protocols + "demo.xml"));
    model.setInstrument(nullptr);
}

// The window's waits on an instrument that stopped answering, a put and a get: the window answers
// throughout, "Stop" ends the wait long before the idle time-out, and the files after it are not
// tried one by one.
TEST_F(ManagerOnInstrument, TheWindowAnswersWhileATransferWaitsAndStopEndsIt)
{
    model.setInstrument(nullptr); // the window has a model of its own
    struct Case {
        const char* name;
        bool toInstrument;
        bool stop;
    };
    for (const Case& c : {Case{"put, stopped", true, true}, Case{"put, timed out", true, false},
                          Case{"get, stopped", false, true}}) {
        SCOPED_TRACE(c.name);
        // A fresh link is built for each case, with its idle time-out chosen by whether Stop will
        // be pressed.
        link = std::make_unique<TKXProtocolLink>(QStringLiteral("KX1234"), sim->host(), true);
        link->client().setIdleTimeout(c.stop ? AnsweringWindow::StoppedWaitTimeoutMs : AnsweringWindow::TimedOutWaitMs);
        // The form builds its computer tree from this global folder, so it must point at the
        // test's PC folder.
        SpreadsAndProtocolsDirectory = tmp.file("pc");
        // A get fetches only what the PC lacks.
        if (!c.toInstrument)
            QDir(tmp.file("pc")).remove("dd.xml");
        TfrmProtocolHandling form;
        form.initData(link.get());
        TProtocolHandlingModel& m = form.model();
        const QStringList names = c.toInstrument ? QStringList{"up.xml", "dd.xml"} : QStringList{"orphan.xml"};
        for (const QString& name : names) {
            TProtocolTreeNode* node = find(c.toInstrument ? m.computerRoot() : m.instrumentRoot(), name);
            ASSERT_NE(node, nullptr) << name.toStdString();
            m.toggleNodeCheck(node);
        }
        // With overwrite on, nothing is skipped for already being there, so the first file
        // selected is really sent.
        form.cbInstrumentAllowOverwrite->setChecked(true);
        m.log.clear();
        prompter.messages.clear();

        // The simulator stops answering here. The watchdog guards against a wait that never ends,
        // and its firing is checked below.
        sim->stopSessions();
        SilenceWatchdog watchdog(*sim, 30);
        // The single-shot timer can only run if the event loop keeps turning during the transfer,
        // so the click on Stop itself shows that the window answers.
        if (c.stop)
            QTimer::singleShot(400, form.btnStop, &QPushButton::click);
        QElapsedTimer running;
        running.start();
        // Measures the longest stretch without event processing while the click runs, compared
        // below against `AnsweringWindow::LongestGapMs`.
        EventGapMeter gaps;
        (c.toInstrument ? form.btnTransferToInstrument : form.btnTransferToComputer)->click();
        gaps.stop();
        const qint64 took = running.elapsed();
        watchdog.end();
        // Sessions resume before the checks, so the next case's link can talk to the simulator
        // again.
        sim->continueSessions();

        EXPECT_FALSE(watchdog.fired);
        EXPECT_LT(gaps.longestGapMs(), AnsweringWindow::LongestGapMs);
        const std::string log = m.log.join('\n').toStdString();
        if (c.stop) {
            EXPECT_LT(took, AnsweringWindow::StopEndsWithinMs) << log;
            EXPECT_TRUE(m.log.contains(QStringLiteral("Stopped: the files after it were not transferred."))) << log;
            EXPECT_FALSE(prompter.messages.contains(QStringLiteral("Error"))) << prompter.messages.join('|').toStdString();
        } else {
            // The "not transferred" note must appear once for the whole selection, not once per
            // file.
            EXPECT_TRUE(m.log.filter(QStringLiteral("the files after it were not transferred")).size() == 1) << log;
            EXPECT_LE(prompter.messages.count(QStringLiteral("Error")), 1) << prompter.messages.join('|').toStdString();
        }
        // One file was tried; the window is usable again.
        EXPECT_EQ(m.log.filter(QRegularExpression(QStringLiteral("^Could not (up|down)load "))).size(), 1) << log;
        EXPECT_TRUE(form.btnTransferToInstrument->isEnabled());
        EXPECT_FALSE(form.btnStop->isEnabled());
    }
}
