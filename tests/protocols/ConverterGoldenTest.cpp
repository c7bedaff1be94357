// Byte-for-byte spread and protocol files from the older system's ADR and ORG files.
//
// The expected files live in tests/data/protocols/. After a deliberate change of a format,
// regenerate them with
//     KX_REGENERATE_GOLDEN=1 KX_TEST_DATA=<source>/tests/data ./tests/protocols/kx_protocols_tests
//         --gtest_filter="*Golden*"
// and read every changed file against the format's rules before committing it.
#include "protocols/RIP_ConvertADRtoXML.h"
#include "protocols/RIP_ConvertORGtoXML.h"
#include "tests/protocols/ProtocolFixtures.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

void compareWithGolden(const QString& written, const QString& goldenName)
{
    const QByteArray actual = readFileBytes(written);
    ASSERT_FALSE(actual.isEmpty()) << "nothing written to " << written.toStdString();
    const QString data = qEnvironmentVariable("KX_TEST_DATA");
    ASSERT_FALSE(data.isEmpty()) << "KX_TEST_DATA is not set";
    const QString golden = QDir(data).filePath(QStringLiteral("protocols/") + goldenName);
    if (qEnvironmentVariableIsSet("KX_REGENERATE_GOLDEN")) {
        QDir().mkpath(QDir(data).filePath(QStringLiteral("protocols")));
        QFile f(golden);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(actual);
        GTEST_SKIP() << "regenerated " << golden.toStdString();
    }
    const QByteArray expected = readFileBytes(golden);
    ASSERT_FALSE(expected.isEmpty()) << "missing " << golden.toStdString();
    EXPECT_TRUE(actual == expected) << goldenName.toStdString() << " differs; written:\n" << actual.toStdString();
}

struct SpreadCase {
    const char* golden;
    const char* adrName;
    QByteArray (*adr)();
};

class SpreadGolden : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(SpreadGolden, WritesTheReviewedFile)
{
    const SpreadCase& c = GetParam();
    FakePrompter prompter;
    TempFolder tmp;
    const QString adr = tmp.write(QString::fromLatin1(c.adrName), c.adr());
    const QString out = tmp.file(QStringLiteral("out/") + QString::fromLatin1(c.golden));
    QStringList log;
    ASSERT_TRUE(ConvertAddressFileToSpread(adr, out, {}, log)) << prompter.log.join('\n').toStdString();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
    compareWithGolden(out, QString::fromLatin1(c.golden));
}

INSTANTIATE_TEST_SUITE_P(Spreads, SpreadGolden,
                         ::testing::Values(SpreadCase{"demo.xml", "demo.adr", protofix::namedLineAdr},
                                           SpreadCase{"grid.xml", "GRID.ADR", protofix::grid2dAdr},
                                           SpreadCase{"plain.xml", "plain.Adr", protofix::plainAdr}),
                         [](const auto& info) { return std::string(info.param.adrName).substr(0, 4) == "demo" ? "NamedLine" : std::string(info.param.adrName).substr(0, 4) == "GRID" ? "RollAlong2D" : "PlainForm"; });

struct ProtocolCase {
    const char* golden;
    const char* org;
};

class ProtocolGolden : public ::testing::TestWithParam<ProtocolCase> {};

TEST_P(ProtocolGolden, WritesTheReviewedFile)
{
    const ProtocolCase& c = GetParam();
    FakePrompter prompter;
    TempFolder tmp;
    // The address files lie beside the ORG files with a lower-case extension, as copied from a stick.
    tmp.write(QStringLiteral("in/demo.adr"), protofix::namedLineAdr());
    tmp.write(QStringLiteral("in/line16.adr"), protofix::lineAdr(16));
    const QString org = tmp.write(QStringLiteral("in/source.org"), QByteArray(c.org));
    const QString out = tmp.file(QStringLiteral("out/") + QString::fromLatin1(c.golden));
    TOrgConversionLog log;
    ASSERT_TRUE(ConvertOrgFileToProtocol(org, out, {}, log)) << prompter.log.join('\n').toStdString();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
    compareWithGolden(out, QString::fromLatin1(c.golden));
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, ProtocolGolden,
    ::testing::Values(
        // One channel: consecutive lines with one transmitter share a Measure; the pair again later
        // opens a new one.
        ProtocolCase{"dd1.xml", "5 1 1\r\ndemo.adr DD test\r\n1 2 3 4\r\n1 2 4 5\r\n2 3 4 5\r\n1 2 5 6\r\n"},
        // Four channels with unused pairs written as zeros.
        ProtocolCase{"ws4.xml", "10 4 4\r\ndemo WS four\r\n1 8 2 3 3 4 0 0 0 0\r\n1 8 4 5 5 6 6 7 0 0\r\n"},
        // No channel counts: ten numbers on the first data line make four channels.
        ProtocolCase{"general.xml", "11\r\ndemo\r\n1 2 3 4 5 6 7 8 0 0\r\n2 1 3 4 5 6 7 8 0 0\r\n"},
        // Seven channels: a focus point per receiver, the note only on channel 7; numbers may run
        // over the line end.
        ProtocolCase{"gradient7.xml", "15 8 7\r\nline16.ADR Gradient, seven\r\n"
                                      "1 10 2 3 4 5 6 7 8 9 first note\r\n"
                                      "11 16 12 13\r\n14 15 0 0 0 0\r\n"},
        // Seven channels of the general array (the last old code with focus points): the current
        // pair on either side of its receivers; a pair ending in electrode 0 is not used.
        ProtocolCase{"general7.xml", "11 8 7\r\nline16 General array, seven\r\n"
                                     "2 1 3 5 7 9 11 13 15 16\r\n16 15 14 12 10 8 6 4 2 0\r\n"},
        // An array code without transmitter: Measures carry no Tx.
        ProtocolCase{"notx.xml", "14 1 1\r\nline16\r\n1 2 3 4\r\n1 2 4 5\r\n5 6 7 8\r\n"}),
    [](const auto& info) { return std::string(info.param.golden).substr(0, std::string(info.param.golden).find('.')); });

} // namespace
