// The program's own file of trusted instrument host keys (OpenSSH known_hosts lines): adding a
// key so that a failed write fails the connect, and forgetting the keys of an address.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace KnownHostsFile {

// Where the trusted keys are kept. The instrument's settings, which know the storage folder the
// user chose, say so through setLocation; until they do, the file is in the config folder.
void setLocation(std::function<QString()> location);
QString location();

// Appends one known_hosts line (as libssh exports it) to the file, atomically: the file is whole
// afterwards or as it was. Raises FileIOException when it cannot be read or written.
void addEntry(const QString& path, const QByteArray& line);

// Removes every line that names `host` (alone, in a list of names, or as "[host]:port"); other
// lines, comments included, stay as they are. A missing file has nothing to remove. Answers how
// many lines were removed; raises FileIOException when the file cannot be read or written.
int removeHost(const QString& path, const QString& host);

// Whether a line of the file names `host` (as removeHost matches it). A missing file names none;
// raises FileIOException when the file cannot be read.
bool hasHost(const QString& path, const QString& host);

} // namespace KnownHostsFile
