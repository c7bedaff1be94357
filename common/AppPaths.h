// Every folder the program uses, in one place. KX_HOME (when set) roots all of them in one folder.
#pragma once

#include <QString>

namespace AppPaths {

// The value of KX_HOME, or empty when it is not set.
QString kxHome();
// The user's personal documents folder (no trailing "/").
QString documentsFolder();
// The documents folder shared by all users: $KX_SHARED_DOCUMENTS, else /var/lib/brontavane-kx.
QString sharedDocumentsFolder();
// Where the files that lived "beside the executable" go (usersettings.ini, errorlog.txt).
QString configFolder();
// Per-user runtime folder for the single-instance lock and socket.
QString runtimeFolder();
// The home folder, used where a default folder is needed.
QString homeFolder();
// The logged-on user's name.
QString userName();

} // namespace AppPaths
