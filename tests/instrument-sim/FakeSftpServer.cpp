/*
 * Serves SFTP version 3 requests from the in-memory `entries` map, answering through a byte stream
 * rather than a socket. `send()` collects bytes and cuts them into length-prefixed messages. Each
 * message goes to `handle()`, which applies the cross-request tricks (forced OK, an answer moved
 * to an earlier id, the trickle start) and leaves the rest to `answer()`, one case per request
 * type. Answers pile up in `_out`, and `receive()` hands them out in whole, trickled or silent
 * form. Handles live in `_handles` (handle to entry path), and `_listed` marks which of them are
 * folders.
 */
#include "tests/instrument-sim/FakeSftpServer.h"

#include <QThread>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The server's side of the messages (written here again, not taken from the client's code, so
// that one mistake cannot hide itself on both sides).
void putU32(QByteArray& out, quint32 v)
{
    // Big-endian, as the protocol frames numbers: 0x01020304 goes out as the bytes 01 02 03 04.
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
    // Four-byte length first, then the raw bytes, with no terminator.
    putU32(out, quint32(s.size()));
    out.append(s);
}
quint32 getU32(const QByteArray& in, qsizetype& at)
{
    // A truncated field reads as 0 and leaves `at` where it was, so a short message decodes with
    // zero fields instead of reading past the buffer.
    if (at + 4 > in.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(in.constData() + at);
    at += 4;
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}
quint64 getU64(const QByteArray& in, qsizetype& at)
{
    const quint64 high = getU32(in, at);
    return high << 32 | getU32(in, at);
}
QByteArray getString(const QByteArray& in, qsizetype& at)
{
    // The length is taken as sent. `mid` clamps to the bytes present, but `at` still moves by the
    // full length, so any later field of a lying message reads as 0 or empty.
    const quint32 length = getU32(in, at);
    const QByteArray s = in.mid(at, qsizetype(length));
    at += qsizetype(length);
    return s;
}

QByteArray message(quint8 type, quint32 id, const QByteArray& body)
{
    QByteArray out;
    // The length counts the type byte and the id as well as the body: a 10-byte body gives 15, so
    // 19 bytes go on the wire.
    putU32(out, quint32(5 + body.size()));
    out.append(char(type));
    putU32(out, id);
    out.append(body);
    return out;
}

// STATUS (101) carries the code, a message and a language tag; callers use 0 for OK, 1 for end of
// file or folder, 2 for a missing path, 4 for failure and 8 for an unsupported request.
QByteArray status(quint32 id, quint32 code, const QByteArray& text = "text")
{
    QByteArray body;
    putU32(body, code);
    putString(body, text);
    putString(body, "en");
    return message(101, id, body);
}

QByteArray attributesOf(const FakeSftpServer::Entry& e)
{
    using Type = FakeSftpServer::Entry::Type;
    QByteArray body;
    // The flags announce size, uid/gid, permissions and times, and the fields below follow in that
    // order.
    putU32(body, 0x1 | 0x2 | 0x4 | 0x8);
    // A link reports the length of its target text. Any other entry reports `announced` when it is
    // set, otherwise its data size: a device says 0 though its reads never end, and a folder says
    // 4096.
    const qint64 size = e.type == Type::Symlink ? e.target.size() : e.announced >= 0 ? e.announced : e.data.size();
    putU64(body, quint64(size));
    putU32(body, 0);
    putU32(body, 0);
    // The mode carries the POSIX file-type bits as well as the permissions, so a client can tell a
    // link, device or FIFO from a regular file without the long name.
    quint32 mode = 0100644;
    switch (e.type) {
    case Type::Regular: mode = 0100644; break;
    case Type::Directory: mode = 0040755; break;
    case Type::Symlink: mode = 0120777; break;
    case Type::Device: mode = 0020666; break;
    case Type::Fifo: mode = 0010644; break;
    }
    putU32(body, mode);
    // Access and modification time are both the entry's `mtime`.
    putU32(body, e.mtime);
    putU32(body, e.mtime);
    return body;
}

// A NAME answer of the entries (name, attributes).
QByteArray names(quint32 id, const std::vector<std::pair<QByteArray, QByteArray>>& entries)
{
    QByteArray body;
    putU32(body, quint32(entries.size()));
    for (const auto& [name, attributes] : entries) {
        putString(body, name);
        // Every entry gets the same regular-file long name, whatever its type, so only the
        // attributes tell the types apart.
        putString(body, "-rw-r--r-- 1 0 0 " + name);
        body.append(attributes);
    }
    return message(104, id, body);
}

} // namespace

// Each add replaces any entry at that path and takes the next `mtime` (from 1000 up), so entries
// added later look newer.
void FakeSftpServer::addFile(const QString& path, const QByteArray& bytes)
{
    Entry e;
    e.data = bytes;
    e.mtime = _nextMtime++;
    entries[path] = e;
}

void FakeSftpServer::addLink(const QString& path, const QString& target)
{
    Entry e;
    e.type = Entry::Type::Symlink;
    e.target = target;
    e.mtime = _nextMtime++;
    entries[path] = e;
}

void FakeSftpServer::addDevice(const QString& path)
{
    Entry e;
    e.type = Entry::Type::Device;
    e.endless = true;
    e.announced = 0;
    e.mtime = _nextMtime++;
    entries[path] = e;
}

void FakeSftpServer::addFifo(const QString& path)
{
    Entry e;
    e.type = Entry::Type::Fifo;
    e.announced = 0;
    e.mtime = _nextMtime++;
    entries[path] = e;
}

void FakeSftpServer::addDir(const QString& path)
{
    Entry e;
    e.type = Entry::Type::Directory;
    e.announced = 4096;
    e.mtime = _nextMtime++;
    entries[path] = e;
}

// Links are followed by their target text as a key, with no joining to the link's folder. An entry
// met at depth 9 or deeper gives nullptr, so at most eight link hops are followed and a loop
// (a→b→a) resolves like a missing path.
const FakeSftpServer::Entry* FakeSftpServer::resolve(const QString& path, int depth) const
{
    const auto it = entries.find(path);
    if (it == entries.end() || depth > 8)
        return nullptr;
    if (it->second.type == Entry::Type::Symlink)
        return resolve(it->second.target, depth + 1);
    return &it->second;
}

// Only whole messages are handled. With 10 bytes buffered and a length field of 15, everything
// waits in `_in` for more bytes. The result is always true and `error` is never set.
bool FakeSftpServer::send(const QByteArray& bytes, QString&)
{
    _in.append(bytes);
    for (;;) {
        qsizetype at = 0;
        if (_in.size() < 4)
            break;
        const quint32 length = getU32(_in, at);
        if (_in.size() < 4 + qsizetype(length))
            break;
        // `handle` gets the message without its length, starting at the type byte.
        const QByteArray one = _in.mid(4, qsizetype(length));
        _in.remove(0, 4 + qsizetype(length));
        handle(one);
    }
    return true;
}

qint64 FakeSftpServer::receive(char* buffer, qint64 capacity, int timeoutMs, QString& error)
{
    // Trickle mode: once the bytes due at once are gone, every call sleeps up to TrickleMs (less
    // if the caller's timeout is shorter) and gives a single byte. The clock starts at the first
    // trickled byte and never resets.
    if (_untrickled == 0 && !_out.isEmpty()) {
        QThread::msleep(ulong(std::clamp(timeoutMs, 0, TrickleMs)));
        if (!_tricklingSince.isValid())
            _tricklingSince.start();
        if (_tricklingSince.elapsed() > SilentGiveUpMs) {
            error = QStringLiteral("the test server gave up trickling to a client that takes it");
            return -1;
        }
        buffer[0] = _out[0];
        _out.remove(0, 1);
        return 1;
    }
    // Queued answers still go out while silent. Only an empty queue sleeps the whole timeout and
    // reports 0 bytes, until SilentGiveUpMs after the first unanswered READ.
    if (_out.isEmpty() && silent()) {
        // Nothing comes: the wait takes its time, as a real stream's would.
        QThread::msleep(ulong(std::max(timeoutMs, 0)));
        if (_silentSince.elapsed() > SilentGiveUpMs) {
            error = QStringLiteral("the test server gave up waiting for the client to give up");
            return -1;
        }
        return 0;
    }
    // The bytes queued before the trickle point go out whole: with `_untrickled` at 30 and room
    // for 4096, 30 bytes come, `_untrickled` drops to 0 and the next call trickles. An empty queue
    // returns 0 at once, without waiting.
    const qint64 n = std::min<qint64>(capacity, _untrickled >= 0 ? _untrickled : _out.size());
    if (_untrickled > 0)
        _untrickled -= n;
    std::memcpy(buffer, _out.constData(), size_t(n));
    _out.remove(0, qsizetype(n));
    return n;
}

// Handles are a decimal counter padded with 'h' to `handleBytes` and never reused: handleBytes 5
// and counter 7 give "7hhhh". `everyHandle` overrides them all.
QByteArray FakeSftpServer::newHandle()
{
    if (everyHandle)
        return *everyHandle;
    QByteArray h = QByteArray::number(_nextHandle++);
    if (handleBytes > h.size())
        h += QByteArray(handleBytes - h.size(), 'h');
    return h;
}

// Only direct children qualify: for "/p", "/p/a.raw" is listed as "a.raw", while "/p/sub/x" and
// "/p/" itself are skipped. They come in path order, all in one NAME answer, with links described
// as links.
QByteArray FakeSftpServer::listing(quint32 id, const QString& folder) const
{
    std::vector<std::pair<QByteArray, QByteArray>> found;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const auto& [path, entry] : entries) {
        if (!path.startsWith(prefix) || path.size() == prefix.size() || path.indexOf(QLatin1Char('/'), prefix.size()) >= 0)
            continue;
        found.emplace_back(path.mid(prefix.size()).toUtf8(), attributesOf(entry));
    }
    return names(id, found);
}

void FakeSftpServer::handle(const QByteArray& m)
{
    // Once silent, every request is dropped, not only READs.
    if (silent())
        return;
    // Where this request's answer starts in `_out`; both the id rewrite and the trickle point work
    // from this offset.
    const qsizetype before = _out.size();
    const quint8 type = quint8(m[0]);
    // The forced OK goes to the request's own id, without looking at anything else in it.
    if (okStatusTo != 0 && type == okStatusTo) {
        qsizetype at = 1;
        const quint32 id = getU32(m, at);
        log << QStringLiteral("OK to %1").arg(type);
        _out.append(status(id, 0, okStatusMessage));
    } else {
        answer(m);
    }
    if (type != 1) { // INIT's id field is the version
        qsizetype at = 1;
        const quint32 id = getU32(m, at);
        // The answer's id follows its length and type.
        if (answerEarlierIdAgain && _lastId && _out.size() >= before + 9) {
            answerEarlierIdAgain = false;
            for (int i = 0; i < 4; ++i)
                _out[before + 5 + i] = char(quint8(*_lastId >> (24 - 8 * i)));
        }
        // The next request's earlier id is this request's own id, even when its answer was just
        // relabelled.
        _lastId = id;
    }
    // Set only once. Answers queued before the first answer of that type go out whole, and since
    // `receive` only brings `_untrickled` down to 0, every byte after it trickles.
    if (trickleAnswersTo != 0 && type == trickleAnswersTo && _untrickled < 0 && _out.size() > before)
        _untrickled = before;
}

void FakeSftpServer::answer(const QByteArray& m)
{
    qsizetype at = 1;
    const quint8 type = quint8(m[0]);
    const quint32 id = getU32(m, at);
    switch (type) {
    case 1: { // INIT: the id field is the version
        log << QStringLiteral("INIT %1").arg(id);
        QByteArray extensions;
        if (versionExtensionBytes > 0) {
            putString(extensions, "padding@fake");
            putString(extensions, QByteArray(versionExtensionBytes, 'x'));
        }
        // `afterVersion` is appended raw, outside any framing, right behind the VERSION message.
        _out.append(message(2, version, extensions) + afterVersion);
        return;
    }
    case 11: { // OPENDIR
        const QString path = QString::fromUtf8(getString(m, at));
        log << QStringLiteral("OPENDIR ") + path;
        const Entry* e = resolve(path);
        // Links are followed first. A missing path answers 2 and anything that is not a folder
        // answers 4.
        if (e == nullptr || e->type != Entry::Type::Directory) {
            _out.append(status(id, e == nullptr ? 2 : 4));
            return;
        }
        const QByteArray h = newHandle();
        _handles[h] = path;
        // An entry in `_listed` is what makes a handle a folder handle; READDIR on a file handle
        // fails.
        _listed[h] = false;
        QByteArray body;
        putString(body, h);
        _out.append(message(102, id, body));
        return;
    }
    case 12: { // READDIR
        const QByteArray h = getString(m, at);
        const auto it = _handles.find(h);
        log << QStringLiteral("READDIR ") + (it != _handles.end() ? it->second : QStringLiteral("?"));
        // Counted before any check, so failed READDIRs and the reads of every folder all add to
        // the give-up limit below.
        ++_folderReads;
        if (it == _handles.end() || !_listed.contains(h)) {
            _out.append(status(id, 4));
            return;
        }
        if ((endlessEmptyNames || endlessDots || endlessNameBytes > 0) && _folderReads > endlessGiveUpAnswers) {
            _out.append(status(id, 1));
            return;
        }
        if (endlessEmptyNames) {
            _out.append(names(id, {}));
            return;
        }
        if (endlessDots) {
            Entry folder;
            folder.type = Entry::Type::Directory;
            _out.append(names(id, {{".", attributesOf(folder)}}));
            return;
        }
        if (endlessNameBytes > 0) {
            Entry file;
            std::vector<std::pair<QByteArray, QByteArray>> answer;
            // `leftJustified` pads but does not cut: with 4 bytes the 12th name is "12nn", while a
            // number longer than the width comes out whole.
            for (int i = 0; i < endlessNamesPerAnswer; ++i)
                answer.emplace_back(QByteArray::number(++_endlessNames).leftJustified(endlessNameBytes, 'n'), attributesOf(file));
            _out.append(names(id, answer));
            return;
        }
        // The first READDIR on a handle sends the whole listing; every later one gets end of
        // folder.
        if (std::exchange(_listed[h], true)) {
            _out.append(status(id, 1));
            return;
        }
        _out.append(listing(id, it->second));
        return;
    }
    case 7: { // LSTAT
        const QString path = QString::fromUtf8(getString(m, at));
        log << QStringLiteral("LSTAT ") + path;
        // Once only, a STATUS for an id no request used goes out ahead of the real answer.
        if (std::exchange(answerUnaskedId, false))
            _out.append(status(0x7fffffffu, 0));
        const auto it = entries.find(path);
        // LSTAT does not follow links, so a link reports its own mode and the length of its target
        // text.
        _out.append(it == entries.end() ? status(id, 2) : message(105, id, attributesOf(it->second)));
        return;
    }
    case 3: { // OPEN
        const QString path = QString::fromUtf8(getString(m, at));
        log << QStringLiteral("OPEN ") + path;
        QString opened = path;
        // The path the client checked is opened as another entry, like a file swapped in between.
        if (const auto swap = swapOnOpen.find(path); swap != swapOnOpen.end())
            opened = swap->second;
        const Entry* e = resolve(opened);
        if (e == nullptr) {
            _out.append(status(id, 2));
            return;
        }
        // The request is left without any answer.
        if (e->type == Entry::Type::Fifo)
            return; // blocks, waiting for a writer that never comes
        if (e->type == Entry::Type::Directory) {
            _out.append(status(id, 4));
            return;
        }
        const QByteArray h = newHandle();
        // The handle is recorded under the path of the entry the links led to, so FSTAT and READ
        // see the target, not the link.
        for (const auto& [key, value] : entries)
            if (&value == e)
                _handles[h] = key;
        // Counts file handles only; OPENDIR does not update the peak.
        maxOpenHandles = std::max(maxOpenHandles, int(_handles.size()));
        QByteArray body;
        putString(body, h);
        _out.append(message(102, id, body));
        return;
    }
    case 8: { // FSTAT
        const QByteArray h = getString(m, at);
        const auto it = _handles.find(h);
        log << QStringLiteral("FSTAT ") + (it != _handles.end() ? it->second : QStringLiteral("?"));
        _out.append(it == _handles.end() ? status(id, 4) : message(105, id, attributesOf(entries.at(it->second))));
        return;
    }
    case 5: { // READ
        const QByteArray h = getString(m, at);
        const quint64 offset = getU64(m, at);
        const quint32 length = getU32(m, at);
        const auto it = _handles.find(h);
        log << QStringLiteral("READ %1 %2 %3").arg(it != _handles.end() ? it->second : QStringLiteral("?")).arg(offset).arg(length);
        // Every READ counts, including those after the limit. With silentAfterReads 2, reads 1 and
        // 2 are answered and from the third on nothing is, and the give-up clock starts at the
        // first unanswered one.
        if (silentAfterReads >= 0 && ++_reads > silentAfterReads) {
            if (!_silentSince.isValid())
                _silentSince.start();
            return;
        }
        if (it == _handles.end()) {
            _out.append(status(id, 4));
            return;
        }
        const Entry& e = entries.at(it->second);
        // A device yields `n` zero bytes at any offset. A regular file yields at most `n` bytes
        // from the offset: with 5000 bytes, a read of 4097 at 4097 returns 903, and a read at 5000
        // or beyond returns end of file.
        qint64 n = length;
        if (maxReadAnswer > 0)
            n = std::min<qint64>(n, maxReadAnswer);
        QByteArray body;
        if (e.endless) {
            putString(body, QByteArray(n, '\0'));
        } else if (qint64(offset) >= e.data.size()) {
            _out.append(status(id, 1));
            return;
        } else {
            putString(body, e.data.mid(qsizetype(offset), qsizetype(std::min<qint64>(n, e.data.size() - qint64(offset)))));
        }
        _out.append(message(103, id, body));
        return;
    }
    case 4: { // CLOSE
        const QByteArray h = getString(m, at);
        const auto it = _handles.find(h);
        log << QStringLiteral("CLOSE ") + (it != _handles.end() ? it->second : QStringLiteral("?"));
        if (it == _handles.end()) {
            _out.append(status(id, 4));
            return;
        }
        _handles.erase(it);
        // Closing also clears the folder mark, so a reused handle value would start unlisted.
        _listed.erase(h);
        _out.append(status(id, 0));
        return;
    }
    default:
        // Any request type not handled above is answered as unsupported.
        _out.append(status(id, 8));
        return;
    }
}
