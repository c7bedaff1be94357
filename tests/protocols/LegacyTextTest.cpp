// Reading the older system's text files: bounded reads, line ends, and the ORG data-line reader
// against the common Pascal-style readers it stands in for.
#include "common/KXException.h"
#include "common/TD_Utils.h"
#include "protocols/LegacyText.h"
#include "protocols/OrgDataLineReader.h"
#include "tests/support/TempFolder.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// A buffer that remembers the largest read it was asked for.
class RecordingBuffer : public QBuffer {
public:
    explicit RecordingBuffer(const QByteArray& bytes)
    {
        setData(bytes);
        open(QIODevice::ReadOnly);
    }
    qint64 largestRequest = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        largestRequest = std::max(largestRequest, maxSize);
        return QBuffer::readData(data, maxSize);
    }
};

// A stream that does not say how much it holds (as a pipe) and delivers `total` bytes.
class UnannouncedStream : public QIODevice {
public:
    explicit UnannouncedStream(qint64 total)
        : _left(total)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, _left);
        std::fill(data, data + n, 'x');
        _left -= n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 _left;
};

} // namespace

TEST(LegacyText, AsksForNoMoreThanTheFileHolds)
{
    // A small file must not cost a buffer the size of the limit.
    const QByteArray bytes(100, 'a');
    RecordingBuffer device(bytes);
    EXPECT_EQ(readBoundedBytes(device, MaxLegacyTextFileBytes, QStringLiteral("small")), bytes);
    EXPECT_LT(device.largestRequest, 1024 * 1024);
}

TEST(LegacyText, RefusesWhatPassesTheLimit)
{
    struct Case {
        const char* what;
        qint64 size;
        bool announced;
        bool refused;
    };
    const Case cases[] = {
        {"exactly the limit", 1000, true, false},
        {"one byte over", 1001, true, true},
        {"exactly the limit, unannounced", 1000, false, false},
        {"over the limit, unannounced", 300000, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingBuffer buffer(QByteArray(c.size, 'b'));
        UnannouncedStream stream(c.size);
        QIODevice& device = c.announced ? static_cast<QIODevice&>(buffer) : stream;
        try {
            const QByteArray read = readBoundedBytes(device, 1000, QStringLiteral("f"));
            EXPECT_FALSE(c.refused);
            EXPECT_EQ(read.size(), c.size);
        } catch (const FileIOException& e) {
            EXPECT_TRUE(c.refused) << e.message().toStdString();
        }
    }

    // A file beyond the real limit is refused before anything is read (a sparse file costs no disk).
    TempFolder tmp;
    const QString path = tmp.write(QStringLiteral("huge.org"), {});
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(MaxLegacyTextFileBytes + 1));
    }
    EXPECT_THROW(readLegacyTextFile(path), FileIOException);
}

TEST(LegacyText, EveryLineEndBecomesCrLf)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"a\r\nb\r\n", "a\r\nb\r\n"},   {"a\nb\n", "a\r\nb\r\n"},   {"a\rb\r", "a\r\nb\r\n"},
        {"a\r\rb", "a\r\n\r\nb"},       {"a\r\r\nb", "a\r\n\r\nb"}, {"a\n\r\nb", "a\r\n\r\nb"},
        {"\n", "\r\n"},                 {"\r", "\r\n"},             {"", ""},
        {"no line end", "no line end"}, {"a\r\nb\n", "a\r\nb\r\n"}, {"\na\r", "\r\na\r\n"},
        {"\n\r", "\r\n\r\n"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(withCrLfLineEnds(in), out);
        // The bytes alone in a block of their own size, where a look before the first byte is
        // outside the block; and right behind a CR that is not theirs, which a look before the
        // first byte would take for the CR of a leading LF.
        const auto own = std::make_unique<char[]>(size_t(std::max<qsizetype>(in.size(), 1)));
        std::copy(in.begin(), in.end(), own.get());
        EXPECT_EQ(withCrLfLineEnds(QByteArray::fromRawData(own.get(), in.size())), out);
        const QByteArray behindCr = "\r" + in;
        EXPECT_EQ(withCrLfLineEnds(QByteArray::fromRawData(behindCr.constData() + 1, in.size())), out);
    }
}

// The converter reads ORG data lines with its own reader; on any text it must give what the
// common readers give, call for call.
TEST(LegacyText, OrgDataLineReaderReadsAsTheCommonReaders)
{
    const QByteArray texts[] = {
        "1 2 3 4\r\n5 6 7 8\r\n",
        "  -5\t+6,7;8 x9\r\n",
        "1-2 3\r\n+-3 4\r\n--5 ++6 +7\r\n",
        "2147483647 -2147483648 2147483648 99999999999\r\n",
        "0001 -0 +0 007\r\n",
        "x\r\n\r\n5\r\n",
        "1 2",
        "\r\n\r\n",
        "",
        "a1b2\r\nc3\r\n",
        "1 2 3 4 5 6 7 8 9 10 a note\r\n11 12\r\n13 14 15 16 17 18 19 20\r\n",
        QByteArray("4\xe9 5 \xff\r\n6\x00 7\r\n", 14),
        "12345678901 1234567890 123456789 -123456789 -1234567890\r\n",
        "1 2 3\r\n4",
    };
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // Runs of digits and signs, to the end of the file.
        {
            TDTextFile common(text);
            OrgDataLineReader own(text, 0);
            for (int call = 0; call < 40 && !(common.eof() && own.eof()); ++call) {
                int a = -1, b = -1;
                bool endA = false, endB = false;
                const bool readA = ReadIntegerFromText(common, a, endA);
                const bool readB = own.readIntegerRun(b, endB);
                ASSERT_EQ(readA, readB) << "call " << call;
                ASSERT_EQ(a, b) << "call " << call;
                ASSERT_EQ(endA, endB) << "call " << call;
                ASSERT_EQ(common.eof(), own.eof()) << "call " << call;
                ASSERT_EQ(common.eoln(), own.eoln()) << "call " << call;
            }
        }
        // Blank-separated tokens, each read either way or refused either way; a line in between.
        {
            TDTextFile common(text);
            OrgDataLineReader own(text, 0);
            for (int call = 0; call < 40 && !(common.eof() && own.eof()); ++call) {
                if (call % 3 == 2) {
                    ASSERT_EQ(common.readLine(), own.readLine()) << "call " << call;
                    continue;
                }
                QString errorA, errorB;
                int a = -1, b = -1;
                try {
                    a = common.readInteger();
                } catch (const ConvertException& e) {
                    errorA = e.message();
                }
                try {
                    b = own.readInteger();
                } catch (const ConvertException& e) {
                    errorB = e.message();
                }
                ASSERT_EQ(errorA, errorB) << "call " << call;
                ASSERT_EQ(a, b) << "call " << call;
                ASSERT_EQ(common.eoln(), own.eoln()) << "call " << call;
                if (!errorA.isEmpty())
                    break;
            }
        }
    }
}
