#include "common/AtomicFile.h"

#include "common/KXException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// fsync of the folder makes the rename itself survive a power cut.
int syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    if (::fsync(fd) != 0 && errno != EINVAL) // some file systems cannot sync a folder
        error = errno;
    ::close(fd);
    return error;
}

} // namespace

AtomicFileWriter::AtomicFileWriter(const QString& path, FileAccess access)
    : _path(path)
{
    QFileInfo info(path);
    // A link stays a link: the file it leads to is the one replaced.
    const QString target = info.isSymLink() && info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        throw FileIOException(QStringLiteral("Cannot create folder %1").arg(folder));
    _target = QFile::encodeName(target);

    std::random_device random;
    for (int attempt = 0; attempt < 100 && _fd < 0; ++attempt) {
        _temporary = _target + ".tmp" + QByteArray::number(random(), 36);
        _fd = ::open(_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                     access == FileAccess::OwnerOnly ? 0600 : 0666);
        if (_fd < 0 && errno != EEXIST)
            break;
    }
    if (_fd < 0) {
        const int error = errno;
        _temporary.clear();
        throw FileIOException(QStringLiteral("Cannot create file %1: %2").arg(path, systemReason(error)));
    }
    if (access == FileAccess::OwnerOnly) {
        if (::fchmod(_fd, 0600) != 0)
            fail("create", errno);
        return;
    }
    // A replaced file keeps its permissions.
    struct stat st {};
    if (::stat(_target.constData(), &st) == 0)
        (void)::fchmod(_fd, st.st_mode & 07777);
}

AtomicFileWriter::~AtomicFileWriter()
{
    cancel();
}

void AtomicFileWriter::cancel() noexcept
{
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
    if (!_temporary.isEmpty())
        ::unlink(_temporary.constData());
    _temporary.clear();
}

void AtomicFileWriter::fail(const char* what, int error)
{
    cancel();
    throw FileIOException(QStringLiteral("Cannot %1 file %2: %3").arg(QLatin1String(what), _path, systemReason(error)));
}

void AtomicFileWriter::write(const char* data, qint64 size)
{
    if (_fd < 0)
        throw FileIOException(QStringLiteral("Cannot write file %1: the write was cancelled").arg(_path));
    while (size > 0) {
        const ssize_t n = ::write(_fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("write", errno);
        }
        if (n == 0)
            fail("write", ENOSPC); // a device that takes nothing more without saying why
        data += n;
        size -= n;
        _unflushed += n;
    }
    // commit() syncs the file anyway: once a megabyte waits, it starts to the disk now, while
    // the writer makes the rest, and commit() waits only for the tail. A hint: errors show at fsync.
    if (_unflushed >= WritebackBytes) {
        (void)::sync_file_range(_fd, _flushedUpTo, _unflushed, SYNC_FILE_RANGE_WRITE);
        _flushedUpTo += _unflushed;
        _unflushed = 0;
    }
}

void AtomicFileWriter::commit()
{
    if (_fd < 0)
        throw FileIOException(QStringLiteral("Cannot write file %1: the write was cancelled").arg(_path));
    // Space a file system only reserves at fsync or close (delayed allocation, network file
    // systems) fails here, before anything replaces the old file.
    if (::fsync(_fd) != 0)
        fail("write", errno);
    const int fd = std::exchange(_fd, -1);
    if (::close(fd) != 0)
        fail("write", errno);
    if (::rename(_temporary.constData(), _target.constData()) != 0)
        fail("replace", errno);
    _temporary.clear();
    const int slash = _target.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? _target.left(slash) : QByteArray("/");
    if (const int error = syncFolder(folder))
        throw FileIOException(QStringLiteral("Cannot write file %1: %2").arg(_path, systemReason(error)));
}

void writeFileAtomically(const QString& path, const QByteArray& content, FileAccess access)
{
    AtomicFileWriter file(path, access);
    file.write(content.constData(), content.size());
    file.commit();
}

void copyFileAtomically(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw FileIOException(QStringLiteral("Cannot open file %1: %2").arg(source, in.errorString()));
    AtomicFileWriter out(target);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const qint64 n = in.read(buffer.data(), qint64(buffer.size()));
        if (n < 0)
            throw FileIOException(QStringLiteral("Cannot read file %1: %2").arg(source, in.errorString()));
        if (n == 0)
            break;
        out.write(buffer.data(), n);
    }
    out.commit();
}
