// The explorer's popup menus: their items, the choice of popup by node kind and the enabled states.
#include "app/mainwindow/MainForm.h"
#include "app/explorer/ProjectExplorerCommands.h"
#include "app/explorer/ProjectExplorerTree.h"
#include "app/mainwindow/SpreadProtocolManagerCommand.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalTask.h"
#include "instrument/InternalInstrument.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QMenu>
#include <QTreeWidget>
#include <QUrl>

namespace {

// Views that come with later parts of the program: their items are shown, never enabled.

QAction* addInert(QMenu* menu, const QString& objectName, const QString& caption)
{
    // The action is created by the menu and is a child of it; the object name is the key that
    // setEnabled finds it by later.
    QAction* action = menu->addAction(caption);
    action->setObjectName(objectName);
    return action;
}

// findChild searches recursively, so items in the Quick Export submenu are found too; an unknown
// name changes nothing.
void setEnabled(QMenu* menu, const char* objectName, bool enabled)
{
    if (auto* action = menu->findChild<QAction*>(QLatin1String(objectName)))
        action->setEnabled(enabled);
}

} // namespace

// The main form is the QObject parent, so this object is deleted with it; the tree widget is
// looked up once, here.
TProjectExplorer::TProjectExplorer(TfBrontavaneUtilitySoftwareMain& mainForm)
    : QObject(&mainForm), main(mainForm), tree(mainForm.projectExplorer())
{
    // Default seams; tests replace these members after construction.
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    execPopup = [](QMenu* menu, const QPoint& globalPos) { menu->exec(globalPos); };
    execExportDialog = [](TExportForm& form) { return form.exec(); };
    execInstrumentDialog = [](QDialog& dialog) { return dialog.exec(); };
    // execInstrumentDialog is read when the manager opens, not when this lambda is made, so a
    // replaced dialog seam also drives the manager window.
    openSpreadProtocolManager = [this](const std::shared_ptr<TInternalInstrument>& instrument) {
        openSpreadProtocolManagerWindow(&main, instrument, execInstrumentDialog);
    };
    views = defaultProjectExplorerViews();

    // The popups are filled before the tree's signals are connected, so no right click can reach
    // an empty popup.
    buildPopups();
    // Node texts are never edited in place; the double click opens views and toggles by hand.
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Double click does not expand by itself; tvProjectExplorerDblClick toggles expansion after
    // opening a view.
    tree->setExpandsOnDoubleClick(false);
    // With a custom policy the tree emits customContextMenuRequested with a position in viewport
    // coordinates, which tvProjectExplorerContextPopup expects.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, &TProjectExplorer::onContextMenuRequested);
    connect(tree, &QTreeWidget::itemDoubleClicked, this, &TProjectExplorer::onItemDoubleClicked);
}

TProjectExplorer::~TProjectExplorer() = default;

QAction* TProjectExplorer::addCommand(QMenu* menu, const QString& objectName, const QString& caption,
                                      void (TProjectExplorer::*handler)())
{
    QAction* action = addInert(menu, objectName, caption);
    // Every item's handler runs inside main.runCommand; the member pointer is captured and called
    // on this object, and the triggered signal's checked flag is ignored.
    connect(action, &QAction::triggered, this, [this, handler] { main.runCommand([this, handler] { (this->*handler)(); }); });
    return action;
}

void TProjectExplorer::buildPopups()
{
    buildTaskPopup();
    buildProjectPopup();
    buildProjectGroupPopup();
    buildProjectGroupRootPopup();
    buildInstrumentPopups();
}

void TProjectExplorer::buildTaskPopup()
{
    QMenu* m = main.pmTaskPopup;
    TMenuController& c = *main.taskPopupController;
    QAction* table = addCommand(m, QStringLiteral("miViewInTable"), QStringLiteral("View in Table"),
                                &TProjectExplorer::miViewInTableClick);
    // initMenuItem registers the action under an index; pmTaskPopupPopup's setMenuItemState(0) and
    // setMenuItemState(2) therefore address "View in Table" and "Show on map".
    c.initMenuItem(table, 0);
    c.initMenuItem(addCommand(m, QStringLiteral("miTaskViewElectrodeContactTest"), QStringLiteral("View electrode contact test"),
                              &TProjectExplorer::miTaskViewElectrodeContactTestClick),
                   1);
    c.initMenuItem(addCommand(m, QStringLiteral("miTaskShowonmap"), QStringLiteral("Show on map"),
                              &TProjectExplorer::miTaskShowonmapClick),
                   2);
    addCommand(m, QStringLiteral("miTaskExportFiltered"), QStringLiteral("Export"), &TProjectExplorer::miTaskExportFilteredClick);
    // The submenu's own action is hidden and each of its four items disabled, so none of the quick
    // exports can be reached from the popup.
    QMenu* quick = m->addMenu(QStringLiteral("Quick Export"));
    quick->menuAction()->setObjectName(QStringLiteral("miTaskExport"));
    quick->menuAction()->setVisible(false);
    for (QAction* a : {addCommand(quick, QStringLiteral("miTaskExportTxt"), QStringLiteral("txt"), &TProjectExplorer::miTaskExportTxtClick),
                       addCommand(quick, QStringLiteral("miTaskExportUSF"), QStringLiteral("Universal Sounding Format"),
                                  &TProjectExplorer::miTaskExportUSFClick),
                       addCommand(quick, QStringLiteral("miTaskExportRes2Dinv"), QStringLiteral("Res2Dinv DAT"),
                                  &TProjectExplorer::miTaskExportRes2DinvClick),
                       addCommand(quick, QStringLiteral("miTaskExportRes3Dinv"), QStringLiteral("Res3Dinv DAT"),
                                  &TProjectExplorer::miTaskExportRes3DinvClick)})
        a->setEnabled(false);
    addCommand(m, QStringLiteral("miTaskShowPseudoSection"), QStringLiteral("Show pseudosection"),
               &TProjectExplorer::miTaskShowPseudoSectionClick);
    addCommand(m, QStringLiteral("miTaskViewRawWaveform"), QStringLiteral("View full waveform"),
               &TProjectExplorer::miTaskViewRawWaveformClick);
    addCommand(m, QStringLiteral("miViewIPDecayCurves"), QStringLiteral("View IP decay curves"),
               &TProjectExplorer::miViewIPDecayCurvesClick);
}

void TProjectExplorer::buildProjectPopup()
{
    QMenu* m = main.pmProjectPopup;
    addCommand(m, QStringLiteral("miProjectSummary"), QStringLiteral("&View project summary"), &TProjectExplorer::miProjectSummaryClick);
    addCommand(m, QStringLiteral("miProjectRename"), QStringLiteral("&Rename"), &TProjectExplorer::miProjectRenameClick);
    addCommand(m, QStringLiteral("miProjectRemove"), QStringLiteral("&Remove from tree"), &TProjectExplorer::miProjectRemoveClick);
    QAction* del = addCommand(m, QStringLiteral("miProjectDelete"), QStringLiteral("&Delete"), &TProjectExplorer::miProjectDeleteClick);
    // Delete is both hidden and disabled, so no shortcut or state change can bring it back
    // unnoticed.
    del->setVisible(false);
    del->setEnabled(false);
    QAction* open = addCommand(m, QStringLiteral("miProjectOpenExplorer"), QStringLiteral("&Open location in Explorer"),
                               &TProjectExplorer::miProjectOpenExplorerClick);
    open->setToolTip(QStringLiteral("Opens the directory of this project in Windows Explorer"));
    // The status bar shows the same text as the tooltip.
    open->setStatusTip(open->toolTip());
}

void TProjectExplorer::buildProjectGroupPopup()
{
    QMenu* m = main.pmProjectGroupPopup;
    TMenuController& c = *main.projectGroupPopupController;
    c.initMenuItem(addCommand(m, QStringLiteral("miProjectGroupRename"), QStringLiteral("&Rename"),
                              &TProjectExplorer::miProjectGroupRenameClick),
                   0);
    QAction* del = addCommand(m, QStringLiteral("miProjectGroupDelete"), QStringLiteral("&Delete"),
                              &TProjectExplorer::miProjectGroupDeleteClick);
    del->setVisible(false);
    del->setEnabled(false);
    // Delete is registered at index 2 and Import database at 3; no item in this popup is
    // registered at index 1.
    c.initMenuItem(del, 2);
    addCommand(m, QStringLiteral("miProjectGroupRemove"), QStringLiteral("&Remove from tree"), &TProjectExplorer::miProjectGroupRemoveClick);
    c.initMenuItem(addCommand(m, QStringLiteral("miProjectGroupNewProject"), QStringLiteral("&Import database"),
                              &TProjectExplorer::miProjectGroupNewProjectClick),
                   3);
    addCommand(m, QStringLiteral("miProjectLinkDatabase"), QStringLiteral("&Link database"), &TProjectExplorer::miProjectLinkDatabaseClick);
    addCommand(m, QStringLiteral("miProjectGroupOpenExplorer"), QStringLiteral("&Open location in Explorer"),
               &TProjectExplorer::miProjectGroupOpenExplorerClick);
}

void TProjectExplorer::buildProjectGroupRootPopup()
{
    QMenu* m = main.pmProjectGroupRootPopup;
    main.projectGroupRootPopupController->initMenuItem(
        addCommand(m, QStringLiteral("miProjectGroupRootNewProjectGroup"), QStringLiteral("&Create project group"),
                   &TProjectExplorer::miProjectGroupRootNewProjectGroupClick),
        0);
    // Hard reset is hidden but stays enabled.
    QAction* reset = addCommand(m, QStringLiteral("mnuTestHardReset"), QStringLiteral("Hard reset"), &TProjectExplorer::mnuTestHardResetClick);
    reset->setVisible(false);
}

void TProjectExplorer::buildInstrumentPopups()
{
    QMenu* root = main.pmInstrumentRootPopup;
    main.instrumentRootPopupController->initMenuItem(
        addCommand(root, QStringLiteral("miConnectNewInstrument"), QStringLiteral("&Connect new instrument"),
                   &TProjectExplorer::miConnectNewInstrumentClick),
        0);
    QMenu* m = main.pmInstrumentPopup;
    TMenuController& c = *main.instrumentPopupController;
    // In the instrument popup, View, Connect and Delete are registered at indices 2, 0 and 1;
    // Disconnect, Import project and Update firmware are not registered with the controller.
    c.initMenuItem(addCommand(m, QStringLiteral("miInstrumentView"), QStringLiteral("&View instrument"),
                              &TProjectExplorer::miInstrumentViewClick),
                   2);
    c.initMenuItem(addCommand(m, QStringLiteral("miInstrumentConnect"), QStringLiteral("&Connect"),
                              &TProjectExplorer::miInstrumentConnectClick),
                   0);
    addCommand(m, QStringLiteral("miInstrumentDisconnect"), QStringLiteral("&Disconnect"),
               &TProjectExplorer::miInstrumentDisconnectClick);
    c.initMenuItem(addCommand(m, QStringLiteral("miInstrumentDelete"), QStringLiteral("D&elete"),
                              &TProjectExplorer::miInstrumentDeleteClick),
                   1);
    addCommand(m, QStringLiteral("miInstrumentImportProject"), QStringLiteral("&Import project"),
               &TProjectExplorer::miInstrumentImportProjectClick);
    // Added without addCommand because its handler must check openSpreadProtocolManager when
    // triggered; it starts disabled and is enabled only by tvProjectExplorerContextPopup for a
    // connected instrument while the seam is set.
    QAction* manager = addInert(m, QStringLiteral("miInstrumentImportExportSpreadProtocol"),
                                QStringLiteral("Import/Export spread and protocol"));
    manager->setEnabled(false);
    connect(manager, &QAction::triggered, this, [this] {
        main.runCommand([this] {
            if (const auto instrument = main.instrumentPopupController->_instrument; instrument && openSpreadProtocolManager)
                openSpreadProtocolManager(instrument);
        });
    });
    addCommand(m, QStringLiteral("miInstrumentUpdateFirmware"), QStringLiteral("&Update firmware"),
               &TProjectExplorer::miInstrumentUpdateFirmwareClick);
}

// Maps each node kind to its popup on the main form; any kind without a case gets nullptr, and
// tvProjectExplorerContextPopup then returns that nullptr.
QMenu* TProjectExplorer::popupOfKind(int kind) const
{
    switch (kind) {
    case nodeRoot:
        return main.pmRootPopup;
    case nodeTask:
        return main.pmTaskPopup;
    case nodeProject:
        return main.pmProjectPopup;
    case nodeProcessedData:
        return main.pmProcessedDataPopup;
    case nodeProjectGroup:
        return main.pmProjectGroupPopup;
    case nodeProjectGroupsRoot:
        return main.pmProjectGroupRootPopup;
    case nodeInstrument:
        return main.pmInstrumentPopup;
    case nodeInstrumentsRoot:
        return main.pmInstrumentRootPopup;
    default:
        return nullptr;
    }
}

QMenu* TProjectExplorer::tvProjectExplorerContextPopup(const QPoint& viewportPos)
{
    // A point outside the viewport or over empty space gives no popup and leaves the current item
    // unchanged.
    QTreeWidgetItem* item = tree->viewport()->rect().contains(viewportPos) ? tree->itemAt(viewportPos) : nullptr;
    if (!item)
        return nullptr;
    // The clicked item becomes current before its record is read, so selection-based commands act
    // on it; this happens even for an item without a record.
    tree->setCurrentItem(item);
    const TProjectTreeNodeData* node = nodeDataOf(item);
    if (!node)
        return nullptr;
    QMenu* menu = popupOfKind(node->nodeKind);
    switch (node->nodeKind) {
    case nodeTask: {
        TMenuController& c = *main.taskPopupController;
        const TProjectTreeNodeData* parent = nodeDataOf(item->parent());
        c._taskIndex = node->nodeIndex;
        // The task context is the node's index plus the parent node's project. If contextTask
        // cannot resolve them it clears the context, and no popup opens.
        c._project = parent ? parent->project() : nullptr;
        const std::shared_ptr<TInternalTask> task = contextTask();
        if (!task)
            return nullptr;
        const bool hasData = task->hasData();
        setEnabled(menu, "miViewInTable", hasData);
        setEnabled(menu, "miTaskViewElectrodeContactTest", task->hasElectrodeContactTestData());
        setEnabled(menu, "miTaskShowonmap", task->hasCoordinates());
        setEnabled(menu, "miTaskExportFiltered", hasData);
        setEnabled(menu, "miTaskShowPseudoSection", hasData);
        // The full waveform needs both raw data in the project and data in the task.
        setEnabled(menu, "miTaskViewRawWaveform", c._project->hasRawData() && hasData);
        setEnabled(menu, "miViewIPDecayCurves", hasData);
        // After the per-action states, the controller's states for its registered items 0 and 2
        // are applied.
        pmTaskPopupPopup();
        break;
    }
    case nodeProject: {
        const auto project = node->project();
        // Renaming is only offered for a project that exists and is not linked.
        setEnabled(menu, "miProjectRename", project && !project->isLinked());
        break;
    }
    case nodeInstrument: {
        const std::shared_ptr<TInternalInstrument> instrument = node->instrument();
        // The instrument is stored as the popup's context even when it is null; Disconnect, View
        // and Delete keep whatever enabled state they had.
        main.instrumentPopupController->_instrument = instrument;
        const bool connected = instrument && instrument->IsConnected();
        setEnabled(menu, "miInstrumentConnect", instrument && !connected);
        setEnabled(menu, "miInstrumentImportProject", connected);
        // The spread and protocol manager also needs the seam set, which matches the check made
        // when the item is triggered.
        setEnabled(menu, "miInstrumentImportExportSpreadProtocol", connected && bool(openSpreadProtocolManager));
        setEnabled(menu, "miInstrumentUpdateFirmware", connected);
        break;
    }
    default:
        break;
    }
    return menu;
}

void TProjectExplorer::pmTaskPopupPopup()
{
    const std::shared_ptr<TInternalTask> task = contextTask();
    if (!task)
        return;
    TMenuController& c = *main.taskPopupController;
    // A task with zero data values gets state false for "View in Table"; this count is checked
    // separately from hasData used above.
    c.setMenuItemState(0, task->taskNDataValues() > 0);
    c.setMenuItemState(2, task->hasCoordinates());
}

void TProjectExplorer::onContextMenuRequested(const QPoint& viewportPos)
{
    // No popup while a command runs (its events are processed); the chosen item is a command of
    // its own, so the popup is shown outside the preparing one.
    if (main.isCommandRunning())
        return;
    QMenu* menu = nullptr;
    // The menu is captured by reference and stays nullptr if runCommand does not run the lambda;
    // execPopup runs after runCommand returns.
    main.runCommand([&] { menu = tvProjectExplorerContextPopup(viewportPos); });
    // A popup without items (root, processed data) does not open.
    if (menu && !menu->actions().isEmpty())
        execPopup(menu, tree->viewport()->mapToGlobal(viewportPos));
}

void TProjectExplorer::onItemDoubleClicked(QTreeWidgetItem*)
{
    // The item argument is unused: the click has already made it the current item, and
    // tvProjectExplorerDblClick works from the selection.
    main.runCommand([this] { tvProjectExplorerDblClick(); });
}
