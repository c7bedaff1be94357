// Opening the older system's ADR and ORG text files for the Pascal-style readers.
#pragma once

#include "common/TD_Utils.h"

#include <QString>

class QIODevice;

// No address or protocol file of a real survey comes near this size.
constexpr qint64 MaxLegacyTextFileBytes = 256LL * 1024 * 1024;

// The file's bytes with every line end (CR, LF or CR LF) made CR LF, so files saved on any system
// read alike. Raises FileIOException when the file cannot be read or is larger than the limit.
TDTextFile openLegacyTextFile(const QString& path);
QByteArray readLegacyTextFile(const QString& path);
QByteArray withCrLfLineEnds(const QByteArray& bytes);

// Everything `device` (open for reading) holds, refused with FileIOException once it passes
// `limit` bytes. The buffer is sized by what the device says it holds, not by the limit, so a
// small file costs a small buffer; a file that grows while it is read is still cut off at the limit.
QByteArray readBoundedBytes(QIODevice& device, qint64 limit, const QString& path);
