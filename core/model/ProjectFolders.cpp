/*
 * Path checks for project and group folders: a rename that refuses to replace an existing target,
 * a lookup of the raw-data subfolder, and containment tests in two strengths, one on cleaned
 * absolute paths and one after resolving the symlinks of the part of a path that exists. The
 * containment test itself comes from PathSafety::isInsideFolder; the functions here add the
 * refusal of empty paths and the rule that a path may not be the folder itself.
 */
#include "core/model/ProjectFolders.h"

#include "common/PathSafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>

namespace ProjectFolders {

bool renameNoReplace(const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    // With RENAME_NOREPLACE, renameat2 fails with EEXIST instead of replacing; relative paths are
    // taken from the current directory through AT_FDCWD.
    return ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0;
}

QString rawDataFolderName(const QString& folder)
{
    // Rawdata is tried first, so a folder holding both names reports Rawdata.
    for (const char* name : {"Rawdata", "RawData"}) {
        const QFileInfo info(QDir(folder).filePath(QLatin1String(name)));
        if (info.isDir())
            return QLatin1String(name);
    }
    return {};
}

bool isStrictlyInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    return PathSafety::isInsideFolder(path, folder) && cleanFolder(path) != cleanFolder(folder);
}

namespace {

// The path with every symlink of its existing part resolved; the part that does not exist yet is
// appended as it is.
QString resolvedPath(const QString& p)
{
    QString existing = cleanFolder(p);
    QString rest;
    // Walks up to the nearest existing ancestor; e.g. for /store/g/new/p with only /store/g
    // existing, rest becomes /new/p and existing /store/g, whose canonical form then gets rest
    // appended; the walk stops at / at worst.
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
        rest.prepend(QLatin1Char('/') + QFileInfo(existing).fileName());
        existing = QFileInfo(existing).absolutePath();
    }
    return QDir::cleanPath(QFileInfo(existing).canonicalFilePath() + rest);
}

} // namespace

bool resolvesInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    return PathSafety::isInsideFolder(resolvedPath(path), resolvedPath(folder));
}

bool resolvesStrictlyInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString resolved = resolvedPath(path);
    const QString resolvedFolder = resolvedPath(folder);
    return PathSafety::isInsideFolder(resolved, resolvedFolder) && resolved != resolvedFolder;
}

QString cleanFolder(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

} // namespace ProjectFolders
