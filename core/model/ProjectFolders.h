// Folder rules shared by projects, groups and the project handler: refusing renames, raw-data folders.
#pragma once

#include <QString>

namespace ProjectFolders {

// Renames a file or folder, refusing when `to` exists in any form (also an empty folder, which a
// plain rename(2) would silently replace). False when the file system refuses.
bool renameNoReplace(const QString& from, const QString& to);

// The raw-data folder's name inside `folder`: "Rawdata" when present, else "RawData" (as the
// instrument writes it) when present, else empty.
QString rawDataFolderName(const QString& folder);

// True when `path` lies below `folder` and is not `folder` itself (both cleaned, links not
// resolved): the only places a project or group folder may be made, moved or deleted.
bool isStrictlyInside(const QString& path, const QString& folder);

// True when `path`, with every symlink of its existing part resolved, lies inside the resolved
// `folder` (or is it): a link inside a shared folder never leads a write out of it.
bool resolvesInside(const QString& path, const QString& folder);

// The same, but `path` must also not resolve to `folder` itself (a group folder that is a link to
// the storage folder would let a group's delete or rename take the whole storage folder).
bool resolvesStrictlyInside(const QString& path, const QString& folder);

// The cleaned absolute form of a folder path, without a trailing "/".
QString cleanFolder(const QString& path);

} // namespace ProjectFolders
