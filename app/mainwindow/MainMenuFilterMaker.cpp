// The main menu's "Filter Maker" (hidden in the menu).
#include "app/filtermaker/FilterMakerToolForm.h"
#include "app/mainwindow/MainForm.h"

#include <QApplication>

void TfBrontavaneUtilitySoftwareMain::miFilterMakerClick()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* open = qobject_cast<TfFilterMakerTool*>(w); open && open->isVisible()) {
            open->raise();
            open->activateWindow();
            return;
        }
    }
    // Filters are kept in memory only: the tool is given no file.
    TfFilterMakerTool tool(nullptr, QString());
    tool.exec();
}
