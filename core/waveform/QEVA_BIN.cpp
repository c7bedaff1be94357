#include "core/waveform/QEVA_BIN.h"

#include "common/KXException.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <utility>

namespace {
// Read in pieces that stay in the cache while they are decoded (a multiple of the word size).
constexpr qint64 ChunkBytes = 256 * 1024;
// The first mark must be among this many words of a file.
constexpr int MaxWordsInFirstRow = 15;

// Reads until the buffer is full or the file ends; returns the bytes read.
qint64 fill(QFile& file, unsigned char* buffer, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.read(reinterpret_cast<char*>(buffer) + done, size - done);
        if (n < 0)
            throw FileIOException(
                QStringLiteral("Cannot read file %1: %2").arg(file.fileName(), file.errorString()));
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

uint32_t wordAt(const unsigned char* bytes, size_t index)
{
    return qFromLittleEndian<uint32_t>(bytes + 4 * index);
}
} // namespace

KXBin::KXBin()
    : _version(QStringLiteral("0.7BETA"))
{
    resetReader(false);
}

QString KXBin::missingFileText(const QString& fileName)
{
    return QStringLiteral("Not able to open data file: %1").arg(fileName);
}

QString KXBin::scanErrorText()
{
    return QStringLiteral("Data error (too many channels) when testing");
}

QString KXBin::channelErrorText(int channel)
{
    return QStringLiteral("Data error (too many channels): %1").arg(channel);
}

QString KXBin::rxColumnsText(int was, int is)
{
    return QStringLiteral("Concatenated data RX columns do not match ): was %1, is %2").arg(was).arg(is);
}

QString KXBin::txColumnsText(int was, int is)
{
    return QStringLiteral("Concatenated data TX columns do not match ): was %1, is %2").arg(was).arg(is);
}

void KXBin::resetReader(bool append)
{
    _channelFound.fill(false);
    if (!append) {
        _rows.clear(); // keeps the capacity for the next measurement of the same view
        _pending = Row{};
        _nbrWords = 0;
    }
}

void KXBin::clear()
{
    std::vector<Row>().swap(_rows);
    _pending = Row{};
    _nbrWords = 0;
    _nRXCols = 0;
    _nTXCols = 0;
    _channelFound.fill(false);
}

void KXBin::setFileName(const QString& fileName)
{
    _fileName = fileName;
    // One-shot: a read that fails must not turn the next measurement's first file into an append.
    const bool append = std::exchange(_addToData, false);
    try {
        if (!QFileInfo(fileName).isFile())
            throw FileIOException(missingFileText(fileName));
        readFile(fileName, append);
    } catch (...) {
        clear();
        throw;
    }
}

void KXBin::readFile(const QString& fileName, bool append)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw FileIOException(QStringLiteral("Cannot open file %1: %2").arg(fileName, file.errorString()));
    resetReader(append);
    const int heldRX = _nRXCols;
    const int heldTX = _nTXCols;

    std::vector<unsigned char> buffer(ChunkBytes);
    qint64 got = fill(file, buffer.data(), ChunkBytes);
    const int wordsInFirstRow = scanChannels(buffer.data(), static_cast<size_t>(got / 4));
    _nRXCols = TableColumns;
    _nTXCols = TableColumns;
    if (append && heldRX != TableColumns)
        throw KXException(rxColumnsText(heldRX, TableColumns));
    if (append && heldTX != TableColumns)
        throw KXException(txColumnsText(heldTX, TableColumns));

    // The table grows with the rows actually decoded: the file's size says nothing about how many
    // marks it holds (a sparse or damaged file of gigabytes may close only a few rows).
    (void)wordsInFirstRow;
    while (got > 0) {
        decode(buffer.data(), static_cast<size_t>(got / 4));
        if (got < ChunkBytes)
            break; // the end of the file; bytes of an incomplete last word are ignored
        got = fill(file, buffer.data(), ChunkBytes);
    }
}

int KXBin::scanChannels(const unsigned char* bytes, size_t count)
{
    _channelFound.fill(false);
    for (size_t i = 0; i < count; ++i) {
        const int channel = RawWord::channelOf(wordAt(bytes, i));
        if (i >= MaxWordsInFirstRow || channel == RawWord::InvalidChannel) {
            _channelFound.fill(false);
            throw KXException(scanErrorText());
        }
        _channelFound[static_cast<size_t>(channel)] = true;
        if (channel == RawWord::MarkChannel)
            return static_cast<int>(i + 1);
    }
    return 0; // a short file without any mark
}

void KXBin::decode(const unsigned char* bytes, size_t count)
{
    Row row = _pending;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t word = wordAt(bytes, i);
        const unsigned channel = (word >> 24) & 0xFu;
        if (channel < RawWord::MarkChannel) {
            row.cell[channel] = RawWord::valueOf(word); // a repeated channel overwrites
        } else if (channel == RawWord::MarkChannel) {
            row.cell[RawWord::MarkChannel] = RawWord::markOf(word);
            _rows.push_back(row);
            row = Row{};
        } else {
            throw KXException(channelErrorText(RawWord::InvalidChannel));
        }
    }
    _pending = row;
    _nbrWords += static_cast<int64_t>(count);
}

int KXBin::cell(int Row, int index) const
{
    if (Row < 0)
        return 0;
    const size_t r = static_cast<size_t>(Row);
    if (r < _rows.size())
        return _rows[r].cell[static_cast<size_t>(index)];
    if (r == _rows.size())
        return _pending.cell[static_cast<size_t>(index)];
    return 0;
}

int KXBin::getRXData(int Row, int Col) const
{
    return Col >= 0 && Col < 12 ? cell(Row, Col) : 0;
}

int KXBin::getTXData(int Row, int Col) const
{
    return Col >= 0 && Col < 2 ? cell(Row, 12 + Col) : 0;
}

int KXBin::getmarkID(int Row) const
{
    return cell(Row, RawWord::MarkChannel);
}

bool KXBin::IsChannelThere(int Channel) const
{
    return Channel >= 0 && Channel < static_cast<int>(_channelFound.size()) &&
           _channelFound[static_cast<size_t>(Channel)];
}

void KXBin::SetChannelVisible(int Channel, bool isVisible)
{
    if (Channel >= 0 && Channel < static_cast<int>(_channelFound.size()))
        _channelFound[static_cast<size_t>(Channel)] = isVisible;
}
