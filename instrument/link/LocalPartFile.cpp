#include "instrument/link/LocalPartFile.h"

#include "common/PathSafety.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

QString writeError() { return QStringLiteral("Could not write the local file: %1").arg(systemError()); }

using PathSafety::MaxNameBytes;

// The temporary name for a file of that name: the name is cut (never inside a character) when
// the additions would pass the limit; the final name is kept whole.
QByteArray tempName(const QByteArray& name)
{
    static const QByteArray prefix = ".";
    static const QByteArray suffix = ".part-XXXXXX";
    qsizetype keep = qMin(name.size(), MaxNameBytes - prefix.size() - suffix.size());
    while (keep > 0 && keep < name.size() && (quint8(name[keep]) & 0xC0) == 0x80)
        --keep;
    return prefix + name.left(keep) + suffix;
}

} // namespace

LocalPartFile::~LocalPartFile() { discard(); }

bool LocalPartFile::create(const QString& targetPath, QString& error)
{
    discard();
    const QFileInfo target(targetPath);
    const QByteArray pattern = QFile::encodeName(target.absolutePath() + QLatin1Char('/'))
                               + tempName(QFile::encodeName(target.fileName()));
    _tempName.assign(pattern.constData(), pattern.constData() + pattern.size() + 1);
    _fd = ::mkostemp(_tempName.data(), O_CLOEXEC);
    if (_fd < 0) {
        error = QStringLiteral("Could not create a file in %1: %2").arg(target.absolutePath(), systemError());
        _tempName.clear();
        return false;
    }
    ::fchmod(_fd, 0644);
    _target = targetPath;
    return true;
}

bool LocalPartFile::writeAt(qint64 offset, const char* data, qint64 length, QString& error)
{
    // Runs of zeros are left as holes: a sparse file on the instrument stays sparse on the PC.
    if (std::all_of(data, data + length, [](char c) { return c == 0; }))
        return true;
    while (length > 0) {
        const ssize_t n = ::pwrite(_fd, data, size_t(length), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = writeError();
            return false;
        }
        data += n;
        length -= n;
        offset += n;
    }
    return true;
}

bool LocalPartFile::commit(qint64 size, QString& error)
{
    // The size is set even when the file ends in a hole: the last zeros were never written.
    if (::ftruncate(_fd, off_t(size)) != 0) {
        error = writeError();
        discard();
        return false;
    }
    const int fd = std::exchange(_fd, -1);
    if (::close(fd) != 0) {
        error = writeError();
        discard();
        return false;
    }
    if (::rename(_tempName.data(), QFile::encodeName(_target).constData()) != 0) {
        error = QStringLiteral("Could not write %1: %2").arg(_target, systemError());
        discard();
        return false;
    }
    _tempName.clear();
    return true;
}

void LocalPartFile::discard()
{
    if (_fd >= 0)
        ::close(std::exchange(_fd, -1));
    if (!_tempName.empty())
        ::unlink(_tempName.data());
    _tempName.clear();
}
