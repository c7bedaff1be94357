#include "tests/app/MainWindowSupport.h"

#include "common/PathSafety.h"
#include "core/model/GlobalVariables.h"

KxHome::~KxHome()
{
    // The main window set these folders below this home; left as they are, the next test's window
    // would make them again (the spread and protocol manager makes its folder on opening) after
    // the home is gone, and leave them in the temporary folder.
    for (QString* folder : {&LastUsedDirectory, &ExportDirectory, &SpreadsAndProtocolsDirectory, &ProtocolManagerDirectory,
                            &ConverterOutputDirectory, &UpdateDirectory, &ProjectDownloadDirectory}) {
        if (PathSafety::isInsideFolder(*folder, temp.path()))
            folder->clear();
    }
}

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
