/*
 * Checks and repairs single path components, tests whether one path lies under another, and joins
 * a checked component onto a folder. The one character rule in isForbidden drives the check, the
 * repair and the join alike, so all three treat the same characters.
 */
#include "common/PathSafety.h"

#include "common/KXException.h"

#include <QDir>

namespace PathSafety {

namespace {
bool isForbidden(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F;
}
} // namespace

bool isSafeComponent(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (isForbidden(c))
            return false;
    return true;
}

QString toSafeComponent(const QString& name)
{
    QString out = name;
    for (QChar& c : out)
        if (isForbidden(c))
            c = QLatin1Char('_');
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return QStringLiteral("_");
    return out;
}

bool isInsideFolder(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString p = QDir::cleanPath(QDir(path).absolutePath());
    QString f = QDir::cleanPath(QDir(folder).absolutePath());
    if (p == f)
        return true;
    // The slash keeps siblings with longer names out: folder "/a/b" becomes "/a/b/", so "/a/bc"
    // fails while "/a/b/c" passes; cleaning already leaves "/" ending in one.
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return p.startsWith(f);
}

QString joinComponent(const QString& folder, const QString& name)
{
    if (!isSafeComponent(name))
        throw KXException(QStringLiteral("Invalid file or folder name: \"%1\"").arg(name));
    QString f = folder;
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f + name;
}

} // namespace PathSafety
