#include "tests/support/SmallDisk.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

SmallDisk::SmallDisk(int bytes)
{
    _path = _dir.path();
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0)
        _mounted = true;
    else
        _reason = QStringLiteral("cannot mount a small tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

SmallDisk::~SmallDisk()
{
    // Lazily, so a file a failed test left open cannot keep the mount behind.
    if (_mounted)
        ::umount2(QFile::encodeName(_path).constData(), MNT_DETACH);
}

bool SmallDisk::write(const QString& relative, const QByteArray& bytes) const
{
    const int fd = ::open(QFile::encodeName(file(relative)).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    return ::close(fd) == 0 && done == bytes.size();
}

void SmallDisk::fill() const
{
    const int fd = ::open(QFile::encodeName(file(QStringLiteral(".filler"))).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char block[512] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    while (::write(fd, block, 1) > 0) {
    }
    ::close(fd);
}
