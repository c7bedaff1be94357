#include "tests/core/ProjectTestSupport.h"

#include "common/MM_Common.h"

#include <QDir>
#include <QFile>

namespace projecttest {

kxfix::SurveyOptions smallSurvey()
{
    kxfix::SurveyOptions o;
    o.ipPoints = 4;
    o.ipChannels = 2;
    o.ipWindows = 3;
    o.resPoints = 2;
    o.resChannels = 2;
    o.boreholeMeasures = 3;
    o.gridPoints = 2;
    return o;
}

World::World()
    : root(temp.path())
    , storage(temp.path() + QStringLiteral("/storage"))
    , src(temp.path() + QStringLiteral("/src"))
    , sentinel(temp.path() + QStringLiteral("/sentinel.txt"))
    , savedErrorLog(ErrorLogFileName)
{
    QDir().mkpath(storage);
    QDir().mkpath(src);
    temp.write(QStringLiteral("sentinel.txt"), "keep me");
    ErrorLogFileName = temp.path() + QStringLiteral("/errorlog.txt");
}

World::~World()
{
    ErrorLogFileName = savedErrorLog;
}

QString World::database(const QString& relative) const
{
    const QString path = src + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    kxfix::makeSurveyDatabase(path, smallSurvey());
    return path;
}

kxfix::ProjectFolder World::projectFolder(const QString& parent, const QString& folder, const QString& displayName) const
{
    const QString p = src + (parent.isEmpty() ? QString() : QLatin1Char('/') + parent);
    QDir().mkpath(p);
    return kxfix::makeProjectFolder(p, folder, displayName, smallSurvey());
}

QString World::projectFile(const QString& relative, const QString& dir) const
{
    return temp.write(QStringLiteral("src/") + relative,
                      "<?xml version=\"1.0\"?>\r\n<Project>\r\n  <Version>1.0</Version>\r\n  <ProjectFileDir>" +
                          dir.toUtf8() + "</ProjectFileDir>\r\n</Project>\r\n");
}

bool World::sentinelIntact() const
{
    QFile f(sentinel);
    return f.open(QIODevice::ReadOnly) && f.readAll() == "keep me";
}

Layout World::everything() const
{
    Layout all = layout(root);
    std::erase(all, std::string("errorlog.txt"));
    return all;
}

} // namespace projecttest
