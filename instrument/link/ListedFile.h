// A file as a listing told it, and whether the file an open handle reads is that file.
#pragma once

#include "instrument/link/SftpWire.h"
#include "instrument/link/SshComponents.h"

#include <QString>

namespace listedfile {

// What the attributes of a READDIR entry or an LSTAT answer tell of the file.
SftpFileStamp stampOf(const sftpwire::Attributes& attributes);

// Why the attributes of an open handle (its FSTAT) are not those of the listed file: no regular
// file, another size, other permissions or another modification time. Empty when they agree in
// everything both tell; a size the handle does not tell is a difference.
QString notTheListedFile(const sftpwire::Attributes& handle, const SftpFileStamp& listed);

// Why path is no plain folder for what its LSTAT told; empty when it is one.
QString notAPlainFolder(const QString& path, const SftpPathInfo& info);

} // namespace listedfile
