#include "protocols/LegacyText.h"

#include "common/KXException.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

// True when every CR is followed by an LF and every LF follows a CR: the bytes can be used as
// they are. Line ends are found with memchr, which is quick over long lines of numbers.
bool hasOnlyCrLfLineEnds(const QByteArray& bytes)
{
    const char* const begin = bytes.constData();
    const char* const end = begin + bytes.size();
    qsizetype lineFeeds = 0;
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))); ++p) {
        if (p == begin || p[-1] != '\r')
            return false;
        ++lineFeeds;
    }
    // Every LF has its CR, so any further CR stands on its own.
    qsizetype carriageReturns = 0;
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)))); ++p)
        ++carriageReturns;
    return carriageReturns == lineFeeds;
}

FileIOException tooLarge(const QString& path, qint64 size)
{
    return FileIOException(
        QStringLiteral("The file %1 is too large (%2 bytes) to be an address or protocol file.").arg(path).arg(size));
}

} // namespace

QByteArray withCrLfLineEnds(const QByteArray& bytes)
{
    if (hasOnlyCrLfLineEnds(bytes))
        return bytes;
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 16);
    const qsizetype n = bytes.size();
    qsizetype start = 0; // first byte not yet copied
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        out.append(bytes.constData() + start, i - start);
        out += "\r\n";
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    out.append(bytes.constData() + start, n - start);
    return out;
}

TDTextFile openLegacyTextFile(const QString& path)
{
    return TDTextFile(readLegacyTextFile(path));
}

QByteArray readBoundedBytes(QIODevice& device, qint64 limit, const QString& path)
{
    const qint64 announced = device.isSequential() ? device.bytesAvailable() : device.size() - device.pos();
    if (announced > limit)
        throw tooLarge(path, announced);
    // One byte more than announced shows whether the file has ended where it said it would.
    QByteArray bytes(static_cast<qsizetype>(std::max<qint64>(announced, 0) + 1), Qt::Uninitialized);
    qint64 filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > limit)
                throw tooLarge(path, filled);
            const qint64 grown = std::min<qint64>(limit + 1, std::max<qint64>(filled * 2, filled + 64 * 1024));
            bytes.resize(static_cast<qsizetype>(grown));
        }
        const qint64 got = device.read(bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
            throw FileIOException(QStringLiteral("Cannot read file %1: %2").arg(path, device.errorString()));
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > limit)
        throw tooLarge(path, filled);
    bytes.truncate(static_cast<qsizetype>(filled));
    return bytes;
}

QByteArray readLegacyTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileIOException(QStringLiteral("Cannot open file %1: %2").arg(path, file.errorString()));
    return withCrLfLineEnds(readBoundedBytes(file, MaxLegacyTextFileBytes, path));
}
