// The spread and protocol summary reader and the path helpers: tables of cases.
#include "common/KXException.h"
#include "instrument/KXFuts.h"
#include "instrument/KXXML.h"

#include <gtest/gtest.h>

namespace {

// Runs one reader over the text with the two full-analysis switches and returns its summary. The
// parse is expected to report success for every text passed here, even texts that are not protocol
// or spread files. Validity is written only when a pointer is given.
TKXData summarize(const QByteArray& xml, bool fullProtocol, bool fullSpread, bool* valid = nullptr)
{
    KXXMLClass reader;
    reader.setFullProtocol(fullProtocol);
    reader.setFullSpread(fullSpread);
    reader.setXmlString(QString::fromUtf8(xml));
    EXPECT_TRUE(reader.parse());
    if (valid != nullptr)
        *valid = reader.isValidKXData();
    return reader.parsed();
}

// Builds two measures whose Tx text comes from the caller and whose Rx texts are fixed at "3 4"
// and " 5 6 ". With full protocol analysis the receiver side therefore always gives two Rx
// elements ranging from 3 to 6, blanks included.
QByteArray protocolWithTx(const QByteArray& tx1, const QByteArray& tx2)
{
    return "<Protocol><Name>p</Name><SpreadFile>a.xml</SpreadFile><Sequence><Measure><Tx>" + tx1
           + "</Tx><Rx>3 4</Rx></Measure><Measure><Tx>" + tx2 + "</Tx><Rx> 5 6 </Rx></Measure></Sequence></Protocol>";
}

// Electrode Ids run from first to first + n - 1, and each switch address is the Id plus 100. For
// example, cable(33, 32) gives Ids 33 to 64 and addresses 133 to 164.
QByteArray cable(int first, int n)
{
    QByteArray text = "<Cable>";
    for (int i = first; i < first + n; ++i)
        text += "<Electrode><Id>" + QByteArray::number(i) + "</Id><SwitchAddress>" + QByteArray::number(100 + i)
                + "</SwitchAddress></Electrode>";
    return text + "</Cable>";
}

TEST(SummaryReader, ProtocolsAndSpreads)
{
    bool valid = false;
    {
        SCOPED_TRACE("two spread files");
        // There is no Sequence and neither full switch is on, yet the spread file names are still
        // counted and joined with a comma and a blank, and the file counts as valid.
        const TKXData d = summarize("<Protocol><Name>N</Name><Description>D</Description><SpreadFile>a.xml</SpreadFile>"
                                    "<SpreadFile>b.xml</SpreadFile></Protocol>", false, false, &valid);
        EXPECT_TRUE(valid);
        EXPECT_TRUE(d.isProtocol);
        EXPECT_EQ(d.Datatype, QStringLiteral("Protocol"));
        EXPECT_EQ(d.Name, QStringLiteral("N"));
        EXPECT_EQ(d.Description, QStringLiteral("D"));
        EXPECT_EQ(d.numberOfUsedSpreads, 2);
        EXPECT_EQ(d.usedSpreads, QStringLiteral("a.xml, b.xml"));
    }
    {
        SCOPED_TRACE("Tx 1 2 and 0 4");
        // Zero is kept out of the range but flagged: Tx values 1, 2, 0, 4 give min 1, max 4 and
        // TXHas0. numberOfTX counts Tx elements, not values.
        const TKXData d = summarize(protocolWithTx("1 2", "0 4"), true, false);
        EXPECT_EQ(d.minTX, 1);
        EXPECT_EQ(d.maxTX, 4);
        EXPECT_TRUE(d.TXHas0);
        EXPECT_EQ(d.numberOfTX, 2);
        EXPECT_EQ(d.numberOfRX, 2);
        EXPECT_EQ(d.minRX, 3);
        EXPECT_EQ(d.maxRX, 6);
    }
    {
        SCOPED_TRACE("only 0 0");
        // With zeros only, no value reaches the range, so max keeps -2147483647 and min reads 0.
        const TKXData d = summarize(protocolWithTx("0 0", "0 0"), true, false);
        EXPECT_EQ(d.minTX, 0);
        EXPECT_EQ(d.maxTX, -2147483647);
    }
    {
        SCOPED_TRACE("two cables of 32");
        const TKXData d = summarize("<Spread><Name>S</Name><Rollalong><X> 1.5 </X><Y>-2</Y></Rollalong>" + cable(1, 32)
                                    + cable(33, 32) + "</Spread>", false, true, &valid);
        EXPECT_TRUE(valid);
        EXPECT_TRUE(d.isSpread);
        // cableConfig lists each cable's electrode count, joined by a dash.
        EXPECT_EQ(d.numberOfCables, 2);
        EXPECT_EQ(d.numberOfElectrodes, 64);
        EXPECT_EQ(d.cableConfig, QStringLiteral("32-32"));
        EXPECT_EQ(d.minId, 33); // the last cable's electrodes
        EXPECT_EQ(d.maxId, 64);
        // The switch addresses come from the last cable too: 100 + 33 = 133 to 100 + 64 = 164.
        EXPECT_EQ(d.minSwitchAddress, 133);
        EXPECT_EQ(d.maxSwitchAddress, 164);
        // Rollalong values with blanks around them still parse as numbers.
        EXPECT_DOUBLE_EQ(d.rollAlongX, 1.5);
        EXPECT_DOUBLE_EQ(d.rollAlongY, -2.0);
    }
    {
        SCOPED_TRACE("spread without full analysis");
        // Without full spread analysis the name and the cable count are read, but electrodes are
        // not counted and the summary is not valid.
        const TKXData d = summarize("<Spread><Name>S</Name><Description>x</Description>" + cable(1, 2) + "</Spread>", false,
                                    false, &valid);
        EXPECT_FALSE(valid);
        EXPECT_EQ(d.Name, QStringLiteral("S"));
        EXPECT_EQ(d.numberOfCables, 1);
        EXPECT_EQ(d.numberOfElectrodes, 0);
    }
    {
        SCOPED_TRACE("spread without Cable");
        // Full spread analysis with no Cable element yields an invalid summary.
        summarize("<Spread><Name>S</Name></Spread>", false, true, &valid);
        EXPECT_FALSE(valid);
    }
    // Empty text, text with no element, a foreign root and an unclosed Name all leave both type
    // flags off and set the fixed not-a-KX-file description.
    for (const QByteArray& text : {QByteArray(), QByteArray("just text"), QByteArray("<Other/>"),
                                   QByteArray("<Protocol><Name>x</Protocol>")}) {
        SCOPED_TRACE(text.toStdString());
        const TKXData d = summarize(text, true, true, &valid);
        EXPECT_FALSE(valid);
        EXPECT_FALSE(d.isProtocol || d.isSpread);
        EXPECT_EQ(d.Description, QStringLiteral("NOT QEVA KX FILE"));
    }
}

// A protocol written as the converter writes it: values between blanks, Rx holding its pair and
// Focus and Note children, CR LF.
TEST(SummaryReader, ReadsTheConvertersOwnFileFormat)
{
    // Names and spread files keep their surrounding blanks, while numbers are read from the
    // blank-padded text of Tx and Rx. The Focus and Note children of the first Rx add nothing, so
    // the receiver range 3 to 12 comes from "3 4" and "4 12".
    const QByteArray file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Protocol>\r\n<Name> Line1 </Name>\r\n"
                            "<Description> dipole </Description>\r\n<SpreadFile> s64.xml </SpreadFile>\r\n<Sequence>\r\n\r\n"
                            "<Measure>\r\n<Tx> 1 2 </Tx>\r\n<Rx>\r\n 3 4 \r\n<Focus>\r\n<X> 1.5 </X>\r\n<Z> 0.5 </Z>\r\n"
                            "</Focus>\r\n<Note> n </Note>\r\n</Rx>\r\n<Rx>\r\n 4 12 \r\n</Rx>\r\n</Measure>\r\n\r\n"
                            "</Sequence>\r\n</Protocol>\r\n";
    bool valid = false;
    const TKXData d = summarize(file, true, false, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(d.Name, QStringLiteral(" Line1 "));
    EXPECT_EQ(d.usedSpreads, QStringLiteral(" s64.xml "));
    EXPECT_EQ(d.minTX, 1);
    EXPECT_EQ(d.maxTX, 2);
    EXPECT_EQ(d.minRX, 3);
    EXPECT_EQ(d.maxRX, 12);
    EXPECT_EQ(d.numberOfRX, 2);
}

// One measure holding thousands of transmitter and receiver children, among notes and empty
// elements, is summarised exactly as the same children spread over one measure each.
TEST(SummaryReader, WideMeasureGivesTheSameSummaryAsOneMeasurePerChild)
{
    const QByteArray head = "<Protocol><Name>w</Name><SpreadFile>s.xml</SpreadFile><Sequence>";
    // The wide text puts all 3000 groups of children in one Measure, while the narrow text wraps
    // each group in its own Measure, so both hold the same children in the same order.
    QByteArray wide = head + "<Measure>\r\n";
    QByteArray narrow = head;
    for (int i = 0; i < 3000; ++i) {
        // Tx values 1 + i % 97 span 1 to 97 and 200 - i % 50 span 151 to 200, which gives the
        // expected min 1 and max 200.
        QByteArray children = "<Tx> " + QByteArray::number(1 + i % 97) + " " + QByteArray::number(200 - i % 50) + " </Tx>\r\n";
        // Every third group adds an Rx of i % 64, so i = 0 puts a zero among the receivers.
        if (i % 3 == 0)
            children += "<Rx>" + QByteArray::number(i % 64) + "</Rx>";
        // Every fifth group adds a Note and an empty Tx; these 600 empty Tx elements are counted
        // but add no value.
        if (i % 5 == 0)
            children += "<Note> n </Note><Tx/>";
        // Every seventh group adds an Rx of 300 whose Focus holds 9999; a maxRX of 300 shows that
        // the Focus value is not taken.
        if (i % 7 == 0)
            children += "<Rx> 300 <Focus><X>9999</X></Focus></Rx>";
        wide += children;
        narrow += "<Measure>" + children + "</Measure>";
    }
    const TKXData one = summarize(wide + "</Measure></Sequence></Protocol>", true, false);
    const TKXData many = summarize(narrow + "</Sequence></Protocol>", true, false);
    // Compares whole summaries, so every field must match, not only the ones checked below.
    EXPECT_EQ(one, many);
    EXPECT_EQ(one.numberOfTX, 3000 + 600);
    // There are 1000 multiples of 3 and 429 multiples of 7 (0 to 2996) below 3000.
    EXPECT_EQ(one.numberOfRX, 1000 + 429);
    EXPECT_EQ(one.minTX, 1);
    EXPECT_EQ(one.maxTX, 200);
    EXPECT_FALSE(one.TXHas0);
    // The zero from i = 0 sets RXHas0 but stays out of minRX.
    EXPECT_EQ(one.minRX, 1);
    EXPECT_EQ(one.maxRX, 300);
    EXPECT_TRUE(one.RXHas0);
}

TEST(SummaryReader, NonNumericValuesRaiseOnlyWithFullAnalysis)
{
    const QByteArray text = protocolWithTx("1 x", "1 2");
    // Without full analysis the "1 x" text is not converted to numbers, so nothing is thrown.
    EXPECT_NO_THROW(summarize(text, false, false));
    KXXMLClass reader;
    reader.setFullProtocol(true);
    reader.setXmlString(QString::fromUtf8(text));
    EXPECT_THROW(reader.parse(), ConvertException);
    // An electrode Id that is not a number throws the same way under full spread analysis.
    KXXMLClass spread;
    spread.setFullSpread(true);
    spread.setXmlString(QStringLiteral("<Spread><Cable><Electrode><Id>a</Id></Electrode></Cable></Spread>"));
    EXPECT_THROW(spread.parse(), ConvertException);
}

TEST(SummaryReader, UsedSpreadsAreCutAt255Characters)
{
    // Forty names of 17 or 18 characters joined by ", " come to 788 characters. The count stays 40
    // while the joined text is cut to 255.
    QByteArray text = "<Protocol>";
    for (int i = 0; i < 40; ++i)
        text += "<SpreadFile>spread-file-" + QByteArray::number(i) + ".xml</SpreadFile>";
    const TKXData d = summarize(text + "</Protocol>", false, false);
    EXPECT_EQ(d.numberOfUsedSpreads, 40);
    EXPECT_EQ(d.usedSpreads.size(), 255);
}

TEST(SummaryReader, SplitText)
{
    struct Case {
        QString text;
        int limit;
        QStringList parts;
    };
    // splitText fills parts and returns their count. A limit of 2 leaves the rest of the text in
    // the second part, 0 splits at every blank, and empty text yields no parts.
    const std::vector<Case> cases = {
        {QStringLiteral("3 5"), 2, {QStringLiteral("3"), QStringLiteral("5")}},
        {QStringLiteral("3 5 7"), 2, {QStringLiteral("3"), QStringLiteral("5 7")}},
        {QStringLiteral("3 5 7"), 0, {QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("7")}},
        {QString(), 2, {}},
        {QStringLiteral("9"), 2, {QStringLiteral("9")}},
    };
    for (const Case& c : cases) {
        QStringList parts;
        EXPECT_EQ(KXXMLClass::splitText(QStringLiteral(" "), c.text, parts, c.limit), c.parts.size());
        EXPECT_EQ(parts, c.parts) << c.text.toStdString();
    }
}

TEST(PathHelpers, TableOfCases)
{
    struct Case {
        const char* function;
        QString a, b, expected;
    };
    // remote turns slashes forward, ensures one leading slash, drops a drive prefix, and leaves
    // the folder with its slash when the name is empty. local adds a C: drive unless one is given.
    // join ensures a trailing slash. The ext helpers return the bare file name when the last
    // extension matches, ignoring case, and otherwise return empty. localpath turns slashes,
    // backslashes and line breaks in the name into _, and turns a bare .. into _.
    const std::vector<Case> cases = {
        {"remote", QStringLiteral("/home/root/protocols/"), QStringLiteral("a.xml"), QStringLiteral("/home/root/protocols/a.xml")},
        {"remote", QStringLiteral("abc/def"), QStringLiteral("x.dat"), QStringLiteral("/abc/def/x.dat")},
        {"remote", QStringLiteral("C:/abc/def/gh/"), QStringLiteral("myfile.dat"), QStringLiteral("/abc/def/gh/myfile.dat")},
        {"remote", QStringLiteral("/home/root/protocols/"), QString(), QStringLiteral("/home/root/protocols/")},
        {"local", QStringLiteral("abc\\def\\gh"), QStringLiteral("myfile.dat"), QStringLiteral("C:\\abc\\def\\gh\\myfile.dat")},
        {"local", QStringLiteral("\\abc\\def\\gh\\"), QStringLiteral("myfile.dat"), QStringLiteral("C:\\abc\\def\\gh\\myfile.dat")},
        {"local", QStringLiteral("D:\\abc\\def\\gh"), QStringLiteral("myfile.dat"), QStringLiteral("D:\\abc\\def\\gh\\myfile.dat")},
        {"join", QStringLiteral("/media/hda1/projects/"), QStringLiteral("RawData/"), QStringLiteral("/media/hda1/projects/RawData/")},
        {"join", QStringLiteral("/media/hda1/projects/"), QStringLiteral("P"), QStringLiteral("/media/hda1/projects/P/")},
        {"ext", QStringLiteral("C:\\temp\\Upload1.xml"), QStringLiteral(".XML"), QStringLiteral("Upload1.xml")},
        {"ext", QStringLiteral("x.xml.bak"), QStringLiteral(".xml"), QString()},
        {"ext", QStringLiteral("readme"), QStringLiteral(".xml"), QString()},
        {"remoteext", QStringLiteral("/a/b/c.txt"), QStringLiteral(".txt"), QStringLiteral("c.txt")},
        {"extract", QStringLiteral("/media/hda1/projects/P/RawData/s1/0001-000001.txt"), QString(), QStringLiteral("0001-000001.txt")},
        {"localext", QStringLiteral("/home/u/x.XML"), QStringLiteral(".xml"), QStringLiteral("x.XML")},
        {"localext", QStringLiteral("/home/u/notes.txt"), QStringLiteral(".xml"), QString()},
        {"localpath", QStringLiteral("/t/"), QStringLiteral("../evil"), QStringLiteral("/t/.._evil")},
        {"localpath", QStringLiteral("/t"), QStringLiteral(".."), QStringLiteral("/t/_")},
        {"localpath", QStringLiteral("/t"), QStringLiteral("a\nb\\c"), QStringLiteral("/t/a_b_c")},
    };
    // Any name not matched in the chain, here only localpath, falls through to
    // LocalPaths::filePath.
    for (const Case& c : cases) {
        const QString f = QString::fromLatin1(c.function);
        QString got;
        if (f == QLatin1String("remote"))
            got = MakeRemoteFilePath(c.a, c.b);
        else if (f == QLatin1String("local"))
            got = MakeLocalFilePath(c.a, c.b);
        else if (f == QLatin1String("join"))
            got = JoinRemotePaths(c.a, c.b);
        else if (f == QLatin1String("ext"))
            got = FileNameWithExt(c.a, c.b);
        else if (f == QLatin1String("remoteext"))
            got = RemoteFileNameWithExt(c.a, c.b);
        else if (f == QLatin1String("extract"))
            got = RemoteExtractFileName(c.a);
        else if (f == QLatin1String("localext"))
            got = LocalPaths::fileNameWithExt(c.a, c.b);
        else
            got = LocalPaths::filePath(c.a, c.b);
        EXPECT_EQ(got, c.expected) << c.function << " " << c.a.toStdString() << " " << c.b.toStdString();
    }
}

} // namespace
