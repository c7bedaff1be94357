// A file being downloaded: written under a temporary name beside its target, renamed over the
// target only when complete; removed when it is dropped before that.
#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

class LocalPartFile {
public:
    LocalPartFile() = default;
    ~LocalPartFile();
    LocalPartFile(const LocalPartFile&) = delete;
    LocalPartFile& operator=(const LocalPartFile&) = delete;

    // Creates the temporary file (".<name>.part-XXXXXX" in the target's folder, the name cut so
    // that the whole stays within 255 bytes); false with `error` set when it cannot.
    bool create(const QString& targetPath, QString& error);
    // Writes bytes at an offset; a run of zeros is left as a hole (the size is set by commit).
    bool writeAt(qint64 offset, const char* data, qint64 length, QString& error);
    // Gives the file its final size, closes it and renames it over the target.
    bool commit(qint64 size, QString& error);
    // Closes and removes the temporary file (also done by the destructor).
    void discard();

private:
    QString _target;
    std::vector<char> _tempName;
    int _fd = -1;
};
