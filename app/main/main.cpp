// Start-up of the program: one copy per executable path, then the main window and its event loop.
#include "app/mainwindow/MM_ApplicationInstanceController.h"
#include "app/mainwindow/MainForm.h"
#include "core/ui/QtPrompter.h"

#include <QApplication>
#include <QLocale>

#include <clocale>

int main(int argc, char** argv)
{
    QApplication::setApplicationName(QStringLiteral("brontavane-kx"));
    QApplication::setApplicationDisplayName(QStringLiteral("Brontavane KX Toolbox"));
    QApplication app(argc, argv);
    // Qt takes the user's locale for the C library; numbers are always written with ".".
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());

    QtPrompter qtPrompter;
    setPrompter(&qtPrompter);

    int result = 0;
    {
        TApplicationInstanceController instances;
        if (instances.checkInstanceLimit(1)) {
            setPrompter(nullptr);
            return 0;
        }
        // Floating tool windows are windows of their own: the program ends with its main window.
        QApplication::setQuitOnLastWindowClosed(false);
        TfBrontavaneUtilitySoftwareMain mainWindow;
        QObject::connect(&mainWindow, &TfBrontavaneUtilitySoftwareMain::formClosed, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        instances.setActivationHandler([&mainWindow] { mainWindow.bringToFront(); });
        mainWindow.show();
        result = QApplication::exec();
        instances.setActivationHandler({});
    }
    setPrompter(nullptr);
    return result;
}
