#include "tests/app/MainWindowSupport.h"

TfDockableWindow* openView(TfBrontavaneUtilitySoftwareMain& window, const QString& name, QStringList* log)
{
    auto* dockable = new TfDockableWindow(new LoggingView(window.getWindowBaseParams(), name, log), window.tabHost());
    window.tabHost()->addPage(dockable);
    return dockable;
}

QStringList tabCaptions(const TDockableWindowControl& host)
{
    QStringList c;
    for (int i = 0; i < host.count(); ++i)
        c << host.tabText(i);
    return c;
}
