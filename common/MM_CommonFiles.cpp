// File-tree operations of MM_Common: delete, move and copy with the safety rules of this program.
#include "common/MM_Common.h"

#include "common/AppPaths.h"
#include "common/AtomicFile.h"
#include "common/KXException.h"
#include "common/PathSafety.h"
#include "common/UserPrompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

fs::path toFsPath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

// True when anything is there, a dangling symlink included.
bool entryExists(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// A folder that is not a symlink.
bool isRealDir(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

// "", "/", the home folder and every folder that contains it are never deleted or moved away.
bool isProtectedPath(const QString& path)
{
    if (path.trimmed().isEmpty())
        return true;
    const QString clean = cleanAbsolute(path);
    if (clean == QLatin1String("/"))
        return true;
    for (const QString& home : {QDir::homePath(), AppPaths::homeFolder()}) {
        if (home.isEmpty())
            continue;
        const QString h = QDir::cleanPath(home);
        if (h == clean || h.startsWith(clean + QLatin1Char('/')))
            return true;
    }
    return false;
}

// Where `source` lands when it goes to `target`: inside it when target is an existing folder.
QString landingPath(const QString& source, const QString& target)
{
    const QString t = ExcludeTrailingPathDelimiters(target);
    if (QFileInfo(t).isDir())
        return AddTrailingPathDelimiter(t) + QFileInfo(ExcludeTrailingPathDelimiters(source)).fileName();
    return t;
}

// The entries of a folder, symlinks not followed, "." and ".." left out.
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Unsorted);
}

QString child(const QString& folder, const QString& name)
{
    return AddTrailingPathDelimiter(folder) + name;
}

qint64 treeSize(const fs::path& p)
{
    std::error_code ec;
    const auto status = fs::symlink_status(p, ec);
    if (ec || fs::is_symlink(status))
        return 0;
    if (fs::is_regular_file(status))
        return static_cast<qint64>(fs::file_size(p, ec));
    qint64 total = 0;
    for (fs::recursive_directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            total += static_cast<qint64>(it->file_size(ec));
    return total;
}

// Keeps the modes and the modification time of `from` on the copy `to` (best effort).
void copyAttributes(const QString& from, const QString& to)
{
    std::error_code ec;
    const fs::path f = toFsPath(from);
    const fs::path t = toFsPath(to);
    fs::permissions(t, fs::status(f, ec).permissions(), fs::perm_options::replace, ec);
    const auto time = fs::last_write_time(f, ec);
    if (!ec)
        fs::last_write_time(t, time, ec);
}

struct CopyState {
    CopyProgress progress;
    bool askBeforeReplacing = true;
    qint64 done = 0;
    qint64 total = 0;
    bool cancelled = false;
};

bool report(CopyState& state)
{
    if (state.progress && !state.progress(state.done, state.total))
        state.cancelled = true;
    return !state.cancelled;
}

// An existing entry at `to`: true when the user lets it be replaced. No skips the file (the
// copy goes on), Cancel ends the whole copy.
bool mayReplace(const QString& from, const QString& to, CopyState& state, bool& skip)
{
    skip = false;
    if (!state.askBeforeReplacing)
        return false;
    const auto answer = prompter().askYesNoCancel(
        QStringLiteral("The file \"%1\" already exists.\nDo you want to replace it?").arg(to),
        QStringLiteral("Confirm file replace"));
    if (answer == PromptAnswer::Yes)
        return true;
    if (answer == PromptAnswer::No) {
        skip = true;
        state.done += QFileInfo(from).size();
        return report(state);
    }
    state.cancelled = true;
    return false;
}

bool copyOneFile(const QString& from, const QString& to, CopyState& state)
{
    if (entryExists(to)) {
        if (QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath())
            return true; // a file copied onto itself: nothing to do
        if (isRealDir(to))
            return false;
        bool skip = false;
        const bool replace = mayReplace(from, to, state, skip);
        if (skip)
            return !state.cancelled;
        if (!replace)
            return false;
    }
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // Written under a temporary name and renamed at the end: a cancelled or failed copy never
    // leaves a half-written file, nor touches a file it was about to replace; every write and the
    // final sync are checked, so a full disk fails the copy instead of leaving an empty file.
    try {
        AtomicFileWriter out(to);
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const qint64 n = in.read(buffer.data(), static_cast<qint64>(buffer.size()));
            if (n < 0)
                return false;
            if (n == 0)
                break;
            out.write(buffer.data(), n);
            state.done += n;
            if (!report(state))
                return false;
        }
        out.commit();
    } catch (const FileIOException&) {
        return false;
    }
    copyAttributes(from, to);
    return true;
}

bool copySymLink(const QString& from, const QString& to, CopyState& state)
{
    if (entryExists(to)) {
        bool skip = false;
        const bool replace = mayReplace(from, to, state, skip);
        if (skip)
            return !state.cancelled;
        if (!replace || isRealDir(to) || !QFile::remove(to))
            return false;
    }
    std::error_code ec;
    fs::copy_symlink(toFsPath(from), toFsPath(to), ec);
    return !ec;
}

// Copies `from` to exactly `to`. Symlinks below the top are copied as links, never followed;
// sockets, pipes and devices are left out.
bool copyTree(const QString& from, const QString& to, CopyState& state, bool followLink)
{
    const QFileInfo info(from);
    if (!followLink && info.isSymLink())
        return copySymLink(from, to, state);
    if (info.isFile())
        return copyOneFile(from, to, state);
    if (!info.isDir())
        return info.exists() || info.isSymLink();
    if (entryExists(to) && !QFileInfo(to).isDir())
        return false;
    if (!QDir().mkpath(to))
        return false;
    for (const QString& name : folderEntries(from))
        if (!copyTree(child(from, name), child(to, name), state, false))
            return false;
    copyAttributes(from, to);
    return true;
}

// True when every entry of folder `from` can go into folder `to` without replacing anything:
// folders merge with folders of the same name, nothing else may exist there.
bool canMerge(const QString& from, const QString& to)
{
    for (const QString& name : folderEntries(from)) {
        const QString f = child(from, name);
        const QString t = child(to, name);
        if (!entryExists(t))
            continue;
        if (!isRealDir(f) || !isRealDir(t) || !canMerge(f, t))
            return false;
    }
    return true;
}

bool deleteTree(const QString& path)
{
    if (path.trimmed().isEmpty())
        return false;
    const QString clean = cleanAbsolute(ExcludeTrailingPathDelimiters(path));
    if (isProtectedPath(clean) || !entryExists(clean))
        return false;
    std::error_code ec;
    fs::remove_all(toFsPath(clean), ec); // removes symlinks themselves, never what they point to
    return !ec;
}

bool renameNoReplace(const QString& from, const QString& to, int& error)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        return false;
    // A file system without the no-replace flag: check, then rename.
    if (entryExists(to)) {
        error = EEXIST;
        return false;
    }
    if (std::rename(f.constData(), t.constData()) == 0)
        return true;
    error = errno;
    return false;
}

// Moves `from` to exactly `to`. An existing folder at `to` takes in the entries of the folder
// `from` (merge); an existing file is never replaced.
bool moveEntry(const QString& from, const QString& to)
{
    if (entryExists(to)) {
        if (!isRealDir(from) || !isRealDir(to) || !canMerge(from, to))
            return false;
        for (const QString& name : folderEntries(from))
            if (!moveEntry(child(from, name), child(to, name)))
                return false;
        return QDir().rmdir(from);
    }
    const QString parent = QFileInfo(to).absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    int error = 0;
    if (renameNoReplace(from, to, error))
        return true;
    if (error != EXDEV)
        return false;
    // Another file system: copy everything, then delete the original.
    CopyState state;
    state.askBeforeReplacing = false;
    if (!copyTree(from, to, state, false)) {
        deleteTree(to);
        return false;
    }
    return deleteTree(from);
}

} // namespace

bool DeleteFolderTree(const QString& path)
{
    try {
        return deleteTree(path);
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
        if (source.trimmed().isEmpty())
            return false;
        const QString from = cleanAbsolute(ExcludeTrailingPathDelimiters(source));
        if (isProtectedPath(from) || !entryExists(from) || target.trimmed().isEmpty())
            return false;
        const QString to = cleanAbsolute(landingPath(from, target));
        if (to == from || PathSafety::isInsideFolder(to, from))
            return false;
        return moveEntry(from, to);
    } catch (...) {
        return false;
    }
}

bool CopyFileOrFolder(const QString& source, const QString& target, const CopyProgress& progress)
{
    struct ProgressBox {
        bool shown = false;
        ~ProgressBox()
        {
            if (shown)
                prompter().progressEnd();
        }
    } box;
    try {
        if (source.trimmed().isEmpty())
            return false;
        const QString from = cleanAbsolute(ExcludeTrailingPathDelimiters(source));
        if (!QFileInfo::exists(from) || target.trimmed().isEmpty())
            return false;
        const QString to = cleanAbsolute(landingPath(from, target));
        // A folder copied into itself would never end.
        const QFileInfo fromInfo(from);
        if (fromInfo.isDir()) {
            const QString real = fromInfo.canonicalFilePath();
            const QString toParent = QFileInfo(QFileInfo(to).absolutePath()).canonicalFilePath();
            const QString realTo = toParent.isEmpty() ? to : child(toParent, QFileInfo(to).fileName());
            if (realTo == real || PathSafety::isInsideFolder(realTo, real) || to == from ||
                PathSafety::isInsideFolder(to, from))
                return false;
        }
        if (!QDir().mkpath(QFileInfo(to).absolutePath()))
            return false;
        CopyState state;
        state.total = treeSize(toFsPath(from));
        if (progress) {
            state.progress = progress;
        } else {
            prompter().progressStart(QStringLiteral("Copying"),
                                     QStringLiteral("Copying \"%1\" to \"%2\"").arg(fromInfo.fileName(),
                                                                                   QFileInfo(to).absolutePath()));
            box.shown = true;
            state.progress = [](qint64 done, qint64 total) { return prompter().progressUpdate(done, total); };
        }
        if (!report(state))
            return false;
        return copyTree(from, to, state, true) && !state.cancelled;
    } catch (...) {
        return false;
    }
}
