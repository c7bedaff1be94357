// Start-up of the program.
#include <QApplication>
#include <QLocale>
#include <cstdio>

#include <clocale>

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    QApplication app(argc, argv);
    std::puts("Brontavane KX Toolbox: the program builds; its main window is not there yet.");
    return 0;
}
