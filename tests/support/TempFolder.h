// A temporary folder for one test, removed with everything in it when the test ends.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder();
    // Removes the folder with everything in it (see removeTemporaryTree).
    ~TempFolder();
    const QString& path() const { return _path; }
    // path() + "/" + relative
    QString file(const QString& relative) const;
    // Writes bytes to a file below the folder (folders are created); returns its path.
    QString write(const QString& relative, const QByteArray& bytes) const;

private:
    QTemporaryDir _dir;
    QString _path;
};

QByteArray readFileBytes(const QString& path);

// Removes `path` and everything below it, even what a test made read-only; never follows a link
// and never enters another file system mounted below it (a test's tmpfs, the simulated
// instrument's root). True when `path` is gone.
bool removeTemporaryTree(const QString& path);

// Every entry below `folder`, relative, sorted; folders (not links to them) end in "/".
std::vector<std::string> folderLayout(const QString& folder);
