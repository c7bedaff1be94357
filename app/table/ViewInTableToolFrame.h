// Table view of one task's data points: show/hide data columns, cull points, export what is left.
#pragma once

#include "framework/DockableWindowControl.h"
#include "framework/WindowToolBase.h"
#include "core/ui/ExportDialog.h"

#include <QPointer>
#include <QTableView>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class TDatasetTableModel;
class TInternalProject;
class TInternalTask;
class TTaskDataset;

// The data grid. It takes Ctrl+H, Ctrl+S and Ctrl+A itself while it has the focus, so that the
// main menu's "Save" (Ctrl+S) neither runs instead nor makes the keys ambiguous.
class TDataValuesGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDataValuesGrid(QWidget* parent = nullptr);

signals:
    void cullRequested();
    void restoreRequested();
    void selectAllRequested();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class TViewInTableTool : public TWindowToolBaseFrame {
    Q_OBJECT
public:
    // taskID: the task's index in the project's task list. The task's dataset is read from the
    // database when no view has read it before; a failure raises (KXException and the reader's
    // exceptions) and leaves nothing behind. exportDialogState: the choices this view's "Export
    // visible" starts from; the view keeps its own copy.
    TViewInTableTool(const TWindowBaseParams& params, std::shared_ptr<TInternalProject> project, int taskID,
                     TDockableWindowControl* DockableWindowController, const TExportDialogState& exportDialogState);
    ~TViewInTableTool() override;

    // Runs the export options dialog modally; tests replace it to drive the dialog.
    std::function<int(TExportForm&)> execExportDialog;

    const TExportDialogState& exportDialogState() const { return _exportDialogState; }
    TDatasetTableModel* model() const { return _model; }
    const std::shared_ptr<TTaskDataset>& dataset() const { return _dataset; }
    // The grid column of a data type (and IP window from 1), -1 when the grid has none.
    int columnOfDatatype(int dataType, int window = 0) const;

    // Controls, for the explorer's wiring and for tests.
    TDataValuesGrid* gridDataValues = nullptr;
    QGroupBox* grpShowData = nullptr;
    QScrollArea* scrollShowData = nullptr;
    QPushButton* btnShowHide = nullptr;
    QLabel* lblFiltered = nullptr;
    QCheckBox* cbTime = nullptr;
    QCheckBox* cbMeasureID = nullptr;
    QCheckBox* cbDatapointID = nullptr;
    QCheckBox* cbChannel = nullptr;
    QCheckBox* cbElectrodeCoords = nullptr;
    QCheckBox* cbElectrodesX = nullptr;
    QCheckBox* cbElectrodesY = nullptr;
    QCheckBox* cbElectrodesZ = nullptr;
    QCheckBox* cbFocusCoords = nullptr;
    QCheckBox* cbFocusX = nullptr;
    QCheckBox* cbFocusY = nullptr;
    QCheckBox* cbFocusZ = nullptr;
    QCheckBox* cbNote = nullptr;
    QCheckBox* cbCurrent = nullptr;
    QCheckBox* cbVoltageOut = nullptr;
    QCheckBox* cbVoltageIn = nullptr;
    QCheckBox* cbResistance = nullptr;
    QCheckBox* cbVariance = nullptr;
    QCheckBox* cbAppResistance = nullptr;
    QCheckBox* cbCycles = nullptr;
    QCheckBox* cbIpDelayWindow = nullptr;
    QCheckBox* cbIP = nullptr;
    QCheckBox* cbIPdelta = nullptr;
    QCheckBox* cbPInt = nullptr;
    QCheckBox* cbPExt = nullptr;
    QCheckBox* cbTemp = nullptr;
    QCheckBox* cbLTemp = nullptr;
    QCheckBox* cbLongLat = nullptr;

    QMenu* pmGridPopup = nullptr;
    QAction* miHidedatapoints = nullptr;
    QAction* miShowdatapoints = nullptr;
    QAction* miSelectAll = nullptr;
    QAction* miExportVisible = nullptr;
    QAction* miViewPseudoSection = nullptr;
    QAction* miViewWaveform = nullptr;
    QAction* miViewIPCurve = nullptr;
    QAction* miViewIPDecayForMeasureID = nullptr;

    // Commands, also reachable from the popup and the keys.
    void btnShowHideClick();
    void miHidedatapointsClick();
    void miShowdatapointsClick();
    void miSelectAllClick();
    void miExportVisibleClick();
    // Opens the task's pseudosection view, docked beside this one (the item is hidden).
    void miViewPseudoSectionClick();
    // Sets the popup's enabled states for the grid's current state (before it opens).
    void gridDataValuesContextPopup();
    // The chart views of the top selected row: its measurement's full waveform, its decay curve,
    // or the decay curves of its measurement. Without a selected row they say so.
    void miViewWaveformClick();
    void miViewIPCurveClick();
    void miViewIPDecayForMeasureIDClick();
    // Widens the columns whose title would not show whole beside the sort arrow.
    void fitHeaderTitles();

private:
    void buildControls();
    // The dataset row of the selection's top row; -1 (after a message) when nothing is selected.
    int selectedDatasetRow() const;
    // Docks a view made by this table view into the tab host it was given.
    void dockView(TWindowToolBaseFrame* frame);
    QCheckBox* addBox(QWidget* parent, const QString& objectName, const QString& caption, int indent = 0);
    void connectBoxes();
    void initTable();
    void fillTable();
    void applyColumnVisibility();
    void setSelectedPointsActive(bool active);
    void updateFilteredLabel();
    // Another view of the same task changed the filter's active flags: new colours and count.
    void activeFlagsChanged();
    // The data types whose columns a box shows.
    std::vector<int> datatypesOfBox(const QCheckBox* box) const;

    void cbElectrodeCoordsClick();
    void cbFocusCoordsClick();
    void electrodeAxisClick();
    void focusAxisClick();

    std::shared_ptr<TInternalProject> _project;
    int _taskIndex = -1;
    std::shared_ptr<TInternalTask> _task;
    std::shared_ptr<TTaskDataset> _dataset;
    // Where the views this view opens are docked (the main window's tab host).
    QPointer<TDockableWindowControl> _dockableWindowController;
    TWindowBaseParams _windowBaseParams;
    TExportDialogState _exportDialogState;
    TDatasetTableModel* _model = nullptr;
    QWidget* _showDataColumn = nullptr;
    bool _filling = false;
};
