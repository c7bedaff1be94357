#include "tests/support/TempFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void removeBelow(const std::string& path, dev_t device)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    if (st.st_dev != device)
        return; // a mount point: what is mounted there is not ours to empty
    // A test may have made a folder read-only to provoke a failure; its entries must still go.
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU);
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    for (const std::string& name : names)
        removeBelow(path + '/' + name, device);
    ::rmdir(path.c_str());
}

} // namespace

bool removeTemporaryTree(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (path.isEmpty() || ::lstat(native.constData(), &st) != 0)
        return true;
    removeBelow(native.toStdString(), st.st_dev);
    return ::lstat(native.constData(), &st) != 0;
}

TempFolder::TempFolder()
    : _dir(QDir::tempPath() + QStringLiteral("/kxtest-XXXXXX"))
    , _path(_dir.path())
{
    // QTemporaryDir's own removal gives up on a folder a test made read-only (for a user without
    // root's rights) and walks into file systems mounted below; ours does neither.
    _dir.setAutoRemove(false);
}

TempFolder::~TempFolder() { removeTemporaryTree(_path); }

QString TempFolder::file(const QString& relative) const
{
    return _path + QLatin1Char('/') + relative;
}

QString TempFolder::write(const QString& relative, const QByteArray& bytes) const
{
    const QString p = file(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return p;
}

QByteArray readFileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

std::vector<std::string> folderLayout(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString rel = base.relativeFilePath(info.filePath());
        if (info.isDir() && !info.isSymLink())
            rel += QLatin1Char('/');
        out << rel;
    }
    out.sort();
    std::vector<std::string> result;
    for (const QString& e : out)
        result.push_back(e.toStdString());
    return result;
}
