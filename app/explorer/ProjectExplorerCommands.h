// The project explorer's popup menus, double click and commands, on behalf of the main window.
#pragma once

#include "core/model/MM_ProjectHandler.h"
#include "core/ui/ExportDialog.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

class QAction;
class QDialog;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;
class TDockableWindowControl;
class TInstrumentHandler;
class TMenuController;
class TWindowToolBaseFrame;
class TfBrontavaneUtilitySoftwareMain;
struct TWindowBaseParams;

// The views the explorer opens, made through replaceable functions so that a test can make one
// fail. Each returns a new frame (owned by the caller) or raises.
struct TProjectExplorerViews {
    std::function<TWindowToolBaseFrame*(const TWindowBaseParams&, const std::shared_ptr<TInternalProject>&, int taskIndex,
                                        TDockableWindowControl* tabHost, TExportDialogState& exportState)>
        tableView;
    std::function<TWindowToolBaseFrame*(const TWindowBaseParams&, const std::shared_ptr<TInternalProject>&,
                                        TMenuController* popupController)>
        summaryView;
    std::function<TWindowToolBaseFrame*(const TWindowBaseParams&, const std::shared_ptr<TInternalProject>&,
                                        const std::shared_ptr<TInternalTask>&)>
        pseudosectionView;
    // The chart views of a task: the contact test by the task's index, the others by the task.
    std::function<TWindowToolBaseFrame*(const TWindowBaseParams&, const std::shared_ptr<TInternalProject>&, int taskIndex)>
        contactTestView;
    std::function<TWindowToolBaseFrame*(const TWindowBaseParams&, const std::shared_ptr<TInternalProject>&,
                                        const std::shared_ptr<TInternalTask>&)>
        waveformView;
    std::function<TWindowToolBaseFrame*(const TWindowBaseParams&, const std::shared_ptr<TInternalProject>&,
                                        const std::shared_ptr<TInternalTask>&)>
        ipCurveView;
    std::function<TWindowToolBaseFrame*(const TWindowBaseParams&, const std::shared_ptr<TInternalProject>&, int taskIndex)>
        mapView;
};
// The program's own views.
TProjectExplorerViews defaultProjectExplorerViews();

class TProjectExplorer : public QObject {
    Q_OBJECT
public:
    // Fills the main window's explorer popups with their items and takes over the explorer's right
    // click and double click. The main window outlives this object.
    explicit TProjectExplorer(TfBrontavaneUtilitySoftwareMain& mainForm);
    ~TProjectExplorer() override;

    // Seams. openUrl opens a folder in the desktop's file manager; execPopup shows a prepared popup
    // at a global point; execExportDialog shows the export dialog modally and answers its result.
    std::function<bool(const QUrl&)> openUrl;
    std::function<void(QMenu*, const QPoint&)> execPopup;
    std::function<int(TExportForm&)> execExportDialog;
    // Shows an instrument dialog or window (address, project download, update) modally and answers
    // its result; tests replace it to drive the window.
    std::function<int(QDialog&)> execInstrumentDialog;
    // Opens the spread and protocol manager for a connected instrument; the item stays disabled
    // while none is set.
    std::function<void(const std::shared_ptr<TInternalInstrument>&)> openSpreadProtocolManager;
    TProjectExplorerViews views;

    // Right click at a point of the explorer's viewport: selects the node there, chooses its popup,
    // sets the enabled states and the popup's context. nullptr when no popup opens.
    QMenu* tvProjectExplorerContextPopup(const QPoint& viewportPos);
    // The task popup opens: the states that depend on the task's numbers.
    void pmTaskPopupPopup();
    // Double click on the selected node: opens its table (task) or summary (project) view and
    // toggles its expansion.
    void tvProjectExplorerDblClick();

    // Task commands (context: the task popup's controller).
    // Every view of a task has its command.
    void miViewInTableClick();
    void miTaskViewElectrodeContactTestClick();
    void miTaskViewRawWaveformClick();
    // Opens the view and shows the first measurement.
    void miViewIPDecayCurvesClick();
    void miTaskShowonmapClick();
    void miTaskShowPseudoSectionClick();
    void miTaskExportFilteredClick();
    void miTaskExportTxtClick();
    void miTaskExportUSFClick();
    void miTaskExportRes2DinvClick();
    void miTaskExportRes3DinvClick();
    // Project commands (the selected node's project, its group the parent node's).
    void miProjectSummaryClick();
    void miProjectRenameClick();
    void miProjectRemoveClick();
    void miProjectDeleteClick();
    void miProjectOpenExplorerClick();
    // Project-group commands (the selected node's group).
    void miProjectGroupRenameClick();
    void miProjectGroupDeleteClick();
    void miProjectGroupRemoveClick();
    void miProjectGroupNewProjectClick();
    void miProjectLinkDatabaseClick();
    void miProjectGroupOpenExplorerClick();
    // "Project Groups" commands.
    void miProjectGroupRootNewProjectGroupClick();
    void mnuTestHardResetClick();
    // Instrument commands (the instrument popup's context; the new-instrument command on "KX Instruments").
    void miConnectNewInstrumentClick();
    void miInstrumentViewClick();
    void miInstrumentConnectClick();
    void miInstrumentDisconnectClick();
    void miInstrumentDeleteClick();
    void miInstrumentImportProjectClick();
    void miInstrumentUpdateFirmwareClick();
    // The project download and update windows of the main menu, without an instrument.
    void openProjectDownloadWindow(const std::shared_ptr<TInternalInstrument>& instrument);
    void openUpdateWindow(const std::shared_ptr<TInternalInstrument>& instrument, bool modal);

    // Opens a folder in the desktop's file manager; anything but an existing folder is refused
    // with a message.
    void openInExplorer(const QString& path);

    // The popup of each node kind (nullptr for a kind without one).
    QMenu* popupOfKind(int kind) const;

private:
    void buildPopups();
    void buildTaskPopup();
    void buildProjectPopup();
    void buildProjectGroupPopup();
    void buildProjectGroupRootPopup();
    void buildInstrumentPopups();
    QAction* addCommand(QMenu* menu, const QString& objectName, const QString& caption, void (TProjectExplorer::*handler)());
    void onContextMenuRequested(const QPoint& viewportPos);
    void onItemDoubleClicked(QTreeWidgetItem* item);

    // The selected node's record; nullptr when none is selected or it carries none.
    const TProjectTreeNodeData* selectedNode() const;
    const TProjectTreeNodeData* parentNodeOfSelected() const;
    // The selected project and the group holding it; either is null when no project in a group is selected.
    std::pair<std::shared_ptr<TInternalProject>, std::shared_ptr<TInternalProjectGroup>> selectedProjectInGroup() const;
    // The task of the task popup's context; nullptr (and the context cleared) when none is set.
    std::shared_ptr<TInternalTask> contextTask() const;
    void clearTaskContext();
    // Makes a view (wait cursor, explorer disabled) and docks it in a new host window; the
    // explorer, cursor and (when asked) the task context are restored also when making it fails.
    void openView(const std::function<TWindowToolBaseFrame*()>& makeView, bool clearContext);
    void quickExport(const QString& title, const QString& filter, const QString& extension, TExportFormats format);
    void importDatabase(bool link);
    // Every instrument view, docked or floating, shows its instrument again.
    void updateInstrumentViews();
    // After a connect: the status bar says when the user stopped it.
    void tellIfStopped(TInstrumentHandler& handler, const QString& address);

    TfBrontavaneUtilitySoftwareMain& main;
    QTreeWidget* tree = nullptr;
};
