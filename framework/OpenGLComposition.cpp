#include "framework/OpenGLComposition.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QWidget>

#include <memory>

QT_BEGIN_NAMESPACE
// Qt Gui's setter of the context every OpenGL context of the program shares its resources with; the
// web engine declares it the same way.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace {

constexpr const char* CompositionAnchorName = "openGLCompositionAnchor";

} // namespace

// Setting Qt::AA_ShareOpenGLContexts before the application exists would make Qt create this
// context at start-up, loading the GL stack for every user whether an OpenGL view is opened or
// not; it is made here instead, at the first such view: what Qt does for itself at start.
bool ensureSharedOpenGLContext()
{
    if (QOpenGLContext::globalShareContext())
        return true;
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return false;
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create())
        return false;
    // Owned by the application, so it outlives every view and the web engine, which ends in the
    // application's closing routines.
    context->setParent(application);
    qt_gl_set_global_share_context(context.release());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}

bool prepareOpenGLComposition(QWidget* window)
{
    if (!window || !ensureSharedOpenGLContext())
        return false;
    window = window->window();
    if (window->findChild<QOpenGLWidget*>(QLatin1String(CompositionAnchorName), Qt::FindDirectChildrenOnly))
        return true;
    // A texture-drawn child that is never shown: it only marks the window for OpenGL composition,
    // and it stays so that closing the last real view never switches the window back.
    auto* anchor = new QOpenGLWidget(window);
    anchor->setObjectName(QLatin1String(CompositionAnchorName));
    anchor->setAttribute(Qt::WA_DontShowOnScreen);
    anchor->setGeometry(0, 0, 1, 1);
    anchor->hide();
    return true;
}
