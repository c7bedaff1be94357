// Guards for file names that come from outside (databases, the instrument, list files, users).
#pragma once

#include <QString>

namespace PathSafety {

// The longest file name (in bytes) the PC's file systems take: a name from outside that cannot be
// kept within it is refused where it is read, never cut into another name.
constexpr qsizetype MaxNameBytes = 255;

// True when `name` can stand as one path component: not empty, not "." or "..", and without
// "/", "\", NUL or control characters.
bool isSafeComponent(const QString& name);

// `name` made into one safe component: separators, NUL and control characters become "_";
// "", "." and ".." become "_".
QString toSafeComponent(const QString& name);

// True when `path` (after cleaning, symlinks not resolved) is `folder` itself or lies below it.
bool isInsideFolder(const QString& path, const QString& folder);

// folder + "/" + name, raising KXException when `name` is not one safe component.
QString joinComponent(const QString& folder, const QString& name);

} // namespace PathSafety
