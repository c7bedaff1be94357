/*
 * Drives SFTP over one libssh connection: connect, password login, then an SFTP session, then
 * file, folder and download calls. The order must be Connect, AuthenticatePw, InitializeSftp;
 * until the session exists, `ready()` turns path calls away. Open files and folders live in two
 * maps under generated text handles that `CloseHandle` and `closeAll` release. Downloads go
 * through a batch engine, on a channel of their own or, when the instrument refuses a second one,
 * on the library's own SFTP channel. Failures store their text in `_lastError` and return 0, an
 * empty string, -1 or nullopt, and loops call the shared abort heartbeat.
 */
#include "instrument/LibsshSftp.h"

#include "common/UserPrompter.h"
#include "instrument/SftpWire.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A read asks for at most this much, or less when fewer bytes remain to the requested count.
constexpr uint32_t ReadChunk = 128 * 1024; // bytes per read of a text
// Upload reads the local file in pieces of this size, and writes each piece with as many
// `sftp_write` calls as it takes.
constexpr qint64 WriteChunk = 64 * 1024;
// The ids of downloads that share the channel of the library's own SFTP session: far above any the
// library gives, so an answer can never be taken for the other's.
constexpr quint32 SharedChannelFirstId = 0x80000000u;

// Turns an SFTP status code into the text of error messages; a code not listed becomes, for
// example, "status 42".
QString sftpStatusText(int code)
{
    switch (code) {
    case SSH_FX_OK: return QStringLiteral("no error");
    case SSH_FX_EOF: return QStringLiteral("end of file");
    case SSH_FX_NO_SUCH_FILE: return QStringLiteral("no such file");
    case SSH_FX_PERMISSION_DENIED: return QStringLiteral("permission denied");
    case SSH_FX_FAILURE: return QStringLiteral("failure");
    case SSH_FX_BAD_MESSAGE: return QStringLiteral("bad message");
    case SSH_FX_NO_CONNECTION: return QStringLiteral("no connection");
    case SSH_FX_CONNECTION_LOST: return QStringLiteral("connection lost");
    case SSH_FX_OP_UNSUPPORTED: return QStringLiteral("operation not supported");
    case SSH_FX_INVALID_HANDLE: return QStringLiteral("invalid handle");
    case SSH_FX_NO_SUCH_PATH: return QStringLiteral("no such path");
    case SSH_FX_FILE_ALREADY_EXISTS: return QStringLiteral("file already exists");
    case SSH_FX_WRITE_PROTECT: return QStringLiteral("write protected");
    case SSH_FX_NO_MEDIA: return QStringLiteral("no media");
    default: return QStringLiteral("status %1").arg(code);
    }
}

// Names an entry's file type for listings and lstat; any other value gives "unknown".
QString typeText(uint8_t type)
{
    switch (type) {
    case SSH_FILEXFER_TYPE_DIRECTORY: return QStringLiteral("directory");
    case SSH_FILEXFER_TYPE_REGULAR: return QStringLiteral("file");
    case SSH_FILEXFER_TYPE_SYMLINK: return QStringLiteral("symlink");
    case SSH_FILEXFER_TYPE_SPECIAL: return QStringLiteral("special");
    default: return QStringLiteral("unknown");
    }
}

} // namespace

// The heartbeat timer starts here, so the first abort check is timed from construction.
LibsshSftp::LibsshSftp()
{
    _sinceHeartbeat.start();
}

// Closing goes through `Disconnect`, so handles, the SFTP session and the connection are released
// in the same order.
LibsshSftp::~LibsshSftp() { Disconnect(); }

// The download engine is built over `_downloadChannel`, so it goes before that channel closes.
// Every file and folder handle is then closed and forgotten; `_nextHandle` keeps counting, so old
// handle names are not given out again.
void LibsshSftp::closeAll()
{
    _downloader.reset();
    _downloadChannel.close();
    for (auto& [handle, file] : _files)
        sftp_close(file);
    _files.clear();
    for (auto& [handle, dir] : _dirs)
        sftp_closedir(dir);
    _dirs.clear();
}

// The SFTP session is freed only after its files and folders are closed, and before the connection
// it runs on is closed.
void LibsshSftp::Disconnect()
{
    closeAll();
    if (_sftp != nullptr)
        sftp_free(_sftp);
    _sftp = nullptr;
    _connection.close();
}

// Returns 0 so the int-returning calls can end with `return fail(...)`; the other callers ignore
// the value.
int LibsshSftp::fail(const QString& text)
{
    _lastError = text;
    return 0;
}

// Builds, for example, "Could not open /x: no such file", with the session's own error added in
// parentheses when there is one.
QString LibsshSftp::sftpErrorText(const QString& what) const
{
    QString text = what;
    if (_sftp != nullptr)
        text += QStringLiteral(": %1").arg(sftpStatusText(sftp_get_error(_sftp)));
    const QString session = _connection.sessionError();
    if (!session.isEmpty())
        text += QStringLiteral(" (%1)").arg(session);
    return text;
}

bool LibsshSftp::ready()
{
    if (_sftp != nullptr)
        return true;
    _lastError = QStringLiteral("The SFTP connection is not open");
    return false;
}

// True when the abort check asked to abort; the read, upload and listing loops and the download
// engine all share this one timer.
bool LibsshSftp::heartbeat()
{
    return runAbortCheck(OnAbortCheck, _sinceHeartbeat, HeartbeatMs);
}

// For example 3 of 8 bytes gives 37, and a total of 0 gives 100. Callers start `last` at -1, so
// the first value is always reported; later values only when they change.
void LibsshSftp::percent(qint64 done, qint64 total, int& last)
{
    const int value = total > 0 ? int(done * 100 / total) : 100;
    if (value != last && OnPercentDone) {
        last = value;
        OnPercentDone(value);
    }
}

// A new connection starts with a channel of its own allowed again and no lost link recorded.
int LibsshSftp::Connect(const QString& host, int port)
{
    Disconnect();
    _oneChannel = false;
    _linkLost = false;
    QString error;
    if (!_connection.connect(host, port, ConnectTimeoutMs, error))
        return fail(error);
    return 1;
}

int LibsshSftp::AuthenticatePw(const QString& login, const QString& password)
{
    QString error;
    if (!_connection.authenticate(login, password, error))
        return fail(error);
    return 1;
}

// Any earlier SFTP session and its handles are dropped before a new session is made over the
// authenticated connection.
int LibsshSftp::InitializeSftp()
{
    if (!_connection.isAuthenticated())
        return fail(QStringLiteral("Cannot start SFTP: the connection is not open and authenticated"));
    closeAll();
    if (_sftp != nullptr)
        sftp_free(_sftp);
    _sftp = sftp_new(_connection.session());
    if (_sftp == nullptr)
        return fail(QStringLiteral("Could not start SFTP: %1").arg(_connection.sessionError()));
    if (sftp_init(_sftp) != SSH_OK) {
        // The text is taken before freeing, since `sftpErrorText` reads the status from `_sftp`.
        const QString text = sftpErrorText(QStringLiteral("Could not start SFTP"));
        sftp_free(_sftp);
        _sftp = nullptr;
        return fail(text);
    }
    // Later waits of the library are bounded by the idle time-out when one is set.
    if (IdleTimeoutMs > 0)
        _connection.setTimeout(IdleTimeoutMs);
    return 1;
}

// Access and disposition are matched regardless of case. For example "writeOnly" with "createNew"
// gives O_WRONLY|O_CREAT|O_EXCL, which fails when the file exists. Mode 0644 applies only to a
// file that is created.
QString LibsshSftp::OpenFile(const QString& path, const QString& access, const QString& disposition)
{
    if (!ready())
        return {};
    int flags = 0;
    if (access.compare(QLatin1String("readOnly"), Qt::CaseInsensitive) == 0)
        flags = O_RDONLY;
    else if (access.compare(QLatin1String("writeOnly"), Qt::CaseInsensitive) == 0)
        flags = O_WRONLY;
    else {
        fail(QStringLiteral("Unknown access \"%1\"").arg(access));
        return {};
    }
    if (disposition.compare(QLatin1String("createTruncate"), Qt::CaseInsensitive) == 0)
        flags |= O_CREAT | O_TRUNC;
    else if (disposition.compare(QLatin1String("createNew"), Qt::CaseInsensitive) == 0)
        flags |= O_CREAT | O_EXCL;
    else if (disposition.compare(QLatin1String("openExisting"), Qt::CaseInsensitive) != 0) {
        fail(QStringLiteral("Unknown disposition \"%1\"").arg(disposition));
        return {};
    }
    const QByteArray name = sftpwire::nameBytes(path);
    sftp_file file = sftp_open(_sftp, name.constData(), flags, 0644);
    if (file == nullptr) {
        fail(sftpErrorText(QStringLiteral("Could not open %1").arg(path)));
        return {};
    }
    // File handles start with "h" and folder handles with "d"; both share one counter.
    const QString handle = QStringLiteral("h%1").arg(_nextHandle++);
    _files[handle] = file;
    return handle;
}

// Reads until `count` bytes or end of file, and decodes them with `decodeAnsiText`; `charset` is
// not used. For example, a count of 300 KiB is read as 128, 128 and 44 KiB.
QString LibsshSftp::ReadFileText(const QString& handle, qint64 count, const QString& charset)
{
    Q_UNUSED(charset);
    _lastError.clear(); // an empty text with no error text is an empty file
    auto it = _files.find(handle);
    if (it == _files.end()) {
        fail(QStringLiteral("Invalid handle"));
        return {};
    }
    QByteArray bytes;
    std::vector<char> buffer(ReadChunk);
    while (bytes.size() < count) {
        const qint64 want = qMin<qint64>(qint64(buffer.size()), count - bytes.size());
        const ssize_t n = sftp_read(it->second, buffer.data(), size_t(want));
        if (n < 0) {
            fail(sftpErrorText(QStringLiteral("Could not read the file")));
            return {};
        }
        if (n == 0)
            break;
        // Checked before appending, so the buffer never grows past `MaxTextBytes`.
        if (bytes.size() + n > MaxTextBytes) {
            fail(QStringLiteral("The file is larger than %1 bytes and is not read as text").arg(MaxTextBytes));
            return {};
        }
        bytes.append(buffer.data(), n);
        if (heartbeat()) {
            fail(QStringLiteral("Aborted"));
            return {};
        }
    }
    return decodeAnsiText(bytes);
}

int LibsshSftp::UploadFile(const QString& handle, const QString& localPath)
{
    auto it = _files.find(handle);
    if (it == _files.end())
        return fail(QStringLiteral("Invalid handle"));
    QFile local(localPath);
    if (!local.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Could not open %1: %2").arg(localPath, local.errorString()));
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
        // `sftp_write` may take part of a piece; the rest is sent until the piece is done, and a
        // result of 0 or less ends the upload.
        qint64 written = 0;
        while (written < n) {
            const ssize_t w = sftp_write(it->second, buffer.data() + written, size_t(n - written));
            if (w <= 0)
                return fail(sftpErrorText(QStringLiteral("Could not write the remote file")));
            written += w;
        }
        done += n;
        percent(done, total, last);
        if (heartbeat())
            return fail(QStringLiteral("Aborted"));
    }
    // Reports 100 even for an empty file, whose loop reported nothing.
    percent(total, total, last);
    return 1;
}

// Reuses the engine while it is not broken. A broken engine on the shared channel takes the whole
// SFTP session with it. Otherwise a fresh download channel is opened, and its refusal by the peer
// switches to shared-channel mode for the rest of this connection.
SftpBatchDownload* LibsshSftp::downloader()
{
    if (_downloader && !_downloader->broken())
        return _downloader.get();
    if (_downloader && _oneChannel) {
        dropSharedChannel();
        _lastError = QStringLiteral("The SFTP connection is not usable");
        return nullptr;
    }
    _downloader.reset();
    QString error;
    // In shared-channel mode no second channel is tried again until `Connect` resets
    // `_oneChannel`.
    if (!_oneChannel && !_downloadChannel.open(_connection.session(), error)) {
        if (!_downloadChannel.openRefused()) {
            _lastError = error;
            return nullptr;
        }
        // The instrument allows one channel per connection: the downloads share the one the
        // library's session runs on (between the library's own calls, which wait for their answers).
        _oneChannel = true;
        if (OnNotice)
            OnNotice(QStringLiteral("The instrument allows one channel only, so downloads are slower."));
    }
    auto engine = std::make_unique<SftpBatchDownload>(_downloadChannel);
    engine->idleTimeoutMs = IdleTimeoutMs;
    // Abort requests reach the engine through the same heartbeat and timer as the other loops.
    engine->abortRequested = [this] { return heartbeat(); };
    if (_oneChannel) {
        // On the shared channel no handshake is run: the engine takes over the session the library
        // already agreed, with its own high request ids.
        _downloadChannel.attach(_connection.session(), _sftp->channel);
        engine->adoptAgreedSession(SharedChannelFirstId);
    } else if (!engine->handshake(error)) {
        _downloadChannel.close();
        _lastError = QStringLiteral("Could not start SFTP: %1").arg(error);
        return nullptr;
    }
    _downloader = std::move(engine);
    return _downloader.get();
}

void LibsshSftp::dropSharedChannel()
{
    // Answers may still be owed on the channel the library reads: its session cannot be trusted
    // with them, so it goes, and only a new connection helps.
    closeAll();
    if (_sftp != nullptr)
        sftp_free(_sftp);
    _sftp = nullptr;
    // The connection itself stays open, but `LinkDropped` now reports the link as lost.
    _linkLost = true;
}

bool LibsshSftp::LinkDropped() const { return _linkLost || _connection.dropped(); }

// A one-file batch; the status stays 0 if the callback is never called.
int LibsshSftp::DownloadFileByName(const QString& remotePath, const QString& localPath)
{
    int status = 0;
    DownloadFiles({SftpDownload{remotePath, localPath}}, [&](size_t, int s) { status = s; });
    return status;
}

void LibsshSftp::DownloadFiles(const std::vector<SftpDownload>& files, const DownloadDoneEvent& done)
{
    SftpBatchDownload* engine = ready() ? downloader() : nullptr;
    if (engine == nullptr) {
        // Without an engine each file is reported failed with the same text, restored before every
        // callback in case an earlier one changed `_lastError`.
        const QString error = _lastError;
        for (size_t i = 0; i < files.size(); ++i) {
            _lastError = error;
            done(i, 0);
        }
        return;
    }
    // Taken again for each batch, since `IdleTimeoutMs` may have changed after the engine was
    // built.
    engine->idleTimeoutMs = IdleTimeoutMs;
    // Also when `done` raises: a shared channel left with answers owed is not used again.
    const auto dropIfBroken = qScopeGuard([this, engine] {
        if (_oneChannel && engine->broken())
            dropSharedChannel();
    });
    // Starts at an index no file has, so the first progress event of the first file resets `last`.
    size_t current = files.size();
    int last = -1;
    // `done` may raise: the progress event never outlives this call.
    const auto forget = qScopeGuard([engine] { engine->progress = nullptr; });
    // Percent is per file: a new index restarts the count at -1, so each file's first value is
    // reported.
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
        // Set before `done`, so the callback can read the file's error; an empty error is reported
        // as 1.
        _lastError = error;
        done(index, error.isEmpty() ? 1 : 0);
    });
}

int LibsshSftp::RemoveFile(const QString& path)
{
    if (!ready())
        return 0;
    const QByteArray name = sftpwire::nameBytes(path);
    if (sftp_unlink(_sftp, name.constData()) != SSH_OK)
        return fail(sftpErrorText(QStringLiteral("Could not remove %1").arg(path)));
    return 1;
}

// Looks among files first, then folders. The entry is erased even when the close fails, so a
// handle is never usable twice.
int LibsshSftp::CloseHandle(const QString& handle)
{
    if (auto it = _files.find(handle); it != _files.end()) {
        const int rc = sftp_close(it->second);
        _files.erase(it);
        return rc == SSH_OK ? 1 : fail(sftpErrorText(QStringLiteral("Could not close the file")));
    }
    if (auto it = _dirs.find(handle); it != _dirs.end()) {
        const int rc = sftp_closedir(it->second);
        _dirs.erase(it);
        return rc == SSH_OK ? 1 : fail(sftpErrorText(QStringLiteral("Could not close the folder")));
    }
    return fail(QStringLiteral("Invalid handle"));
}

// Uses lstat, so a symlink's own size is given. The result is -1 on failure or when the server
// sends no size.
qint64 LibsshSftp::GetFileSize64(const QString& path)
{
    if (!ready())
        return -1;
    const QByteArray name = sftpwire::nameBytes(path);
    sftp_attributes attributes = sftp_lstat(_sftp, name.constData());
    if (attributes == nullptr) {
        fail(sftpErrorText(QStringLiteral("Could not get the size of %1").arg(path)));
        return -1;
    }
    const qint64 size = (attributes->flags & SSH_FILEXFER_ATTR_SIZE) ? qint64(attributes->size) : -1;
    sftp_attributes_free(attributes);
    return size;
}

// A missing path is no error: `info` comes back with `exists` left at its default. When the link
// has dropped, a not-found status is treated as a failure instead.
std::optional<SftpPathInfo> LibsshSftp::LstatPath(const QString& path)
{
    if (!ready())
        return std::nullopt;
    const QByteArray name = sftpwire::nameBytes(path);
    // The status of an earlier call must not stand in for this one's (a dropped link sets none).
    _sftp->errnum = SSH_FX_OK;
    sftp_attributes attributes = sftp_lstat(_sftp, name.constData());
    SftpPathInfo info;
    if (attributes == nullptr) {
        const int status = sftp_get_error(_sftp);
        if ((status == SSH_FX_NO_SUCH_FILE || status == SSH_FX_NO_SUCH_PATH) && !_connection.dropped())
            return info;
        fail(sftpErrorText(QStringLiteral("Could not look at %1").arg(path)));
        return std::nullopt;
    }
    info.exists = true;
    info.type = typeText(attributes->type);
    // A missing size attribute is reported as 0.
    info.size = (attributes->flags & SSH_FILEXFER_ATTR_SIZE) ? qint64(attributes->size) : 0;
    sftp_attributes_free(attributes);
    return info;
}

QString LibsshSftp::OpenDir(const QString& path)
{
    if (!ready())
        return {};
    const QByteArray name = sftpwire::nameBytes(path);
    sftp_dir dir = sftp_opendir(_sftp, name.constData());
    if (dir == nullptr) {
        fail(sftpErrorText(QStringLiteral("Could not open the folder %1").arg(path)));
        return {};
    }
    const QString handle = QStringLiteral("d%1").arg(_nextHandle++);
    _dirs[handle] = dir;
    return handle;
}

// Collects entries until `sftp_readdir` returns none. For example, the 1,000,001st entry fails the
// listing. The size is taken without checking the size flag.
std::optional<SftpDirListing> LibsshSftp::ReadDir(const QString& handle)
{
    auto it = _dirs.find(handle);
    if (it == _dirs.end()) {
        fail(QStringLiteral("Invalid handle"));
        return std::nullopt;
    }
    SftpDirListing listing;
    // A listing larger than any instrument folder is refused instead of growing without end.
    constexpr size_t MaxEntries = 1000000;
    while (sftp_attributes attributes = sftp_readdir(_sftp, it->second)) {
        SftpDirEntry entry;
        // The name's bytes as they came: one that is no UTF-8 still names its file when sent back.
        entry.name = sftpwire::nameText(QByteArray(attributes->name));
        entry.type = typeText(attributes->type);
        entry.size = qint64(attributes->size);
        sftp_attributes_free(attributes);
        listing.entries.push_back(std::move(entry));
        if (listing.entries.size() > MaxEntries) {
            fail(QStringLiteral("The folder holds too many entries"));
            return std::nullopt;
        }
        if (heartbeat()) {
            fail(QStringLiteral("Aborted"));
            return std::nullopt;
        }
    }
    // A null from `sftp_readdir` also comes on error; only the end-of-folder flag tells a complete
    // listing from a broken one.
    if (!sftp_dir_eof(it->second)) {
        fail(sftpErrorText(QStringLiteral("Could not read the folder")));
        return std::nullopt;
    }
    return listing;
}
