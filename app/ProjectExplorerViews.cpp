// The views the project explorer opens.
#include "app/ProjectExplorerCommands.h"

#include "app/ProjectSummaryToolFrame.h"
#include "app/ShowOnMapToolFrame.h"
#include "app/ViewInTableToolFrame.h"

TProjectExplorerViews defaultProjectExplorerViews()
{
    TProjectExplorerViews v;
    v.tableView = [](const TWindowBaseParams& params, const std::shared_ptr<TInternalProject>& project, int taskIndex,
                     TDockableWindowControl* tabHost, TExportDialogState& exportState) -> TWindowToolBaseFrame* {
        return new TViewInTableTool(params, project, taskIndex, tabHost, exportState);
    };
    v.summaryView = [](const TWindowBaseParams& params, const std::shared_ptr<TInternalProject>& project,
                       TMenuController* popupController) -> TWindowToolBaseFrame* {
        return new TProjectSummaryFrame(params, project, popupController);
    };
    v.mapView = [](const TWindowBaseParams& params, const std::shared_ptr<TInternalProject>& project,
                   int taskIndex) -> TWindowToolBaseFrame* { return new TShowOnMapTool(params, project, taskIndex); };
    return v;
}
