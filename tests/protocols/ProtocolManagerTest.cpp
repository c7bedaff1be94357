// The spread and protocol manager's trees, check boxes, transfers, deletes and analysis text.
#include "common/MM_Common.h"
#include "protocols/RIP_ProtocolHandling.h"
#include "tests/protocols/FakeProtocolInstrument.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The name and description are padded with spaces inside their elements; the tree tests expect
// them trimmed, e.g. "Name: A".
QByteArray spread(const char* name, const char* description)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<Spread>\r\n<Name> ") + name
           + " </Name>\r\n<Description> " + description + " </Description>\r\n\r\n<Cable>\r\n<Name> 1 </Name>\r\n"
             "</Cable>\r\n</Spread>\r\n";
}

QByteArray protocol(const char* name, std::initializer_list<const char*> spreads)
{
    // Every protocol has Arraycode 3 and a single Measure (Tx 1 2, Rx 3 4). There is one
    // SpreadFile element per listed spread, and none for an empty list.
    QByteArray x = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<Protocol>\r\n<Name> ") + name
                   + " </Name>\r\n<Description> Protocol " + name + " </Description>\r\n<Arraycode> 3 </Arraycode>\r\n";
    for (const char* s : spreads)
        x += QByteArray("<SpreadFile> ") + s + " </SpreadFile>\r\n";
    return x + "<Sequence>\r\n<Measure>\r\n<Tx> 1 2 </Tx>\r\n<Rx>\r\n3 4\r\n</Rx>\r\n</Measure>\r\n</Sequence>\r\n</Protocol>\r\n";
}

// The folder of the manager's examples: two spreads of one name, protocols under one, two or
// no shown spreads, an upper-case extension at the top and below, and unusable files.
void writeComputerFolder(const TempFolder& tmp)
{
    tmp.write("pc/a.xml", spread("A", "Spread A"));
    tmp.write("pc/p.xml", protocol("P", {"a.xml"}));
    // Q refers to a.xml in upper case and to a file that does not exist. The expected tree lists
    // it under a.xml and again under "Protocols missing spread".
    tmp.write("pc/q.xml", protocol("Q", {"A.XML", "missing.xml"}));
    // The expected tree has no UP.XML, while sub/B.XML, also with an upper-case extension, is
    // listed.
    tmp.write("pc/UP.XML", spread("Up", "not listed"));
    // The root element is not Spread or Protocol, and the expected messages report the file as
    // malformed (code 5).
    tmp.write("pc/bad.xml", "<?xml version=\"1.0\"?>\r\n<Foo><Name>x</Name></Foo>\r\n");
    tmp.write("pc/broken.xml", "<Spread><Name> B </Name><Description>");
    tmp.write("pc/nospread.xml", protocol("N", {}));
    // The entity b expands to a hundred a's; the test expects the file to be rejected as malformed
    // rather than shown.
    tmp.write("pc/laughs.xml", "<?xml version=\"1.0\"?>\r\n<!DOCTYPE Spread [<!ENTITY a \"aaaaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\r\n"
                               "<Spread><Name>&b;</Name><Description>x</Description></Spread>\r\n");
    // No message is expected for this non-XML file.
    tmp.write("pc/notes.txt", "not xml");
    // Shares the name a.xml with the top-level spread. This yields the "Several instances"
    // message, and filesOnComputer keeps the top-level folder for a.xml.
    tmp.write("pc/sub/a.xml", spread("A2", "Second A"));
    tmp.write("pc/sub/B.XML", spread("B", "Spread B"));
}

// Gives each test its own temporary PC folder, an instrument folder "kx" served by the fake
// instrument, and a model wired to both.
struct Manager {
    FakePrompter prompter;
    TempFolder tmp;
    TProtocolHandlingModel model;
    std::unique_ptr<FakeProtocolInstrument> instrument;
    // Every value passed to busyChanged, in order; each transfer or analysis is expected to add a
    // true followed by a false.
    std::vector<bool> busy;

    Manager()
    {
        // The error log path is set first, so that errors raised while the folders are built go
        // into the temporary folder.
        ErrorLogFileName = tmp.file("errorlog.txt");
        writeComputerFolder(tmp);
        QDir().mkpath(tmp.file("kx"));
        tmp.write("kx/a.xml", spread("A", "On the instrument"));
        tmp.write("kx/r.xml", protocol("R", {"a.xml"}));
        // P-old has the same file name as the PC's p.xml, so the tests can tell whether an
        // overwrite or a download replaced it.
        tmp.write("kx/p.xml", protocol("P-old", {"a.xml"}));
        instrument = std::make_unique<FakeProtocolInstrument>(tmp.file("kx"));
        model.setInstrument(instrument.get());
        model.busyChanged = [this](bool b) { busy.push_back(b); };
    }
    // Clears the global path in the destructor body, which runs before the TempFolder member is
    // removed, so the path does not outlive its folder.
    ~Manager() { ErrorLogFileName.clear(); }

    // Replacing the temporary path with "<tmp>" makes the "Full path" lines comparable with fixed
    // text.
    QString pcDump() const { return TProtocolHandlingModel::dump(model.computerRoot()).replace(tmp.path(), "<tmp>"); }
    // Returns the nth (0-based) node, in collect order, whose text matches and that carries data.
    // nth counts down only on such matches, so nodes without data are skipped. Returns null when
    // there are too few matches.
    TProtocolTreeNode* find(TProtocolTreeNode* root, const QString& text, int nth = 0)
    {
        std::vector<TProtocolTreeNode*> all;
        root->collect(all);
        for (TProtocolTreeNode* n : all)
            if (n->text == text && n->data && nth-- == 0)
                return n;
        return nullptr;
    }
};

} // namespace

TEST(ProtocolManager, ComputerTreeOfAFolder)
{
    Manager m;
    m.model.buildComputerTree(m.tmp.file("pc"));
    EXPECT_EQ(m.pcDump(), QStringLiteral(R"(Spreads
  [ ] a.xml
    Info
      Name: A
      Description: Spread A
      Full path: <tmp>/pc/a.xml
    Protocols
      [ ] p.xml
        Name: P
        Description: Protocol P
        Number of used spreads: 1
        Full path: <tmp>/pc/p.xml
      [ ] q.xml
        Name: Q
        Description: Protocol Q
        Number of used spreads: 2
        Full path: <tmp>/pc/q.xml
  [ ] B.XML
    Info
      Name: B
      Description: Spread B
      Full path: <tmp>/pc/sub/B.XML
    Protocols
  Protocols missing spread
    [ ] q.xml
      Name: Q
      Description: Protocol Q
      Number of used spreads: 2
      Full path: <tmp>/pc/q.xml
)"));
    const QString pc = m.tmp.file("pc");
    // Each malformed file gives one message ending in code (5), and the duplicate a.xml gives a
    // single "Several instances" message; notes.txt and UP.XML give none.
    EXPECT_EQ(m.prompter.messagesWithoutTime(),
              QStringList({"Malformed xmlfile: " + pc + "/bad.xml (5)", "Malformed xmlfile: " + pc + "/broken.xml (5)",
                           "Malformed xmlfile: " + pc + "/laughs.xml (5)", "Malformed xmlfile: " + pc + "/nospread.xml (5)",
                           "Several instances of file: a.xml Only one instance was added to view"}));
    // The error log holds the same entry with the code placed in front of the text.
    EXPECT_TRUE(readFileBytes(ErrorLogFileName).contains("(5) Malformed xmlfile: " + pc.toUtf8() + "/laughs.xml"));
    // filesOnComputer is keyed by the lower-case file name (b.xml for B.XML), and its value is the
    // folder with a trailing slash.
    EXPECT_EQ(m.model.filesOnComputer().value("b.xml"), pc + "/sub/");
    EXPECT_EQ(m.model.filesOnComputer().value("a.xml"), pc + "/");

    TKXData s;
    m.prompter.messages.clear();
    // A missing file makes the read return false and gives a message with code (4).
    EXPECT_FALSE(readSpreadProtocolXml(pc + "/gone.xml", s));
    EXPECT_EQ(m.prompter.messagesWithoutTime(), QStringList({"Attempted to read a non-existant file: " + pc + "/gone.xml (4)"}));
}

TEST(ProtocolManager, HeaderReadStopsBeforeTheSequence)
{
    // Everything after the header may be cut off or broken: the tree needs only the top.
    FakePrompter prompter;
    TempFolder tmp;
    // The first 260 bytes end inside the first Rx, after both SpreadFile elements, which end at
    // byte 212. The control bytes and stray '<' after them make the rest unreadable.
    const QString path = tmp.write("big.xml", protocol("Big", {"a.xml", "b.xml"}).left(260) + "\x01\x02<<<");
    TKXData s;
    ASSERT_TRUE(readSpreadProtocolXml(path, s)) << prompter.log.join('\n').toStdString();
    // The spreads are joined by ", ", and their count is kept separately.
    EXPECT_EQ(s.usedSpreads, QStringLiteral("a.xml, b.xml"));
    EXPECT_EQ(s.numberOfUsedSpreads, 2);
    EXPECT_EQ(s.Name, QStringLiteral("Big"));
    // Only SpreadFile elements next to the first count.
    const QString apart = tmp.write("apart.xml", "<Protocol><Name>x</Name><SpreadFile>a.xml</SpreadFile><Arraycode>1</Arraycode>"
                                                 "<SpreadFile>b.xml</SpreadFile><Description>d</Description></Protocol>");
    ASSERT_TRUE(readSpreadProtocolXml(apart, s));
    // b.xml is not counted because an Arraycode element stands between the two SpreadFile
    // elements.
    EXPECT_EQ(s.usedSpreads, QStringLiteral("a.xml"));
}

TEST(ProtocolManager, CheckBoxesCascade)
{
    Manager m;
    m.model.buildComputerTree(m.tmp.file("pc"));
    TProtocolTreeNode* root = m.model.computerRoot();
    TProtocolTreeNode* a = m.find(root, "a.xml");
    TProtocolTreeNode* p = m.find(root, "p.xml");
    TProtocolTreeNode* qUnderA = m.find(root, "q.xml", 0);
    TProtocolTreeNode* qMissing = m.find(root, "q.xml", 1);
    ASSERT_TRUE(a && p && qUnderA && qMissing);
    // State 2 is checked, 1 unchecked and -1 no check box.
    m.model.toggleNodeCheck(p);
    EXPECT_EQ(p->state, 2);
    EXPECT_EQ(a->state, 2); // its spread comes along
    m.model.toggleNodeCheck(qUnderA);
    m.model.toggleNodeCheck(qMissing); // no spread to check
    EXPECT_EQ(qMissing->state, 2);
    // Unchecking the spread unchecks the protocols under it. The q.xml under "Protocols missing
    // spread" stays checked, because that copy is not under a.xml.
    m.model.toggleNodeCheck(a);
    EXPECT_EQ(a->state, 1);
    EXPECT_EQ(p->state, 1);
    EXPECT_EQ(qUnderA->state, 1);
    EXPECT_EQ(qMissing->state, 2);
    m.model.toggleNodeCheck(root->child(TProtocolTreeNode::MissingSpread)); // no box: nothing happens
    EXPECT_EQ(root->child(TProtocolTreeNode::MissingSpread)->state, -1);
}

TEST(ProtocolManager, InstrumentTree)
{
    Manager m;
    m.model.buildInstrumentTree();
    EXPECT_EQ(TProtocolHandlingModel::dump(m.model.instrumentRoot()), QStringLiteral(R"(Spreads
  [ ] a.xml
    Info
      Name: A
      Description: On the instrument
    Protocols
      [ ] p.xml
        Name: P-old
        Description: Protocol P-old
        Number of used spreads: 1
      [ ] r.xml
        Name: R
        Description: Protocol R
        Number of used spreads: 1
  Protocols missing spread
)"));
    // One log line per file read from the instrument, as "<digit>: file, name"; the PC tree build
    // is not part of this test.
    EXPECT_EQ(m.model.log, QStringList({"0: a.xml, A", "0: p.xml, P-old", "1: r.xml, R"}));
    EXPECT_TRUE(m.prompter.messages.isEmpty());

    // Not connected: the tree stays empty and nothing is asked of the instrument.
    m.instrument->connected = false;
    m.instrument->calls.clear();
    m.model.buildInstrumentTree();
    // Nodes from the instrument have no "Full path" line, unlike those from the PC folder.
    EXPECT_EQ(TProtocolHandlingModel::dump(m.model.instrumentRoot()), QStringLiteral("Spreads\n"));
    EXPECT_TRUE(m.instrument->calls.isEmpty());

    // An empty folder says so for either list.
    TempFolder empty;
    // An instrument on an empty folder: the same text appears once for the spread list and once
    // for the protocol list.
    FakeProtocolInstrument none(empty.path());
    m.model.setInstrument(&none);
    m.prompter.messages.clear();
    m.model.buildInstrumentTree();
    EXPECT_EQ(m.prompter.messages, QStringList({"No Spread Files", "No Spread Files"}));
}

TEST(ProtocolManager, UploadWithOverwriteOffAndOn)
{
    Manager m;
    m.model.buildComputerTree(m.tmp.file("pc"));
    m.model.buildInstrumentTree();
    m.model.toggleNodeCheck(m.find(m.model.computerRoot(), "p.xml")); // checks a.xml too
    m.model.toggleNodeCheck(m.find(m.model.computerRoot(), "B.XML"));
    m.model.log.clear();
    m.instrument->calls.clear();
    // false turns overwrite off. The calls show that the instrument lists are fetched again after
    // the put.
    m.model.transferToInstrument(false);
    // a.xml and p.xml are on the instrument already (names compared without case): only B.XML goes,
    // and the log says which files were passed over and why.
    EXPECT_EQ(m.instrument->calls, QStringList({"put B.XML overwrite 0", "list spreads", "list protocols"}));
    EXPECT_EQ(m.model.log.mid(0, 3),
              QStringList({"Not uploaded " + m.tmp.file("pc/a.xml")
                               + ": the instrument already holds a.xml and \"Allow overwrite\" is off",
                           "Not uploaded " + m.tmp.file("pc/p.xml")
                               + ": the instrument already holds p.xml and \"Allow overwrite\" is off",
                           "Success in uploading " + m.tmp.file("pc/sub/B.XML")}));
    EXPECT_TRUE(QFileInfo::exists(m.tmp.file("kx/B.XML")));
    // Only one file was sent, so only one busy span appears; files that were passed over do not
    // toggle busy.
    EXPECT_EQ(m.busy, (std::vector<bool>{true, false}));

    m.instrument->calls.clear();
    m.model.transferToInstrument(true);
    // With overwrite on, all three files are sent in the order they were checked: the spread a.xml
    // that p.xml brought along, then p.xml, then B.XML.
    EXPECT_EQ(m.instrument->calls.mid(0, 3), QStringList({"put a.xml overwrite 1", "put p.xml overwrite 1", "put B.XML overwrite 1"}));
    // The instrument's p.xml, which was P-old, now holds the PC's protocol P.
    EXPECT_TRUE(readFileBytes(m.tmp.file("kx/p.xml")).contains("<Name> P </Name>"));
}

TEST(ProtocolManager, DownloadTakesOnlyWhatThePcLacks)
{
    Manager m;
    m.model.buildComputerTree(m.tmp.file("pc"));
    m.model.buildInstrumentTree();
    m.model.toggleNodeCheck(m.find(m.model.instrumentRoot(), "r.xml")); // checks a.xml too
    m.model.toggleNodeCheck(m.find(m.model.instrumentRoot(), "p.xml"));
    m.model.log.clear();
    m.model.transferToComputer(m.tmp.file("pc"));
    // a.xml and p.xml lie in the PC folder itself: they are not replaced, and the log says so.
    EXPECT_EQ(m.instrument->calls.filter("get "), QStringList({"get r.xml -> " + m.tmp.file("pc/r.xml")}));
    EXPECT_EQ(m.model.log, QStringList({"Not downloaded a.xml: the PC already holds it in " + m.tmp.file("pc/"),
                                        "Not downloaded p.xml: the PC already holds it in " + m.tmp.file("pc/"),
                                        "Success in downloading r.xml to " + m.tmp.file("pc")}));
    // The PC copy of p.xml still holds P, not the instrument's P-old.
    EXPECT_TRUE(readFileBytes(m.tmp.file("pc/p.xml")).contains("<Name> P </Name>"));
    EXPECT_NE(m.find(m.model.computerRoot(), "r.xml"), nullptr); // the PC tree was rebuilt

    // A folder that is gone is named in a message.
    m.model.toggleNodeCheck(m.find(m.model.instrumentRoot(), "r.xml"));
    m.model.toggleNodeCheck(m.find(m.model.instrumentRoot(), "r.xml"));
    // The tree is built for a folder that was never created, and the transfer targets it too.
    m.model.buildComputerTree(m.tmp.file("elsewhere"));
    m.prompter.messages.clear();
    m.model.transferToComputer(m.tmp.file("elsewhere"));
    EXPECT_EQ(m.prompter.messages, QStringList({"ERROR: The directory '" + m.tmp.file("elsewhere")
                                                + "' does not exist! Please set target directory!"}));
}

TEST(ProtocolManager, DownloadGoesToTheTypedFolderAndTheTreeShowsIt)
{
    // The tree shows pc/; the path field was then changed to typed/, which holds its own r.xml.
    Manager m;
    // typed/ holds its own r.xml (R-mine), unlike pc/, so the test can see whether a download
    // replaces it.
    m.tmp.write("typed/r.xml", protocol("R-mine", {"a.xml"}));
    m.model.buildComputerTree(m.tmp.file("pc"));
    m.model.buildInstrumentTree();
    m.model.toggleNodeCheck(m.find(m.model.instrumentRoot(), "r.xml")); // checks a.xml too
    m.model.log.clear();
    m.model.transferToComputer(m.tmp.file("typed"));
    // What typed/ holds is kept; what it lacks comes, though pc/ holds a file of that name.
    EXPECT_EQ(m.instrument->calls.filter("get "), QStringList({"get a.xml -> " + m.tmp.file("typed/a.xml")}));
    EXPECT_TRUE(readFileBytes(m.tmp.file("typed/r.xml")).contains("R-mine"));
    EXPECT_EQ(m.model.log, QStringList({"Success in downloading a.xml to " + m.tmp.file("typed"),
                                        "Not downloaded r.xml: the PC already holds it in " + m.tmp.file("typed/")}));
    // The PC tree is the typed folder's.
    EXPECT_EQ(m.model.computerFolder(), m.tmp.file("typed"));
    // The rebuilt tree shows the downloaded a.xml, whose description is the instrument's, and the
    // kept R-mine.
    EXPECT_EQ(m.pcDump(), QStringLiteral(R"(Spreads
  [ ] a.xml
    Info
      Name: A
      Description: On the instrument
      Full path: <tmp>/typed/a.xml
    Protocols
      [ ] r.xml
        Name: R-mine
        Description: Protocol R-mine
        Number of used spreads: 1
        Full path: <tmp>/typed/r.xml
  Protocols missing spread
)"));
}

TEST(ProtocolManager, RemoteNamesStayInsideTheFolder)
{
    Manager m;
    // On the instrument side the file name holds "..", a backslash and then a name.
    m.tmp.write("kx/..\\evil.xml", protocol("E", {"a.xml"}));
    m.model.buildComputerTree(m.tmp.file("pc"));
    m.model.buildInstrumentTree();
    TProtocolTreeNode* evil = m.find(m.model.instrumentRoot(), "..\\evil.xml");
    ASSERT_NE(evil, nullptr);
    m.model.toggleNodeCheck(evil);
    m.model.transferToComputer(m.tmp.file("pc"));
    // The listed name is asked for as it is; the local copy is one file of the PC folder.
    EXPECT_EQ(m.instrument->calls.filter("get "), QStringList({"get ..\\evil.xml -> " + m.tmp.file("pc/.._evil.xml")}));
    EXPECT_TRUE(QFileInfo::exists(m.tmp.file("pc/.._evil.xml")));
}

TEST(ProtocolManager, AFileProgressLineFollowsEachFileAndGoesWhenItEndsOrFails)
{
    struct Case {
        const char* what;
        bool upload;
        std::vector<int> percents;
    };
    const Case cases[] = {
        {"uploadMidway", true, {0, 40, 80}},
        {"uploadToTheEnd", true, {0, 50, 100}},
        {"downloadMidway", false, {0, 40, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Manager m;
        m.model.buildComputerTree(m.tmp.file("pc"));
        m.model.buildInstrumentTree();
        m.instrument->percents = c.percents;
        // After each percent report, afterPercent records every "Current file" log line joined by
        // '|'; a '|' would mean two progress lines were present at once.
        QStringList progressSeen; // the log's progress lines after each report
        m.instrument->afterPercent = [&] { progressSeen << m.model.log.filter(QRegularExpression("^Current file ")).join('|'); };
        if (c.upload) {
            // p.xml fails while a.xml and B.XML arrive, hence "2 of 3 files uploaded.".
            m.instrument->failing = {"p.xml"};
            m.model.toggleNodeCheck(m.find(m.model.computerRoot(), "p.xml")); // and a.xml
            m.model.toggleNodeCheck(m.find(m.model.computerRoot(), "B.XML"));
            m.model.transferToInstrument(true);
            EXPECT_EQ(m.model.log.last(), QStringLiteral("2 of 3 files uploaded.")) << m.model.log.join('\n').toStdString();
        } else {
            m.instrument->failing = {"r.xml"};
            m.model.toggleNodeCheck(m.find(m.model.instrumentRoot(), "r.xml"));
            m.model.transferToComputer(m.tmp.file("pc"));
        }
        // One line follows the file; none stays after it, whether it arrived or failed.
        for (const QString& seen : progressSeen)
            EXPECT_FALSE(seen.contains('|')) << seen.toStdString();
        // One of the midway values from the percents list must have been shown at least once.
        EXPECT_TRUE(progressSeen.contains(QStringLiteral("Current file 40% done")) ||
                    progressSeen.contains(QStringLiteral("Current file 50% done")));
        EXPECT_TRUE(m.model.log.filter(QRegularExpression("^Current file ")).isEmpty()) << m.model.log.join('\n').toStdString();
    }
}

TEST(ProtocolManager, AFailedTransferIsLoggedAndTheRestGoOn)
{
    Manager m;
    m.model.buildComputerTree(m.tmp.file("pc"));
    m.model.buildInstrumentTree();
    m.instrument->failing = {"p.xml"};
    m.model.toggleNodeCheck(m.find(m.model.computerRoot(), "p.xml"));
    m.model.toggleNodeCheck(m.find(m.model.computerRoot(), "B.XML"));
    m.model.log.clear();
    m.model.transferToInstrument(true);
    // The second line comes from the failing fake instrument itself, and the model's "Could not
    // upload" follows it; B.XML is still sent afterwards.
    EXPECT_EQ(m.model.log.mid(0, 4), QStringList({"Success in uploading " + m.tmp.file("pc/a.xml"),
                                                  "File exists or could not open file p.xml",
                                                  "Could not upload " + m.tmp.file("pc/p.xml"),
                                                  "Success in uploading " + m.tmp.file("pc/sub/B.XML")}));
    // Every transfer ended, the failed one too: the controls are enabled again.
    EXPECT_EQ(m.busy, (std::vector<bool>{true, false, true, false, true, false}));

    m.busy.clear();
    // Checking r.xml also checks a.xml, which is then passed over because pc/ holds it.
    m.model.toggleNodeCheck(m.find(m.model.instrumentRoot(), "r.xml"));
    m.instrument->failing = {"r.xml"};
    m.model.log.clear();
    m.model.transferToComputer(m.tmp.file("pc"));
    EXPECT_EQ(m.model.log, QStringList({"Not downloaded a.xml: the PC already holds it in " + m.tmp.file("pc/"),
                                        "Error", "Could not download r.xml to " + m.tmp.file("pc")}));
    // Only r.xml was attempted, so one busy span.
    EXPECT_EQ(m.busy, (std::vector<bool>{true, false}));

    // A refused address stops before anything is sent.
    m.instrument->addressAccepted = false;
    m.instrument->calls.clear();
    // With the address refused, not even the instrument lists are requested.
    m.model.transferToInstrument(true);
    EXPECT_TRUE(m.instrument->calls.isEmpty());
}

TEST(ProtocolManager, DeleteOnBothSidesAfterConfirmation)
{
    Manager m;
    m.model.buildComputerTree(m.tmp.file("pc"));
    m.model.buildInstrumentTree();
    m.prompter.messages.clear();
    // Answers are used in order: the first delete is declined and the second confirmed.
    m.prompter.answers = {PromptAnswer::No, PromptAnswer::Yes};
    m.model.deleteComputerFile(m.find(m.model.computerRoot(), "p.xml"));
    EXPECT_TRUE(QFileInfo::exists(m.tmp.file("pc/p.xml")));
    m.model.deleteComputerFile(m.find(m.model.computerRoot(), "p.xml"));
    EXPECT_FALSE(QFileInfo::exists(m.tmp.file("pc/p.xml")));
    // The deleted file's node is gone from the PC tree as well.
    EXPECT_EQ(m.find(m.model.computerRoot(), "p.xml"), nullptr);
    EXPECT_EQ(m.prompter.questions, QStringList({"Confirm remove file p.xml", "Confirm remove file p.xml"}));

    m.prompter.answers = {PromptAnswer::Yes, PromptAnswer::Yes};
    m.model.log.clear();
    m.model.deleteInstrumentFile(m.find(m.model.instrumentRoot(), "r.xml"));
    m.model.deleteInstrumentFile(m.find(m.model.instrumentRoot(), "a.xml"));
    // The delete call names the kind of file: protocol for r.xml and spread for a.xml.
    EXPECT_EQ(m.instrument->calls.filter("delete"), QStringList({"delete protocol r.xml", "delete spread a.xml"}));
    EXPECT_TRUE(m.model.log.contains("Deleted file 'r.xml' from KX-0042"));
    EXPECT_EQ(m.find(m.model.instrumentRoot(), "r.xml"), nullptr);
    EXPECT_FALSE(QFileInfo::exists(m.tmp.file("kx/a.xml")));
}

TEST(ProtocolManager, AnalysisText)
{
    FakePrompter prompter;
    TProtocolHandlingModel model;
    TKXData spreadSummary;
    spreadSummary.isSpread = true;
    spreadSummary.Name = "demo";
    spreadSummary.Filename = "demo.xml";
    spreadSummary.numberOfCables = 2;
    spreadSummary.numberOfElectrodes = 64;
    spreadSummary.rollAlongX = 8;
    spreadSummary.rollAlongY = 0.5;
    spreadSummary.minSwitchAddress = 1;
    spreadSummary.maxSwitchAddress = 32;
    spreadSummary.minId = 33;
    spreadSummary.maxId = 64;
    spreadSummary.cableConfig = "32-32";
    model.showFileAnalysis(spreadSummary);
    const QStringList spreadLines = {"Spread  demo in demo.xml", "Number of cables: 2", "Number of Electrodes: 64",
                                     "Roll along X,Y: 8, 0.5", "Min/Max switch address: 1, 32", "Min/Max ID: 33, 64",
                                     "Cable configuration: 32-32"};
    // The log gets the summary lines and a separator of 39 dashes, and the message box gets the
    // same lines without the separator.
    EXPECT_EQ(model.log, QStringList(spreadLines) << QString(39, '-'));
    EXPECT_EQ(prompter.messages.value(0), spreadLines.join('\n'));

    TKXData p;
    p.isProtocol = true;
    p.Name = "dd";
    p.Filename = "dd.xml";
    p.usedSpreads = "demo.xml";
    p.numberOfTX = 3;
    p.minTX = 0;
    p.maxTX = 8;
    // TXHas0 adds the "TX remote electrode used" line.
    p.TXHas0 = true;
    p.numberOfRX = 9;
    p.minRX = 2;
    p.maxRX = 7;
    model.log.clear();
    model.showFileAnalysis(p);
    const QStringList protocolLines = {"Protocol  dd in dd.xml", "Depends on spread(s) demo.xml", "No of TX pairs: 3",
                                       "Min TX: 0, MaxTX: 8", "TX remote electrode used", "No of RX pairs: 9",
                                       "Min RX: 2, MaxRX: 7"};
    EXPECT_EQ(model.log, QStringList(protocolLines) << QString(39, '-'));
    // Unlike the spread summary, the protocol message ends with a newline.
    EXPECT_EQ(prompter.messages.value(1), protocolLines.join('\n') + '\n');

    // A TKXData marked neither as spread nor as protocol gives only the error message.
    model.showFileAnalysis(TKXData{});
    EXPECT_EQ(prompter.messages.value(2), QStringLiteral("ERROR: This is not an KX file!"));
}

TEST(ProtocolManager, InstrumentAnalysisRunsBusyAndClearsTheLog)
{
    Manager m;
    m.model.buildInstrumentTree();
    m.model.analyseInstrumentFile(m.find(m.model.instrumentRoot(), "r.xml"));
    // The first log line is the "Analysing" line, not the lines from buildInstrumentTree, so the
    // log was cleared before the analysis.
    EXPECT_EQ(m.model.log.value(0), QStringLiteral("Analysing r.xml..."));
    EXPECT_EQ(m.model.log.value(1), QStringLiteral("Protocol  R in r.xml"));
    EXPECT_EQ(m.busy, (std::vector<bool>{true, false}));
}
