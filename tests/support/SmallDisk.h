// A tiny file system of its own (a 64 KB tmpfs), so tests can fill a disk without touching the machine's.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class SmallDisk {
public:
    // Mounts a tmpfs of `bytes` on a fresh temporary folder (needs root, as the tests run in CI);
    // mounted() tells whether that worked. Unmounted and removed when the object goes.
    explicit SmallDisk(int bytes = 64 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return _mounted; }
    // Why mounting failed (empty when it worked).
    const QString& reason() const { return _reason; }
    const QString& path() const { return _path; }
    QString file(const QString& relative) const { return _path + QLatin1Char('/') + relative; }

    // Writes a file directly (not atomically) and answers whether every byte was written.
    bool write(const QString& relative, const QByteArray& bytes) const;
    // Takes every free block with a filler file, so the next write of even one byte fails.
    void fill() const;

private:
    QTemporaryDir _dir;
    QString _path;
    bool _mounted = false;
    QString _reason;
};
