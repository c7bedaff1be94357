#include "instrument/link/LibsshSftp.h"

#include "common/UserPrompter.h"
#include "instrument/link/ListedFile.h"
#include "instrument/link/SftpFolderListing.h"
#include "instrument/link/SftpWire.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <vector>

using namespace sftpwire;
using listedfile::stampOf;

namespace {

constexpr quint32 ReadChunk = 128 * 1024; // bytes per read of a text
constexpr qint64 WriteChunk = 64 * 1024;
// A created file's permissions (rw-r--r--).
constexpr quint32 CreatedFileMode = 0644;
// The ids of downloads that share the channel of the session's own requests: far above any those
// reach, so an answer can never be taken for the other's.
constexpr quint32 SharedChannelFirstId = 0x80000000u;

bool noSuchFile(const Reply& reply)
{
    return reply.type == FXP_STATUS && (reply.status == FX_NO_SUCH_FILE || reply.status == FX_NO_SUCH_PATH);
}

} // namespace

LibsshSftp::LibsshSftp()
{
    _sinceHeartbeat.start();
    // Every wait for the peer, the library's own steps included, keeps the caller's heartbeat.
    const auto aborting = [this] { return heartbeat(); };
    _connection.abortRequested = aborting;
    _channel.abortRequested = aborting;
    _downloadChannel.abortRequested = aborting;
}

LibsshSftp::~LibsshSftp() { Disconnect(); }

void LibsshSftp::closeAll()
{
    // Handles still open on the peer go with its session: closing them one by one would wait for
    // answers a silent peer never sends.
    _downloader.reset();
    _downloadChannel.close();
    _client.reset();
    _channel.close();
    _handles.clear();
}

void LibsshSftp::Disconnect()
{
    closeAll();
    _connection.close();
}

int LibsshSftp::fail(const QString& text)
{
    _lastError = text;
    return 0;
}

bool LibsshSftp::ready()
{
    _stopped = _linkLost && _lostToStop;
    if (_client)
        return true;
    _lastError = _linkLost ? QStringLiteral("The link to the instrument was given up: %1").arg(_lostReason)
                           : QStringLiteral("The SFTP connection is not open");
    return false;
}

void LibsshSftp::loseLink(const QString& reason, bool givenUp, bool refused)
{
    closeAll();
    _linkLost = true;
    _givenUp = _givenUp || givenUp || refused;
    _lostToStop = _lostToStop || (givenUp && _stopped);
    _lostToRefusal = _lostToRefusal || refused;
    _lostReason = reason;
}

std::optional<Reply> LibsshSftp::request(const QString& what, const std::function<QByteArray(quint32 id)>& message)
{
    if (!ready())
        return std::nullopt;
    _client->idleTimeoutMs = IdleTimeoutMs;
    _channel.waitLimitMs = waitLimitMs();
    QString error;
    std::optional<Reply> reply = _client->call(message, error);
    if (reply)
        return reply;
    requestFailed(what, error);
    return std::nullopt;
}

void LibsshSftp::requestFailed(const QString& what, const QString& error)
{
    // A request that could not even be sent was given up by the channel itself: a Stop or a
    // silent peer there gives the link up as one in the client does.
    const bool aborted = _client->aborted() || _channel.aborted();
    // An answer that broke the protocol gives the link up as well: a peer that sent one is not
    // asked again on a new link for each step of the operation.
    loseLink(error, aborted || _client->peerWentSilent() || _channel.peerWentSilent(), _client->answerRefused());
    _lastError = aborted ? error : QStringLiteral("%1: %2").arg(what, error);
}

std::optional<std::vector<Reply>> LibsshSftp::requestTogether(const QString& what,
                                                              const std::vector<std::function<QByteArray(quint32 id)>>& messages)
{
    if (!ready())
        return std::nullopt;
    _client->idleTimeoutMs = IdleTimeoutMs;
    _channel.waitLimitMs = waitLimitMs();
    QString error;
    std::optional<std::vector<Reply>> replies = _client->callTogether(messages, error);
    if (replies)
        return replies;
    requestFailed(what, error);
    return std::nullopt;
}

bool LibsshSftp::answeredOk(const QString& what, const Reply& reply)
{
    if (reply.type == FXP_STATUS && reply.status == FX_OK)
        return true;
    fail(QStringLiteral("%1: %2").arg(what, answerText(reply)));
    return false;
}

bool LibsshSftp::takeHandle(const QString& what, const Reply& reply)
{
    if (reply.type != FXP_HANDLE) {
        fail(QStringLiteral("%1: %2").arg(what, answerText(reply)));
        return false;
    }
    // One handle for two open files or folders: reading one would read the other, closing one
    // would close both. The new one is not taken (nor closed, which would close the other).
    for (const auto& [name, open] : _handles)
        if (open.handle == reply.handle) {
            fail(QStringLiteral("%1: the instrument gave the handle of another open file or folder").arg(what));
            return false;
        }
    return true;
}

int LibsshSftp::waitLimitMs() const
{
    return IdleTimeoutMs > 0 ? IdleTimeoutMs : _connection.waitLimitMs();
}

bool LibsshSftp::heartbeat()
{
    if (!runAbortCheck(OnAbortCheck, _sinceHeartbeat, HeartbeatMs))
        return false;
    _stopped = true;
    return true;
}

void LibsshSftp::percent(qint64 done, qint64 total, int& last)
{
    const int value = total > 0 ? int(done * 100 / total) : 100;
    if (value != last && OnPercentDone) {
        last = value;
        OnPercentDone(value);
    }
}

int LibsshSftp::Connect(const QString& host, int port)
{
    _stopped = false;
    Disconnect();
    _oneChannel = false;
    _linkLost = false;
    _givenUp = false;
    _lostToStop = false;
    _lostToRefusal = false;
    QString error;
    if (!_connection.connect(host, port, ConnectTimeoutMs, error))
        return fail(error);
    return 1;
}

int LibsshSftp::AuthenticatePw(const QString& login, const QString& password)
{
    _stopped = false;
    QString error;
    if (!_connection.authenticate(login, password, error))
        return fail(error);
    return 1;
}

int LibsshSftp::InitializeSftp()
{
    _stopped = false;
    if (!_connection.isAuthenticated()) {
        // The step that failed says why (the instrument did not answer, say).
        const QString why = _connection.failure();
        return fail(why.isEmpty() ? QStringLiteral("Cannot start SFTP: the connection is not open and authenticated")
                                  : QStringLiteral("Cannot start SFTP: ") + why);
    }
    closeAll();
    // The waits of opening the channel and of sending into a full window are bounded by the idle
    // time-out when one is set.
    if (IdleTimeoutMs > 0)
        _connection.setTimeout(IdleTimeoutMs);
    _channel.waitLimitMs = waitLimitMs();
    QString error;
    if (!_channel.open(_connection.session(), error)) {
        // A channel given up may still be answered: the connection is not used again.
        if (_channel.aborted() || _channel.peerWentSilent())
            loseLink(error, true);
        return fail(error);
    }
    auto client = std::make_unique<SftpClient>(_channel);
    client->idleTimeoutMs = IdleTimeoutMs;
    client->abortRequested = [this] { return heartbeat(); };
    if (!client->handshake(error)) {
        // A start the caller stopped, or one the peer never answered, may still be answered: the
        // connection is not used again.
        if (client->aborted() || client->peerWentSilent()) {
            loseLink(error, true);
            return fail(client->aborted() ? error : QStringLiteral("Could not start SFTP: %1").arg(error));
        }
        _channel.close();
        return fail(QStringLiteral("Could not start SFTP: %1").arg(error));
    }
    _client = std::move(client);
    // Nothing is owed on the new channel: whatever was given up before went with the old one.
    _linkLost = _givenUp = _lostToStop = _lostToRefusal = false;
    return 1;
}

QString LibsshSftp::OpenFile(const QString& path, const QString& access, const QString& disposition)
{
    quint32 flags = 0;
    if (access.compare(QLatin1String("readOnly"), Qt::CaseInsensitive) == 0)
        flags = OpenRead;
    else if (access.compare(QLatin1String("writeOnly"), Qt::CaseInsensitive) == 0)
        flags = OpenWrite;
    else {
        fail(QStringLiteral("Unknown access \"%1\"").arg(access));
        return {};
    }
    if (disposition.compare(QLatin1String("createTruncate"), Qt::CaseInsensitive) == 0)
        flags |= OpenCreate | OpenTruncate;
    else if (disposition.compare(QLatin1String("createNew"), Qt::CaseInsensitive) == 0)
        flags |= OpenCreate | OpenExclusive;
    else if (disposition.compare(QLatin1String("openExisting"), Qt::CaseInsensitive) != 0) {
        fail(QStringLiteral("Unknown disposition \"%1\"").arg(disposition));
        return {};
    }
    const QString what = QStringLiteral("Could not open %1").arg(path);
    const QByteArray name = nameBytes(path);
    const std::optional<Reply> reply = request(what, [&](quint32 id) { return open(id, name, flags, CreatedFileMode); });
    if (!reply)
        return {};
    if (!takeHandle(what, *reply))
        return {};
    const QString handle = QStringLiteral("h%1").arg(_nextHandle++);
    _handles[handle] = RemoteHandle{reply->handle, false, 0, false, std::nullopt, path};
    return handle;
}

QString LibsshSftp::OpenListedFile(const std::vector<QString>& chain, const QString& path, const SftpFileStamp& listed)
{
    const QString what = QStringLiteral("Could not open %1").arg(path);
    std::vector<QByteArray> names;
    for (const QString& folder : chain)
        names.push_back(nameBytes(folder));
    const QByteArray name = nameBytes(path);
    // The folders are looked at after whatever listed the file and before it is opened, in one
    // batch with the OPEN: a folder swapped for a link in between is seen here.
    std::vector<std::function<QByteArray(quint32 id)>> messages;
    for (const QByteArray& folder : names)
        messages.emplace_back([&folder](quint32 id) { return lstat(id, folder); });
    messages.emplace_back([&name](quint32 id) { return open(id, name, OpenRead, 0); });
    const std::optional<std::vector<Reply>> replies = requestTogether(what, messages);
    if (!replies)
        return {};
    QString refusal;
    for (size_t i = 0; i < chain.size() && refusal.isEmpty(); ++i) {
        const std::optional<SftpPathInfo> info = pathInfo(chain[i], (*replies)[i]);
        refusal = info ? listedfile::notAPlainFolder(chain[i], *info) : _lastError;
    }
    const Reply& opened = replies->back();
    if (!takeHandle(what, opened)) {
        if (!refusal.isEmpty())
            fail(refusal);
        return {};
    }
    const QString handle = QStringLiteral("h%1").arg(_nextHandle++);
    _handles[handle] = RemoteHandle{opened.handle, false, 0, false, listed, path};
    if (!refusal.isEmpty()) {
        // Opened through something that is no plain folder: never read.
        CloseHandle(handle);
        fail(refusal);
        return {};
    }
    return handle;
}

QString LibsshSftp::ReadFileText(const QString& handle, qint64 count, const QString& charset)
{
    Q_UNUSED(charset);
    _lastError.clear(); // an empty text with no error text is an empty file
    // A link given up took its handles along: the reason is what the caller needs to hear.
    if (!ready())
        return {};
    auto it = _handles.find(handle);
    if (it == _handles.end() || it->second.folder) {
        fail(QStringLiteral("Invalid handle"));
        return {};
    }
    const QString what = QStringLiteral("Could not read the file");
    QByteArray bytes;
    while (bytes.size() < count) {
        const quint32 want = quint32(qMin<qint64>(ReadChunk, count - bytes.size()));
        RemoteHandle& file = it->second;
        std::optional<Reply> reply;
        if (!file.checked) {
            // The open handle must be a regular file (a link swapped in after the caller looked at
            // the path may lead to a device): FSTAT goes out with the first read, whose bytes are
            // taken only when it says so.
            const std::optional<std::vector<Reply>> replies = requestTogether(
                what, {[&](quint32 id) { return fstat(id, file.handle); },
                       [&](quint32 id) { return read(id, file.handle, file.offset, want); }});
            if (!replies)
                return {};
            const Reply& attributes = replies->front();
            if (attributes.type != FXP_ATTRS) {
                fail(QStringLiteral("%1: %2").arg(what, answerText(attributes)));
                return {};
            }
            if (typeText(attributes.attributes) != QLatin1String("file")) {
                fail(QStringLiteral("Refused to read the file: it is no regular file"));
                return {};
            }
            if (file.listed) {
                if (const QString why = listedfile::notTheListedFile(attributes.attributes, *file.listed); !why.isEmpty()) {
                    fail(QStringLiteral("Refused to read the file: it is not the file that was listed (%1)").arg(why));
                    return {};
                }
            }
            file.checked = true;
            reply = replies->back();
        } else {
            reply = request(what, [&](quint32 id) { return read(id, file.handle, file.offset, want); });
        }
        if (!reply)
            return {};
        if (reply->type == FXP_STATUS && reply->status == FX_EOF) {
            // A file read whole is the listed one only when all its listed bytes came.
            if (file.listed && file.listed->size >= 0 && qint64(file.offset) < file.listed->size) {
                fail(QStringLiteral("%1: it ended after %2 of the %3 bytes it was listed with").arg(what).arg(file.offset).arg(file.listed->size));
                return {};
            }
            break;
        }
        if (reply->type != FXP_DATA || reply->data.isEmpty() || reply->data.size() > qsizetype(want)) {
            fail(QStringLiteral("%1: %2").arg(what, reply->type == FXP_DATA ? QStringLiteral("unexpected answer") : answerText(*reply)));
            return {};
        }
        if (bytes.size() + reply->data.size() > MaxTextBytes) {
            fail(QStringLiteral("The file is larger than %1 bytes and is not read as text").arg(MaxTextBytes));
            return {};
        }
        if (file.listed && file.listed->size >= 0 && qint64(file.offset) + reply->data.size() > file.listed->size) {
            fail(QStringLiteral("%1: it grew beyond the %2 bytes it was listed with").arg(what).arg(file.listed->size));
            return {};
        }
        bytes.append(reply->data);
        file.offset += quint64(reply->data.size());
        if (heartbeat()) {
            fail(QStringLiteral("Aborted"));
            return {};
        }
    }
    return decodeAnsiText(bytes);
}

int LibsshSftp::UploadFile(const QString& handle, const QString& localPath)
{
    if (!ready())
        return 0;
    auto it = _handles.find(handle);
    if (it == _handles.end() || it->second.folder)
        return fail(QStringLiteral("Invalid handle"));
    QFile local(localPath);
    if (!local.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Could not open %1: %2").arg(localPath, local.errorString()));
    const QString what = QStringLiteral("Could not write the remote file");
    const qint64 total = local.size();
    qint64 done = 0;
    int last = -1;
    std::vector<char> buffer(WriteChunk);
    for (;;) {
        const qint64 n = local.read(buffer.data(), qint64(buffer.size()));
        if (n < 0)
            return fail(QStringLiteral("Could not read %1: %2").arg(localPath, local.errorString()));
        if (n == 0)
            break;
        RemoteHandle& file = it->second;
        const std::optional<Reply> reply =
            request(what, [&](quint32 id) { return write(id, file.handle, file.offset, buffer.data(), quint32(n)); });
        if (!reply || !answeredOk(what, *reply))
            return 0;
        file.offset += quint64(n);
        done += n;
        percent(done, total, last);
        if (heartbeat())
            return fail(QStringLiteral("Aborted"));
    }
    percent(total, total, last);
    return 1;
}

SftpBatchDownload* LibsshSftp::downloader()
{
    if (_downloader && !_downloader->broken())
        return _downloader.get();
    _downloader.reset();
    QString error;
    _downloadChannel.waitLimitMs = waitLimitMs();
    if (!_oneChannel && !_downloadChannel.open(_connection.session(), error)) {
        if (!_downloadChannel.openRefused()) {
            // A peer silent on a new channel is no better on the old one; a channel given up may
            // still be answered.
            if (_downloadChannel.peerWentSilent() || _downloadChannel.aborted())
                loseLink(error, true);
            _lastError = error;
            return nullptr;
        }
        // The instrument allows one channel per connection: the downloads share the session's
        // own, between its requests (each of which waits for its answer).
        _oneChannel = true;
        if (OnNotice)
            OnNotice(QStringLiteral("The instrument allows one channel only, so downloads are slower."));
    }
    SftpStream& stream = _oneChannel ? static_cast<SftpStream&>(_channel) : _downloadChannel;
    auto engine = std::make_unique<SftpBatchDownload>(stream);
    engine->idleTimeoutMs = IdleTimeoutMs;
    engine->abortRequested = [this] { return heartbeat(); };
    if (_oneChannel) {
        engine->adoptAgreedSession(SharedChannelFirstId);
    } else if (!engine->handshake(error)) {
        _downloadChannel.close();
        if (engine->peerWentSilent() || engine->answerRefused())
            loseLink(error, engine->peerWentSilent(), engine->answerRefused());
        _lastError = QStringLiteral("Could not start SFTP: %1").arg(error);
        return nullptr;
    }
    _downloader = std::move(engine);
    return _downloader.get();
}

bool LibsshSftp::LinkDropped() const { return _linkLost || _connection.dropped(); }

int LibsshSftp::DownloadFileByName(const QString& remotePath, const QString& localPath)
{
    int status = 0;
    DownloadFiles({SftpDownload{remotePath, localPath, std::nullopt}}, [&](size_t, int s) { status = s; });
    return status;
}

void LibsshSftp::DownloadFiles(const std::vector<SftpDownload>& files, const DownloadDoneEvent& done)
{
    SftpBatchDownload* engine = ready() ? downloader() : nullptr;
    if (engine == nullptr) {
        const QString error = _lastError;
        for (size_t i = 0; i < files.size(); ++i) {
            _lastError = error;
            done(i, 0);
        }
        return;
    }
    engine->idleTimeoutMs = IdleTimeoutMs;
    LibsshSftpChannel& channel = _oneChannel ? _channel : _downloadChannel;
    channel.waitLimitMs = waitLimitMs();
    // Also when `done` raises: a shared channel left with answers owed is not used again, and a
    // peer that went silent on the download channel is no better on the other.
    const auto dropIfBroken = qScopeGuard([this, engine, &channel] {
        const bool silent = engine->peerWentSilent() || channel.peerWentSilent();
        const bool aborted = engine->aborted() || channel.aborted();
        const bool refused = engine->answerRefused();
        if (!engine->broken() || !(_oneChannel || silent || refused))
            return;
        const QString reason = silent    ? SftpBatchDownload::stoppedAnswering(waitLimitMs())
                               : aborted ? QStringLiteral("Aborted")
                               : refused ? _lastError
                                         : QStringLiteral("a download left the SFTP session unusable");
        loseLink(reason, silent || aborted, refused);
    });
    size_t current = files.size();
    int last = -1;
    // `done` may raise: the progress event never outlives this call.
    const auto forget = qScopeGuard([engine] { engine->progress = nullptr; });
    engine->progress = [&](size_t index, qint64 received, qint64 size) {
        if (index != current) {
            current = index;
            last = -1;
        }
        percent(received, size, last);
    };
    engine->run(files, [&](size_t index, const QString& error) {
        // A refused file is logged whatever the caller's error switches are: it points at a
        // tampered or broken instrument, not at a passing failure.
        if (error.startsWith(SftpBatchDownload::RefusedPrefix))
            prompter().debugOutput(error);
        _lastError = error;
        done(index, error.isEmpty() ? 1 : 0);
    });
}

int LibsshSftp::RemoveFile(const QString& path)
{
    const QString what = QStringLiteral("Could not remove %1").arg(path);
    const QByteArray name = nameBytes(path);
    const std::optional<Reply> reply = request(what, [&](quint32 id) { return remove(id, name); });
    return reply && answeredOk(what, *reply) ? 1 : 0;
}

int LibsshSftp::CloseHandle(const QString& handle)
{
    if (!ready())
        return 0;
    auto it = _handles.find(handle);
    if (it == _handles.end())
        return fail(QStringLiteral("Invalid handle"));
    const RemoteHandle remote = it->second;
    _handles.erase(it);
    const QString what = remote.folder ? QStringLiteral("Could not close the folder") : QStringLiteral("Could not close the file");
    const std::optional<Reply> reply = request(what, [&](quint32 id) { return close(id, remote.handle); });
    return reply && answeredOk(what, *reply) ? 1 : 0;
}

qint64 LibsshSftp::GetFileSize64(const QString& path)
{
    const QString what = QStringLiteral("Could not get the size of %1").arg(path);
    const QByteArray name = nameBytes(path);
    const std::optional<Reply> reply = request(what, [&](quint32 id) { return lstat(id, name); });
    if (!reply)
        return -1;
    if (reply->type != FXP_ATTRS) {
        fail(QStringLiteral("%1: %2").arg(what, answerText(*reply)));
        return -1;
    }
    return sizeOf(reply->attributes, -1);
}

std::optional<SftpPathInfo> LibsshSftp::pathInfo(const QString& path, const Reply& reply)
{
    SftpPathInfo info;
    if (noSuchFile(reply))
        return info;
    if (reply.type != FXP_ATTRS) {
        fail(QStringLiteral("Could not look at %1: %2").arg(path, answerText(reply)));
        return std::nullopt;
    }
    info.exists = true;
    info.type = typeText(reply.attributes);
    info.size = sizeOf(reply.attributes, 0);
    info.stamp = stampOf(reply.attributes);
    return info;
}

std::optional<SftpPathInfo> LibsshSftp::LstatPath(const QString& path)
{
    const QString what = QStringLiteral("Could not look at %1").arg(path);
    const QByteArray name = nameBytes(path);
    const std::optional<Reply> reply = request(what, [&](quint32 id) { return lstat(id, name); });
    if (!reply)
        return std::nullopt;
    return pathInfo(path, *reply);
}

std::optional<std::vector<SftpPathInfo>> LibsshSftp::LstatPaths(const std::vector<QString>& paths)
{
    QString handle;
    return OpenCheckedDir(paths, handle, false);
}

std::optional<std::vector<SftpPathInfo>> LibsshSftp::OpenCheckedDir(const std::vector<QString>& chain, QString& handle)
{
    return OpenCheckedDir(chain, handle, true);
}

std::optional<std::vector<SftpPathInfo>> LibsshSftp::OpenCheckedDir(const std::vector<QString>& chain, QString& handle,
                                                                    bool open)
{
    handle.clear();
    if (chain.empty())
        return std::vector<SftpPathInfo>{};
    std::vector<QByteArray> names;
    for (const QString& path : chain)
        names.push_back(nameBytes(path));
    // The OPENDIR goes after the LSTATs, and a server answers them in that order: a folder swapped
    // for a link in between shows in neither, but that is a race a second look cannot close either.
    std::vector<std::function<QByteArray(quint32 id)>> messages;
    for (const QByteArray& name : names)
        messages.emplace_back([&name](quint32 id) { return lstat(id, name); });
    if (open)
        messages.emplace_back([&names](quint32 id) { return openDir(id, names.back()); });
    const QString what = QStringLiteral("Could not look at %1").arg(chain.back());
    const std::optional<std::vector<Reply>> replies = requestTogether(what, messages);
    if (!replies)
        return std::nullopt;
    std::vector<SftpPathInfo> infos;
    bool plain = true;
    QString failure;
    for (size_t i = 0; i < chain.size(); ++i) {
        std::optional<SftpPathInfo> info = pathInfo(chain[i], (*replies)[i]);
        if (!info && failure.isEmpty())
            failure = _lastError;
        plain = plain && info && info->exists && info->type == QLatin1String("directory");
        infos.push_back(info.value_or(SftpPathInfo{}));
    }
    if (!open) {
        if (!failure.isEmpty()) {
            _lastError = failure;
            return std::nullopt;
        }
        return infos;
    }
    const Reply& opened = replies->back();
    if (opened.type == FXP_HANDLE) {
        // A handle another open file or folder holds is neither taken nor closed.
        if (!takeHandle(QStringLiteral("Could not open the folder %1").arg(chain.back()), opened))
            return std::nullopt;
        const QString name = QStringLiteral("d%1").arg(_nextHandle++);
        _handles[name] = RemoteHandle{opened.handle, true, 0, false, std::nullopt, chain.back()};
        if (plain && failure.isEmpty())
            handle = name;
        else
            CloseHandle(name); // opened through something that is no plain folder: never read
    } else if (plain && failure.isEmpty()) {
        fail(QStringLiteral("Could not open the folder %1: %2").arg(chain.back(), answerText(opened)));
    }
    if (!failure.isEmpty()) {
        _lastError = failure;
        return std::nullopt;
    }
    return infos;
}

QString LibsshSftp::OpenDir(const QString& path)
{
    const QString what = QStringLiteral("Could not open the folder %1").arg(path);
    const QByteArray name = nameBytes(path);
    const std::optional<Reply> reply = request(what, [&](quint32 id) { return openDir(id, name); });
    if (!reply)
        return {};
    if (!takeHandle(what, *reply))
        return {};
    const QString handle = QStringLiteral("d%1").arg(_nextHandle++);
    _handles[handle] = RemoteHandle{reply->handle, true, 0, false, std::nullopt, path};
    return handle;
}

std::optional<SftpDirListing> LibsshSftp::ReadDir(const QString& handle)
{
    if (!ready())
        return std::nullopt;
    auto it = _handles.find(handle);
    if (it == _handles.end() || !it->second.folder) {
        fail(QStringLiteral("Invalid handle"));
        return std::nullopt;
    }
    const QByteArray folder = it->second.handle;
    const QString what = QStringLiteral("Could not read the folder %1").arg(shownName(it->second.path));
    SftpListingBudget ownBudget;
    SftpFolderListing folderListing(ListingBudget != nullptr ? *ListingBudget : ownBudget);
    for (;;) {
        const std::optional<Reply> reply = request(what, [&](quint32 id) { return readDir(id, folder); });
        if (!reply)
            return std::nullopt;
        QString error;
        switch (folderListing.take(*reply, error)) {
        case SftpFolderListing::Next::Done:
            return std::move(folderListing.listing);
        case SftpFolderListing::Next::Failed:
            fail(QStringLiteral("%1: %2").arg(what, error));
            return std::nullopt;
        case SftpFolderListing::Next::AskAgain:
            break;
        }
        if (heartbeat()) {
            fail(QStringLiteral("Aborted"));
            return std::nullopt;
        }
    }
}
