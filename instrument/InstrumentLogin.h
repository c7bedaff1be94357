// The root logins on the instrument: the stored password first, then the one the user types when
// the instrument refuses it (kept for the run, and in the settings file only when the user says so).
#pragma once

#include <QString>

class SftpComponent;
class SshComponent;

// Logs in as root on the connected component; the component's status (1 on success). After a
// refused password the user is asked for it (masked) up to three times; a cancelled prompt ends
// the attempts. A typed password that works is used for the rest of the run, and the user is
// asked whether to keep it in usersettings.ini. A connection the instrument closed before the login
// ended is made again (to host) for the same password.
int authenticateRoot(SftpComponent& sftp, const QString& host);
// The same for the software update's login, which has a password of its own: connects the SSH
// component to the host and logs in; the component stays connected on success.
int authenticateUpdate(SshComponent& ssh, const QString& host);
