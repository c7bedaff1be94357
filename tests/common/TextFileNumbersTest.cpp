// Number readers of the older system's text files, on the character level they depend on.
#include "common/KXException.h"
#include "common/TD_Utils.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

struct IntRead {
    bool ok;
    int value;
    bool atLineEnd;
};

std::vector<IntRead> readIntegers(TDTextFile& file, int calls)
{
    std::vector<IntRead> out;
    for (int i = 0; i < calls; ++i) {
        IntRead r{};
        r.value = -99;
        r.ok = ReadIntegerFromText(file, r.value, r.atLineEnd);
        out.push_back(r);
    }
    return out;
}

void expectReads(const std::vector<IntRead>& got, const std::vector<IntRead>& expected, const char* what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].ok, expected[i].ok) << what << " call " << i;
        EXPECT_EQ(got[i].value, expected[i].value) << what << " call " << i;
        EXPECT_EQ(got[i].atLineEnd, expected[i].atLineEnd) << what << " call " << i;
    }
}

TEST(TextFileNumbers, ReadIntegerFromTextWalksRunsAndLineEnds)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        std::vector<IntRead> reads;
        const char* restOfFile;
    };
    const Case cases[] = {
        {"CR LF: the CR goes with the number, the LF gives a False",
         "  3  14\r\n5\r\n",
         {{true, 3, false}, {true, 14, false}, {false, 0, true}, {true, 5, false}, {false, 0, true}, {false, 0, true}},
         ""},
        {"LF only", "1 2\n3", {{true, 1, false}, {true, 2, true}, {true, 3, true}, {false, 0, true}}, ""},
        {"separators of any kind", "7,-8;\t+9x10", {{true, 7, false}, {true, -8, false}, {true, 9, false}, {true, 10, true}}, ""},
        {"a lone sign is no integer", "a-b\r\n4", {{false, 0, true}, {true, 4, true}}, ""},
        {"a number then the end of the line, then a start at a line end", "12\r\r\n6",
         {{true, 12, true}, {true, 6, true}}, ""},
        {"a misplaced sign", "1-2 3", {{false, 0, false}, {true, 3, true}}, ""},
        {"out of the 32-bit range", "2147483648 -2147483648", {{false, 0, false}, {true, -2147483648, true}}, ""},
        {"empty file", "", {{false, 0, true}}, ""},
        {"blanks up to the line end stop the search", "  \r\n  8\r\n", {{false, 0, true}, {true, 8, false}}, "\n"},
    };
    for (const Case& c : cases) {
        TDTextFile file(c.bytes);
        expectReads(readIntegers(file, static_cast<int>(c.reads.size())), c.reads, c.name);
        QByteArray rest;
        while (!file.eof())
            rest.append(file.readChar());
        EXPECT_EQ(rest, QByteArray(c.restOfFile)) << c.name;
    }
}

TEST(TextFileNumbers, ReadRealsFromTextSplitsAtBlankTabOrComma)
{
    struct Case {
        QByteArray bytes;
        int count;
        bool ok;
        std::vector<double> first; // the leading values expected; the rest must stay missing
        const char* line;
    };
    const double M = MissingRealValue;
    const Case cases[] = {
        {"12 24 {cables, take-outs}\r\nnext", 2, true, {12, 24}, "12 24 {cables, take-outs}"},
        {"  12,24  \r\n", 2, true, {12, 24}, "12,24"},
        {"12, 24\r\n", 2, true, {12, 24}, "12, 24"},
        {"12\t24\r\n", 2, true, {12, 24}, "12\t24"},
        {"12 ,24\r\n", 2, false, {12, M}, "12 ,24"},
        {"* 24\r\n", 2, true, {M, 24}, "* 24"},
        {"12\r\n", 2, false, {12, M}, "12"},
        {"12", 1, true, {12}, "12"},
        {"1.5e3 -0.25 .5 7.\r\n", 4, true, {1500, -0.25, 0.5, 7}, "1.5e3 -0.25 .5 7."},
        {"1,5 2\r\n", 2, true, {1, 5}, "1,5 2"},
        {"abc 2 3\r\n", 3, false, {M, 2, 3}, "abc 2 3"},
        {"inf nan 0x10\r\n", 3, false, {M, M, M}, "inf nan 0x10"},
        {"4 5 6 7\r\n", 2, true, {4, 5}, "4 5 6 7"},
        {"\r\n", 1, false, {M}, ""},
    };
    for (const Case& c : cases) {
        TDTextFile file(c.bytes);
        TRealValues values;
        values.fill(123);
        QString line = QStringLiteral("unchanged");
        EXPECT_EQ(ReadRealsFromText(file, c.count, values, line), c.ok) << c.bytes.toStdString();
        EXPECT_EQ(line, QString::fromLatin1(c.line)) << c.bytes.toStdString();
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(values[i], i < c.first.size() ? c.first[i] : M) << c.bytes.toStdString() << " value " << i + 1;
    }
}

TEST(TextFileNumbers, ReadRealsFromTextAtTheEndOrAskedForTooMany)
{
    FakePrompter prompter;
    TDTextFile file(QByteArray("1 2\r\n"));
    TRealValues values;
    values.fill(5);
    QString line = QStringLiteral("kept");
    EXPECT_FALSE(ReadRealsFromText(file, 51, values, line));
    EXPECT_EQ(prompter.messages,
              QStringList({QStringLiteral("ERROR (TD_Utils): Attempt to read too many real variables! (max=50)")}));
    EXPECT_EQ(values[0], MissingRealValue);
    EXPECT_EQ(file.position(), 0); // nothing read
    EXPECT_TRUE(ReadRealsFromText(file, 2, values, line));
    EXPECT_FALSE(ReadRealsFromText(file, 1, values, line));
    EXPECT_EQ(line, QStringLiteral("1 2"));
    EXPECT_EQ(values[0], MissingRealValue);
}

TEST(TextFileNumbers, ReadIntegersFromTextKeepsOnlyNumberCharacters)
{
    struct Case {
        QByteArray bytes;
        int count;
        bool ok;
        std::vector<int> values;
        const char* line;
        const char* rest;
    };
    const Case cases[] = {
        {"11 1 1\r\nnext", 3, true, {11, 1, 1}, "11 1 1", "next"},
        {"word 11\r\n", 3, false, {11, -1, -1}, "11", ""},
        {"ARRAY=5, RELAYS 4\tCHANNELS:4 ; comment\n2", 3, true, {5, 4, 4}, "5  4\t4", "2"},
        {"1.5 2\r\n", 2, true, {15, 2}, "15 2", ""}, // "." is dropped
        {"+3 -4\r\n", 2, true, {3, -4}, "+3 -4", ""},
        {"1-2 3\r\n", 2, false, {-1, 3}, "1-2 3", ""},
        {"7 8 9", 2, true, {7, 8}, "7 8 9", ""},
        {"99999999999 1\r\n", 2, false, {-1, 1}, "99999999999 1", ""},
        {"5\r6\r7\n8", 3, false, {567, -1, -1}, "567", "8"}, // only a line feed ends the line here
    };
    for (const Case& c : cases) {
        TDTextFile file(c.bytes);
        std::array<int, 50> values;
        values.fill(-1);
        QString line;
        EXPECT_EQ(ReadIntegersFromText(file, c.count, values, line), c.ok) << c.bytes.toStdString();
        EXPECT_EQ(line, QString::fromLatin1(c.line)) << c.bytes.toStdString();
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(values[i], c.values[i]) << c.bytes.toStdString() << " value " << i + 1;
        QByteArray rest;
        while (!file.eof())
            rest.append(file.readChar());
        EXPECT_EQ(rest, QByteArray(c.rest)) << c.bytes.toStdString();
    }
}

TEST(TextFileNumbers, ReadIntegersFromTextAtTheEndOrAskedForTooMany)
{
    FakePrompter prompter;
    TDTextFile file(QByteArray("1 2 3\r\n"));
    std::array<int, 60> big{};
    QString line;
    EXPECT_FALSE(ReadIntegersFromText(file, 51, big, line));
    EXPECT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(file.position(), 0);
    std::array<int, 2> small{};
    EXPECT_FALSE(ReadIntegersFromText(file, 3, small, line)); // more than the caller's array holds
    EXPECT_EQ(file.position(), 0);
    EXPECT_TRUE(ReadIntegersFromText(file, 3, big, line));
    EXPECT_FALSE(ReadIntegersFromText(file, 1, big, line));
    EXPECT_EQ(prompter.messages.size(), 1);
}

TEST(TextFileNumbers, TextFileLinesCharactersAndPascalIntegerReads)
{
    TDTextFile file(QByteArray("caf\xe9\r\nb\nc\rd\r\n\r\n  12\t-3\r\n x"));
    EXPECT_EQ(file.readLine(), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(file.readLine(), QStringLiteral("b"));
    EXPECT_FALSE(file.eoln());
    EXPECT_EQ(file.peekChar(), 'c');
    EXPECT_EQ(file.readChar(), 'c');
    EXPECT_TRUE(file.eoln());
    file.skipLine();
    EXPECT_EQ(file.readLine(), QStringLiteral("d"));
    EXPECT_EQ(file.readInteger(), 12);
    EXPECT_EQ(file.readInteger(), -3);
    EXPECT_EQ(file.peekChar(), '\r'); // the delimiter stays
    EXPECT_THROW(file.readInteger(), ConvertException);
    EXPECT_TRUE(file.eof());
    EXPECT_TRUE(file.eoln());
    EXPECT_EQ(file.readChar(), TDTextFile::EndOfFileChar);
    EXPECT_EQ(file.readInteger(), 0);
    EXPECT_EQ(file.readLine(), QString());

    TempFolder temp;
    TDTextFile fromDisk = TDTextFile::open(temp.write(QStringLiteral("p.org"), "5 4 4\r\n"));
    std::array<int, 3> header{};
    QString line;
    EXPECT_TRUE(ReadIntegersFromText(fromDisk, 3, header, line));
    EXPECT_EQ(header, (std::array<int, 3>{5, 4, 4}));
    EXPECT_THROW(TDTextFile::open(temp.file(QStringLiteral("missing.org"))), FileIOException);
}

TEST(TextFileNumbers, IntToTextIsPlainDecimal)
{
    EXPECT_EQ(IntToText(-7), QStringLiteral("-7"));
    EXPECT_EQ(IntToText(0), QStringLiteral("0"));
    EXPECT_EQ(IntToText(1234567), QStringLiteral("1234567"));
    EXPECT_EQ(IntToText(std::numeric_limits<int>::min()), QStringLiteral("-2147483648"));
}

} // namespace
