// Whole-file writes that never leave a truncated file behind: write a temporary file, then rename.
#pragma once

#include <QByteArray>
#include <QString>

// Who may read a file once it is written: as the file it replaces allowed (a new file: as the
// umask allows), or its owner only (a file that holds a password).
enum class FileAccess { AsBefore, OwnerOnly };

// Writes `content` to `path` atomically, creating missing parent folders. Every step is checked
// (each write, the file's fsync and close, the rename, the folder's fsync), so a full disk or a
// failing device is reported even for a few bytes. Raises FileIOException with the path and the
// system's reason ("No space left on device"); the old file is then left as it was.
void writeFileAtomically(const QString& path, const QByteArray& content, FileAccess access = FileAccess::AsBefore);

// The same, piece by piece, for files too large to hold in memory (copies). Nothing replaces the
// target before commit(); destroying the writer without a commit removes the temporary file.
class AtomicFileWriter {
public:
    // Creates the temporary file beside `path` (which may name a link: its target is replaced).
    // Raises FileIOException. With OwnerOnly the file is never readable by others, not even for a
    // moment, and a replaced file that was loses that.
    explicit AtomicFileWriter(const QString& path, FileAccess access = FileAccess::AsBefore);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Raise FileIOException; after a failure the writer only cancels.
    void write(const char* data, qint64 size);
    void commit();
    // Removes the temporary file; the target stays as it was.
    void cancel() noexcept;

private:
    [[noreturn]] void fail(const char* what, int error);

    QString _path;        // the file that is replaced
    QByteArray _target;   // its encoded name
    QByteArray _temporary;
    int _fd = -1;
    // Written bytes whose writeback has not been started, and where they begin.
    static constexpr qint64 WritebackBytes = 1 << 20;
    qint64 _flushedUpTo = 0;
    qint64 _unflushed = 0;
};

// Copies `source` to `target` through an AtomicFileWriter: the target is never half-written.
// Raises FileIOException with the path and the reason.
void copyFileAtomically(const QString& source, const QString& target);
