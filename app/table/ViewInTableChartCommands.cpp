// The table view's commands that open the full-waveform and IP decay views for the selected row.
#include "app/table/ViewInTableToolFrame.h"

#include "app/charts/ViewIPCurveToolFrame.h"
#include "app/table/ViewInTableModel.h"
#include "app/charts/ViewRawWaveformToolFrame.h"
#include "framework/DockableWindow.h"
#include "common/UserPrompter.h"
#include "core/model/InternalProject.h"
#include "core/model/MM_Dataset.h"

#include <QItemSelectionModel>
#include <memory>

// Takes the topmost row of all the selection ranges and maps that grid row to a dataset row
// through the model's row order; with no selection, no model or a row outside the dataset it shows
// a message and returns -1.
int TViewInTableTool::selectedDatasetRow() const
{
    const QItemSelectionModel* selection = gridDataValues->selectionModel();
    int top = -1;
    if (selection && _model)
        for (const QItemSelectionRange& range : selection->selection())
            if (top < 0 || range.top() < top)
                top = range.top();
    // Without a model, top stays -1, so _model is only dereferenced when it exists.
    const int row = top >= 0 ? _model->datasetRow(top) : -1;
    if (row < 0 || row >= _dataset->number_of_datapoints()) {
        prompter().showMessage(QStringLiteral("No data point is selected. Select a row first."));
        return -1;
    }
    return row;
}

void TViewInTableTool::dockView(TWindowToolBaseFrame* frame)
{
    // Taking ownership at once means the frame is deleted when there is no controller to host it.
    std::unique_ptr<TWindowToolBaseFrame> owned(frame);
    if (!_dockableWindowController)
        return;
    // The dockable window takes over the frame here.
    auto* host = new TfDockableWindow(owned.release(), _dockableWindowController);
    _dockableWindowController->addPage(host);
}

void TViewInTableTool::miViewWaveformClick()
{
    // Without raw data the command does nothing, not even the selection message.
    if (!_project->hasRawData())
        return;
    const int row = selectedDatasetRow();
    if (row < 0)
        return;
    auto view = std::make_unique<TViewRawWaveformTool>(_windowBaseParams, _project, _task);
    // The point id, the measurement id and the channel of the same dataset row name the waveform.
    view->setMeasureID(_dataset->DPID[static_cast<size_t>(row)], _dataset->MeasID[static_cast<size_t>(row)],
                       _dataset->Channel[static_cast<size_t>(row)]);
    dockView(view.release());
}

void TViewInTableTool::miViewIPCurveClick()
{
    const int row = selectedDatasetRow();
    if (row < 0)
        return;
    auto view = std::make_unique<TViewIPCurveTool>(_windowBaseParams, _project, _task);
    view->DrawIP(_dataset->DPID[static_cast<size_t>(row)]);
    dockView(view.release());
}

void TViewInTableTool::miViewIPDecayForMeasureIDClick()
{
    const int row = selectedDatasetRow();
    if (row < 0)
        return;
    auto view = std::make_unique<TViewIPCurveTool>(_windowBaseParams, _project, _task);
    // Unlike the IP curve command, this one passes the measurement id, not the point id.
    view->DrawAllIPForMeasurement(_dataset->MeasID[static_cast<size_t>(row)]);
    dockView(view.release());
}
