#include "instrument/RawFileLocalNames.h"

#include "instrument/link/SftpWire.h"

namespace RawFileLocalNames {

namespace {

bool isUpperHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Characters no name on the PC may hold, or that would make it a path: the same set the PC's
// other guards refuse (PathSafety).
bool mustBeEscaped(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F;
}

void appendEscaped(QString& out, const QByteArray& bytes)
{
    for (const char byte : bytes)
        out += QStringLiteral("%%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper();
}

// The name's length in UTF-8 when it needs no change, -1 when it does: what nearly every name
// of a project is, so a download of 100,000 names builds no new text for them.
qsizetype plainNameBytes(const QString& name)
{
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return -1;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else if (c.isSurrogate() || mustBeEscaped(c) ||
                   (c == QLatin1Char('%') && i + 2 < name.size() && isUpperHexDigit(name[i + 1]) && isUpperHexDigit(name[i + 2]))) {
            return -1;
        } else {
            bytes += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
        }
    }
    return bytes;
}

} // namespace

QString localName(const QString& remoteName)
{
    if (const qsizetype bytes = plainNameBytes(remoteName); bytes >= 0)
        return bytes > 0 && bytes <= MaxNameBytes ? remoteName : QString();
    // "." and ".." name no file; escaped, they are names like any other.
    if (remoteName == QLatin1String(".") || remoteName == QLatin1String(".."))
        return remoteName.size() == 1 ? QStringLiteral("%2E") : QStringLiteral("%2E%2E");
    QString out;
    out.reserve(remoteName.size());
    for (qsizetype i = 0; i < remoteName.size(); ++i) {
        const QChar c = remoteName[i];
        if (c.isHighSurrogate() && i + 1 < remoteName.size() && remoteName[i + 1].isLowSurrogate()) {
            out += c; // a character beyond the first 65,536: valid UTF-8, kept
            out += remoteName[++i];
        } else if (c.isSurrogate()) {
            // A lone half stands for one byte that is no UTF-8; no listing gives any other.
            const QString standIn(c);
            if (!sftpwire::hasStandInBytes(standIn))
                return {};
            appendEscaped(out, sftpwire::nameBytes(standIn));
        } else if (c == QLatin1Char('%')) {
            // Only a "%" that a reader would take for an escape is escaped itself.
            const bool readsAsEscape =
                i + 2 < remoteName.size() && isUpperHexDigit(remoteName[i + 1]) && isUpperHexDigit(remoteName[i + 2]);
            out += readsAsEscape ? QStringLiteral("%25") : QStringLiteral("%");
        } else if (mustBeEscaped(c)) {
            appendEscaped(out, QString(c).toUtf8());
        } else {
            out += c;
        }
    }
    if (out.isEmpty() || out.toUtf8().size() > MaxNameBytes)
        return {};
    return out;
}

} // namespace RawFileLocalNames
