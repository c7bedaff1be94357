/*
 * Builds and splits paths in two styles. The PC-style helpers treat "\" and ":" as separators and
 * force a drive prefix. The remote helpers turn "/" into "\" first, reuse the PC-style ones, then
 * strip the drive and go back to "/", so an instrument path always starts with "/". LocalPaths
 * works on POSIX paths only, and DeleteFolder removes local files or trees.
 */
#include "instrument/KXFuts.h"

#include "common/PathSafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The file-name part after the last "\" or ":".
QString windowsFileName(const QString& path)
{
    // When neither character occurs, both searches give -1, so mid(0) returns the whole path.
    const qsizetype at = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char(':')));
    return path.mid(at + 1);
}

bool hasDrive(const QString& path)
{
    return (path.size() >= 2 && path[1] == QLatin1Char(':')) || path.startsWith(QLatin1String("\\\\"));
}

} // namespace

QString FileNameWithExt(const QString& path, const QString& ext)
{
    const QString name = windowsFileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    return name.mid(dot).compare(ext, Qt::CaseInsensitive) == 0 ? name : QString();
}

QString RemoteFileNameWithExt(const QString& path, const QString& ext)
{
    QString p = path;
    return FileNameWithExt(p.replace(QLatin1Char('/'), QLatin1Char('\\')), ext);
}

QString RemoteExtractFileName(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return p.mid(p.lastIndexOf(QLatin1Char('\\')) + 1);
}

QString MakeLocalFilePath(const QString& dir, const QString& name)
{
    QString result = dir;
    result.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!result.endsWith(QLatin1Char('\\')))
        result += QLatin1Char('\\');
    result += windowsFileName(name);
    // Example: dir "data" and name "y.dat" give "data\y.dat", which has no drive and becomes
    // "C:\data\y.dat". Dir "\data" gets only "C:" in front and ends the same.
    if (!hasDrive(result))
        result = (result.startsWith(QLatin1Char('\\')) ? QStringLiteral("C:") : QStringLiteral("C:\\")) + result;
    return result;
}

QString MakeRemoteFilePath(const QString& dir, const QString& name)
{
    QString result = MakeLocalFilePath(dir, name);
    if (result.size() >= 2 && result[1] == QLatin1Char(':'))
        result.remove(0, 2);
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

QString JoinRemotePaths(const QString& base, const QString& rel)
{
    // Both parts end in "/" after conversion, and the relative part loses its leading "/". For
    // example, base "/a" and rel "b" give "/a/" + "b/" = "/a/b/".
    return MakeRemoteFilePath(base, QString()) + MakeRemoteFilePath(rel, QString()).mid(1);
}

bool DeleteFolder(const QString& path, bool allowUndo)
{
    try {
        const QString cleaned = QDir::cleanPath(path);
        // Never the file-system root or the home folder.
        if (path.isEmpty() || cleaned == QLatin1String("/") || cleaned == QDir::cleanPath(QDir::homePath()))
            return false;
        const QFileInfo info(cleaned);
        // A dangling link does not exist as a target but is still a link, so it can still be
        // removed.
        if (!info.exists() && !info.isSymLink())
            return false;
        if (allowUndo)
            return QFile::moveToTrash(cleaned);
        if (info.isDir() && !info.isSymLink())
            return QDir(cleaned).removeRecursively();
        return QFile::remove(cleaned);
    } catch (...) {
        return false;
    }
}

namespace LocalPaths {

QString fileName(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

QString fileNameWithExt(const QString& path, const QString& ext)
{
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    return name.mid(dot).compare(ext, Qt::CaseInsensitive) == 0 ? name : QString();
}

QString filePath(const QString& dir, const QString& name)
{
    QString folder = dir;
    // Trailing "/" are dropped, but a lone "/" is kept.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder + QLatin1Char('/') + PathSafety::toSafeComponent(name);
}

} // namespace LocalPaths
