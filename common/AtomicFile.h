// Whole-file writes that never leave a truncated file behind: write a temporary file, then rename.
#pragma once

#include <QByteArray>
#include <QString>

// Writes `content` to `path` atomically, creating missing parent folders. Raises FileIOException
// with the path and the system's reason when anything fails; the old file is then left as it was.
void writeFileAtomically(const QString& path, const QByteArray& content);
