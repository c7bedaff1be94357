#include "protocols/LegacyText.h"

#include "common/KXException.h"

#include <QFile>

QByteArray withCrLfLineEnds(const QByteArray& bytes)
{
    if (!bytes.contains('\r') && !bytes.contains('\n'))
        return bytes;
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 16);
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < n && bytes[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

TDTextFile openLegacyTextFile(const QString& path)
{
    return TDTextFile(readLegacyTextFile(path));
}

QByteArray readLegacyTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileIOException(QStringLiteral("Cannot open file %1: %2").arg(path, file.errorString()));
    if (file.size() > MaxLegacyTextFileBytes)
        throw FileIOException(QStringLiteral("The file %1 is too large (%2 bytes) to be an address or protocol file.")
                                  .arg(path).arg(file.size()));
    const QByteArray bytes = file.read(MaxLegacyTextFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw FileIOException(QStringLiteral("Cannot read file %1: %2").arg(path, file.errorString()));
    return withCrLfLineEnds(bytes);
}
