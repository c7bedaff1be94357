/*
 * Resolves the program's folders. When KX_HOME is set, each folder is a fixed subfolder under it
 * ("Documents", "SharedDocuments", "config", "run"). Otherwise each folder falls back to Qt's
 * standard location, and then to a fixed path, the home folder or the temp folder if Qt gives
 * none. KX_SHARED_DOCUMENTS wins over KX_HOME for the shared folder. The environment is read again
 * on every call.
 */
#include "common/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace AppPaths {

namespace {
QString underHome(const char* sub)
{
    // cleanPath removes the doubled slash when the home is the root: "/" + "/" + "run" gives
    // "/run".
    return QDir::cleanPath(kxHome() + QLatin1Char('/') + QLatin1String(sub));
}
} // namespace

QString kxHome()
{
    const QString home = qEnvironmentVariable("KX_HOME");
    // A relative KX_HOME is made absolute against the current folder: "kx" in /tmp gives
    // "/tmp/kx".
    return home.isEmpty() ? QString() : QDir::cleanPath(QDir(home).absolutePath());
}

QString documentsFolder()
{
    if (!kxHome().isEmpty())
        return underHome("Documents");
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? QDir::homePath() : QDir::cleanPath(docs);
}

QString sharedDocumentsFolder()
{
    const QString shared = qEnvironmentVariable("KX_SHARED_DOCUMENTS");
    if (!shared.isEmpty())
        return QDir::cleanPath(QDir(shared).absolutePath());
    if (!kxHome().isEmpty())
        return underHome("SharedDocuments");
    return QStringLiteral("/var/lib/brontavane-kx");
}

QString configFolder()
{
    if (!kxHome().isEmpty())
        return underHome("config");
    const QString cfg = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return cfg.isEmpty() ? QDir::homePath() + QStringLiteral("/.config/brontavane-kx") : QDir::cleanPath(cfg);
}

QString runtimeFolder()
{
    if (!kxHome().isEmpty())
        return underHome("run");
    const QString rt = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return rt.isEmpty() ? QDir::tempPath() : QDir::cleanPath(rt);
}

QString homeFolder()
{
    return kxHome().isEmpty() ? QDir::homePath() : kxHome();
}

QString userName()
{
    // The password database is tried first; USER is used only when that lookup fails.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace AppPaths
