/*
 * Answers the instrument link's passwords and known-hosts path. A value set for this run wins,
 * then the user settings file, then a built-in default for the passwords, or a file in the storage
 * or config folder for the host keys. The run's values live in file-scope strings, so they last
 * until the program ends. storePassword writes a password to the settings file with owner-only
 * access.
 */
#include "instrument/InstrumentLinkSettings.h"

#include "common/AppPaths.h"
#include "common/Cp1252.h"
#include "common/IniFile.h"
#include "common/KXException.h"
#include "core/model/GlobalVariables.h"
#include "instrument/link/KnownHostsFile.h"

#include <QDir>

namespace {

const QString LinkSection = QStringLiteral("Instrument link");
const QString RootPasswordKey = QStringLiteral("Root password");
const QString UpdatePasswordKey = QStringLiteral("Update password");

// An empty override counts as unset, so setting an empty password falls back to the file or the
// default rather than giving an empty password.
QString rootOverride;
QString updateOverride;
QString knownHostsOverride;

// The link asks here where the trusted keys are: the storage folder is known at this level.
[[maybe_unused]] const bool knownHostsLocationGiven = (KnownHostsFile::setLocation(&InstrumentLinkSettings::knownHostsFile), true);

// Any failure to open or read the settings file, whatever it throws, gives the default, which
// originOf then reports as Factory.
QString fromUserSettings(const QString& key, const QString& defaultValue)
{
    try {
        IniFile ini(InstrumentLinkSettings::userSettingsFile());
        return ini.readString(LinkSection, key, defaultValue);
    } catch (...) {
        return defaultValue;
    }
}

InstrumentLinkSettings::PasswordOrigin originOf(const QString& override, const QString& key)
{
    if (!override.isEmpty())
        return InstrumentLinkSettings::PasswordOrigin::ThisRun;
    try {
        if (IniFile(InstrumentLinkSettings::userSettingsFile()).valueExists(LinkSection, key))
            return InstrumentLinkSettings::PasswordOrigin::SettingsFile;
    } catch (...) {
        // A settings file that cannot be read gives the factory value (fromUserSettings).
    }
    return InstrumentLinkSettings::PasswordOrigin::Factory;
}

// The round trip through code page 1252 catches characters it cannot encode, so such a password is
// refused before the file is touched.
void storePassword(const QString& key, const QString& password)
{
    // The settings file is 8-bit text: a password it cannot hold would come back changed.
    if (Cp1252::decode(Cp1252::encode(password)) != password)
        throw FileIOException(QStringLiteral("The password holds characters the settings file %1 cannot keep.")
                                  .arg(InstrumentLinkSettings::userSettingsFile()));
    IniFile ini(InstrumentLinkSettings::userSettingsFile());
    ini.writeString(LinkSection, key, password);
    // Owner-only access, since the file now holds a password.
    ini.updateFile(FileAccess::OwnerOnly);
}

} // namespace

namespace InstrumentLinkSettings {

QString rootPassword()
{
    if (!rootOverride.isEmpty())
        return rootOverride;
    return fromUserSettings(RootPasswordKey, QStringLiteral("vesk"));
}

QString updatePassword()
{
    if (!updateOverride.isEmpty())
        return updateOverride;
    return fromUserSettings(UpdatePasswordKey, QStringLiteral("QuillmarshDXpineGrove"));
}

PasswordOrigin rootPasswordOrigin()
{
    return originOf(rootOverride, RootPasswordKey);
}

PasswordOrigin updatePasswordOrigin()
{
    return originOf(updateOverride, UpdatePasswordKey);
}

void setRootPassword(const QString& password) { rootOverride = password; }
void setUpdatePassword(const QString& password) { updateOverride = password; }

QString userSettingsFile()
{
    return AppPaths::configFolder() + QStringLiteral("/usersettings.ini");
}

void storeRootPassword(const QString& password)
{
    storePassword(RootPasswordKey, password);
}

void storeUpdatePassword(const QString& password)
{
    storePassword(UpdatePasswordKey, password);
}

QString knownHostsFile()
{
    if (!knownHostsOverride.isEmpty())
        return knownHostsOverride;
    QString folder;
    // Before AppSettings exists, or with an empty storage path, the keys go to the config folder;
    // cleanPath removes a doubled separator if the folder ends in one.
    if (AppSettings)
        folder = AppSettings->StorageCurrentPath();
    if (folder.isEmpty())
        folder = AppPaths::configFolder();
    return QDir::cleanPath(folder + QStringLiteral("/instruments.known_hosts"));
}

void setKnownHostsFile(const QString& path) { knownHostsOverride = path; }

} // namespace InstrumentLinkSettings
