#include "app/map/MapBrowserLoader.h"

#include "common/KXException.h"
#include "framework/OpenGLComposition.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>

#include <unistd.h>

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
        // The web engine draws its pages with OpenGL in contexts that share with one program-wide
        // context; linked into the program it makes that context at start, loaded later as here it
        // would fail on the missing context at the first page.
        if (!ensureSharedOpenGLContext())
            throw KXException(QStringLiteral("The map could not be opened: its web browser needs OpenGL, and this "
                                             "display gave no OpenGL context."));
        return browserMaker()(parent);
    };
}
