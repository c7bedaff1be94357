// A word where an address file needs a number: both converters end with that one error box and
// write nothing.
#include "protocols/RIP_ConvertADRtoXML.h"
#include "tests/protocols/ConverterRuns.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Where in the address file the word stands, used as the trace label, and the file's bytes.
struct WordCase {
    const char* where;
    QByteArray adr;
};

const std::vector<WordCase>& wordCases()
{
    // Built once and shared by both tests; each file is valid up to its one word: "x" for the step
    // factor, "eight" for the roll-along move, "many" for the electrode count and "three" for the
    // third plain-form address.
    static const std::vector<WordCase> cases = {
        {"step factor", "2 4\r\nx 8\r\n1\r\n1\r\n1-1\r\n"},
        {"roll-along move", "2 4\r\n1 eight\r\n1\r\n1\r\n1-1\r\n"},
        {"number of electrodes", "2 4\r\n1 8\r\nmany\r\n1\r\n1-1\r\n"},
        {"plain-form address", "1 3\r\n1 8\r\n3\r\n1\r\n2\r\nthree\r\n1\r\n2\r\n3\r\n"},
    };
    return cases;
}

} // namespace

TEST(AddressFileWord, TheSpreadConverterShowsTheInputErrorAlone)
{
    for (const WordCase& c : wordCases()) {
        SCOPED_TRACE(c.where);
        FakePrompter prompter;
        TempFolder tmp;
        const QString adr = tmp.write(QStringLiteral("word.adr"), c.adr);
        const QString out = tmp.file(QStringLiteral("word.xml"));
        QStringList log;
        EXPECT_FALSE(ConvertAddressFileToSpread(adr, out, {}, log));
        // Joining with '|' makes any second box visible in the comparison, so the input error must
        // be the only message shown.
        EXPECT_EQ(prompter.messages.join(QLatin1Char('|')).toStdString(), "Invalid numeric input");
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

TEST(AddressFileWord, TheProtocolConverterShowsTheInputErrorAlone)
{
    for (const WordCase& c : wordCases()) {
        SCOPED_TRACE(c.where);
        // The ORG title names word.adr, which convertOrg places beside the ORG with the case's
        // bytes.
        const OrgRun r = convertOrg("5 1 1\r\nword test\r\n1 2 3 4\r\n", {}, {{QStringLiteral("word.adr"), c.adr}});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.messages.join(QLatin1Char('|')).toStdString(), "Invalid numeric input");
        EXPECT_FALSE(r.written);
    }
}
