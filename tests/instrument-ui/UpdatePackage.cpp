/*
 * Builds tar update packages for the update-window tests and puts back the link settings those
 * tests change. makeUpdatePackage fills a staging folder "pkg-<name>" with either kxupdate.sh,
 * which echoes its first argument and exits with `status`, or a readme, then archives it with the
 * system tar. UpdateSettingsScope saves UpdateDirectory when built and restores it when destroyed.
 */
#include "tests/instrument-ui/UpdatePackage.h"

#include "core/model/GlobalVariables.h"
#include "instrument/InstrumentLinkSettings.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QProcess>

QString makeUpdatePackage(const TempFolder& temp, const QString& name, int status, bool withScript)
{
    // The staging folder is separate from the package file `name`, so the archive of "." never
    // contains itself.
    const QString work = temp.file(QStringLiteral("pkg-") + name);
    QDir().mkpath(work);
    if (withScript)
        temp.write(QStringLiteral("pkg-") + name + QStringLiteral("/kxupdate.sh"),
                   QByteArray("echo installing $1\nexit ") + QByteArray::number(status) + "\n");
    else
        temp.write(QStringLiteral("pkg-") + name + QStringLiteral("/readme.txt"), "no script\n");
    const QString package = temp.file(name);
    QProcess tar;
    tar.setWorkingDirectory(work);
    tar.start(QStringLiteral("tar"), {QStringLiteral("-cf"), package, QStringLiteral(".")});
    tar.waitForFinished();
    return package;
}

UpdateSettingsScope::UpdateSettingsScope() : _updateDirectory(UpdateDirectory) {}

UpdateSettingsScope::~UpdateSettingsScope()
{
    // The passwords and the known-hosts file are reset to empty, not to earlier values; only
    // UpdateDirectory gets its saved value back.
    InstrumentLinkSettings::setRootPassword({});
    InstrumentLinkSettings::setUpdatePassword({});
    InstrumentLinkSettings::setKnownHostsFile({});
    UpdateDirectory = _updateDirectory;
}
