// The start-up benchmark's floor: a bare Qt main window with a menu bar and a status bar, at the
// program's default size, reporting its first paint and idle memory (bench/StartupProbe.h).
#include "StartupProbe.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    for (const char* title : {"File", "Tools", "Window", "Help"})
        window.menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
    window.setCentralWidget(new QLabel(QStringLiteral("ready")));
    window.statusBar()->showMessage(QStringLiteral("Program ready.."));
    window.resize(1033, 750);
    kxbench::StartupProbe probe(window, 1500);
    window.show();
    return QApplication::exec();
}
