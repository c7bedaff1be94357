/*
 * Factories of the SSH and SFTP components, both made on libssh; the caller owns what each
 * returns.
 */
#include "instrument/InstrumentComponents.h"

#include "instrument/link/LibsshSftp.h"
#include "instrument/link/LibsshSsh.h"

std::unique_ptr<SftpComponent> makeSftpComponent() { return std::make_unique<LibsshSftp>(); }

std::unique_ptr<SshComponent> makeSshComponent() { return std::make_unique<LibsshSsh>(); }
