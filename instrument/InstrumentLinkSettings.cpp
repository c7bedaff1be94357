#include "instrument/InstrumentLinkSettings.h"

#include "common/AppPaths.h"
#include "common/Cp1252.h"
#include "common/IniFile.h"
#include "common/KXException.h"
#include "core/model/GlobalVariables.h"

#include <QDir>

namespace {

const QString LinkSection = QStringLiteral("Instrument link");
const QString RootPasswordKey = QStringLiteral("Root password");

QString rootOverride;
QString updateOverride;
QString knownHostsOverride;

QString fromUserSettings(const QString& key, const QString& defaultValue)
{
    try {
        IniFile ini(InstrumentLinkSettings::userSettingsFile());
        return ini.readString(LinkSection, key, defaultValue);
    } catch (...) {
        return defaultValue;
    }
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
    return fromUserSettings(QStringLiteral("Update password"), QStringLiteral("QuillmarshDXpineGrove"));
}

void setRootPassword(const QString& password) { rootOverride = password; }
void setUpdatePassword(const QString& password) { updateOverride = password; }

QString userSettingsFile()
{
    return AppPaths::configFolder() + QStringLiteral("/usersettings.ini");
}

void storeRootPassword(const QString& password)
{
    // The settings file is 8-bit text: a password it cannot hold would come back changed.
    if (Cp1252::decode(Cp1252::encode(password)) != password)
        throw FileIOException(QStringLiteral("The password holds characters the settings file %1 cannot keep.")
                                  .arg(userSettingsFile()));
    IniFile ini(userSettingsFile());
    ini.writeString(LinkSection, RootPasswordKey, password);
    ini.updateFile(FileAccess::OwnerOnly);
}

QString knownHostsFile()
{
    if (!knownHostsOverride.isEmpty())
        return knownHostsOverride;
    QString folder;
    if (AppSettings)
        folder = AppSettings->StorageCurrentPath();
    if (folder.isEmpty())
        folder = AppPaths::configFolder();
    return QDir::cleanPath(folder + QStringLiteral("/instruments.known_hosts"));
}

void setKnownHostsFile(const QString& path) { knownHostsOverride = path; }

} // namespace InstrumentLinkSettings
