// The explorer's task commands that open the chart views: contact test, full waveform, IP decay.
#include "app/explorer/ProjectExplorerCommands.h"

#include "app/mainwindow/MainForm.h"
#include "app/charts/ViewIPCurveToolFrame.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalTask.h"

void TProjectExplorer::miTaskViewElectrodeContactTestClick()
{
    const std::shared_ptr<TInternalProject> project = main.taskPopupController->_project;
    const int taskIndex = main.taskPopupController->_taskIndex;
    if (taskIndex == -1 || !project) {
        clearTaskContext();
        return;
    }
    openView([&] { return views.contactTestView(main.windowBaseParams, project, taskIndex); }, true);
}

void TProjectExplorer::miTaskViewRawWaveformClick()
{
    const std::shared_ptr<TInternalProject> project = main.taskPopupController->_project;
    const std::shared_ptr<TInternalTask> task = contextTask();
    // Without raw data nothing is made.
    if (!task || !project || !project->hasRawData()) {
        clearTaskContext();
        return;
    }
    openView([&] { return views.waveformView(main.windowBaseParams, project, task); }, true);
}

void TProjectExplorer::miViewIPDecayCurvesClick()
{
    const std::shared_ptr<TInternalProject> project = main.taskPopupController->_project;
    const std::shared_ptr<TInternalTask> task = contextTask();
    if (!task || !project) {
        clearTaskContext();
        return;
    }
    openView(
        [&] {
            TWindowToolBaseFrame* frame = views.ipCurveView(main.windowBaseParams, project, task);
            // The first measurement is drawn at once; a view made by a test's factory may be another kind.
            if (auto* view = qobject_cast<TViewIPCurveTool*>(frame)) {
                try {
                    view->DrawIP();
                } catch (...) {
                    delete frame;
                    throw;
                }
            }
            return frame;
        },
        true);
}
