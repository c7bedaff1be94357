#include "common/KXException.h"
#include "core/waveform/QEVA_BIN.h"
#include "tests/fixtures/RawWaveformWriter.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <gtest/gtest.h>

#include <functional>

namespace {

std::array<int32_t, 14> rowValues(int base)
{
    std::array<int32_t, 14> v{};
    for (int c = 0; c < 14; ++c)
        v[static_cast<size_t>(c)] = base * 100 + c - 7; // negative and positive counts
    return v;
}

RawWaveformWriter fullRows(int rows, int base = 0)
{
    RawWaveformWriter w;
    for (int r = 0; r < rows; ++r)
        w.row(rowValues(base + r), (base + r) % 256);
    return w;
}

QString write(const TempFolder& dir, const QString& name, const RawWaveformWriter& w)
{
    return dir.write(name, w.toBytes());
}

void expectEmpty(const KXBin& bin)
{
    EXPECT_EQ(bin.nbrValues(), 0);
    EXPECT_EQ(bin.nbrRXChannels(), 0);
    EXPECT_EQ(bin.nbrTXChannels(), 0);
    EXPECT_EQ(bin.NumberOfWordsRead(), 0);
    for (int c = 0; c <= 14; ++c)
        EXPECT_FALSE(bin.IsChannelThere(c)) << "channel " << c;
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(bin.getRXData(r, 0), 0);
        EXPECT_EQ(bin.getTXData(r, 1), 0);
        EXPECT_EQ(bin.getmarkID(r), 0);
    }
}

QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const KXException& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// --- word decoding -------------------------------------------------------------------------------

struct WordCase {
    uint32_t word;
    int channel;
    int32_t value; // the A/D value, or the mark id for channel 14
};

class RawWordTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(RawWordTest, DecodesChannelValueAndMark)
{
    const WordCase& c = GetParam();
    EXPECT_EQ(RawWord::channelOf(c.word), c.channel);
    if (c.channel == RawWord::MarkChannel)
        EXPECT_EQ(RawWord::markOf(c.word), c.value);
    else
        EXPECT_EQ(RawWord::valueOf(c.word), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RawWordTest,
    ::testing::Values(WordCase{0x00FFFFFFu, 0, -1}, WordCase{0x0B800000u, 11, -8388608},
                      WordCase{0x0C7FFFFFu, 12, 8388607}, WordCase{0x0D000064u, 13, 100},
                      WordCase{0x0E050000u, 14, 5}, WordCase{0x0EFF1234u, 14, 255}, // low bits unused
                      WordCase{0xF3000001u, 3, 1},       // bits 28-31 unused
                      WordCase{0x05000000u, 5, 0}, WordCase{0x0A800001u, 10, -8388607},
                      WordCase{0x0F000000u, 15, 0}));

// The same words through a file: where each one lands in the tables.
struct CellCase {
    uint32_t word;
    char table; // 'R' receiver, 'T' transmitter
    int column;
    int expected;
};

class RawWordCellTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(RawWordCellTest, LandsInItsTableCell)
{
    const CellCase& c = GetParam();
    TempFolder dir;
    RawWaveformWriter w;
    w.word(c.word).mark(5);
    KXBin bin;
    bin.setFileName(write(dir, "one.raw", w));
    ASSERT_EQ(bin.nbrValues(), 1);
    EXPECT_EQ(c.table == 'R' ? bin.getRXData(0, c.column) : bin.getTXData(0, c.column), c.expected);
    EXPECT_EQ(bin.getmarkID(0), 5);
    // the on-disk order of the mark word is 00 00 05 0E
    EXPECT_EQ(w.toBytes().right(4), QByteArray::fromHex("0000050e"));
}

INSTANTIATE_TEST_SUITE_P(Table, RawWordCellTest,
                         ::testing::Values(CellCase{0x00FFFFFFu, 'R', 0, -1},
                                           CellCase{0x0B800000u, 'R', 11, -8388608},
                                           CellCase{0x0C7FFFFFu, 'T', 0, 8388607},
                                           CellCase{0x0D000064u, 'T', 1, 100},
                                           CellCase{0x067FFFFFu, 'R', 6, 8388607}));

// --- reading -------------------------------------------------------------------------------------

TEST(WaveformReader, StartsEmptyWithItsVersion)
{
    KXBin bin;
    EXPECT_EQ(bin.Version(), QStringLiteral("0.7BETA"));
    expectEmpty(bin);
}

TEST(WaveformReader, ReadsFullRowsWithEveryChannelAndMark)
{
    TempFolder dir;
    KXBin bin;
    const QString path = write(dir, "0001-000001.raw", fullRows(3));
    bin.setFileName(path);
    EXPECT_EQ(bin.FileName(), path);
    EXPECT_EQ(bin.nbrValues(), 3);
    EXPECT_EQ(bin.nbrRXChannels(), 14);
    EXPECT_EQ(bin.nbrTXChannels(), 14);
    EXPECT_EQ(bin.NumberOfWordsRead(), 45);
    for (int c = 0; c <= 14; ++c)
        EXPECT_TRUE(bin.IsChannelThere(c)) << "channel " << c;
    for (int r = 0; r < 3; ++r) {
        const auto v = rowValues(r);
        for (int c = 0; c < 12; ++c)
            EXPECT_EQ(bin.getRXData(r, c), v[static_cast<size_t>(c)]) << r << "," << c;
        EXPECT_EQ(bin.getTXData(r, 0), v[12]);
        EXPECT_EQ(bin.getTXData(r, 1), v[13]);
        EXPECT_EQ(bin.getmarkID(r), r);
    }
}

TEST(WaveformReader, OutsideTheTableReadsZero)
{
    TempFolder dir;
    KXBin bin;
    bin.setFileName(write(dir, "a.raw", fullRows(2, 1)));
    for (const auto& [row, col] : {std::pair{-1, 0}, {0, -1}, {0, 12}, {0, 14}, {3, 0}, {1000000, 3}}) {
        EXPECT_EQ(bin.getRXData(row, col), 0) << row << "," << col;
    }
    for (const auto& [row, col] : {std::pair{-1, 0}, {0, -1}, {0, 2}, {0, 13}, {3, 1}})
        EXPECT_EQ(bin.getTXData(row, col), 0) << row << "," << col;
    EXPECT_EQ(bin.getmarkID(-1), 0);
    EXPECT_EQ(bin.getmarkID(2), 0); // no mark closed row 2
    EXPECT_FALSE(bin.IsChannelThere(-1));
    EXPECT_FALSE(bin.IsChannelThere(15));
}

TEST(WaveformReader, PartialRowsRepeatedChannelsAndUnclosedData)
{
    TempFolder dir;
    RawWaveformWriter w;
    w.data(0, 10).data(12, 20).data(0, 11).mark(1) // channel 0 repeated: the last one wins
        .data(3, -4).mark(2)                       // only channel 3: every other cell is 0
        .data(5, 55).data(13, 66);                 // no mark closes these
    KXBin bin;
    bin.setFileName(write(dir, "p.raw", w));
    EXPECT_EQ(bin.nbrValues(), 2);
    EXPECT_EQ(bin.NumberOfWordsRead(), 8);
    // the flags come from the first row only
    EXPECT_TRUE(bin.IsChannelThere(0));
    EXPECT_TRUE(bin.IsChannelThere(12));
    EXPECT_TRUE(bin.IsChannelThere(14));
    EXPECT_FALSE(bin.IsChannelThere(3));
    EXPECT_FALSE(bin.IsChannelThere(13));
    EXPECT_EQ(bin.getRXData(0, 0), 11);
    EXPECT_EQ(bin.getTXData(0, 0), 20);
    EXPECT_EQ(bin.getRXData(1, 0), 0);
    EXPECT_EQ(bin.getTXData(1, 0), 0);
    EXPECT_EQ(bin.getRXData(1, 3), -4);
    EXPECT_EQ(bin.getmarkID(1), 2);
    // the uncounted row holds the words after the last mark
    EXPECT_EQ(bin.getRXData(2, 5), 55);
    EXPECT_EQ(bin.getTXData(2, 1), 66);
    EXPECT_EQ(bin.getmarkID(2), 0);
}

// File sizes and shapes that are not errors.
struct ShapeCase {
    const char* name;
    std::function<QByteArray()> bytes;
    int rows;
    int64_t words;
    std::vector<int> channels; // present flags
};

class WaveformShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(WaveformShapeTest, ReadsWithoutError)
{
    const ShapeCase& c = GetParam();
    TempFolder dir;
    KXBin bin;
    ASSERT_EQ(errorOf([&] { bin.setFileName(dir.write("s.raw", c.bytes())); }), QStringLiteral("<no error>"));
    EXPECT_EQ(bin.nbrValues(), c.rows);
    EXPECT_EQ(bin.NumberOfWordsRead(), c.words);
    EXPECT_EQ(bin.nbrRXChannels(), 14);
    for (int ch = 0; ch <= 14; ++ch) {
        const bool expected = std::find(c.channels.begin(), c.channels.end(), ch) != c.channels.end();
        EXPECT_EQ(bin.IsChannelThere(ch), expected) << "channel " << ch;
    }
}

std::vector<int> allChannels()
{
    std::vector<int> v;
    for (int c = 0; c <= 14; ++c)
        v.push_back(c);
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WaveformShapeTest,
    ::testing::Values(
        ShapeCase{"empty", [] { return QByteArray(); }, 0, 0, {}},
        ShapeCase{"three bytes", [] { return QByteArray("\x01\x02\x03", 3); }, 0, 0, {}},
        // 10 bytes: two words, the last two bytes are ignored
        ShapeCase{"ten bytes",
                  [] { return RawWaveformWriter().data(2, 7).mark(9).tail(QByteArray("\x0e\x0e", 2)).toBytes(); },
                  1, 2, {2, 14}},
        // a short file without any mark: the scan ends at the end of the file
        ShapeCase{"fifteen words, no mark",
                  [] {
                      RawWaveformWriter w;
                      for (int c = 0; c < 14; ++c)
                          w.data(c, c);
                      return w.data(0, 1).toBytes();
                  },
                  0, 15, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        // the first mark as word 15 is still allowed
        ShapeCase{"mark as word 15", [] { return fullRows(2).toBytes(); }, 2, 30, allChannels()},
        ShapeCase{"truncated in a row",
                  [] { return fullRows(4).toBytes().left(4 * 15 * 3 + 4 * 6 + 3); }, 3, 51, allChannels()},
        ShapeCase{"501 rows", [] { return fullRows(501).toBytes(); }, 501, 501 * 15, allChannels()},
        ShapeCase{"only marks", [] { return RawWaveformWriter().mark(1).mark(2).mark(3).toBytes(); }, 3, 3, {14}}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(WaveformReader, DecodesLargeFilesAcrossReadPieces)
{
    // ~1.2 MB: rows straddle the reader's internal read pieces
    TempFolder dir;
    const int rows = 20011;
    KXBin bin;
    bin.setFileName(dir.write("big.raw", syntheticRecording(rows) + QByteArray("\x01", 1)));
    ASSERT_EQ(bin.nbrValues(), rows);
    EXPECT_EQ(bin.NumberOfWordsRead(), int64_t(rows) * 15);
    for (int r = 0; r < rows; r += 37) {
        for (int c = 0; c < 12; ++c)
            ASSERT_EQ(bin.getRXData(r, c), syntheticValue(r, c)) << r << "," << c;
        ASSERT_EQ(bin.getTXData(r, 0), syntheticValue(r, 12));
        ASSERT_EQ(bin.getTXData(r, 1), syntheticValue(r, 13));
        ASSERT_EQ(bin.getmarkID(r), syntheticMark(r));
    }
    EXPECT_EQ(bin.getmarkID(rows - 1), syntheticMark(rows - 1));
}

TEST(WaveformReader, ASparseFileOfFewRowsTakesMemoryForThoseRows)
{
    // Two rows of two words each, then 32 MB of holes (zero words close no row): the table must
    // not be sized from the file's length (that would be 4 million rows here).
    TempFolder dir;
    const QString path = dir.write("sparse.raw", RawWaveformWriter().data(3, 7).mark(1).data(3, 8).mark(2).toBytes());
    {
        QFile file(path);
        ASSERT_TRUE(file.resize(32 << 20));
    }
    KXBin bin;
    bin.setFileName(path);
    ASSERT_EQ(bin.nbrValues(), 2);
    EXPECT_EQ(bin.getRXData(1, 3), 8);
    EXPECT_LT(bin.rowCapacity(), 1000u);
}

TEST(WaveformReader, ShorterRowsLaterThanTheFirstStillFit)
{
    // The table is sized from the first row's length; later one-word rows must still all be kept.
    TempFolder dir;
    RawWaveformWriter w = fullRows(1);
    for (int i = 0; i < 5000; ++i)
        w.mark(i % 256);
    KXBin bin;
    bin.setFileName(write(dir, "m.raw", w));
    EXPECT_EQ(bin.nbrValues(), 5001);
    EXPECT_EQ(bin.getmarkID(5000), 4999 % 256);
    EXPECT_EQ(bin.getRXData(5000, 0), 0);
}

TEST(WaveformReader, AFreshReadForgetsThePreviousFile)
{
    TempFolder dir;
    KXBin bin;
    bin.setFileName(write(dir, "a.raw", fullRows(5, 1)));
    RawWaveformWriter second;
    second.data(3, 33).mark(7);
    bin.setFileName(write(dir, "b.raw", second));
    EXPECT_EQ(bin.nbrValues(), 1);
    EXPECT_EQ(bin.NumberOfWordsRead(), 2);
    EXPECT_EQ(bin.getRXData(0, 3), 33);
    EXPECT_EQ(bin.getRXData(0, 0), 0); // not the first file's value
    EXPECT_EQ(bin.getRXData(1, 0), 0);
    EXPECT_EQ(bin.getmarkID(4), 0);
    EXPECT_TRUE(bin.IsChannelThere(3));
    EXPECT_FALSE(bin.IsChannelThere(0));
}

TEST(WaveformReader, ChannelVisibilityOverridesTheFlag)
{
    TempFolder dir;
    KXBin bin;
    bin.setFileName(write(dir, "a.raw", fullRows(1)));
    bin.SetChannelVisible(4, false);
    EXPECT_FALSE(bin.IsChannelThere(4));
    bin.SetChannelVisible(4, true);
    EXPECT_TRUE(bin.IsChannelThere(4));
    bin.SetChannelVisible(-1, true); // outside the flags: ignored
    bin.SetChannelVisible(15, true);
    EXPECT_FALSE(bin.IsChannelThere(15));
}

// --- appending -----------------------------------------------------------------------------------

TEST(WaveformReader, AppendsFilesOfOneMeasurementInOrder)
{
    TempFolder dir;
    KXBin bin;
    bin.setFileName(write(dir, "m_1.raw", fullRows(3, 0)));
    bin.setAddData(true);
    bin.setFileName(write(dir, "m_2.raw", fullRows(4, 3)));
    EXPECT_EQ(bin.nbrValues(), 7);
    EXPECT_EQ(bin.NumberOfWordsRead(), 7 * 15);
    for (int r = 0; r < 7; ++r) {
        EXPECT_EQ(bin.getRXData(r, 2), rowValues(r)[2]) << r;
        EXPECT_EQ(bin.getmarkID(r), r);
    }
    // AddData is one-shot: the next read replaces
    bin.setFileName(write(dir, "other.raw", fullRows(2, 50)));
    EXPECT_EQ(bin.nbrValues(), 2);
    EXPECT_EQ(bin.getRXData(0, 2), rowValues(50)[2]);
}

TEST(WaveformReader, AppendContinuesTheRowNoMarkClosed)
{
    TempFolder dir;
    KXBin bin;
    RawWaveformWriter first = fullRows(1);
    first.data(4, 44).data(12, 120); // left open at the end of the first file
    bin.setFileName(write(dir, "m_1.raw", first));
    RawWaveformWriter second;
    second.data(5, 55).mark(9).data(4, 1).mark(10);
    bin.setAddData(true);
    bin.setFileName(write(dir, "m_2.raw", second));
    ASSERT_EQ(bin.nbrValues(), 3);
    EXPECT_EQ(bin.getRXData(1, 4), 44);
    EXPECT_EQ(bin.getTXData(1, 0), 120);
    EXPECT_EQ(bin.getRXData(1, 5), 55);
    EXPECT_EQ(bin.getmarkID(1), 9);
    EXPECT_EQ(bin.getRXData(2, 4), 1);
    EXPECT_EQ(bin.getRXData(2, 5), 0);
    // the flags describe the last file's first row
    EXPECT_TRUE(bin.IsChannelThere(5));
    EXPECT_FALSE(bin.IsChannelThere(0));
}

// --- failures ------------------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    // Runs the failing read(s) on the reader; returns the expected message.
    std::function<QString(KXBin&, const TempFolder&)> run;
    QString (*expected)(const TempFolder&);
};

class WaveformFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WaveformFailureTest, ReportsTheErrorAndKeepsNothingHalfRead)
{
    const FailureCase& c = GetParam();
    TempFolder dir;
    KXBin bin;
    EXPECT_EQ(c.run(bin, dir), c.expected(dir));
    expectEmpty(bin);
    // The next measurement reads fresh, even though AddData was set for the failed read.
    bin.setFileName(write(dir, "next.raw", fullRows(2, 20)));
    EXPECT_EQ(bin.nbrValues(), 2);
    EXPECT_EQ(bin.NumberOfWordsRead(), 30);
    EXPECT_EQ(bin.getRXData(0, 1), rowValues(20)[1]);
}

QString readAppending(KXBin& bin, const TempFolder& dir, const RawWaveformWriter& failing)
{
    bin.setFileName(write(dir, "first.raw", fullRows(3)));
    bin.setAddData(true);
    return errorOf([&] { bin.setFileName(write(dir, "second.raw", failing)); });
}

RawWaveformWriter sixteenWordFirstRow()
{
    RawWaveformWriter w;
    for (int i = 0; i < 15; ++i)
        w.data(i % 14, i);
    w.mark(1);
    return w;
}

RawWaveformWriter channel15InFirstRow()
{
    RawWaveformWriter w;
    w.data(0, 1).data(15, 2).mark(1);
    return w;
}

RawWaveformWriter channel15Later()
{
    RawWaveformWriter w = fullRows(3);
    w.data(2, 5).word(0x0F000000u).mark(3);
    return w;
}

QString scanText(const TempFolder&) { return QStringLiteral("Data error (too many channels) when testing"); }
QString channelText(const TempFolder&) { return QStringLiteral("Data error (too many channels): 15"); }

INSTANTIATE_TEST_SUITE_P(
    Table, WaveformFailureTest,
    ::testing::Values(
        FailureCase{"missing_file",
                    [](KXBin& bin, const TempFolder& dir) {
                        return errorOf([&] { bin.setFileName(dir.file("none.raw")); });
                    },
                    [](const TempFolder& dir) { return "Not able to open data file: " + dir.file("none.raw"); }},
        FailureCase{"folder_instead_of_file",
                    [](KXBin& bin, const TempFolder& dir) {
                        return errorOf([&] { bin.setFileName(dir.path()); });
                    },
                    [](const TempFolder& dir) { return "Not able to open data file: " + dir.path(); }},
        FailureCase{"missing_file_while_appending",
                    [](KXBin& bin, const TempFolder& dir) {
                        bin.setFileName(write(dir, "first.raw", fullRows(3)));
                        bin.setAddData(true);
                        return errorOf([&] { bin.setFileName(dir.file("none.raw")); });
                    },
                    [](const TempFolder& dir) { return "Not able to open data file: " + dir.file("none.raw"); }},
        FailureCase{"first_mark_is_word_16",
                    [](KXBin& bin, const TempFolder& dir) {
                        return errorOf([&] { bin.setFileName(write(dir, "x.raw", sixteenWordFirstRow())); });
                    },
                    scanText},
        FailureCase{"no_mark_in_a_long_file",
                    [](KXBin& bin, const TempFolder& dir) {
                        RawWaveformWriter w;
                        for (int i = 0; i < 40; ++i)
                            w.data(i % 12, i);
                        return errorOf([&] { bin.setFileName(write(dir, "x.raw", w)); });
                    },
                    scanText},
        FailureCase{"channel_15_in_the_first_row",
                    [](KXBin& bin, const TempFolder& dir) {
                        return errorOf([&] { bin.setFileName(write(dir, "x.raw", channel15InFirstRow())); });
                    },
                    scanText},
        FailureCase{"channel_15_later",
                    [](KXBin& bin, const TempFolder& dir) {
                        return errorOf([&] { bin.setFileName(write(dir, "x.raw", channel15Later())); });
                    },
                    channelText},
        FailureCase{"channel_15_far_into_a_large_file",
                    [](KXBin& bin, const TempFolder& dir) {
                        QByteArray bytes = syntheticRecording(30000);
                        bytes += RawWaveformWriter().word(0xFF123456u).toBytes();
                        return errorOf([&] { bin.setFileName(dir.write("x.raw", bytes)); });
                    },
                    channelText},
        FailureCase{"append_to_a_reader_that_read_nothing",
                    [](KXBin& bin, const TempFolder& dir) {
                        bin.setAddData(true);
                        return errorOf([&] { bin.setFileName(write(dir, "x.raw", fullRows(2))); });
                    },
                    [](const TempFolder&) {
                        return QStringLiteral("Concatenated data RX columns do not match ): was 0, is 14");
                    }},
        FailureCase{"append_scan_error",
                    [](KXBin& bin, const TempFolder& dir) { return readAppending(bin, dir, sixteenWordFirstRow()); },
                    scanText},
        FailureCase{"append_channel_15_later",
                    [](KXBin& bin, const TempFolder& dir) { return readAppending(bin, dir, channel15Later()); },
                    channelText}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WaveformReader, ErrorTexts)
{
    EXPECT_EQ(KXBin::missingFileText(QStringLiteral("/x/y.raw")), QStringLiteral("Not able to open data file: /x/y.raw"));
    EXPECT_EQ(KXBin::scanErrorText(), QStringLiteral("Data error (too many channels) when testing"));
    EXPECT_EQ(KXBin::channelErrorText(15), QStringLiteral("Data error (too many channels): 15"));
    EXPECT_EQ(KXBin::rxColumnsText(0, 14),
              QStringLiteral("Concatenated data RX columns do not match ): was 0, is 14"));
    // Unreachable through reading (both column counts always change together); the text is kept.
    EXPECT_EQ(KXBin::txColumnsText(0, 14),
              QStringLiteral("Concatenated data TX columns do not match ): was 0, is 14"));
}

TEST(WaveformReader, MissingFileIsAFileError)
{
    TempFolder dir;
    KXBin bin;
    EXPECT_THROW(bin.setFileName(dir.file("none.raw")), FileIOException);
    EXPECT_EQ(bin.FileName(), dir.file("none.raw"));
}

} // namespace
