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
    return ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0;
}

QString rawDataFolderName(const QString& folder)
{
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

bool resolvesInside(const QString& path, const QString& folder)
{
    const auto resolved = [](const QString& p) {
        QString existing = cleanFolder(p);
        QString rest;
        while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
            rest.prepend(QLatin1Char('/') + QFileInfo(existing).fileName());
            existing = QFileInfo(existing).absolutePath();
        }
        return QDir::cleanPath(QFileInfo(existing).canonicalFilePath() + rest);
    };
    if (path.isEmpty() || folder.isEmpty())
        return false;
    return PathSafety::isInsideFolder(resolved(path), resolved(folder));
}

QString cleanFolder(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

} // namespace ProjectFolders
