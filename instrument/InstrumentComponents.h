// The SSH and SFTP components the program talks to instruments through, for the layers above the
// instrument's own logic, which never reach into the link itself.
#pragma once

#include "instrument/link/SshComponents.h"

#include <memory>

// New components on libssh.
std::unique_ptr<SftpComponent> makeSftpComponent();
std::unique_ptr<SshComponent> makeSshComponent();
