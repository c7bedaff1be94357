// The worked examples of docs/FILE-FORMATS.md: each converts into the file the page shows, and
// every file the page quotes is, line for line, the fixture it names.
//
// After a deliberate change of a format, regenerate the expected files with
//     KX_REGENERATE_GOLDEN=1 KX_TEST_DATA=<source>/tests/data ./tests/protocols/kx_protocols_tests
//         --gtest_filter="FileFormatExamples*"
// then read them against the format's rules and paste them into the page.
#include "protocols/RIP_ConvertADRtoXML.h"
#include "protocols/RIP_ConvertORGtoXML.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>

namespace {

struct Example {
    const char* input;
    const char* output;
};

// Spreads first: the protocols are checked against the address file they name.
const Example Examples[] = {
    {"line8.adr", "line8.xml"},
    {"grid4.adr", "grid4.xml"},
    {"line8-dd.org", "line8-dd.xml"},
    {"line8-gradient.org", "line8-gradient.xml"},
};

QString examplesFolder()
{
    return QDir(qEnvironmentVariable("KX_TEST_DATA")).filePath(QStringLiteral("protocols/examples"));
}

QString pagePath()
{
    return QDir::cleanPath(QDir(qEnvironmentVariable("KX_TEST_DATA")).filePath(QStringLiteral("../../docs/FILE-FORMATS.md")));
}

// The page's quoted files by name: a line "<!-- file: NAME -->", then a fenced block.
std::map<QString, QString> quotedFiles(const QString& page)
{
    std::map<QString, QString> quoted;
    static const QRegularExpression block(QStringLiteral("<!-- file: ([^ ]+) -->\\n```[a-z]*\\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    for (auto it = block.globalMatch(page); it.hasNext();) {
        const auto m = it.next();
        quoted[m.captured(1)] = m.captured(2);
    }
    return quoted;
}

} // namespace

TEST(FileFormatExamples, EachConvertsIntoTheFileThePageShows)
{
    ASSERT_FALSE(qEnvironmentVariable("KX_TEST_DATA").isEmpty()) << "KX_TEST_DATA is not set";
    FakePrompter prompter;
    TempFolder tmp;
    for (const Example& e : Examples)
        tmp.write(QStringLiteral("in/") + QString::fromLatin1(e.input),
                  readFileBytes(QDir(examplesFolder()).filePath(QString::fromLatin1(e.input))));
    for (const Example& e : Examples) {
        SCOPED_TRACE(e.input);
        const QString in = tmp.file(QStringLiteral("in/") + QString::fromLatin1(e.input));
        const QString out = tmp.file(QStringLiteral("out/") + QString::fromLatin1(e.output));
        bool converted = false;
        if (QString::fromLatin1(e.input).endsWith(QStringLiteral(".adr"))) {
            QStringList log;
            converted = ConvertAddressFileToSpread(in, out, {}, log);
        } else {
            TOrgConversionLog log;
            converted = ConvertOrgFileToProtocol(in, out, {}, log);
        }
        ASSERT_TRUE(converted) << prompter.log.join('\n').toStdString();
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
        const QString expectedPath = QDir(examplesFolder()).filePath(QString::fromLatin1(e.output));
        if (qEnvironmentVariableIsSet("KX_REGENERATE_GOLDEN")) {
            QFile f(expectedPath);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(readFileBytes(out));
            continue;
        }
        EXPECT_EQ(readFileBytes(out).toStdString(), readFileBytes(expectedPath).toStdString());
    }
}

TEST(FileFormatExamples, ThePageQuotesEveryExampleAsItIs)
{
    const QByteArray page = readFileBytes(pagePath());
    ASSERT_FALSE(page.isEmpty()) << "missing " << pagePath().toStdString();
    const std::map<QString, QString> quoted = quotedFiles(QString::fromUtf8(page));
    for (const Example& e : Examples)
        for (const char* name : {e.input, e.output}) {
            SCOPED_TRACE(name);
            const auto found = quoted.find(QString::fromLatin1(name));
            ASSERT_NE(found, quoted.end()) << "the page does not quote " << name;
            // The files have CR LF line ends; the page shows lines.
            const QString file = QString::fromUtf8(readFileBytes(QDir(examplesFolder()).filePath(QString::fromLatin1(name))))
                                     .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            EXPECT_EQ(found->second.toStdString(), file.toStdString());
        }
    EXPECT_EQ(quoted.size(), std::size(Examples) * 2) << "the page quotes a file that is no example";
}
