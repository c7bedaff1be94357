/*
 * Reads, searches and rewrites an OpenSSH-style known_hosts file as whole bytes. readWhole loads
 * it, hostNamesOf takes the host names of one line, and namesHost matches one name to a host. Each
 * change is written back with writeFileAtomically, and location() picks the file, from the
 * function given to setLocation when there is one.
 */
#include "instrument/link/KnownHostsFile.h"

#include "common/AppPaths.h"
#include "common/AtomicFile.h"
#include "common/KXException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

namespace {

// A function-local static is built on first use, so setLocation works whatever the order of static
// initialisation; it stays empty until then.
std::function<QString()>& locationSource()
{
    static std::function<QString()> source;
    return source;
}

// A known_hosts file of this program holds a handful of lines; anything far larger is not one.
constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

QByteArray readWhole(const QString& path)
{
    // A missing file reads as empty: hasHost answers false, removeHost 0, and addEntry creates the
    // file.
    if (!QFileInfo::exists(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileIOException(QStringLiteral("Cannot read file %1: %2").arg(path, file.errorString()));
    // The size is checked before readAll, so an oversized file is never loaded into memory.
    if (file.size() > MaxFileBytes)
        throw FileIOException(QStringLiteral("Cannot read file %1: it is too large for a list of host keys").arg(path));
    return file.readAll();
}

// The host names of a line: its first field, after an "@cert-authority" or "@revoked" marker.
QList<QByteArray> hostNamesOf(const QByteArray& line)
{
    // simplified() collapses runs of spaces and tabs: "@revoked  h1,h2 key" gives "@revoked",
    // "h1,h2", "key", and the marker is then dropped.
    QList<QByteArray> fields = line.simplified().split(' ');
    if (!fields.isEmpty() && fields.first().startsWith('@'))
        fields.removeFirst();
    // Blank lines and comment lines name no host.
    if (fields.isEmpty() || fields.first().isEmpty() || fields.first().startsWith('#'))
        return {};
    return fields.first().split(',');
}

bool namesHost(const QByteArray& name, const QByteArray& host)
{
    if (name == host)
        return true;
    // "[host]:port" for a port other than 22.
    return name.startsWith('[') && name.mid(1).startsWith(host) && name.mid(1 + host.size()).startsWith("]:");
}

} // namespace

namespace KnownHostsFile {

void addEntry(const QString& path, const QByteArray& line)
{
    QByteArray content = readWhole(path);
    // Without this, the new line would be joined to the file's unterminated last line.
    if (!content.isEmpty() && !content.endsWith('\n'))
        content += '\n';
    content += line;
    if (!content.endsWith('\n'))
        content += '\n';
    writeFileAtomically(path, content);
}

bool hasHost(const QString& path, const QString& host)
{
    // Compared as UTF-8 bytes; an empty host names nothing.
    const QByteArray name = host.trimmed().toUtf8();
    if (name.isEmpty())
        return false;
    for (const QByteArray& line : readWhole(path).split('\n'))
        for (const QByteArray& n : hostNamesOf(line))
            if (namesHost(n, name))
                return true;
    return false;
}

int removeHost(const QString& path, const QString& host)
{
    const QByteArray content = readWhole(path);
    const QByteArray name = host.trimmed().toUtf8();
    if (content.isEmpty() || name.isEmpty())
        return 0;
    QByteArray kept;
    int removed = 0;
    for (const QByteArray& line : content.split('\n')) {
        bool match = false;
        for (const QByteArray& n : hostNamesOf(line))
            match = match || namesHost(n, name);
        if (match) {
            ++removed;
            continue;
        }
        kept += line + '\n';
    }
    // "a\nb\n" splits into "a", "b" and "", which are rejoined as "a\nb\n\n" and chopped back to
    // "a\nb\n"; a file without a final line end keeps none.
    kept.chop(1); // the split gave one piece more than there were line ends
    // When nothing matched, the file is left untouched.
    if (removed > 0)
        writeFileAtomically(path, kept);
    return removed;
}

void setLocation(std::function<QString()> location)
{
    locationSource() = std::move(location);
}

QString location()
{
    // An empty std::function tests false, so the config-folder path is used then.
    if (const auto& source = locationSource())
        return source();
    return QDir::cleanPath(AppPaths::configFolder() + QStringLiteral("/instruments.known_hosts"));
}

} // namespace KnownHostsFile
