// The instrument's logins and the program's own file of trusted instrument host keys.
#pragma once

#include <QString>

namespace InstrumentLinkSettings {

// The instrument's root password for file transfers and listings. Default "vesk"; usersettings.ini
// [Instrument link] "Root password" replaces it. Never logged or shown.
QString rootPassword();
// The root password the software update uses. Default "QuillmarshDXpineGrove"; usersettings.ini
// [Instrument link] "Update password" replaces it.
QString updatePassword();
// Where the password in use comes from: the instrument's factory value, usersettings.ini, or an
// override for this process (a password the user typed).
enum class PasswordOrigin { Factory, SettingsFile, ThisRun };
PasswordOrigin rootPasswordOrigin();
PasswordOrigin updatePasswordOrigin();
// Overrides for this process (tests, a password the user typed); an empty text goes back to the
// file/default.
void setRootPassword(const QString& password);
void setUpdatePassword(const QString& password);

// The user's settings file, which holds the passwords: "usersettings.ini" in the config folder.
QString userSettingsFile();
// Writes the root password into usersettings.ini, which only its owner may read afterwards.
// Raises FileIOException (also when the file exists but cannot be read: it is never replaced then).
void storeRootPassword(const QString& password);
// The same for the update password.
void storeUpdatePassword(const QString& password);

// "instruments.known_hosts" beside the instrument list (the storage folder), or in the config
// folder while no storage folder is known; setKnownHostsFile replaces it (empty: back to that).
QString knownHostsFile();
void setKnownHostsFile(const QString& path);

} // namespace InstrumentLinkSettings
