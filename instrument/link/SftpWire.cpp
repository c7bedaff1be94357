/*
 * Builds the version-3 SFTP requests this client sends and parses its answers. Each message is a
 * four-byte big-endian length, one type byte, a four-byte id and a body. start writes a zero
 * length and finish fills in the real one. takeReply cuts one answer from the front of a receive
 * buffer with Reader, which stops at the first read past the body. The rest makes text of answers:
 * status words, a log-safe form of a status's message, file types and sizes. It also maps listed
 * name bytes to a QString that turns back into the same bytes, even when they are not UTF-8, and
 * builds displays of such names.
 */
#include "instrument/link/SftpWire.h"

#include <limits>

namespace sftpwire {

namespace {

void putU32(QByteArray& out, quint32 v)
{
    // Big-endian: 0x01020304 is written as bytes 01 02 03 04.
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

void putU64(QByteArray& out, quint64 v)
{
    putU32(out, quint32(v >> 32));
    putU32(out, quint32(v));
}

void putString(QByteArray& out, const QByteArray& s)
{
    putU32(out, quint32(s.size()));
    out.append(s);
}

// A message of `type` and `id` whose body the caller appends; finish() sets the length.
QByteArray start(quint8 type, quint32 id)
{
    QByteArray out;
    putU32(out, 0);
    out.append(char(type));
    putU32(out, id);
    return out;
}

QByteArray finish(QByteArray out)
{
    // The length excludes its own four bytes. For example, withOneString with path "ab" makes
    // 4+1+4+4+2 = 15 bytes, so the length is 11.
    const quint32 length = quint32(out.size() - 4);
    out[0] = char(length >> 24);
    out[1] = char(length >> 16);
    out[2] = char(length >> 8);
    out[3] = char(length);
    return out;
}

// A request whose one argument is a string: a path or a handle.
QByteArray withOneString(quint8 type, quint32 id, const QByteArray& text)
{
    QByteArray out = start(type, id);
    putString(out, text);
    return finish(std::move(out));
}

// Reads the fields of one message body; any read past its end marks it bad.
class Reader {
public:
    Reader(const char* data, qsizetype size) : _p(reinterpret_cast<const uchar*>(data)), _end(_p + size) {}
    bool ok() const { return _ok; }
    quint8 u8()
    {
        // Every read checks the bytes left first, so a short body gives a default value and marks
        // the reader bad, never reading past `_end`.
        if (_end - _p < 1)
            return bad<quint8>();
        return *_p++;
    }
    quint32 u32()
    {
        if (_end - _p < 4)
            return bad<quint32>();
        const quint32 v = quint32(_p[0]) << 24 | quint32(_p[1]) << 16 | quint32(_p[2]) << 8 | quint32(_p[3]);
        _p += 4;
        return v;
    }
    quint64 u64()
    {
        // Read into its own variable so the high word is surely taken before the low one.
        const quint64 high = u32();
        return high << 32 | u32();
    }
    QByteArray string()
    {
        const quint32 length = u32();
        // Compared as 64 bits, so a length near 2^32 cannot wrap the check.
        if (!_ok || quint64(_end - _p) < length)
            return bad<QByteArray>();
        QByteArray s(reinterpret_cast<const char*>(_p), qsizetype(length));
        _p += length;
        return s;
    }
    // Without a copy: valid while the buffer the reader reads is.
    QByteArray rawString()
    {
        const quint32 length = u32();
        if (!_ok || quint64(_end - _p) < length)
            return bad<QByteArray>();
        // Points into the caller's buffer. SftpClient copies FXP_DATA before moving its buffer.
        QByteArray s = QByteArray::fromRawData(reinterpret_cast<const char*>(_p), qsizetype(length));
        _p += length;
        return s;
    }
    Attributes attributes()
    {
        Attributes a;
        a.flags = u32();
        if (a.flags & ATTR_SIZE)
            a.size = u64();
        if (a.flags & ATTR_UIDGID) {
            a.uid = u32();
            a.gid = u32();
        }
        if (a.flags & ATTR_PERMISSIONS)
            a.permissions = u32();
        if (a.flags & ATTR_ACMODTIME) {
            a.atime = u32();
            a.mtime = u32();
        }
        if (a.flags & ATTR_EXTENDED) {
            // Each pair takes at least 8 bytes of the (bounded) message: the count cannot run away.
            const quint32 count = u32();
            // Stops at the first bad read, so a huge count costs one failed pass.
            for (quint32 i = 0; i < count && _ok; ++i) {
                string();
                string();
            }
        }
        return a;
    }

private:
    template <typename T>
    T bad()
    {
        // Moving `_p` to the end makes every later read fail as well, so fields after the first
        // bad one are not read from garbage.
        _ok = false;
        _p = _end;
        return T{};
    }
    const uchar* _p;
    const uchar* _end;
    bool _ok = true;
};

} // namespace

QByteArray init()
{
    QByteArray out;
    // FXP_INIT has no id: the version number 3 takes its place.
    putU32(out, 0);
    out.append(char(FXP_INIT));
    putU32(out, 3);
    return finish(std::move(out));
}

QByteArray open(quint32 id, const QByteArray& path)
{
    return open(id, path, OpenRead, 0);
}

QByteArray open(quint32 id, const QByteArray& path, quint32 flags, quint32 permissions)
{
    QByteArray out = start(FXP_OPEN, id);
    putString(out, path);
    putU32(out, flags);
    // Permissions 0 sends an empty attribute set (flags 0) rather than permissions 0.
    if (permissions == 0) {
        putU32(out, 0); // no attributes
    } else {
        putU32(out, ATTR_PERMISSIONS);
        putU32(out, permissions);
    }
    return finish(std::move(out));
}

QByteArray lstat(quint32 id, const QByteArray& path)
{
    return withOneString(FXP_LSTAT, id, path);
}

QByteArray fstat(quint32 id, const QByteArray& handle)
{
    return withOneString(FXP_FSTAT, id, handle);
}

QByteArray read(quint32 id, const QByteArray& handle, quint64 offset, quint32 length)
{
    QByteArray out = start(FXP_READ, id);
    putString(out, handle);
    putU64(out, offset);
    putU32(out, length);
    return finish(std::move(out));
}

QByteArray close(quint32 id, const QByteArray& handle)
{
    return withOneString(FXP_CLOSE, id, handle);
}

QByteArray write(quint32 id, const QByteArray& handle, quint64 offset, const char* data, quint32 length)
{
    QByteArray out = start(FXP_WRITE, id);
    putString(out, handle);
    putU64(out, offset);
    putU32(out, length);
    out.append(data, qsizetype(length));
    return finish(std::move(out));
}

QByteArray openDir(quint32 id, const QByteArray& path)
{
    return withOneString(FXP_OPENDIR, id, path);
}

QByteArray readDir(quint32 id, const QByteArray& handle)
{
    return withOneString(FXP_READDIR, id, handle);
}

QByteArray remove(quint32 id, const QByteArray& path)
{
    return withOneString(FXP_REMOVE, id, path);
}

std::optional<Reply> takeReply(const char* buffer, qsizetype available, qsizetype& consumed, QString& error)
{
    consumed = 0;
    error.clear();
    // Not even the length is here yet: nullopt with an empty error means wait for more.
    if (available < 4)
        return std::nullopt;
    Reader head(buffer, 4);
    const quint32 length = head.u32();
    // A zero length leaves no room for the type byte.
    if (length < 1 || length > MaxMessageBytes) {
        error = QStringLiteral("the peer sent a message of %1 bytes").arg(length);
        return std::nullopt;
    }
    // Refused as soon as its type is known, not after waiting for all of it.
    if (available > 4 && quint8(buffer[4]) == FXP_VERSION && length > MaxVersionBytes) {
        error = QStringLiteral("the peer sent a version message of %1 bytes").arg(length);
        return std::nullopt;
    }
    if (available - 4 < qsizetype(length))
        return std::nullopt;
    // The reader sees only this message's body, so a short body fails rather than reading into the
    // next message.
    Reader r(buffer + 4, qsizetype(length));
    Reply reply;
    reply.length = length;
    reply.type = r.u8();
    reply.id = r.u32();
    switch (reply.type) {
    case FXP_VERSION:
        break; // extensions follow; none is used
    case FXP_STATUS:
        reply.status = r.u32();
        // Version 3 servers may leave out the texts.
        if (r.ok() && qsizetype(length) > 9)
            reply.message = QString::fromUtf8(r.string());
        break;
    case FXP_HANDLE:
        reply.handle = r.string();
        if (reply.handle.size() > 256)
            error = QStringLiteral("the peer sent a handle of %1 bytes").arg(reply.handle.size());
        break;
    case FXP_DATA:
        // Not copied: valid only while `buffer` is unchanged.
        reply.data = r.rawString();
        break;
    case FXP_ATTRS:
        reply.attributes = r.attributes();
        break;
    case FXP_NAME: {
        // Each entry takes at least 12 bytes of the (bounded) message: the count cannot run away.
        const quint32 count = r.u32();
        for (quint32 i = 0; i < count && r.ok(); ++i) {
            NameEntry entry;
            entry.name = r.string();
            // Each entry needs at least 12 bytes (two string lengths and the attribute flags), so
            // `count` is bounded by the message length.
            r.string(); // the long name, for people
            entry.attributes = r.attributes();
            // A half-read entry is not kept. The malformed error below rejects the whole answer.
            if (r.ok())
                reply.names.push_back(std::move(entry));
        }
        break;
    }
    default:
        error = QStringLiteral("the peer sent a message of unexpected type %1").arg(reply.type);
        break;
    }
    if (!r.ok() && error.isEmpty())
        error = QStringLiteral("the peer sent a malformed message of type %1").arg(reply.type);
    if (!error.isEmpty())
        return std::nullopt;
    // Set only for a whole, accepted message. The caller drops exactly these bytes.
    consumed = 4 + qsizetype(length);
    return reply;
}

QString statusText(quint32 status)
{
    switch (status) {
    case 0: return QStringLiteral("no error");
    case 1: return QStringLiteral("end of file");
    case 2: return QStringLiteral("no such file");
    case 3: return QStringLiteral("permission denied");
    case 4: return QStringLiteral("failure");
    case 5: return QStringLiteral("bad message");
    case 6: return QStringLiteral("no connection");
    case 7: return QStringLiteral("connection lost");
    case 8: return QStringLiteral("operation not supported");
    case FX_NO_SUCH_PATH: return QStringLiteral("no such path");
    default: return QStringLiteral("status %1").arg(status);
    }
}

namespace {

// A status's message as a line of a log: no control character, and short.
QString shownMessage(const QString& message)
{
    constexpr qsizetype MaxShown = 200;
    // simplified() turns runs of whitespace, line feeds included, into single spaces. The loop
    // then blanks the remaining control and format characters.
    QString shown = message.left(MaxShown).simplified();
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char(' ');
    // Judged on the original length: a 250-character message shows its first 200 characters and
    // "...".
    if (message.size() > MaxShown)
        shown += QStringLiteral("...");
    return shown;
}

} // namespace

QString answerText(const Reply& reply)
{
    if (reply.type != FXP_STATUS)
        return QStringLiteral("unexpected answer");
    // An FX_OK where data, a handle or names were expected is reported as such, not as "no error".
    QString text = reply.status == FX_OK ? QStringLiteral("the instrument answered only \"done\", not what was asked for")
                                         : statusText(reply.status);
    // Most servers say the status's own words again: only what adds something is shown.
    const QString said = shownMessage(reply.message);
    // For example, status 2 with the message "No such file" adds nothing, while "disk offline" is
    // appended.
    if (!said.isEmpty() && said.compare(statusText(reply.status), Qt::CaseInsensitive) != 0)
        text += QStringLiteral(" (the instrument said: %1)").arg(said);
    return text;
}

QString typeText(const Attributes& attributes)
{
    if (!attributes.hasType())
        return QStringLiteral("unknown");
    switch (attributes.type()) {
    case TypeDirectory: return QStringLiteral("directory");
    case TypeRegular: return QStringLiteral("file");
    case TypeSymlink: return QStringLiteral("symlink");
    default: return QStringLiteral("special");
    }
}

qint64 sizeOf(const Attributes& attributes, qint64 missing)
{
    if (!attributes.hasSize())
        return missing;
    // Sizes above qint64's maximum are clamped to it rather than turning negative.
    return qint64(qMin<quint64>(attributes.size, quint64(std::numeric_limits<qint64>::max())));
}

namespace {

constexpr char16_t StandInBase = 0xDC00; // + the byte (0x80..0xFF)

bool isStandIn(const QString& text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    // Only U+DC80..U+DCFF: nameText makes these of bytes 0x80..0xFF. Bytes below 0x80 are always
    // valid UTF-8 and are never mapped.
    if (c < 0xDC80 || c > 0xDCFF)
        return false;
    // The low half of a surrogate pair is a character, not a stand-in.
    return i == 0 || !text[i - 1].isHighSurrogate();
}

// The length of the valid UTF-8 sequence at bytes[i], 0 when there is none.
int validSequence(const QByteArray& bytes, qsizetype i)
{
    const auto b = [&](qsizetype k) { return quint8(bytes[k]); };
    const quint8 lead = b(i);
    const qsizetype left = bytes.size() - i;
    const auto cont = [&](qsizetype k) { return k < bytes.size() && (b(k) & 0xC0) == 0x80; };
    if (lead < 0x80)
        return 1;
    // Leads 0xC0 and 0xC1 would only start overlong forms, so the two-byte range begins at 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && cont(i + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !cont(i + 1) || !cont(i + 2))
            return 0;
        const quint8 second = b(i + 1);
        // Rejecting ED A0..BF means valid UTF-8 never decodes to U+D800..U+DFFF, so fromUtf8
        // output never collides with the characters used for raw bytes.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F))
            return 0; // overlong, or a surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !cont(i + 1) || !cont(i + 2) || !cont(i + 3))
            return 0;
        const quint8 second = b(i + 1);
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
            return 0; // overlong, or past U+10FFFF
        return 4;
    }
    return 0;
}

} // namespace

QString nameText(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const int n = validSequence(bytes, i);
        if (n == 0) {
            // For example, byte 0xFF becomes U+DCFF, while 0xC3 0xA9 is valid and becomes "é".
            text.append(QChar(char16_t(StandInBase + quint8(bytes[i]))));
            ++i;
            continue;
        }
        text.append(QString::fromUtf8(bytes.constData() + i, n));
        i += n;
    }
    return text;
}

QByteArray nameBytes(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype plain = 0; // start of the run of characters not yet written
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isStandIn(text, i))
            continue;
        // The run of ordinary characters before this one goes through UTF-8, then the raw byte
        // itself. "a", U+DCFF, "b" gives the bytes 61 FF 62.
        bytes.append(QStringView(text).mid(plain, i - plain).toUtf8());
        bytes.append(char(text[i].unicode() - StandInBase));
        plain = i + 1;
    }
    bytes.append(QStringView(text).mid(plain).toUtf8());
    return bytes;
}

bool hasStandInBytes(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isStandIn(text, i))
            return true;
    return false;
}

QString shownName(const QString& text)
{
    QString shown;
    const auto hex = [](uint byte) { return QStringLiteral("\\x") + QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper(); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uint c = text[i].unicode();
        if (isStandIn(text, i))
            shown += hex(c - StandInBase);
        else if (c < 0x20 || c == 0x7F) // a NUL would end the line, a line feed split it
            shown += hex(c);
        else
            shown += text[i];
    }
    return shown;
}

QString replaceStandIns(const QString& text, QChar by)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i)
        if (isStandIn(text, i))
            out[i] = by;
    return out;
}

} // namespace sftpwire
