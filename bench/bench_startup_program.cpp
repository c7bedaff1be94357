// The start-up benchmark's program: the program's own start (locale, prompter, main window with its
// explorer, menus and status bar) in a process that links exactly what the program links,
// reporting its first paint and idle memory (bench/StartupProbe.h). KX_HOME keeps its folders apart.
#include "app/mainwindow/MainForm.h"
#include "StartupProbe.h"
#include "core/ui/QtPrompter.h"

#include <QApplication>
#include <QLocale>

#include <clocale>

int main(int argc, char** argv)
{
    QApplication::setApplicationName(QStringLiteral("brontavane-kx"));
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    QtPrompter qtPrompter;
    setPrompter(&qtPrompter);
    int result = 0;
    {
        TfBrontavaneUtilitySoftwareMain window;
        kxbench::StartupProbe probe(window, 1500);
        window.show();
        result = QApplication::exec();
    }
    setPrompter(nullptr);
    return result;
}
