#include "instrument/link/SftpBatchDownload.h"

#include "instrument/link/ListedFile.h"
#include "instrument/link/LocalPartFile.h"
#include "instrument/link/SftpClient.h"
#include "instrument/link/SftpWire.h"

#include <QElapsedTimer>

#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>

using namespace sftpwire;

namespace {

// A wait for answers is cut into slices so that the abort check and the idle time-out run.
constexpr int WaitSliceMs = 50;

QString refused(const QString& path, const char* why)
{
    return SftpBatchDownload::RefusedPrefix + path + QStringLiteral(": ") + QLatin1String(why);
}

} // namespace

QString SftpBatchDownload::notFetched(const QString& path, const QString& type)
{
    if (type == QLatin1String("file"))
        return {};
    if (type == QLatin1String("directory"))
        return QStringLiteral("Could not download %1: it is a folder").arg(path);
    return refused(path, type == QLatin1String("symlink")   ? "it is a symbolic link, not a regular file"
                         : type == QLatin1String("special") ? "it is a device, FIFO or socket, not a regular file"
                                                            : "the instrument did not say what kind of file it is");
}

struct SftpBatchDownload::Run {
    enum class Step { Queued, Lstat, Open, Reading, Done };
    struct Transfer {
        Step step = Step::Queued;
        QString path;
        QByteArray handle; // may be empty: a handle of 0 bytes is still one
        bool handleOpen = false;
        SftpFileStamp listed; // what the listing (or our own LSTAT) told of the file
        bool verified = false; // the open handle's FSTAT told the same
        qint64 size = 0;   // the size listed: what is read, and all that may arrive
        qint64 asked = 0;  // bytes [0, asked) are asked for (or received)
        qint64 received = 0;
        bool probed = false; // the read that finds a file of size 0 empty went out
        int readsOut = 0;
        qint64 answers = 0; // answers to its reads so far
        std::unique_ptr<LocalPartFile> part;
        QString error;
    };
    enum class Kind { Lstat, Open, Fstat, Read, Close };
    struct Request {
        size_t transfer;
        Kind kind;
        qint64 offset = 0;
        quint32 length = 0;
    };

    SftpBatchDownload& owner;
    const std::vector<SftpDownload>& files;
    std::vector<Transfer> transfers;
    std::unordered_map<quint32, Request> out;
    QByteArray pending; // requests not sent yet
    // The handles the peer gave that are not closed yet, with the id of their CLOSE (0: none sent).
    std::map<QByteArray, quint32> heldHandles;
    // Set when the peer broke the protocol in a way that makes the stream unusable.
    QString streamFault;
    int active = 0;     // transfers between Queued and Done
    int readsOut = 0;
    size_t nextToStart = 0;
    size_t nextToReport = 0;
    qint64 lastProgress = -1;

    Run(SftpBatchDownload& o, const std::vector<SftpDownload>& f) : owner(o), files(f), transfers(f.size())
    {
        for (size_t i = 0; i < files.size(); ++i)
            transfers[i].path = files[i].remotePath;
    }

    void ask(size_t t, Kind kind, const QByteArray& message, quint32 id, qint64 offset = 0, quint32 length = 0)
    {
        pending.append(message);
        out.emplace(id, Request{t, kind, offset, length});
    }
    quint32 nextId() { return owner._nextId++; }

    void start(size_t t)
    {
        Transfer& x = transfers[t];
        ++active;
        if (files[t].listed && files[t].listed->size >= 0) {
            // The listing told what the file is: it is opened at once, and read only when the
            // open handle tells the same.
            x.listed = *files[t].listed;
            return openFile(t);
        }
        x.step = Step::Lstat;
        const quint32 id = nextId();
        ask(t, Kind::Lstat, lstat(id, nameBytes(x.path)), id);
    }

    void openFile(size_t t)
    {
        Transfer& x = transfers[t];
        x.step = Step::Open;
        const quint32 id = nextId();
        ask(t, Kind::Open, open(id, nameBytes(x.path)), id);
    }

    void finish(size_t t, const QString& error)
    {
        Transfer& x = transfers[t];
        if (x.step == Step::Done)
            return;
        x.error = error;
        if (!error.isEmpty() && x.part)
            x.part->discard();
        x.part.reset();
        if (x.handleOpen) {
            // Its answer is taken and dropped; a read-only handle has nothing to lose.
            const quint32 id = nextId();
            ask(t, Kind::Close, close(id, x.handle), id);
            heldHandles[x.handle] = id;
            x.handle.clear();
            x.handleOpen = false;
        }
        x.step = Step::Done;
        --active;
    }

    // The rest of one read: [offset, offset + length) of transfer t.
    void askRead(size_t t, qint64 offset, quint32 length)
    {
        Transfer& x = transfers[t];
        const quint32 id = nextId();
        ask(t, Kind::Read, read(id, x.handle, quint64(offset), length), id, offset, length);
        ++x.readsOut;
        ++readsOut;
    }

    void askReads()
    {
        for (size_t t = nextToReport; t < nextToStart && readsOut < owner.readsInFlight; ++t) {
            Transfer& x = transfers[t];
            if (x.step != Step::Reading)
                continue;
            if (x.size == 0 && !x.probed) {
                // One byte is asked of an empty file: an answer means it was not empty after all.
                x.probed = true;
                askRead(t, 0, 1);
            }
            while (x.asked < x.size && readsOut < owner.readsInFlight) {
                const qint64 rest = x.size - x.asked;
                quint32 length = quint32(qMin<qint64>(rest, owner.readChunk));
                const qint64 offset = x.asked;
                x.asked += length;
                // The last read asks for one byte more: it comes only when the file grew.
                if (x.asked == x.size)
                    ++length;
                askRead(t, offset, length);
            }
        }
    }

    void onLstat(size_t t, const Reply& reply)
    {
        Transfer& x = transfers[t];
        if (reply.type != FXP_ATTRS)
            return finish(t, QStringLiteral("Could not open %1: %2").arg(x.path, answerText(reply)));
        // Checked before opening: opening a FIFO or a link to one would block the peer.
        if (const QString why = notFetched(x.path, typeText(reply.attributes)); !why.isEmpty())
            return finish(t, why);
        if (!reply.attributes.hasSize() || reply.attributes.size > quint64(std::numeric_limits<qint64>::max()))
            return finish(t, refused(x.path, "the instrument did not announce its size"));
        x.listed = listedfile::stampOf(reply.attributes);
        openFile(t);
    }

    void onOpen(size_t t, const Reply& reply)
    {
        Transfer& x = transfers[t];
        if (reply.type != FXP_HANDLE)
            return finish(t, QStringLiteral("Could not open %1: %2").arg(x.path, answerText(reply)));
        // A handle the peer still held when it took this OPEN (not closed, or closed by a request
        // sent after it) belongs to another file: their reads would mix, and closing one would
        // close the other.
        if (const auto held = heldHandles.find(reply.handle);
            held != heldHandles.end() && (held->second == 0 || held->second > reply.id)) {
            streamFault = QStringLiteral("the instrument gave one handle to two open files");
            return;
        }
        heldHandles[reply.handle] = 0;
        x.handle = reply.handle;
        x.handleOpen = true;
        x.size = x.listed.size;
        x.part = std::make_unique<LocalPartFile>();
        QString error;
        if (!x.part->create(files[t].localPath, error))
            return finish(t, error);
        // The FSTAT of the handle goes out with its first reads (askReads adds them to the same
        // send): the bytes are kept only when it tells the file that was listed, so the check
        // costs no round trip of its own.
        x.step = Step::Reading;
        const quint32 id = nextId();
        ask(t, Kind::Fstat, fstat(id, x.handle), id);
    }

    void onFstat(size_t t, const Reply& reply)
    {
        Transfer& x = transfers[t];
        if (x.step != Step::Reading)
            return; // the file already failed
        if (reply.type != FXP_ATTRS)
            return finish(t, QStringLiteral("Could not read %1: %2").arg(x.path, answerText(reply)));
        // The handle is what is read: whatever the path led to when it was opened (a folder of its
        // path swapped for a link, say), only the file the listing told of is kept.
        if (const QString why = listedfile::notTheListedFile(reply.attributes, x.listed); !why.isEmpty())
            return finish(t, RefusedPrefix + x.path + QStringLiteral(": it is not the file that was listed (") + why +
                                 QLatin1Char(')'));
        x.verified = true;
        completeIfDone(t);
    }

    void onRead(size_t t, const Request& request, const Reply& reply)
    {
        Transfer& x = transfers[t];
        --x.readsOut;
        --readsOut;
        if (x.step != Step::Reading)
            return; // the file already failed
        if (++x.answers > x.size / qMax<qint64>(owner.minAnswerBytes, 1) + owner.answerSlack)
            return finish(t, QStringLiteral("Could not download %1: the instrument sends it too slowly (%2 answers for %3 bytes)")
                                 .arg(x.path).arg(x.answers).arg(x.size));
        if (reply.type == FXP_STATUS) {
            if (reply.status == FX_EOF && request.offset >= x.size)
                return completeIfDone(t);
            if (reply.status == FX_EOF)
                return finish(t, QStringLiteral("Could not download %1: it ended after %2 of the %3 bytes it was listed with")
                                     .arg(x.path).arg(request.offset).arg(x.size));
            return finish(t, QStringLiteral("Could not read %1: %2").arg(x.path, answerText(reply)));
        }
        if (reply.type != FXP_DATA)
            return finish(t, QStringLiteral("Could not read %1: %2").arg(x.path, answerText(reply)));
        const qint64 n = reply.data.size();
        if (n == 0 || n > qint64(request.length))
            return finish(t, QStringLiteral("Could not read %1: the instrument answered %2 bytes to a read of %3")
                                 .arg(x.path).arg(n).arg(request.length));
        if (request.offset + n > x.size)
            return finish(t, QStringLiteral("Could not download %1: it grew beyond the %2 bytes it was listed with")
                                 .arg(x.path).arg(x.size));
        QString error;
        if (!x.part->writeAt(request.offset, reply.data.constData(), n, error))
            return finish(t, error);
        x.received += n;
        // A short answer: the rest of that read is asked for again (the extra byte of the last
        // read is not, once every announced byte is there).
        const qint64 end = request.offset + n;
        const qint64 wanted = request.offset + qint64(request.length);
        if (end < wanted && end < x.size)
            askRead(t, end, quint32(wanted - end));
        completeIfDone(t);
    }

    void completeIfDone(size_t t)
    {
        Transfer& x = transfers[t];
        if (x.step != Step::Reading || !x.verified || x.readsOut > 0 || x.asked < x.size || (x.size == 0 && !x.probed))
            return;
        if (x.received != x.size)
            return finish(t, QStringLiteral("Could not download %1: only %2 of the %3 bytes it was listed with arrived")
                                 .arg(x.path).arg(x.received).arg(x.size));
        QString error;
        if (!x.part->commit(x.size, error))
            return finish(t, error);
        finish(t, QString());
    }

    // False for an answer to no request.
    bool onReply(const Reply& reply)
    {
        const auto it = out.find(reply.id);
        if (it == out.end())
            return false;
        const Request request = it->second;
        out.erase(it);
        switch (request.kind) {
        case Kind::Lstat: onLstat(request.transfer, reply); break;
        case Kind::Open: onOpen(request.transfer, reply); break;
        case Kind::Fstat: onFstat(request.transfer, reply); break;
        case Kind::Read: onRead(request.transfer, request, reply); break;
        case Kind::Close:
            std::erase_if(heldHandles, [&](const auto& held) { return held.second == reply.id; });
            break;
        }
        return true;
    }

    // Every file not yet done fails with the text made of its path.
    void failAll(const std::function<QString(const QString&)>& error)
    {
        for (size_t t = nextToReport; t < transfers.size(); ++t)
            if (transfers[t].step != Step::Done) {
                if (transfers[t].step == Step::Queued)
                    ++active;
                finish(t, error(transfers[t].path));
            }
        nextToStart = transfers.size();
    }

    void report(const std::function<void(size_t, const QString&)>& done)
    {
        while (nextToReport < transfers.size()) {
            const size_t t = nextToReport;
            Transfer& x = transfers[t];
            if (owner.progress && (x.step == Step::Reading || (x.step == Step::Done && x.error.isEmpty()))) {
                const qint64 got = x.step == Step::Done ? x.size : x.received;
                if (got != lastProgress) {
                    lastProgress = got;
                    owner.progress(t, got, x.size);
                }
            }
            if (x.step != Step::Done)
                return;
            ++nextToReport;
            lastProgress = -1;
            done(t, x.error);
        }
    }
};

QString SftpBatchDownload::stoppedAnswering(int idleTimeoutMs)
{
    return StoppedAnswering + QStringLiteral(" (nothing came for %1 s)").arg(double(idleTimeoutMs) / 1000.0);
}

QString SftpBatchDownload::answerNotEnded(int idleTimeoutMs)
{
    return StoppedAnswering + QStringLiteral(" (an answer it began did not end within %1 s)").arg(double(idleTimeoutMs) / 1000.0);
}

bool SftpBatchDownload::handshake(QString& error)
{
    // The single-request client's agreement: one bound in size and in time for every channel.
    SftpClient client(_stream);
    client.idleTimeoutMs = idleTimeoutMs;
    client.abortRequested = abortRequested;
    const bool agreed = client.handshake(error);
    _broken = !agreed;
    _silent = client.peerWentSilent();
    _refused = client.answerRefused();
    _aborted = client.aborted();
    return agreed;
}

void SftpBatchDownload::run(const std::vector<SftpDownload>& files, const std::function<void(size_t, const QString&)>& done)
{
    if (_broken) {
        for (size_t i = 0; i < files.size(); ++i)
            done(i, QStringLiteral("The SFTP connection is not usable"));
        return;
    }
    Run r(*this, files);
    // Stays set when `done` throws with answers still owed.
    _broken = true;
    _silent = _aborted = _refused = false;
    // Answers are parsed where they arrived; the unparsed rest moves to the front only when a
    // whole message might not fit behind it.
    std::vector<char> buffer(2 * MaxMessageBytes);
    qsizetype begin = 0;
    qsizetype end = 0;
    QElapsedTimer idle;
    idle.start();
    // The answer at the front of the buffer must end within the idle time-out of its first bytes:
    // a trickle of it would otherwise hold every file behind it. Checked once per receive, not
    // per byte.
    QElapsedTimer frontAnswer;
    bool frontBegun = false;
    QString streamError;
    for (;;) {
        while (r.active < filesInFlight && r.nextToStart < files.size())
            r.start(r.nextToStart++);
        r.askReads();
        if (!r.pending.isEmpty()) {
            if (!_stream.send(r.pending, streamError))
                break;
            r.pending.clear();
        }
        r.report(done);
        if (r.nextToReport == files.size() && r.out.empty()) {
            _broken = false;
            return;
        }
        if (r.out.empty()) {
            // Files not done with nothing asked for them would wait for ever.
            streamError = QStringLiteral("the download stalled");
            break;
        }
        if (qsizetype(buffer.size()) - begin < qsizetype(MaxMessageBytes) + 4) {
            std::memmove(buffer.data(), buffer.data() + begin, size_t(end - begin));
            end -= begin;
            begin = 0;
        }
        const qint64 n = _stream.receive(buffer.data() + end, qint64(buffer.size()) - end, WaitSliceMs, streamError);
        if (n < 0)
            break;
        if (n > 0)
            idle.restart();
        end += qsizetype(n);
        QString wireError;
        bool tookAnswer = false;
        for (;;) {
            qsizetype used = 0;
            const std::optional<Reply> reply = takeReply(buffer.data() + begin, end - begin, used, wireError);
            if (!reply)
                break;
            if (!r.onReply(*reply)) {
                wireError = QStringLiteral("the instrument answered a request that was not made");
                break;
            }
            if (!r.streamFault.isEmpty()) {
                wireError = r.streamFault;
                break;
            }
            begin += used;
            tookAnswer = true;
        }
        if (!wireError.isEmpty()) {
            _refused = true;
            streamError = wireError;
            break;
        }
        if (begin == end) {
            begin = end = 0;
            frontBegun = false;
        } else if (!frontBegun || tookAnswer) {
            frontBegun = true;
            frontAnswer.restart();
        }
        if (abortRequested && abortRequested()) {
            _aborted = true;
            r.failAll([](const QString&) { return QStringLiteral("Aborted"); });
            r.report(done);
            return; // answers are still owed: the stream stays marked as broken
        }
        if (n == 0 && idleTimeoutMs > 0 && idle.elapsed() > idleTimeoutMs) {
            _silent = true;
            streamError = stoppedAnswering(idleTimeoutMs);
            break;
        }
        if (frontBegun && idleTimeoutMs > 0 && frontAnswer.elapsed() > idleTimeoutMs) {
            _silent = true;
            streamError = answerNotEnded(idleTimeoutMs);
            break;
        }
    }
    // The stream failed: every file not yet done fails with the reason.
    if (streamError.contains(StoppedAnswering))
        _silent = true; // it took no more of our requests
    r.failAll([&](const QString& path) { return QStringLiteral("Could not read %1: %2").arg(path, streamError); });
    r.report(done);
}
