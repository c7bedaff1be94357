/*
 * An in-memory file tree and scripted SFTP and SSH clients that tests drive in place of a real
 * instrument connection. FakeInstrument maps normalized absolute paths to nodes holding a
 * directory flag, file bytes and child names. FakeSftp and FakeSsh log every call into _kx.calls,
 * check the host and credentials against _kx's fields, and read or write _kx's nodes. A session
 * must run Connect, AuthenticatePw, then InitializeSftp or OpenSessionChannel before other calls
 * succeed. Failures set _error and return 0, -1, an empty string or nullopt.
 */
#include "tests/instrument-sim/FakeInstrument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The root exists from the start, so every chain of parents ends at a directory.
FakeInstrument::FakeInstrument() { _nodes[QStringLiteral("/")].dir = true; }

QString FakeInstrument::clean(const QString& path)
{
    // Prepending a slash makes relative paths absolute, and cleanPath collapses "//", "." and
    // "..": "a/./b/" becomes "/a/b", so each spelling of a path maps to one key.
    QString p = QDir::cleanPath(QLatin1Char('/') + path);
    return p.isEmpty() ? QStringLiteral("/") : p;
}

// Creates the directory and any missing ancestors by recursion, linking each new name into its
// parent's child list.
void FakeInstrument::addDir(const QString& path)
{
    const QString p = clean(path);
    // Returning early on an existing path keeps child lists free of duplicates and leaves an
    // existing file as a file.
    if (_nodes.count(p) != 0)
        return;
    // QFileInfo("/a/b").path() gives "/a", which is the key of the parent node.
    const QString parent = clean(QFileInfo(p).path());
    if (p != QLatin1String("/"))
        addDir(parent);
    _nodes[p].dir = true;
    _nodes[parent].children.append(QFileInfo(p).fileName());
}

void FakeInstrument::addFile(const QString& path, const QByteArray& bytes)
{
    const QString p = clean(path);
    const QString parent = clean(QFileInfo(p).path());
    addDir(parent);
    // Only a new name is linked into the parent, so overwriting a file keeps a single directory
    // entry.
    if (_nodes.count(p) == 0)
        _nodes[parent].children.append(QFileInfo(p).fileName());
    _nodes[p].dir = false;
    _nodes[p].data = bytes;
}

bool FakeInstrument::isDir(const QString& path) const
{
    auto it = _nodes.find(clean(path));
    return it != _nodes.end() && it->second.dir;
}

bool FakeInstrument::isFile(const QString& path) const
{
    auto it = _nodes.find(clean(path));
    return it != _nodes.end() && !it->second.dir;
}

QByteArray FakeInstrument::file(const QString& path) const
{
    auto it = _nodes.find(clean(path));
    return it != _nodes.end() ? it->second.data : QByteArray();
}

void FakeInstrument::remove(const QString& path)
{
    const QString p = clean(path);
    // Unlinking from the parent happens only when a node was actually erased.
    if (_nodes.erase(p) != 0)
        _nodes[clean(QFileInfo(p).path())].children.removeAll(QFileInfo(p).fileName());
}

// Returns 0 so int-returning methods can write "return fail(...)"; the other methods call it and
// then return their own failure value.
int FakeSftp::fail(const QString& text)
{
    _error = text;
    return 0;
}

// Gate for file operations that need a fully initialized session; it overwrites _error only on
// failure.
bool FakeSftp::ready()
{
    if (_initialized)
        return true;
    _error = QStringLiteral("The SFTP connection is not open");
    return false;
}

int FakeSftp::Connect(const QString& host, int port)
{
    _kx.calls.append(QStringLiteral("Connect %1 %2").arg(host).arg(port));
    // Disconnecting first resets the flags, so a failed reconnect leaves the client unconnected.
    // The host is compared after trimming, and the port is only logged.
    Disconnect();
    if (!_kx.reachable || host.trimmed() != _kx.host)
        return fail(QStringLiteral("Could not connect to %1").arg(host));
    _connected = true;
    return 1;
}

int FakeSftp::AuthenticatePw(const QString& login, const QString& password)
{
    _kx.calls.append(QStringLiteral("AuthenticatePw %1").arg(login));
    if (!_connected)
        return fail(QStringLiteral("Not connected"));
    if (login != _kx.login || password != _kx.password)
        return fail(QStringLiteral("Authentication failed: the login or password was refused"));
    _authenticated = true;
    return 1;
}

int FakeSftp::InitializeSftp()
{
    _kx.calls.append(QStringLiteral("InitializeSftp"));
    if (!_authenticated)
        return fail(QStringLiteral("Cannot start SFTP: the connection is not open and authenticated"));
    _initialized = true;
    return 1;
}

void FakeSftp::Disconnect()
{
    _handles.clear();
    _connected = _authenticated = _initialized = false;
}

// "writeOnly" means write access, and any other access string opens for reading. Checks run in
// order: session, failPaths under the raw or cleaned path, directory opened for writing,
// disposition, then creation.
QString FakeSftp::OpenFile(const QString& path, const QString& access, const QString& disposition)
{
    _kx.calls.append(QStringLiteral("OpenFile %1 %2 %3").arg(path, access, disposition));
    if (!ready())
        return {};
    const QString p = FakeInstrument::clean(path);
    if (_kx.failPaths.count(path) != 0 || _kx.failPaths.count(p) != 0) {
        fail(QStringLiteral("Could not open %1: failure").arg(path));
        return {};
    }
    const bool write = access == QLatin1String("writeOnly");
    const bool exists = _kx._nodes.count(p) != 0;
    if (exists && _kx._nodes[p].dir && write) {
        fail(QStringLiteral("Could not open %1: failure").arg(path));
        return {};
    }
    if (disposition == QLatin1String("openExisting") && !exists) {
        fail(QStringLiteral("Could not open %1: no such file").arg(path));
        return {};
    }
    if (disposition == QLatin1String("createNew") && exists) {
        fail(QStringLiteral("Could not open %1: failure").arg(path));
        return {};
    }
    // A write open creates an empty file when the path is missing, and also under createTruncate.
    // An existing "/x" holding 10 bytes is emptied by OpenFile("/x", "writeOnly",
    // "createTruncate"). A read open of a missing path with a disposition other than openExisting
    // still gets a handle.
    if (write && (!exists || disposition == QLatin1String("createTruncate"))) {
        if (!_kx.isDir(QFileInfo(p).path())) {
            fail(QStringLiteral("Could not open %1: no such file").arg(path));
            return {};
        }
        _kx.addFile(p, {});
    }
    // File and directory handles share one counter, giving ids such as "f0" then "d1". Disconnect
    // does not reset the counter, so ids stay distinct across sessions.
    const QString handle = QStringLiteral("f%1").arg(_next++);
    _handles[handle] = Handle{p, false, write, 0};
    return handle;
}

QString FakeSftp::ReadFileText(const QString& handle, qint64 count, const QString&)
{
    _kx.calls.append(QStringLiteral("ReadFileText"));
    // Clearing _error lets a caller tell an empty read at end of file from a failure.
    _error.clear();
    auto it = _handles.find(handle);
    if (it == _handles.end() || it->second.dir) {
        fail(QStringLiteral("Invalid handle"));
        return {};
    }
    if (_kx.isDir(it->second.path)) {
        fail(QStringLiteral("Could not read the file: failure"));
        return {};
    }
    // The read takes up to count bytes from the handle's position. For a 10-byte file with count
    // 4, reads return 4, 4, 2, then 0 bytes.
    const QByteArray data = _kx.file(it->second.path).mid(it->second.position, count);
    it->second.position += data.size();
    return QString::fromUtf8(data);
}

// Any write handle still open works here without a ready() check. The whole local file replaces
// the remote contents, whatever the handle's position, and progress is reported once at 100.
int FakeSftp::UploadFile(const QString& handle, const QString& localPath)
{
    _kx.calls.append(QStringLiteral("UploadFile %1").arg(QFileInfo(localPath).fileName()));
    auto it = _handles.find(handle);
    if (it == _handles.end() || !it->second.write)
        return fail(QStringLiteral("Invalid handle"));
    QFile local(localPath);
    if (!local.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Could not open %1").arg(localPath));
    _kx.addFile(it->second.path, local.readAll());
    if (OnPercentDone)
        OnPercentDone(100);
    return 1;
}

int FakeSftp::DownloadFileByName(const QString& remotePath, const QString& localPath)
{
    _kx.calls.append(QStringLiteral("DownloadFileByName %1").arg(remotePath));
    if (!ready())
        return 0;
    const QString p = FakeInstrument::clean(remotePath);
    if (_kx.failPaths.count(remotePath) != 0 || _kx.failPaths.count(p) != 0)
        return fail(QStringLiteral("Could not open %1: failure").arg(remotePath));
    if (_kx.isDir(p))
        return fail(QStringLiteral("Could not download %1: it is a folder").arg(remotePath));
    if (!_kx.isFile(p))
        return fail(QStringLiteral("Could not open %1: no such file").arg(remotePath));
    const QByteArray data = _kx.file(p);
    // A negative threshold turns the drop off. With threshold 100, a 150-byte file fails and a
    // 100-byte file succeeds. Only _initialized is cleared, so later calls fail at ready() until
    // InitializeSftp runs again.
    if (_kx.dropConnectionAfterBytes >= 0 && data.size() > _kx.dropConnectionAfterBytes) {
        _initialized = false;
        return fail(QStringLiteral("Could not read %1: connection lost").arg(remotePath));
    }
    QFile local(localPath);
    if (!local.open(QIODevice::WriteOnly | QIODevice::Truncate) || local.write(data) != data.size())
        return fail(QStringLiteral("Could not write %1").arg(localPath));
    if (OnPercentDone)
        OnPercentDone(100);
    return 1;
}

int FakeSftp::RemoveFile(const QString& path)
{
    _kx.calls.append(QStringLiteral("RemoveFile %1").arg(path));
    if (!ready())
        return 0;
    // Only files can be removed; a directory or a missing path fails.
    if (!_kx.isFile(path))
        return fail(QStringLiteral("Could not remove %1: failure").arg(path));
    _kx.remove(path);
    return 1;
}

int FakeSftp::CloseHandle(const QString& handle)
{
    _kx.calls.append(QStringLiteral("CloseHandle"));
    // Any open handle, file or directory, closes here without a session check.
    if (_handles.erase(handle) == 0)
        return fail(QStringLiteral("Invalid handle"));
    return 1;
}

qint64 FakeSftp::GetFileSize64(const QString& path)
{
    _kx.calls.append(QStringLiteral("GetFileSize %1").arg(path));
    if (!ready())
        return -1;
    // Unlike OpenFile, only the raw spelling of the path is looked up in failPaths here.
    if (_kx.failPaths.count(path) != 0 || !_kx.isFile(path)) {
        fail(QStringLiteral("Could not get the size of %1: no such file").arg(path));
        return -1;
    }
    return _kx.file(path).size();
}

std::optional<SftpPathInfo> FakeSftp::LstatPath(const QString& path)
{
    _kx.calls.append(QStringLiteral("Lstat %1").arg(path));
    if (!ready())
        return std::nullopt;
    if (_kx.failPaths.count(path) != 0) {
        fail(QStringLiteral("Could not look at %1: failure").arg(path));
        return std::nullopt;
    }
    SftpPathInfo info;
    // A linkPaths entry wins over any real node and is reported as an existing symlink with a
    // default size.
    if (_kx.linkPaths.count(FakeInstrument::clean(path)) != 0) {
        info.exists = true;
        info.type = QStringLiteral("symlink");
        return info;
    }
    // A missing path yields exists false with type "file" and size 0.
    info.exists = _kx.isDir(path) || _kx.isFile(path);
    info.type = _kx.isDir(path) ? QStringLiteral("directory") : QStringLiteral("file");
    info.size = _kx.isFile(path) ? _kx.file(path).size() : 0;
    info.stamp.size = info.size;
    return info;
}

QString FakeSftp::OpenDir(const QString& path)
{
    _kx.calls.append(QStringLiteral("OpenDir %1").arg(path));
    if (!ready())
        return {};
    if (_kx.failPaths.count(path) != 0 || !_kx.isDir(path)) {
        fail(QStringLiteral("Could not open the folder %1: no such file").arg(path));
        return {};
    }
    const QString handle = QStringLiteral("d%1").arg(_next++);
    _handles[handle] = Handle{FakeInstrument::clean(path), true, false, 0};
    return handle;
}

// Each call returns the whole listing, with no end-of-listing state. "." and ".." come first with
// size 4096, then the folder's children in the order they were added, then any extraEntries for
// that folder, unchanged.
std::optional<SftpDirListing> FakeSftp::ReadDir(const QString& handle)
{
    _kx.calls.append(QStringLiteral("ReadDir"));
    auto it = _handles.find(handle);
    if (it == _handles.end() || !it->second.dir) {
        fail(QStringLiteral("Invalid handle"));
        return std::nullopt;
    }
    SftpDirListing listing;
    listing.entries.push_back({QStringLiteral("."), QStringLiteral("directory"), 4096, {}});
    listing.entries.push_back({QStringLiteral(".."), QStringLiteral("directory"), 4096, {}});
    const QString folder = it->second.path;
    for (const QString& name : _kx._nodes[folder].children) {
        const QString child = FakeInstrument::clean(folder + QLatin1Char('/') + name);
        const auto& node = _kx._nodes[child];
        const qint64 size = node.dir ? 4096 : node.data.size();
        listing.entries.push_back({name, node.dir ? QStringLiteral("directory") : QStringLiteral("file"), size, {size, std::nullopt, std::nullopt}});
    }
    if (const auto extra = _kx.extraEntries.find(folder); extra != _kx.extraEntries.end())
        listing.entries.insert(listing.entries.end(), extra->second.begin(), extra->second.end());
    return listing;
}

// Mirrors FakeSftp::Connect but writes _error directly and prefixes its logged calls with "ssh".
int FakeSsh::Connect(const QString& host, int port)
{
    _kx.calls.append(QStringLiteral("ssh Connect %1 %2").arg(host).arg(port));
    Disconnect();
    if (!_kx.reachable || host.trimmed() != _kx.host) {
        _error = QStringLiteral("Could not connect to %1").arg(host);
        return 0;
    }
    _connected = true;
    return 1;
}

int FakeSsh::AuthenticatePw(const QString& login, const QString& password)
{
    _kx.calls.append(QStringLiteral("ssh AuthenticatePw %1").arg(login));
    // One message covers both an unconnected client and wrong credentials.
    if (!_connected || login != _kx.login || password != _kx.password) {
        _error = QStringLiteral("Authentication failed: the login or password was refused");
        return 0;
    }
    _authenticated = true;
    return 1;
}

int FakeSsh::OpenSessionChannel()
{
    _kx.calls.append(QStringLiteral("ssh OpenSessionChannel"));
    if (!_authenticated) {
        _error = QStringLiteral("Cannot open a channel: the connection is not open and authenticated");
        return -1;
    }
    // A new channel holds empty output and exit status -1 until a command runs on it. Failure
    // returns -1 rather than 0.
    _channels[_next] = {{}, -1};
    return _next++;
}

int FakeSsh::SendReqExec(int channel, const QString& commandLine)
{
    _kx.calls.append(QStringLiteral("ssh SendReqExec %1").arg(commandLine));
    auto it = _channels.find(channel);
    if (it == _channels.end()) {
        _error = QStringLiteral("Invalid channel %1").arg(channel);
        return 0;
    }
    // The command runs synchronously, and its output and exit status are stored at once. With no
    // exec callback set, the result is empty output with status 0. Only the channel's existence is
    // checked.
    it->second = _kx.exec ? _kx.exec(commandLine) : std::pair<QByteArray, int>{{}, 0};
    return 1;
}

int FakeSsh::ChannelReadAndPoll(int channel, int)
{
    auto it = _channels.find(channel);
    // The stored output is already complete, so this reports its full byte count and ignores the
    // timeout.
    return it == _channels.end() ? -1 : int(it->second.first.size());
}

// Both close calls succeed for any known channel and keep it, so its output and status stay
// readable afterwards.
int FakeSsh::ChannelSendClose(int channel) { return _channels.count(channel) != 0 ? 1 : 0; }
int FakeSsh::ChannelReceiveToClose(int channel) { return _channels.count(channel) != 0 ? 1 : 0; }

QString FakeSsh::GetReceivedText(int channel, const QString&)
{
    auto it = _channels.find(channel);
    return it == _channels.end() ? QString() : QString::fromUtf8(it->second.first);
}

int FakeSsh::GetChannelExitStatus(int channel)
{
    auto it = _channels.find(channel);
    // Returns -1 both for an unknown channel and before any command has run on it.
    return it == _channels.end() ? -1 : it->second.second;
}

void FakeSsh::Disconnect()
{
    // Clearing channels invalidates every channel id, but _next keeps counting.
    _channels.clear();
    _connected = _authenticated = false;
}
