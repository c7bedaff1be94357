// Path helpers between PC-style and instrument paths, file names by extension, local folder removal.
#pragma once

#include <QString>

// The PC-style helpers keep the Windows path rules ("\" and ":" separate, "C:" drive prefix):
// the instrument paths are computed with them.
QString FileNameWithExt(const QString& path, const QString& ext);
QString RemoteFileNameWithExt(const QString& path, const QString& ext);
QString RemoteExtractFileName(const QString& path);
QString MakeLocalFilePath(const QString& dir, const QString& name);
QString MakeRemoteFilePath(const QString& dir, const QString& name);
QString JoinRemotePaths(const QString& base, const QString& rel);
// Removes a local file or folder tree (links are removed, never followed); true on success.
// allowUndo moves it to the trash instead.
bool DeleteFolder(const QString& path, bool allowUndo);

// The local (POSIX) side of this program.
namespace LocalPaths {
// The file-name part of a local path (after its last "/").
QString fileName(const QString& path);
// fileName(path) when its extension (from its last ".") equals ext ignoring case; else "".
QString fileNameWithExt(const QString& path, const QString& ext);
// dir + "/" + name made one safe path component (a name from the instrument never leaves dir).
QString filePath(const QString& dir, const QString& name);
} // namespace LocalPaths
