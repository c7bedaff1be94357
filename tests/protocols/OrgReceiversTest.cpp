// Which receivers and Measures an ORG conversion keeps, leaves out and reports.
#include "common/FloatText.h"
#include "protocols/RIP_PseudoPoint.h"
#include "tests/protocols/ConverterRuns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The exact texts of the two closing error boxes; the tests compare r.messages against them in
// full, so any change to the converter's wording has to be made here too.
const QString InvalidNumbersBox = QStringLiteral("ERROR: One or more invalid electrode number(s) were detected!\n"
                                                 "Invalid electrode numbers were excluded from the XML-format protocol.");
const QString DuplicateUseBox = QStringLiteral("ERROR: One or more cases of duplicate use electrodes were detected!\n"
                                               "Invalid electrode combinations were excluded from the XML-format protocol.");

// Fills %1 with the number of transmitter pairs left out; for example, leftOutBox(1) starts
// "WARNING: 1 transmitter pair(s) had no valid receiver!".
QString leftOutBox(int count)
{
    return QStringLiteral("WARNING: %1 transmitter pair(s) had no valid receiver!\n"
                          "Transmitter pairs without receivers were excluded from the XML-format protocol.")
        .arg(count);
}

using Receivers = std::vector<std::string>;

// The Rx elements of a protocol, each from "<Rx>" to "</Rx>".
Receivers receiversOf(const QByteArray& xml)
{
    // Each search starts one byte past the previous "<Rx>", and each piece runs to the end of the
    // following "</Rx>" (+5 is that tag's length), so receivers come out in file order.
    Receivers out;
    for (qsizetype at = xml.indexOf("<Rx>"); at >= 0; at = xml.indexOf("<Rx>", at + 1))
        out.push_back(xml.mid(at, xml.indexOf("</Rx>", at) + 5 - at).toStdString());
    return out;
}

} // namespace

TEST(OrgReceivers, PolePoleLinesOfOneToFourChannelsKeepTheirRemoteReceivers)
{
    struct Case {
        const char* org;
        Receivers receivers;
    };
    // In the second case the trailing "0 0" pairs of the four-channel row add no receiver; only 4
    // 0 and 5 0 are expected.
    const std::vector<Case> cases = {
        // C2 and P2 are both the remote electrode 0: two remote electrodes, not one used twice.
        {"4 1 1\r\nline16\r\n1 0 2 0\r\n", {"<Rx>\r\n2 0\r\n</Rx>"}},
        {"4 4 4\r\nline16\r\n3 0 4 0 5 0 0 0 0 0\r\n", {"<Rx>\r\n4 0\r\n</Rx>", "<Rx>\r\n5 0\r\n</Rx>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.org);
        const OrgRun r = convertOrg(c.org);
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join('\n').toStdString();
        EXPECT_EQ(receiversOf(r.xml), c.receivers) << r.xml.toStdString();
        // One measurement is counted for each receiver written, so the count must equal the number
        // of expected receivers.
        EXPECT_EQ(r.log.measurements, static_cast<int>(c.receivers.size()));
        EXPECT_EQ(r.log.errors, 0);
    }
    // The same line with the potential electrode on the current one is still refused.
    const OrgRun same = convertOrg("4 1 1\r\nline16\r\n2 0 2 0\r\n");
    EXPECT_TRUE(receiversOf(same.xml).empty());
    // The refused receiver counts as exactly one error, and no Rx element is written for it.
    EXPECT_EQ(same.log.errors, 1);
}

TEST(OrgReceivers, EveryFocusDepthIsThatOfItsOwnElectrodes)
{
    // Lines that differ only in C1 (remote or not), and the same lines shifted by one electrode:
    // their shapes meet, and no receiver may take the depth of another one's electrodes.
    const int lines[][10] = {
        {0, 12, 2, 3, 4, 5, 6, 7, 8, 9},
        {1, 12, 2, 3, 4, 5, 6, 7, 8, 9},
        {1, 13, 3, 4, 5, 6, 7, 8, 9, 10},
        {0, 13, 3, 4, 5, 6, 7, 8, 9, 10},
    };
    QByteArray org = "15 8 7\r\nline16\r\n";
    Receivers expected;
    for (const auto& l : lines) {
        for (int i = 0; i < 10; ++i)
            org += QByteArray::number(l[i]) + (i < 9 ? " " : "\r\n");
        for (int k = 2; k < 9; ++k) {
            double x = 0, depth = 0, misfit = 0;
            // x and depth become the expected Focus X and Z of this receiver; misfit is not used
            // here.
            ComputePseudoPoint(l[0], l[1], l[k], l[k + 1], x, depth, misfit);
            // The focus values are formatted with floatToStr, so the expected text matches the
            // written text byte for byte and not only numerically.
            expected.push_back(("<Rx>\r\n" + QByteArray::number(l[k]) + ' ' + QByteArray::number(l[k + 1])
                                + "\r\n<Focus>\r\n<X> " + floatToStr(x).toLatin1() + " </X>\r\n<Z> "
                                + floatToStr(depth).toLatin1() + " </Z>\r\n</Focus>\r\n</Rx>")
                                   .toStdString());
        }
    }
    const OrgRun r = convertOrg(org);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join('\n').toStdString();
    const Receivers written = receiversOf(r.xml);
    // Checking the size first keeps the indexing below within both vectors.
    ASSERT_EQ(written.size(), expected.size());
    for (size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(written[i], expected[i]) << "receiver " << i;
}

TEST(OrgReceivers, AMeasureWhoseReceiversWereAllLeftOutIsNotWritten)
{
    struct Case {
        const char* what;
        const char* org;
        int measures;
        QStringList logged; // among the log lines
        QStringList messages;
    };
    const std::vector<Case> cases = {
        {"duplicate use", "5 1 1\r\ndemo\r\n1 2 3 4\r\n2 3 3 4\r\n1 2 4 5\r\n", 2,
         {"WARNING: Transmitter pair 2 3 on line 4 has no valid receiver and was left out!"},
         {DuplicateUseBox, leftOutBox(1)}},
        {"number out of range", "5 1 1\r\ndemo\r\n1 2 3 9\r\n1 2 4 9\r\n", 0,
         {"WARNING: Transmitter pair 1 2 on line 3 has no valid receiver and was left out!"},
         {InvalidNumbersBox, leftOutBox(1)}},
        {"seven channels, the one pair uses C1", "15 8 7\r\nline16\r\n1 10 1 2 0 0 0 0 0 0\r\n3 4 5 6 0 0 0 0 0 0\r\n", 1,
         {"WARNING: Transmitter pair 1 10 on line 3 has no valid receiver and was left out!"},
         {DuplicateUseBox, leftOutBox(1)}},
        {"the last Measure", "5 1 1\r\ndemo\r\n1 2 3 4\r\n5 6 5 7\r\n5 6 6 8\r\n", 1,
         {"WARNING: Transmitter pair 5 6 on line 4 has no valid receiver and was left out!"},
         {DuplicateUseBox, leftOutBox(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OrgRun r = convertOrg(c.org);
        ASSERT_TRUE(r.ok);
        // Expected Measure counts: 2 of 3 rows, 0, 1 and 1; the open and close tags must balance.
        EXPECT_EQ(r.xml.count("<Measure>"), c.measures) << r.xml.toStdString();
        EXPECT_EQ(r.xml.count("<Measure>"), r.xml.count("</Measure>"));
        // Every written Measure holds a receiver right after its transmitter.
        EXPECT_FALSE(r.xml.contains("</Tx>\r\n</Measure>")) << r.xml.toStdString();
        // contains on a QStringList matches whole lines only, so each logged text must appear as a
        // complete log line.
        const QStringList log = r.log.output.lines();
        for (const QString& line : c.logged)
            EXPECT_TRUE(log.contains(line)) << log.join('\n').toStdString();
        // The boxes are compared in order: the error box comes first and the left-out warning
        // last.
        EXPECT_EQ(r.messages, c.messages);
    }
}

TEST(OrgReceivers, DuplicateUseIsInTheClosingBoxAlongsideInvalidNumbers)
{
    // Row 1 2 2 3 reuses electrode 2 and row 1 2 3 9 has an out-of-range number. The
    // invalid-numbers box still comes before the duplicate box, although the duplicate row is
    // earlier. Pair 1 2 keeps receiver 3 4, so no left-out warning appears.
    const OrgRun r = convertOrg("5 1 1\r\ndemo\r\n1 2 3 4\r\n1 2 2 3\r\n1 2 3 9\r\n");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.messages, QStringList({InvalidNumbersBox, DuplicateUseBox}));
    EXPECT_EQ(r.log.errors, 2);
    EXPECT_EQ(receiversOf(r.xml), Receivers({"<Rx>\r\n3 4\r\n</Rx>"}));
}

TEST(OrgReceivers, AWordInTheAddressFileEndsTheRunWithItsError)
{
    // The second line names the address file; the third argument supplies broken.adr, whose second
    // line holds the word "eight" where a number belongs.
    const OrgRun r = convertOrg("5 1 1\r\nbroken\r\n1 2 3 4\r\n", {}, {{QStringLiteral("broken.adr"), "2 4\r\n1 eight\r\n"}});
    EXPECT_FALSE(r.ok);
    // A failed run writes no protocol at all, and its only message is the reading error.
    EXPECT_FALSE(r.written);
    EXPECT_EQ(r.messages, QStringList({QStringLiteral("Invalid numeric input")}));
    // The log names the address file with an upper-case extension, although it was supplied as
    // broken.adr.
    EXPECT_TRUE(r.log.input.lines().contains(QStringLiteral("Reading address file: broken.ADR")));
}
