#include "instrument/InstrumentLinkSettings.h"

#include "common/AppPaths.h"
#include "common/IniFile.h"
#include "core/model/GlobalVariables.h"

#include <QDir>

namespace {

QString rootOverride;
QString updateOverride;
QString knownHostsOverride;

QString fromUserSettings(const QString& key, const QString& defaultValue)
{
    try {
        IniFile ini(AppPaths::configFolder() + QStringLiteral("/usersettings.ini"));
        return ini.readString(QStringLiteral("Instrument link"), key, defaultValue);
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
    return fromUserSettings(QStringLiteral("Root password"), QStringLiteral("vesk"));
}

QString updatePassword()
{
    if (!updateOverride.isEmpty())
        return updateOverride;
    return fromUserSettings(QStringLiteral("Update password"), QStringLiteral("QuillmarshDXpineGrove"));
}

void setRootPassword(const QString& password) { rootOverride = password; }
void setUpdatePassword(const QString& password) { updateOverride = password; }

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
