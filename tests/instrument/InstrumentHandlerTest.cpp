// The known instruments: the list file, their explorer nodes, and connecting them on the simulated
// instrument (the serial-number check, a second instrument, an address that does not answer).
#include "common/MM_Common.h"
#include "instrument/InstrumentHandler.h"
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/InstrumentsFile.h"
#include "instrument/InternalInstrument.h"
#include "instrument/KX_Common.h"
#include "instrument/KX_DataTransfer.h"
#include "instrument/link/LibsshSftp.h"
#include "instrument/link/LibsshSsh.h"
#include "instrument/ui/KX_DataTransferForm.h"
#include "core/model/GlobalVariables.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

const QByteArray TwoInstruments = "<?xml version=\"1.0\"?>\r\n<Instruments>\r\n"
                                  "  <Instrument serialnumber=\"KX1234\" lastUsedIP=\"10.0.0.7\"/>\r\n"
                                  "  <Instrument serialnumber=\"KX0042\" lastUsedIP=\"\"/>\r\n"
                                  "</Instruments>\r\n";

// Fixture shared by the tests in this file: it routes the error log into its own temp folder and
// counts node rebuilds. Members are built in declaration order, so the prompter, the temp folder
// and both links exist before the handler that takes the links' addresses.
struct Handler : ::testing::Test {
    Handler()
    {
        // Points the global error log into this test's temp folder; the destructor clears it again
        // so the global never names a folder that is gone.
        ErrorLogFileName = temp.file(QStringLiteral("errorlog.txt"));
        // Each call adds one, so a test compares rebuilds before and after an action to see
        // whether the handler rebuilt its explorer nodes.
        handler.onNodesChanged = [this] { ++rebuilds; };
    }
    ~Handler() override { ErrorLogFileName.clear(); }

    // Flattens the instrument nodes into "caption/imageIndex" strings in node order, so one
    // comparison checks both names and icons; the tests show 5 for an instrument not connected and
    // 4 for a connected one, e.g. "KX1234/4".
    QStringList captions() const
    {
        QStringList c;
        for (const TProjectTreeNode& n : handler.instrumentNodes())
            c << n.caption + QLatin1Char('/') + QString::number(n.imageIndex);
        return c;
    }

    FakePrompter prompter;
    TempFolder temp;
    LibsshSftp sftp;
    LibsshSsh ssh;
    TInstrumentHandler handler{&sftp, &ssh};
    // Starts at zero in every test, since gtest builds a fresh fixture for each.
    int rebuilds = 0;
};

} // namespace

TEST_F(Handler, ListFileGivesItsInstrumentsAndIsWrittenBackByteForByte)
{
    // Written into a "store" subfolder so the later save into "again" cannot be mistaken for the
    // file that was loaded.
    const QString list = temp.write(QStringLiteral("store/instruments.qevainstr"), TwoInstruments);
    ASSERT_TRUE(handler.load(list));
    // Both entries come back in file order, and both carry the not-connected icon.
    EXPECT_EQ(captions(), (QStringList{"KX1234/5", "KX0042/5"}));
    ASSERT_EQ(handler.Instruments().size(), 2u);
    EXPECT_EQ(handler.Instruments()[0]->LastUsedIP(), QStringLiteral("10.0.0.7"));
    // A last used address from the file does not make the instrument connected.
    EXPECT_FALSE(handler.Instruments()[0]->IsConnected());
    const std::vector<TProjectTreeNode> nodes = handler.instrumentNodes();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].data.nodeKind, nodeInstrument);
    // The node's data points at the same object the handler holds, not a copy of it.
    EXPECT_EQ(nodes[0].data.object(), handler.Instruments()[0].get());

    // save joins the folder and the file name; the next line reads the result at
    // again/instruments.qevainstr and expects exactly the loaded bytes.
    ASSERT_TRUE(handler.save(temp.file(QStringLiteral("again")), InstrumentListFileName));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("again/instruments.qevainstr"))), TwoInstruments);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
    // A second load appends: a serial number already there is added again.
    ASSERT_TRUE(handler.load(list));
    // Two plus two: load does no check for duplicate serial numbers.
    EXPECT_EQ(handler.Instruments().size(), 4u);
}

TEST_F(Handler, WriterKeepsAttributeOrderAndMakesNamesSafeForXml)
{
    // The '&' is escaped and the control character \x01 is dropped, so "A&B\x01" is written as
    // "A&amp;B"; serialnumber stays ahead of lastUsedIP.
    const QByteArray bytes = writeInstrumentsXml({{QStringLiteral("A&B\x01"), QStringLiteral("1.2.3.4")}});
    EXPECT_EQ(bytes, QByteArray("<?xml version=\"1.0\"?>\r\n<Instruments>\r\n"
                                "  <Instrument serialnumber=\"A&amp;B\" lastUsedIP=\"1.2.3.4\"/>\r\n</Instruments>\r\n"));
    // An empty list gives a self-closing root element, not an open and close pair.
    EXPECT_EQ(writeInstrumentsXml({}), QByteArray("<?xml version=\"1.0\"?>\r\n<Instruments/>\r\n"));
}

// A list that is missing, has another root, is not XML, or is a folder: reported with its code,
// nothing added; one that could not be read is never saved over.
struct BadListCase {
    const char* name;
    const char* content; // nullptr: no file; "<dir>": a folder in its place
    // Expected start of the one message, compared after messagesWithoutTime strips its time.
    const char* message;
    // True: a list that failed to load must make save fail and leave the file's bytes as they
    // were. False, only for the missing file: save goes ahead and creates it.
    bool keptAtSave;
};

class BadList : public Handler, public ::testing::WithParamInterface<BadListCase> {};

TEST_P(BadList, IsReportedAndNeverOverwritten)
{
    const QString path = temp.file(QStringLiteral("instruments.qevainstr"));
    const BadListCase& c = GetParam();
    // The "<dir>" sentinel puts a folder at the list path; a null content leaves the path absent.
    if (c.content && QByteArray(c.content) == "<dir>")
        QDir().mkpath(path);
    else if (c.content)
        temp.write(QStringLiteral("instruments.qevainstr"), c.content);
    EXPECT_FALSE(handler.load(path));
    EXPECT_TRUE(handler.Instruments().empty());
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messagesWithoutTime().at(0).startsWith(QString::fromUtf8(c.message)))
        << prompter.messages.at(0).toStdString();

    // Gives the handler something to write, so a save that went through would visibly change the
    // file.
    handler.createInstrument(QStringLiteral("KX9"));
    if (c.keptAtSave) {
        EXPECT_FALSE(handler.save(temp.path(), InstrumentListFileName));
        // A folder has no bytes to compare, so only file contents are checked.
        if (c.content && QByteArray(c.content) != "<dir>") {
            EXPECT_EQ(readFileBytes(path), QByteArray(c.content));
        }
    } else {
        EXPECT_TRUE(handler.save(temp.path(), InstrumentListFileName));
        EXPECT_TRUE(readFileBytes(path).contains("KX9"));
    }
}

// The last lambda names each instance after its name field, so a failure reads as, e.g.,
// ".../missing".
INSTANTIATE_TEST_SUITE_P(
    Table, BadList,
    ::testing::Values(BadListCase{"missing", nullptr, "Attempted to read a non-existant file: ", false},
                      BadListCase{"otherRoot", "<?xml version=\"1.0\"?><Projectgroups/>", "Malformed instrumentfile: ",
                                  true},
                      BadListCase{"notXml", "<Instruments><Instrument serialnumber=\"a\"", "Malformed instrumentfile: ",
                                  true},
                      BadListCase{"folder", "<dir>", "The instrument list is a folder", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Handler, DisconnectingAnInstrumentThatIsNotConnectedChangesNothing)
{
    const auto instrument = handler.createInstrument(QStringLiteral("KX1"));
    const int before = rebuilds;
    // Not connected: the handler rebuilds nothing.
    handler.disconnectInstrument(instrument);
    EXPECT_EQ(rebuilds, before);
    // Setting a connected address makes the next disconnect a real change, which costs exactly one
    // rebuild.
    instrument->setConnectedIP(QStringLiteral("10.0.0.1"));
    handler.disconnectInstrument(instrument);
    EXPECT_EQ(rebuilds, before + 1);
    EXPECT_FALSE(instrument->IsConnected());
    EXPECT_EQ(instrument->CurrentIP(), QStringLiteral("10.0.0.1")); // the current address stays
}

TEST_F(Handler, AddressChecksGiveTheirMessage)
{
    KXClass client(&sftp, &ssh);
    // Only three octets: refused with one message that quotes the text as typed.
    EXPECT_FALSE(CheckAndSetIPAddress(QStringLiteral("10.0.0"), client));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages.at(0).startsWith(QStringLiteral("ERROR: '10.0.0' is not a valid IP address!")));
    EXPECT_TRUE(CheckAndSetIPAddress(QStringLiteral(" 10.0.0.5 "), client));
    // The accepted address is stored with its blanks, exactly as passed.
    EXPECT_EQ(InstrumentIPList[0], QStringLiteral(" 10.0.0.5 "));
}

// ---- against the simulated instrument ----

namespace {

// Each test points known_hosts into its temp folder first, and resets the root password and
// known-hosts path afterwards so these static settings do not carry into the next test.
struct Connect : Handler {
    void SetUp() override
    {
        InstrumentLinkSettings::setKnownHostsFile(temp.file(QStringLiteral("known_hosts")));
    }
    void TearDown() override
    {
        InstrumentLinkSettings::setRootPassword({});
        InstrumentLinkSettings::setKnownHostsFile({});
    }
    // Starts the simulator, hands its root password to the link settings and trusts its host key,
    // so connecting asks nothing; a start failure is recorded with the simulator's error and
    // returns false.
    bool start(InstrumentSim& sim)
    {
        QString error;
        if (!sim.start(error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        InstrumentLinkSettings::setRootPassword(sim.password());
        return sim.trustHostKey(temp.file(QStringLiteral("known_hosts")));
    }
};

} // namespace

TEST_F(Connect, SerialWithATrailingBlankIsAcceptedAndAKnownInstrumentIsFoundAgain)
{
    if (const auto why = InstrumentSim::unavailableReason())
        GTEST_SKIP() << "simulated instrument unavailable: " << why->toStdString();
    InstrumentSim::Options options;
    // The simulator reports a serial with a trailing blank; the stored "KX1234" must still match
    // it.
    options.serial = QStringLiteral("KX1234 ");
    InstrumentSim sim(options);
    ASSERT_TRUE(start(sim));

    const auto known = handler.createInstrument(QStringLiteral("KX1234"));
    ASSERT_TRUE(handler.connectInstrument(known, sim.host()));
    EXPECT_EQ(prompter.messages, (QStringList{"KX1234 connected with IP: " + sim.host()}));
    EXPECT_TRUE(known->IsConnected());
    EXPECT_EQ(known->LastUsedIP(), sim.host());
    EXPECT_EQ(captions(), (QStringList{"KX1234/4"}));

    // The same instrument by address: found, not added a second time; no message.
    handler.disconnectInstrument(known);
    // By address the serial is read and the known instrument found: the count stays one and no
    // second message appears.
    ASSERT_TRUE(handler.connectNewInstrument(sim.host()));
    EXPECT_EQ(handler.Instruments().size(), 1u);
    EXPECT_TRUE(known->IsConnected());
    EXPECT_EQ(prompter.messages.size(), 1);
}

TEST_F(Connect, AnotherInstrumentAtTheAddressIsRefusedAndANewAddressAddsIt)
{
    if (const auto why = InstrumentSim::unavailableReason())
        GTEST_SKIP() << "simulated instrument unavailable: " << why->toStdString();
    InstrumentSim::Options options;
    // An address of its own for this simulator.
    options.address = QStringLiteral("127.0.0.2");
    options.serial = QStringLiteral("KX0777");
    InstrumentSim sim(options);
    ASSERT_TRUE(start(sim));

    // The listed serial differs from the simulator's KX0777, so the serial check must refuse it.
    const auto other = handler.createInstrument(QStringLiteral("KX1234"));
    other->setLastUsedIP(QStringLiteral("10.9.9.9"));
    EXPECT_FALSE(handler.connectInstrument(other, sim.host()));
    EXPECT_EQ(prompter.messages, (QStringList{"There is another instrument connected with IP: " + sim.host()}));
    EXPECT_FALSE(other->IsConnected());
    // A refused connect leaves the last used address as it was.
    EXPECT_EQ(other->LastUsedIP(), QStringLiteral("10.9.9.9"));

    // Connecting the address as new adds KX0777 after KX1234: only the new one gets the connected
    // icon.
    ASSERT_TRUE(handler.connectNewInstrument(sim.host()));
    EXPECT_EQ(captions(), (QStringList{"KX1234/5", "KX0777/4"}));
    EXPECT_EQ(handler.Instruments()[1]->CurrentIP(), sim.host());
}

TEST_F(Connect, AnAddressThatDoesNotAnswerFailsAndChangesNothing)
{
    if (const auto why = InstrumentSim::unavailableReason())
        GTEST_SKIP() << "simulated instrument unavailable: " << why->toStdString();
    // Nothing listens on 127.0.0.3 in the test's private network: the connection is refused.
    const auto known = handler.createInstrument(QStringLiteral("KX1234"));
    // Marks it connected elsewhere so the test can see a failed connect clear that state.
    known->setConnectedIP(QStringLiteral("127.0.0.9"));
    EXPECT_FALSE(handler.connectInstrument(known, QStringLiteral("127.0.0.3")));
    // Each failure says why.
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("KX1234 failed to connect with IP: 127.0.0.3\n")))
        << prompter.messages[0].toStdString();
    EXPECT_TRUE(prompter.messages[0].contains(QStringLiteral("Connection refused"))) << prompter.messages[0].toStdString();
    EXPECT_FALSE(known->IsConnected());
    // Unlike a plain disconnect, the failed connect also clears the current address.
    EXPECT_TRUE(known->CurrentIP().isEmpty());
    // The same dead address as a new instrument: a second message, and nothing added.
    EXPECT_FALSE(handler.connectNewInstrument(QStringLiteral("127.0.0.3")));
    ASSERT_EQ(prompter.messages.size(), 2);
    EXPECT_TRUE(prompter.messages[1].contains(QStringLiteral("Connection refused"))) << prompter.messages[1].toStdString();
    EXPECT_EQ(handler.Instruments().size(), 1u);
}

// ---- names made from the instrument's texts ----

TEST(DownloadNames, FolderNameIsOneComponentMadeOfNameSerialAndTime)
{
    struct Case {
        const char* name;
        const char* serial;
        const char* time;
        const char* folder;
    };
    const Case cases[] = {
        {"Line1", "1234", "2012-06-12 10:15:00", "Line1_1234_2012-06-12_10-15-00"},
        {" Line 7\r\n", " 1234 ", "2026-05-04 09:28:12", "Line 7_1234_2026-05-04_09-28-12"},
        {"../../x", "1", "t", ".._.._x_1_t"},
        {"a/b", "s\\n", "1:2", "a_b_s_n_1-2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloadedProjectFolderName(QString::fromLatin1(c.name), QString::fromLatin1(c.serial),
                                              QString::fromLatin1(c.time)),
                  QString::fromLatin1(c.folder))
            << c.name;
    // A trailing slash is ignored: both forms give "P1".
    EXPECT_EQ(LastPathComponent(QStringLiteral("/media/hda1/projects/P1/")), QStringLiteral("P1"));
    EXPECT_EQ(LastPathComponent(QStringLiteral("/media/hda1/projects/P1")), QStringLiteral("P1"));
    // The last argument caps how many are replaced; zero replaces every one.
    EXPECT_EQ(ReplaceLimited(QStringLiteral("a:b:c"), QLatin1Char(':'), QLatin1Char('-'), 1), QStringLiteral("a-b:c"));
    EXPECT_EQ(ReplaceLimited(QStringLiteral("a:b:c"), QLatin1Char(':'), QLatin1Char('-'), 0), QStringLiteral("a-b-c"));
}
