// File-tree operations of MM_Common: delete, move and copy with the safety rules of this program.
#include "core/MM_Common.h"

#include "core/AppPaths.h"
#include "core/UserPrompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#include <cerrno>
#include <cstdio>

namespace fs = std::filesystem;

namespace {

bool isProtectedPath(const QString& path)
{
    if (path.trimmed().isEmpty())
        return true;
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    return clean == QLatin1String("/") || clean == QDir::cleanPath(QDir::homePath()) ||
           clean == QDir::cleanPath(AppPaths::homeFolder());
}

// Where `source` lands when it goes to `target`: inside it when target is an existing folder.
QString landingPath(const QString& source, const QString& target)
{
    const QFileInfo t(target);
    if (t.isDir() && !t.isSymLink())
        return AddTrailingPathDelimiter(target) + QFileInfo(source).fileName();
    return target;
}

qint64 treeSize(const fs::path& p)
{
    std::error_code ec;
    if (fs::is_symlink(p, ec))
        return 0;
    if (fs::is_regular_file(p, ec))
        return static_cast<qint64>(fs::file_size(p, ec));
    qint64 total = 0;
    for (fs::recursive_directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            total += static_cast<qint64>(it->file_size(ec));
    return total;
}

struct CopyState {
    const CopyProgress& progress;
    qint64 done = 0;
    qint64 total = 0;
    bool cancelled = false;
};

bool copyOneFile(const QString& from, const QString& to, CopyState& state)
{
    if (QFileInfo::exists(to)) {
        const auto answer = prompter().askYesNo(
            QStringLiteral("The file \"%1\" already exists.\nDo you want to replace it?").arg(to));
        if (answer != PromptAnswer::Yes) {
            state.cancelled = true;
            return false;
        }
    }
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QString temp = to + QStringLiteral(".kxpart");
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0 || (n > 0 && out.write(buffer, n) != n)) {
            out.close();
            QFile::remove(temp);
            return false;
        }
        if (n == 0)
            break;
        state.done += n;
        if (state.progress && !state.progress(state.done, state.total)) {
            state.cancelled = true;
            out.close();
            QFile::remove(temp);
            return false;
        }
    }
    out.close();
    if (out.error() != QFileDevice::NoError) {
        QFile::remove(temp);
        return false;
    }
    std::error_code ec;
    fs::rename(temp.toStdString(), to.toStdString(), ec);
    if (ec) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

bool copyTree(const QString& from, const QString& to, CopyState& state)
{
    const QFileInfo info(from);
    if (info.isSymLink())
        return true; // links are not followed or copied
    if (info.isFile())
        return copyOneFile(from, to, state);
    if (!info.isDir())
        return false;
    if (!QDir().mkpath(to))
        return false;
    const QDir dir(from);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& e : entries)
        if (!copyTree(e.filePath(), AddTrailingPathDelimiter(to) + e.fileName(), state))
            return false;
    return true;
}

} // namespace

bool DeleteFolderTree(const QString& path)
{
    try {
        if (isProtectedPath(path))
            return false;
        const fs::path p = path.toStdString();
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(p, ec)))
            return false;
        fs::remove_all(p, ec); // never follows symlinks
        return !ec;
    } catch (...) {
        return false;
    }
}

bool DeleteTempFolder(const QString& path)
{
    return DeleteFolderTree(path);
}

bool MoveFileOrFolder(const QString& source, const QString& target)
{
    try {
        if (isProtectedPath(source) || !QFileInfo::exists(source))
            return false;
        const QString to = landingPath(source, target);
        if (QFileInfo::exists(to))
            return false;
        std::error_code ec;
        fs::rename(source.toStdString(), to.toStdString(), ec);
        if (!ec)
            return true;
        if (ec != std::errc::cross_device_link)
            return false;
        const CopyProgress none;
        CopyState state{none};
        if (!copyTree(source, to, state)) {
            DeleteFolderTree(to);
            return false;
        }
        return DeleteFolderTree(source);
    } catch (...) {
        return false;
    }
}

bool CopyFileOrFolder(const QString& source, const QString& target, const CopyProgress& progress)
{
    try {
        if (!QFileInfo::exists(source))
            return false;
        CopyState state{progress};
        state.total = treeSize(source.toStdString());
        return copyTree(source, landingPath(source, target), state) && !state.cancelled;
    } catch (...) {
        return false;
    }
}
