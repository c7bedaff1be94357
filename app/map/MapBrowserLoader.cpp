#include "app/map/MapBrowserLoader.h"

#include "common/KXException.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLContext>

#include <memory>

#include <unistd.h>

QT_BEGIN_NAMESPACE
// Qt Gui's setter of the context every OpenGL context of the program shares its resources with; the
// web engine declares it the same way.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace {

constexpr const char* LibraryFileName = "kx_map_webengine.so";

using CreateBrowser = TMapBrowser* (*)(QWidget* parent);

// Loads the library once; the web engine cannot be unloaded again, so the library stays for the
// life of the program. A failed load is tried again at the next map view.
CreateBrowser browserMaker()
{
    static CreateBrowser create = nullptr;
    if (create)
        return create;
    const QString path = mapBrowserLibraryPath();
    QLibrary library(path);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load())
        throw KXException(QStringLiteral("The map could not be opened: its web browser library %1 could not be loaded (%2).")
                              .arg(path, library.errorString()));
    create = reinterpret_cast<CreateBrowser>(library.resolve("kxCreateWebMapBrowser"));
    if (!create)
        throw KXException(QStringLiteral("The map could not be opened: %1 is not the program's web browser library.").arg(path));
    return create;
}

// The web engine draws its pages with OpenGL in contexts that share with one program-wide context.
// Linked into the program it makes that context itself while the application starts; loaded later,
// as here, it only warns and then fails on the missing context (a crash at the first page). Setting
// Qt::AA_ShareOpenGLContexts before the application exists would make Qt create the context at
// start-up, loading the GL stack for every user whether a map is opened or not, so the context is
// made here instead, once, just before the library loads: what the engine does for itself at start.
void prepareWebEngineGraphics()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        throw KXException(QStringLiteral("The map could not be opened: the program has no window system."));
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create())
        throw KXException(QStringLiteral("The map could not be opened: its web browser needs OpenGL, and this "
                                         "display gave no OpenGL context."));
    // Owned by the application, so it outlives the web engine, which ends in the application's
    // closing routines.
    context->setParent(application);
    qt_gl_set_global_share_context(context.release());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace

QString mapWebEngineProblem()
{
    if (geteuid() != 0)
        return {};
    const bool disabledByEnvironment =
        !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") ||
        QString::fromLocal8Bit(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")).split(QLatin1Char(' ')).contains(QLatin1String("--no-sandbox"));
    if (disabledByEnvironment)
        return {};
    return QStringLiteral("The map cannot be shown while the program runs as the root user: the web browser's "
                          "sandbox does not run for root. Start the program as an ordinary user to see the map.");
}

QString mapBrowserLibraryPath()
{
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(LibraryFileName);
    if (QFileInfo(beside).isFile())
        return beside;
    return QStringLiteral(KX_MAP_BROWSER_LIBRARY);
}

TMapBrowserFactory webMapBrowserFactory()
{
    return [](QWidget* parent) -> TMapBrowser* {
        if (const QString problem = mapWebEngineProblem(); !problem.isEmpty())
            throw KXException(problem);
        prepareWebEngineGraphics();
        return browserMaker()(parent);
    };
}
