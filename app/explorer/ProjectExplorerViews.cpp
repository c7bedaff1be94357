// The views the project explorer opens.
#include "app/explorer/ProjectExplorerCommands.h"

#include "app/charts/ElectrodeContactTestViewerToolFrame.h"
#include "app/table/ProjectSummaryToolFrame.h"
#include "app/pseudosection/PseudoSectionToolFrame.h"
#include "app/map/ShowOnMapToolFrame.h"
#include "app/charts/ViewIPCurveToolFrame.h"
#include "app/charts/ViewRawWaveformToolFrame.h"
#include "app/table/ViewInTableToolFrame.h"

// Each slot gets a lambda that captures nothing and returns a newly allocated frame as a
// TWindowToolBaseFrame pointer, so the set built here depends on no state of this function.
TProjectExplorerViews defaultProjectExplorerViews()
{
    TProjectExplorerViews v;
    // The table, contact test and map views take the task by its index, while the pseudosection,
    // waveform and IP curve views take the task object itself. The table view also gets the tab
    // host and the export dialog state, both by reference.
    v.tableView = [](const TWindowBaseParams& params, const std::shared_ptr<TInternalProject>& project, int taskIndex,
                     TDockableWindowControl* tabHost, TExportDialogState& exportState) -> TWindowToolBaseFrame* {
        return new TViewInTableTool(params, project, taskIndex, tabHost, exportState);
    };
    // The summary view covers the whole project, so it takes no task; it gets the menu controller
    // for its popups.
    v.summaryView = [](const TWindowBaseParams& params, const std::shared_ptr<TInternalProject>& project,
                       TMenuController* popupController) -> TWindowToolBaseFrame* {
        return new TProjectSummaryFrame(params, project, popupController);
    };
    v.pseudosectionView = [](const TWindowBaseParams& params, const std::shared_ptr<TInternalProject>& project,
                             const std::shared_ptr<TInternalTask>& task) -> TWindowToolBaseFrame* {
        return new TPseudoSectionToolBaseFrame(params, project, task);
    };
    v.contactTestView = [](const TWindowBaseParams& params, const std::shared_ptr<TInternalProject>& project,
                           int taskIndex) -> TWindowToolBaseFrame* {
        return new TElectrodeContactTestViewerTool(params, project, taskIndex);
    };
    v.waveformView = [](const TWindowBaseParams& params, const std::shared_ptr<TInternalProject>& project,
                        const std::shared_ptr<TInternalTask>& task) -> TWindowToolBaseFrame* {
        return new TViewRawWaveformTool(params, project, task);
    };
    v.ipCurveView = [](const TWindowBaseParams& params, const std::shared_ptr<TInternalProject>& project,
                       const std::shared_ptr<TInternalTask>& task) -> TWindowToolBaseFrame* {
        return new TViewIPCurveTool(params, project, task);
    };
    v.mapView = [](const TWindowBaseParams& params, const std::shared_ptr<TInternalProject>& project,
                   int taskIndex) -> TWindowToolBaseFrame* { return new TShowOnMapTool(params, project, taskIndex); };
    // The set is returned by value, holding one factory for each of the seven view kinds.
    return v;
}
