/*
 * Turns SFTP attributes into a stamp of size, permissions and modification time, and compares an
 * open handle's FSTAT attributes against the stamp a listing gave. Each check gives a reason text,
 * or empty when all agree. notAPlainFolder words why an LSTAT result is not a folder.
 */
#include "instrument/link/ListedFile.h"

using namespace sftpwire;

namespace listedfile {

SftpFileStamp stampOf(const Attributes& attributes)
{
    SftpFileStamp stamp;
    // -1 is the fallback when no size is told; a listed -1 skips the size check below.
    stamp.size = sizeOf(attributes, -1);
    // Fields the attributes leave out stay unset, so the comparison skips them.
    if (attributes.flags & ATTR_PERMISSIONS)
        stamp.permissions = attributes.permissions;
    if (attributes.flags & ATTR_ACMODTIME)
        stamp.mtime = attributes.mtime;
    return stamp;
}

QString notTheListedFile(const Attributes& handle, const SftpFileStamp& listed)
{
    if (!handle.hasType())
        return QStringLiteral("the instrument did not say what kind of file it opened");
    if (handle.type() != TypeRegular)
        return handle.type() == TypeDirectory ? QStringLiteral("what it opened is a folder")
               : handle.type() == TypeSymlink ? QStringLiteral("what it opened is a symbolic link")
                                              : QStringLiteral("what it opened is a device, FIFO or socket");
    const qint64 size = sizeOf(handle, -1);
    if (size < 0)
        return QStringLiteral("the instrument did not say the size of what it opened");
    // A listing of 100 bytes and a handle of 120 gives "it has 120 bytes, where the listing said
    // 100".
    if (listed.size >= 0 && size != listed.size)
        return QStringLiteral("it has %1 bytes, where the listing said %2").arg(size).arg(listed.size);
    // The whole mode is compared, but only its low 12 bits are shown in octal: 0100644 prints as
    // 0644.
    if (listed.permissions && (handle.flags & ATTR_PERMISSIONS) && handle.permissions != *listed.permissions)
        return QStringLiteral("its permissions are %1, where the listing said %2")
            .arg(handle.permissions & 07777, 4, 8, QLatin1Char('0'))
            .arg(*listed.permissions & 07777, 4, 8, QLatin1Char('0'));
    if (listed.mtime && (handle.flags & ATTR_ACMODTIME) && handle.mtime != *listed.mtime)
        return QStringLiteral("it was modified after it was listed");
    return {};
}

QString notAPlainFolder(const QString& path, const SftpPathInfo& info)
{
    if (!info.exists)
        return QStringLiteral("Could not read the folder %1: no such file").arg(shownName(path));
    if (info.type == QLatin1String("directory"))
        return {};
    // Any type text other than these, unknown ones included, is named a device, FIFO or socket.
    const QString what = info.type == QLatin1String("symlink") ? QStringLiteral("a symbolic link")
                         : info.type == QLatin1String("file") ? QStringLiteral("a file")
                                                                : QStringLiteral("a device, FIFO or socket");
    return QStringLiteral("Refused to read the folder %1: it is %2, not a folder").arg(shownName(path), what);
}

} // namespace listedfile
