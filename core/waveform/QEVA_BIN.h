// The reader of the instrument's full-waveform raw files: raw A/D counts of the receivers, the
// transmitter voltage and current, and the mark that closes each sample row.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

// One 32-bit little-endian word of a raw file: bits 24-27 the channel id; for channels 0-13 a
// 24-bit two's-complement A/D value in bits 0-23; for channel 14 (a mark) the mark id in bits 16-23.
namespace RawWord {
constexpr int MarkChannel = 14;
constexpr int InvalidChannel = 15;
constexpr int channelOf(uint32_t word) { return static_cast<int>((word >> 24) & 0xFu); }
constexpr int32_t valueOf(uint32_t word) { return static_cast<int32_t>(word << 8) >> 8; }
constexpr int markOf(uint32_t word) { return static_cast<int>((word >> 16) & 0xFFu); }
} // namespace RawWord

class KXBin {
public:
    KXBin();

    const QString& Version() const { return _version; }
    const QString& FileName() const { return _fileName; }
    // Reads the whole file: replaces what is held, or appends to it when AddData was set just before.
    // Raises KXException (FileIOException when the file is missing or unreadable) with the text the
    // user sees; a failed read leaves the reader empty (nothing of a half-read measurement is kept),
    // and AddData is cleared by every read, failed or not.
    void setFileName(const QString& fileName);
    // One-shot append mode for the next setFileName.
    void setAddData(bool add) { _addToData = add; }

    int nbrValues() const { return static_cast<int>(_rows.size()); }
    // Rows the table holds memory for (at least nbrValues()).
    size_t rowCapacity() const { return _rows.capacity(); }
    int nbrRXChannels() const { return _nRXCols; }
    int nbrTXChannels() const { return _nTXCols; }
    // Words read since the last read that was not an append.
    int64_t NumberOfWordsRead() const { return _nbrWords; }

    // Raw count of receiver column Col (0-11 receivers 1-12) / transmitter column Col (0 voltage,
    // 1 current) of row Row; 0 outside the table. Row nbrValues() holds words that no mark closed.
    int getRXData(int Row, int Col) const;
    int getTXData(int Row, int Col) const;
    // The mark id that closed row Row; 0 outside the table.
    int getmarkID(int Row) const;

    // Whether the first sample row of the last file carried channel id Channel (0-14).
    bool IsChannelThere(int Channel) const;
    void SetChannelVisible(int Channel, bool isVisible);

    // The error texts of the reader.
    static QString missingFileText(const QString& fileName);
    static QString scanErrorText();
    static QString channelErrorText(int channel);
    static QString rxColumnsText(int was, int is);
    static QString txColumnsText(int was, int is);

private:
    // One sample row: the words' cells by channel id (0-11 receivers, 12 Tx voltage, 13 Tx current,
    // 14 the mark id); 64 bytes, so a row is one cache line.
    struct Row {
        std::array<int32_t, 16> cell{};
    };
    static constexpr int TableColumns = 14;

    void resetReader(bool append);
    // Back to the state after construction (the version and file name stay).
    void clear();
    void readFile(const QString& fileName, bool append);
    // The pre-scan of the first sample row: sets the channel-present flags and returns the number
    // of words up to and including the first mark (0 when a short file has none).
    int scanChannels(const unsigned char* bytes, size_t count);
    // Decodes whole words into rows; the row no mark closed stays in _pending.
    void decode(const unsigned char* bytes, size_t count);
    int cell(int Row, int index) const;

    QString _version;
    QString _fileName;
    bool _addToData = false;
    int64_t _nbrWords = 0;
    int _nRXCols = 0;
    int _nTXCols = 0;
    std::vector<Row> _rows;
    Row _pending; // words after the last mark
    std::array<bool, 15> _channelFound{};
};
