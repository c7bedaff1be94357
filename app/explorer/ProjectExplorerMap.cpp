// The task popup's "Show on map": the map view of the popup's task.
#include "app/mainwindow/MainForm.h"
#include "app/explorer/ProjectExplorerCommands.h"

void TProjectExplorer::miTaskShowonmapClick()
{
    const std::shared_ptr<TInternalProject> project = main.taskPopupController->_project;
    const int taskIndex = main.taskPopupController->_taskIndex;
    if (taskIndex == -1 || !project) {
        clearTaskContext();
        return;
    }
    openView([&] { return views.mapView(main.windowBaseParams, project, taskIndex); }, true);
}
