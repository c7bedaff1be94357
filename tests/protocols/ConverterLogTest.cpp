// What the converters log and show, and what they refuse, through the scripted prompter.
#include "common/KXException.h"
#include "protocols/RIP_ConvertADRtoXML.h"
#include "protocols/RIP_ConvertORGtoXML.h"
#include "protocols/RIP_PseudoPoint.h"
#include "common/FloatText.h"
#include "tests/protocols/ConverterRuns.h"
#include "tests/protocols/ProtocolFixtures.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Turns UTF-8 literals into a QStringList so an expected log or message list can be written as a
// brace list; lines({"a", "b"}) gives two entries in that order.
QStringList lines(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* t : texts)
        out << QString::fromUtf8(t);
    return out;
}

} // namespace

TEST(AddressFileReader, LogsWhatItReads)
{
    FakePrompter prompter;
    TempFolder tmp;
    const QString adr = tmp.write(QStringLiteral("demo.adr"), protofix::namedLineAdr());
    QStringList log;
    // Empty braces pass default layout options; only the log and the globals the reader fills are
    // checked here, not the spread file.
    ASSERT_TRUE(ConvertAddressFileToSpread(adr, tmp.file(QStringLiteral("demo.xml")), {}, log));
    // The file is saved as demo.adr, yet the log names demo.ADR; after the header lines comes one
    // entry per electrode with its number, address and location name, eight in all.
    EXPECT_EQ(log, lines({"Reading address file: demo.ADR", "No of cables: 2  Take-outs per cable: 4",
                          "Electrode spacing step factor: 1   Roll-along move: 8, 0", "Total no of electrodes: 8",
                          "1 1 1-1", "2 2 1-2", "3 3 1-3", "4 64 1-4", "5 65 2-1", "6 66 2-2", "7 67 2-3", "8 68 2-4"}));
    // The description is kept exactly as read, with its non-ASCII letter, ampersand and angle
    // brackets.
    EXPECT_EQ(CurrentSpread.DescritionStr, QString::fromUtf8("Demo spread ø & <1>"));
    // An ordinary read shows no box, so any prompter message here would be an unexpected warning.
    EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST(AddressFileReader, FieldsOfEveryForm)
{
    // Descriptions: braces, "//", neither; a comment-only first line lets the second line count.
    struct Desc {
        // The header line without its line end; the loop appends the step line and an electrode
        // count of 0.
        const char* first;
        // The description CurrentSpread should hold after reading that header.
        const char* description;
    };
    // Braced text and text after "//" are trimmed, a header with neither leaves the default
    // placeholder text, and an opening brace without its close takes the rest of the line.
    for (const Desc& d : {Desc{"2 4 { In braces } after", "In braces"}, Desc{"2 4 // After slashes ", "After slashes"},
                          Desc{"2 4", "A description string can be entered here ..."},
                          Desc{"2 4 {no close", "no close"}}) {
        const AdrRead r = readAdr(QByteArray(d.first) + "\r\n1 8\r\n0\r\n");
        EXPECT_TRUE(r.ok) << d.first;
        EXPECT_EQ(CurrentSpread.DescritionStr, QString::fromLatin1(d.description)) << d.first;
    }
    // The comment-only first line is skipped, so the second line acts as the header: its 3 becomes
    // nSections, and the second log entry is that line as written.
    AdrRead r = readAdr("// only a comment\r\n3 4 {x}\r\n1 8\r\n0\r\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.log.value(1), QStringLiteral("3 4 {x}"));
    EXPECT_EQ(CurrentSpread.nSections, 3);

    // Roll-along X 0 makes the spread 2-D and reads Y; electrodes per line are the take-outs.
    r = readAdr(protofix::grid2dAdr());
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(CurrentSpreadIs2D);
    EXPECT_EQ(CurrentSpread.RollalongY, 1);
    // In the 2-D case nOneLine equals the take-outs per cable, 4.
    EXPECT_EQ(CurrentSpread.nOneLine, 4);
    // Each read overwrites the shared spread globals, so the 2-D flag falls back to false and
    // nOneLine becomes all 8 electrodes.
    r = readAdr(protofix::namedLineAdr());
    EXPECT_FALSE(CurrentSpreadIs2D);
    EXPECT_EQ(CurrentSpread.nOneLine, 8);
    // Location is indexed by electrode number from 1; electrode 6 is "2-2", as the log in
    // LogsWhatItReads also shows.
    EXPECT_EQ(CurrentSpread.Location[6], QStringLiteral("2-2"));

    // Plain form: text after an address is ignored, names come from the lines after the addresses.
    r = readAdr(protofix::plainAdr());
    EXPECT_TRUE(r.ok);
    // Addr is read from index 1, one entry per electrode, in the order of the address lines.
    EXPECT_EQ((std::vector<int>{CurrentSpread.Addr[1], CurrentSpread.Addr[2], CurrentSpread.Addr[3], CurrentSpread.Addr[4]}),
              (std::vector<int>{1, 2, 3, 70}));
    // In the plain form, names come from the lines after the addresses, here the bare "4".
    EXPECT_EQ(CurrentSpread.Location[4], QStringLiteral("4"));

    // A negative first address selects the named form; repeated addresses are accepted.
    r = readAdr("1 2\r\n1 8\r\n2\r\n1 -1 1-1\r\n2 -1 1-2\r\n");
    EXPECT_FALSE(r.ok); // -1 on electrode 2 is out of range
    // The box names the electrode whose address failed, 2, and not the address value.
    EXPECT_EQ(r.messages, lines({"Address file error!  Check address 2"}));
    // Here only electrode 1 carries -1, and electrodes 2 and 3 share address 5, which the reader
    // accepts.
    r = readAdr("1 2\r\n1 8\r\n2\r\n1 -1 1-1\r\n2 5 1-2\r\n3 5 1-3\r\n");
    EXPECT_TRUE(r.ok);
    // The -1 is stored as it was read.
    EXPECT_EQ(CurrentSpread.Addr[1], -1);

    // The digits before the dash give the cable number; a name with no dash, or with letters
    // before the dash, gives 0.
    EXPECT_EQ(CableNumberOfName(QStringLiteral("12-3")), 12);
    EXPECT_EQ(CableNumberOfName(QStringLiteral("7")), 0);
    EXPECT_EQ(CableNumberOfName(QStringLiteral("a-3")), 0);
}

TEST(AddressFileReader, LimitsAndBadFiles)
{
    struct Bad {
        const char* what;
        QByteArray adr;
        // Expected return value of ReadAddressFile.
        bool ok;
        // Boxes the reader is expected to show.
        QStringList messages;
        // Text of a KXException thrown out of the reader, "" when nothing is thrown.
        const char* error;
    };
    // One cable with 1025 take-outs and 1025 electrodes, one more than the limit; it is refused
    // before any address line, and the file has none.
    QByteArray many = "1 1025\r\n1 8\r\n1025\r\n";
    // lineAdr(1024) builds a file at exactly the limit, which must still read.
    QByteArray full = protofix::lineAdr(1024);
    // With two electrodes, address 1025 is refused on electrode 2, while the next file accepts it
    // on electrode 1.
    QByteArray addr1025OnSecond = "1 2\r\n1 8\r\n2\r\n1\r\n1025\r\n1-1\r\n1-2\r\n";
    QByteArray addr1025OnFirst = "1 2\r\n1 8\r\n2\r\n1025\r\n3\r\n1-1\r\n1-2\r\n";
    // Among the cases, a file ending after its header line reads as good, a cable count of 1e300
    // is a format error, zero take-outs are refused, and CR-only line ends read like CR LF ones.
    const std::vector<Bad> cases = {
        {"1024 electrodes", full, true, {}, ""},
        {"1025 electrodes", many, false, lines({"The number of electrodes exceed the maximum 1024!"}), ""},
        {"address 1025 on electrode 2", addr1025OnSecond, false, lines({"Address file error!  Check address 2"}), ""},
        {"address 1025 on electrode 1", addr1025OnFirst, true, {}, ""},
        {"star in the sections line", "* 4\r\n1 8\r\n1\r\n1\r\n1-1\r\n", false,
         lines({"ERROR: Address file format error in test.ADR!"}), ""},
        {"no take-outs per cable", "2 0\r\n1 0 1\r\n1\r\n1\r\n1-1\r\n", false,
         lines({"ERROR: Address file format error in test.ADR!"}), ""},
        {"huge cable count", "1e300 4\r\n1 8\r\n0\r\n", false, lines({"ERROR: Address file format error in test.ADR!"}), ""},
        {"no numbers at all", "hello\r\nworld\r\n", false, lines({"ERROR: Address file format error in test.ADR!"}), ""},
        {"empty file", "", false, lines({"ERROR: Address file format error in test.ADR!"}), ""},
        {"truncated after line 1", "2 4\r\n", true, {}, ""},
        {"word where an integer is read", "2 4\r\n1 eight\r\n", false, {}, "Invalid numeric input"},
        {"named line without a dash in its name", "1 2\r\n1 8\r\n2\r\n1 1 1-1\r\n2 2 twelve\r\n", false, {}, ""},
        {"binary", QByteArray("\x00\x01\xff\xfe\x00\r\n\x02", 8), false,
         lines({"ERROR: Address file format error in test.ADR!"}), ""},
        {"CR-only line ends", "2 2 {Old Mac}\r1 8\r2\r1 1 1-1\r2 2 1-2\r", true, {}, ""},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        const AdrRead r = readAdr(c.adr);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.messages, c.messages);
        EXPECT_EQ(r.error, QString::fromLatin1(c.error));
    }
    // The fourth log entry, index 3, holds the electrode total, showing that all 1024 were taken.
    EXPECT_EQ(readAdr(full).log.value(3), QStringLiteral("Total no of electrodes: 1024"));
    // readAdr returns only flags and texts, so the CR-only file is read again to check the globals
    // it leaves behind.
    readAdr("2 2 {Old Mac}\r1 8\r2\r1 1 1-1\r2 2 1-2\r");
    EXPECT_EQ(CurrentSpread.Location[2], QStringLiteral("1-2"));
    EXPECT_EQ(CurrentSpread.DescritionStr, QStringLiteral("Old Mac"));
}

TEST(AddressFileReader, FindsTheFileWhateverTheCaseOfItsExtension)
{
    FakePrompter prompter;
    TempFolder tmp;
    tmp.write(QStringLiteral("a/lower.adr"), "1 1\r\n1 8\r\n0\r\n");
    tmp.write(QStringLiteral("a/Mixed.Adr"), "1 1\r\n1 8\r\n0\r\n");
    // Lookup is by base name without extension; the returned path is the file as it lies on disk,
    // with the case of its extension, and an empty QString when nothing matches.
    EXPECT_EQ(FindAddressFile(tmp.file("a"), QStringLiteral("lower")), tmp.file("a/lower.adr"));
    EXPECT_EQ(FindAddressFile(tmp.file("a"), QStringLiteral("Mixed")), tmp.file("a/Mixed.Adr"));
    EXPECT_EQ(FindAddressFile(tmp.file("a"), QStringLiteral("none")), QString());
    // Names from ORG title lines were typed on a system that ignores letter case.
    EXPECT_EQ(FindAddressFile(tmp.file("a"), QStringLiteral("MIXED")), tmp.file("a/Mixed.Adr"));
}

TEST(SpreadConverter, FailedReadWritesNothing)
{
    FakePrompter prompter;
    TempFolder tmp;
    // Address 2000 on electrode 2 is out of range.
    const QString adr = tmp.write(QStringLiteral("bad.adr"), "1 2\r\n1 8\r\n2\r\n1\r\n2000\r\n");
    const QString out = tmp.file(QStringLiteral("bad.xml"));
    QStringList log;
    EXPECT_FALSE(ConvertAddressFileToSpread(adr, out, {}, log));
    // Two boxes in order: the reader's own, then the converter's, with the full path and the
    // extension upper-cased.
    EXPECT_EQ(prompter.messages,
              lines({"Address file error!  Check address 2"}) << QStringLiteral("ERROR: Failed to read ") + tmp.path() + "/bad.ADR");
    EXPECT_FALSE(QFileInfo::exists(out));

    prompter.messages.clear();
    // With no file at all, the not-found box naming only the file comes first, then the same
    // failed-to-read box; in both runs no spread file is created.
    EXPECT_FALSE(ConvertAddressFileToSpread(tmp.file("none.adr"), out, {}, log));
    EXPECT_EQ(prompter.messages, lines({"ERROR: The address file none.ADR not found!"})
                                     << QStringLiteral("ERROR: Failed to read ") + tmp.path() + "/none.ADR");
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST(SpreadConverter, BoreholeAndOffsetLayouts)
{
    FakePrompter prompter;
    TempFolder tmp;
    const QString adr = tmp.write(QStringLiteral("g.adr"), protofix::grid2dAdr());
    QStringList log;
    // With the leading true, the written spread has no <Rollalong> element and places electrodes
    // by hole, as the comment below works out for electrode 6.
    TSpreadLayoutOptions borehole{true, 10, 20, 5};
    ASSERT_TRUE(ConvertAddressFileToSpread(adr, tmp.file("b.xml"), borehole, log));
    const QByteArray b = readFileBytes(tmp.file("b.xml"));
    EXPECT_FALSE(b.contains("<Rollalong>"));
    // Electrode 6: c = 5, four per hole: hole 1 (X 11), second from the top (Z 5 - 1).
    EXPECT_TRUE(b.contains("<Id> 6 </Id>\r\n<X> 11 </X>\r\n<Y> 20 </Y>\r\n<Z> 4 </Z>\r\n<Name> 2-2 </Name>")) << b.toStdString();
    // With false, the two numbers shift the positions: electrode 6 is written at X 101 and Y 51, 1
    // past each offset.
    TSpreadLayoutOptions offset{false, 100, 50, 0};
    ASSERT_TRUE(ConvertAddressFileToSpread(adr, tmp.file("o.xml"), offset, log));
    EXPECT_TRUE(readFileBytes(tmp.file("o.xml")).contains("<Id> 6 </Id>\r\n<X> 101 </X>\r\n<Y> 51 </Y>\r\n"));
}

TEST(OrgConverter, LogOfAGoodRun)
{
    // convertOrg lays demo.adr beside the ORG, and the title "demo.adr DD test" names it.
    const OrgRun r = convertOrg("5 1 1\r\ndemo.adr DD test\r\n1 2 3 4\r\n1 2 4 5\r\n");
    ASSERT_TRUE(r.ok);
    // The first output entry is the output path, which depends on the temp folder, so it is
    // checked by its suffix and the rest from index 1; input code 5 maps to output code 3, and
    // data lines are echoed with spaces.
    EXPECT_EQ(r.log.output.lines().mid(1), lines({"Input array code (old Vorn Imaging System): 5", "Relay channels: 1",
                                          "Measuring channels: 1", "Output array code (Res2dinv compatible): 3",
                                          "AddressFile: demo", "1 2 3 4", "1 2 4 5",
                                          "No of measurements in created protocol file = 2",
                                          "No of errors detected in protocol file = 0"}));
    EXPECT_TRUE(r.log.output.lines().value(0).endsWith(QStringLiteral("/out/run.xml")));
    // The input log starts with the ORG path, echoes the two header lines and the reader's lines,
    // then repeats the data lines with tabs between the numbers.
    EXPECT_EQ(r.log.input.lines(), QStringList({r.orgPath, "5 1 1", "demo.adr DD test", "Reading address file: demo.ADR",
                                        "No of cables: 2  Take-outs per cable: 4",
                                        "Electrode spacing step factor: 1   Roll-along move: 8, 0",
                                        "Total no of electrodes: 8", "1\t2\t3\t4", "1\t2\t4\t5"}));
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join('\n').toStdString();
}

TEST(OrgConverter, InvalidElectrodesAreLeftOutAndReported)
{
    // Line 4: P 9 beyond the 8 electrodes; line 5: C1 9, so its receiver 4 5 must not land under
    // the transmitter 1 2 of the Measure before it.
    const OrgRun r = convertOrg("5 1 1\r\ndemo\r\n1 2 3 4\r\n1 2 3 9\r\n9 3 4 5\r\n2 3 5 6\r\n");
    ASSERT_TRUE(r.ok);
    // Index 5 skips the path and the four code and channel lines; each bad line is logged as its
    // error followed by the line itself, so the two good lines make 2 measurements and the two bad
    // ones 2 errors.
    EXPECT_EQ(r.log.output.lines().mid(5), lines({"AddressFile: demo", "1 2 3 4",
                                          "ERROR: Invalid potential electrode on line 4 in input file!", "1 2 3 9",
                                          "ERROR: Invalid current electrode on line 5 in input file!", "9 3 4 5", "2 3 5 6",
                                          "No of measurements in created protocol file = 2",
                                          "No of errors detected in protocol file = 2"}));
    // The input log carries the offending number, 9, in its range error.
    EXPECT_TRUE(r.log.input.lines().contains(QStringLiteral("ERROR: Electrode no out of range (9)!")));
    // Both invalid lines lead to one summary box.
    EXPECT_EQ(r.messages, lines({"ERROR: One or more invalid electrode number(s) were detected!\n"
                                 "Invalid electrode numbers were excluded from the XML-format protocol."}));
    EXPECT_EQ(r.xml.count("<Rx>"), 2);
    EXPECT_TRUE(r.xml.contains("<Tx> 1 2 </Tx>\r\n<Rx>\r\n3 4\r\n</Rx>\r\n</Measure>")) << r.xml.toStdString();
    EXPECT_FALSE(r.xml.contains("4 5\r\n"));
}

TEST(OrgConverter, DuplicateUseIsLeftOutAsTheMessageSays)
{
    const OrgRun r = convertOrg("5 1 1\r\ndemo\r\n1 2 2 3\r\n1 2 3 4\r\n");
    ASSERT_TRUE(r.ok);
    // For a one-channel line, the duplicate error ends with the ORG path.
    EXPECT_TRUE(r.log.output.lines().contains(
        QStringLiteral("ERROR: En electrode is used for more than one function on line 3 in input file ") + r.orgPath));
    EXPECT_EQ(r.messages, lines({"ERROR: One or more cases of duplicate use electrodes were detected!\n"
                                 "Invalid electrode combinations were excluded from the XML-format protocol."}));
    EXPECT_EQ(r.xml.count("<Rx>"), 1);
    EXPECT_TRUE(r.log.output.lines().contains(QStringLiteral("No of measurements in created protocol file = 1")));

    // Seven channels: 2-3, 3-4, 4-5, 5-6 and 6-1, which uses C1 twice. Old codes 1 to 11 and 15
    // report it and leave it out, and give the others their focus points; other codes write every
    // receiver without a focus point and report nothing.
    const struct {
        // Old array code put in the header as "code 8 7".
        int code;
        // Whether the duplicate is reported and the 6-1 pair left out.
        bool reported;
    } sevenCases[] = {{15, true}, {11, true}, {1, true}, {0, false}, {12, false}, {14, false}};
    for (const auto& c : sevenCases) {
        SCOPED_TRACE(c.code);
        // After C1 1 and C2 10, the potential numbers 2 3 4 5 6 1 form the five consecutive
        // receivers listed above.
        const OrgRun seven = convertOrg(QByteArray::number(c.code) + " 8 7\r\nline16\r\n1 10 2 3 4 5 6 1 0 0\r\n");
        ASSERT_TRUE(seven.ok);
        // Unlike the one-channel message, the seven-channel one ends in "file!" without a path.
        EXPECT_EQ(seven.log.output.lines().contains(
                      QStringLiteral("ERROR: En electrode is used for more than one function on line 3 in input file!")),
                  c.reported);
        EXPECT_EQ(seven.messages.size(), c.reported ? 1 : 0) << seven.messages.join('\n').toStdString();
        // Reporting codes keep four receivers, each with a focus point; the others write all five,
        // with no focus.
        EXPECT_EQ(seven.xml.count("<Rx>"), c.reported ? 4 : 5);
        EXPECT_EQ(seven.xml.count("<Focus>"), c.reported ? 4 : 0);
        EXPECT_EQ(seven.xml.contains("\r\n6 1\r\n"), !c.reported);
    }
}

TEST(OrgConverter, SevenChannelPolePoleKeepsItsReceivers)
{
    // Each number is paired with 0: C1 1 with C2 0, then the receivers 2 0 to 5 0, and the
    // repeated 0 raises no box.
    const OrgRun r = convertOrg("4 8 7\r\nline16\r\n1 0 2 0 3 0 4 0 5 0\r\n");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join('\n').toStdString();
    // Input code 4 becomes output array code 2.
    EXPECT_TRUE(r.xml.contains("<Arraycode> 2 </Arraycode>"));
    // (2,0), (3,0), (4,0), (5,0): each with its focus point; the remote electrodes are not "used twice".
    EXPECT_EQ(r.xml.count("<Rx>"), 4);
    EXPECT_EQ(r.xml.count("<Focus>"), 4);
    // The first receiver's focus X is 1.5.
    EXPECT_TRUE(r.xml.contains("<Rx>\r\n2 0\r\n<Focus>\r\n<X> 1.5 </X>\r\n"));
}

TEST(OrgConverter, FocusPointsAreThoseOfThePseudoPointFunctions)
{
    // Pole-dipole lines shifted along the line repeat their shapes; each focus must still be the
    // functions' own value for its electrodes, in the general float text.
    QByteArray org = "6 8 7\r\nline16\r\n";
    // Each line is "base 0" followed by electrodes base+1 to base+8, for base 1 "1 0 2 3 4 5 6 7 8
    // 9", giving seven consecutive receiver pairs.
    for (int base = 1; base <= 4; ++base) {
        org += QByteArray::number(base) + " 0";
        for (int j = 1; j <= 8; ++j)
            org += ' ' + QByteArray::number(base + j);
        org += "\r\n";
    }
    const OrgRun r = convertOrg(org);
    ASSERT_TRUE(r.ok);
    QByteArray expected;
    for (int base = 1; base <= 4; ++base)
        for (int k = 1; k <= 7; ++k) {
            double x = 0, depth = 0, misfit = 0;
            // The expected focus comes from the same function with the line's C1, C2 0 and the
            // receiver pair, printed through floatToStr.
            ComputePseudoPoint(base, 0, base + k, base + k + 1, x, depth, misfit);
            // Must match the XML byte for byte: Rx, the pair, then Focus with X before Z.
            expected += "<Rx>\r\n" + QByteArray::number(base + k) + ' ' + QByteArray::number(base + k + 1)
                        + "\r\n<Focus>\r\n<X> " + floatToStr(x).toLatin1() + " </X>\r\n<Z> " + floatToStr(depth).toLatin1()
                        + " </Z>\r\n</Focus>\r\n";
        }
    QByteArray written;
    // Cuts each Rx block through its "</Focus>\r\n", whose 10 characters the +10 covers; anything
    // after the Focus is not compared.
    for (qsizetype at = r.xml.indexOf("<Rx>"); at >= 0; at = r.xml.indexOf("<Rx>", at + 1))
        written += r.xml.mid(at, r.xml.indexOf("</Focus>\r\n", at) + 10 - at);
    EXPECT_EQ(written.toStdString(), expected.toStdString());
    // A literal value pins the number format independently of floatToStr.
    EXPECT_TRUE(written.contains("<X> 2.25 </X>"));
}

TEST(OrgConverter, MissingAddressFileWarnsAndAcceptsUpTo9999)
{
    // nosuch.ADR is missing; electrode numbers up to 9999 are kept and 10000 is dropped as
    // invalid.
    const OrgRun r = convertOrg("5 1 1\r\nnosuch test\r\n1 2 300 301\r\n1 2 9999 10000\r\n");
    ASSERT_TRUE(r.ok);
    // Four boxes in order: not found, failed to read with the ORG folder, the invalid-number
    // summary for 10000, and a closing warning that no range check was possible.
    EXPECT_EQ(r.messages, QStringList({QStringLiteral("ERROR: The address file nosuch.ADR not found!"),
                                       QStringLiteral("ERROR: Failed to read ") + r.folder
                                           + "nosuch.ADR! Cannot check that protocol matches address file!",
                                       QStringLiteral("ERROR: One or more invalid electrode number(s) were detected!\n"
                                                      "Invalid electrode numbers were excluded from the XML-format protocol."),
                                       QStringLiteral("WARNING: Associated address file not found, cannot check that "
                                                      "electrode numbers are within range. Check for errors!")}));
    EXPECT_TRUE(r.xml.contains("300 301"));
    EXPECT_FALSE(r.xml.contains("10000"));
}

// A header without channel counts takes them from the first data line: relay channels are its
// integers, measuring channels (that count - 2) div 2, truncated toward zero.
TEST(OrgConverter, ChannelCountsFromTheFirstDataLine)
{
    const struct {
        // The first data line under the header "11", which gives no channel counts.
        const char* line3;
        int relay;
        // (relay - 2) / 2, truncated toward zero: 9 gives 3, 1 and 3 give 0, and 0 gives -1.
        int measuring;
        int receivers; // -1: refused as an unsupported number of channels
    } cases[] = {
        {"1 2 3 4 5 6 7 8 0 0", 10, 4, 3},
        {"1 2 3 4 5 6 7 8 9", 9, 3, 3},
        {"1 2 3 4 5 6 7 8 9 10 11", 11, 4, 4},
        {"1 2 3 4", 4, 1, 1},
        {"1 2 3 4 5", 5, 1, 1},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", 16, 7, 7},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 16", 17, 7, 7},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13", 13, 5, -1},
        {"1", 1, 0, -1},
        {"1 2 3", 3, 0, -1},
        {"", 0, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line3);
        // The title line16 supplies a 16-electrode address file, so every number up to 16 is in
        // range.
        const OrgRun r = convertOrg(QByteArray("11\r\nline16\r\n") + c.line3 + "\r\n");
        const QStringList log = r.log.output.lines();
        // Index 0 is the output path and index 1 the input code, so the counts are entries 2 and
        // 3.
        EXPECT_EQ(log.value(2), QStringLiteral("Relay channels: ") + QString::number(c.relay));
        EXPECT_EQ(log.value(3), QStringLiteral("Measuring channels: ") + QString::number(c.measuring));
        // In these cases 1, 3, 4 and 7 measuring channels convert, while 0, 5 and -1 are refused;
        // receivers can be fewer than channels, since the ten-number line ends in 0 0 and yields 3
        // receivers from 4 channels.
        EXPECT_EQ(r.ok, c.receivers >= 0);
        if (c.receivers >= 0)
            EXPECT_EQ(r.xml.count("<Rx>"), c.receivers);
        else
            EXPECT_EQ(r.messages, lines({"ERROR: No of channels in input protocol file not supported!"}));
    }
}

TEST(OrgConverter, OddLinesAndCodes)
{
    // Empty lines hold no measurement: no Measure with a made-up transmitter.
    OrgRun r = convertOrg("5 1 1\r\ndemo\r\n1 2 3 4\r\n\r\n\r\n2 3 4 5\r\n\r\n");
    // Blank lines before and after a measurement are skipped, leaving the two data lines as two
    // Measures.
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.xml.count("<Measure>"), 2);
    // No Tx starting with 0 means no Measure was made from a blank line.
    EXPECT_FALSE(r.xml.contains("<Tx> 0 "));

    // Codes beyond the table: no output code; 255 has no transmitter.
    r = convertOrg("255 1 1\r\ndemo\r\n1 2 3 4\r\n");
    // Code 255 maps to 0 and writes no Tx; 99 also maps to 0 but keeps its transmitter.
    EXPECT_TRUE(r.xml.contains("<Arraycode> 0 </Arraycode>"));
    EXPECT_FALSE(r.xml.contains("<Tx>"));
    r = convertOrg("99 1 1\r\ndemo\r\n1 2 3 4\r\n");
    EXPECT_TRUE(r.xml.contains("<Arraycode> 0 </Arraycode>"));
    EXPECT_TRUE(r.xml.contains("<Tx> 1 2 </Tx>"));
    // The mapping as tested: 11 stays 11, 10 becomes 7, and 2 and -1 give 0.
    EXPECT_EQ(OutputArrayCode(11), 11);
    EXPECT_EQ(OutputArrayCode(10), 7);
    EXPECT_EQ(OutputArrayCode(2), 0);
    EXPECT_EQ(OutputArrayCode(-1), 0);

    // "_" and non-ASCII leave the title; the address file then is line3.ADR.
    r = convertOrg("5 1 1\r\nline_3.adr Lin\xe9 three\r\n1 2 3 4\r\n");
    // With the underscore and the non-ASCII byte gone, both the address file and the spread file
    // take the name line3.
    EXPECT_TRUE(r.xml.contains("<SpreadFile> line3.xml </SpreadFile>"));
    EXPECT_TRUE(r.xml.contains("<Description> Lin three </Description>"));
    EXPECT_TRUE(r.log.input.lines().contains(QStringLiteral("Reading address file: line3.ADR")));

    // Path separators are dropped from the title, so the address file stays in the ORG's folder.
    r = convertOrg("5 1 1\r\n../../etc/passwd x\r\n1 2 3 4\r\n");
    // With the separators dropped, nothing remains before ".xml" in the spread file name, and the
    // run still succeeds.
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.xml.contains("<SpreadFile> .xml </SpreadFile>"));

    // CR-only line ends read as CR LF ones.
    const OrgRun cr = convertOrg("5 1 1\rdemo.adr DD test\r1 2 3 4\r1 2 4 5\r");
    const OrgRun crlf = convertOrg("5 1 1\r\ndemo.adr DD test\r\n1 2 3 4\r\n1 2 4 5\r\n");
    EXPECT_EQ(cr.xml, crlf.xml);
    EXPECT_EQ(cr.log.output.lines().mid(1), crlf.log.output.lines().mid(1));

    // The pseudo-point table instead of XML.
    r = convertOrg("1 1 1\r\ndemo\r\n1 4 2 3\r\n", TOrgConversionOptions{false, false});
    // Options {false, false} make the converter write a tab-separated table headed x_plot, z_plot
    // and Sensitivity, one row for the single code-1 measurement "1 4 2 3", instead of XML.
    EXPECT_EQ(r.xml.toStdString(), std::string("\"x_plot\"\t\"z_plot\"\t\"Sensitivity\"\r\n2.5\t0.51855514224575\t0.000479087170873083\r\n"));
}

TEST(OrgConverter, RefusalsWriteNothing)
{
    struct Bad {
        const char* what;
        QByteArray org;
        QStringList messages;
    };
    // Empty and binary files fail the channel check like a five-channel header, and a word in a
    // seven-channel line ends in the input error, shown here as a box.
    const std::vector<Bad> cases = {
        {"five channels", "5 1 5\r\ndemo\r\n1 2 3 4\r\n", lines({"ERROR: No of channels in input protocol file not supported!"})},
        {"empty file", "", lines({"ERROR: No of channels in input protocol file not supported!"})},
        {"binary", QByteArray("\x00\xff\x13\x00\x01\x02", 6), lines({"ERROR: No of channels in input protocol file not supported!"})},
        {"word in a seven-channel line", "15 8 7\r\nline16\r\n1 10 2 3 x 5 6 7 8 9\r\n", lines({"Invalid numeric input"})},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        const OrgRun r = convertOrg(c.org);
        EXPECT_FALSE(r.ok);
        // No refusal creates out/run.xml.
        EXPECT_FALSE(r.written);
        EXPECT_EQ(r.messages, c.messages);
    }
}

TEST(OrgConverter, RefusesToWriteOverItsInput)
{
    FakePrompter prompter;
    TempFolder tmp;
    const QByteArray org = "5 1 1\r\ndemo\r\n1 2 3 4\r\n";
    const QString in = tmp.write(QStringLiteral("p/run.org"), org);
    // link.xml points at the input, so writing to it would overwrite the ORG itself.
    QFile::link(in, tmp.file(QStringLiteral("p/link.xml")));
    // Three spellings of the input path, a "." segment, a ".." segment and the link; each must be
    // refused and leave the input bytes unchanged.
    const QString spellings[] = {tmp.path() + "/p/./run.org", tmp.path() + "/p/../p/run.org", tmp.file("p/link.xml")};
    for (const QString& out : spellings) {
        TOrgConversionLog log;
        EXPECT_FALSE(ConvertOrgFileToProtocol(in, out, {}, log)) << out.toStdString();
        EXPECT_EQ(readFileBytes(in), org);
    }
    // One box per refused attempt, the first being the same-name error.
    EXPECT_EQ(prompter.messages.size(), 3);
    EXPECT_EQ(prompter.messages.value(0), QStringLiteral("ERROR: Output protocol name cannot be same as input protocol name!"));
}
