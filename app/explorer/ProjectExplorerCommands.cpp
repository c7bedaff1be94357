/*
 * Carries out the project explorer's menu and double-click commands on the selected tree node or
 * on the task popup's context, and hands the data work to the project handler and the view
 * factory. Views are made through openView, which keeps the explorer disabled under a wait cursor
 * while a view is built and then docks it as a tab. Long dialogs and imports use the same
 * BusyExplorer guard. Commands that take their task from the popup context clear that context when
 * they end, however they end. Renames pass the typed name through askNewName and
 * acceptableFolderName before the handler sees it.
 */
#include "app/explorer/ProjectExplorerCommands.h"

#include "app/mainwindow/MainForm.h"
#include "app/explorer/ProjectExplorerTree.h"
#include "framework/DockableWindow.h"
#include "framework/DockableWindowControl.h"
#include "framework/WindowToolBase.h"
#include "common/AppPaths.h"
#include "core/model/GlobalVariables.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalProjectGroup.h"
#include "core/model/InternalTask.h"
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/PathSafety.h"
#include "common/UserPrompter.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QUrl>

namespace {

// The text before "|" is the description, and the patterns after it are separated by ";".
const QString DatabaseFilter = QStringLiteral("Database files, QEVA or brontavane files|*.db;*.QEVA;*.brontavane");

// A name typed for a project or group becomes a folder name: it must be one path component.
bool acceptableFolderName(const QString& name)
{
    // A safe name passes silently; any other name is reported here, so callers only have to return
    // on false.
    if (PathSafety::isSafeComponent(name))
        return true;
    prompter().showMessage(QStringLiteral("\"%1\" cannot be used as a name: a name becomes a folder name and must not "
                                          "contain \"/\", \"\\\" or control characters, nor be \".\" or \"..\".")
                               .arg(name),
                           MessageKind::Warning);
    return false;
}

// A long command: wait cursor and a disabled explorer, so that no second command starts from it;
// both come back however the command ends.
class BusyExplorer {
public:
    // The wait cursor and the disabled tree take effect together, so the user cannot pick a second
    // command while the first one runs.
    explicit BusyExplorer(QTreeWidget* tree) : _tree(tree)
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        _tree->setEnabled(false);
    }
    // This runs on return and on exceptions alike, so the cursor comes back through restoreCursor
    // and the tree is enabled again.
    ~BusyExplorer()
    {
        restoreCursor();
        _tree->setEnabled(true);
    }
    BusyExplorer(const BusyExplorer&) = delete;
    BusyExplorer& operator=(const BusyExplorer&) = delete;
    // The normal cursor for a dialog; the explorer stays disabled.
    void restoreCursor()
    {
        // Qt's override cursors stack, so the flag makes sure the one cursor set in the
        // constructor is popped only once, whether restoreCursor is called first or only the
        // destructor runs.
        if (_waitCursor)
            QGuiApplication::restoreOverrideCursor();
        _waitCursor = false;
    }

private:
    QTreeWidget* _tree;
    bool _waitCursor = true;
};

// Asks for a new name; empty when the user cancels, types nothing or keeps the current name.
QString askNewName(const QString& current)
{
    // For example, with current "Alpha", typing " Alpha " trims to "Alpha", matches, and returns
    // empty, so no rename happens and no message is shown. Typing "Beta " returns "Beta".
    const std::optional<QString> answer =
        prompter().askText(QStringLiteral("Rename"), QStringLiteral("Please type new name:"), current);
    if (!answer)
        return {};
    const QString name = answer->trimmed();
    return name == current ? QString() : name;
}

// Asks before a project or group leaves the explorer; says so when the user declines.
bool confirmed(const QString& question, const QString& caption, const QString& declined, const QString& declinedCaption)
{
    // Only an explicit Yes proceeds; any other answer shows the declined message under its own
    // caption.
    if (prompter().askYesNo(question, caption) == PromptAnswer::Yes)
        return true;
    prompter().showMessage(declined, MessageKind::Information, declinedCaption);
    return false;
}

} // namespace

// ---- context --------------------------------------------------------------------------------

const TProjectTreeNodeData* TProjectExplorer::selectedNode() const
{
    return nodeDataOf(tree->currentItem());
}

const TProjectTreeNodeData* TProjectExplorer::parentNodeOfSelected() const
{
    // A top-level item has no parent, so nodeDataOf receives null here; with no current item the
    // result is null at once.
    QTreeWidgetItem* item = tree->currentItem();
    return item ? nodeDataOf(item->parent()) : nullptr;
}

std::pair<std::shared_ptr<TInternalProject>, std::shared_ptr<TInternalProjectGroup>>
TProjectExplorer::selectedProjectInGroup() const
{
    const TProjectTreeNodeData* node = selectedNode();
    const TProjectTreeNodeData* parent = parentNodeOfSelected();
    // The project comes from the selected node and the group from its parent; either is null when
    // that node is not of that kind.
    return {node ? node->project() : nullptr, parent ? parent->group() : nullptr};
}

std::shared_ptr<TInternalTask> TProjectExplorer::contextTask() const
{
    // The index is only used when it is non-negative and below the task count; for example, index
    // 3 with 3 tasks gives null rather than reading past the end.
    const TMenuController& c = *main.taskPopupController;
    if (c._taskIndex < 0 || !c._project)
        return nullptr;
    const TInternalTaskArray& tasks = c._project->tasks();
    if (c._taskIndex >= static_cast<int>(tasks.size()))
        return nullptr;
    return tasks[static_cast<size_t>(c._taskIndex)];
}

void TProjectExplorer::clearTaskContext()
{
    // These two values are exactly what contextTask and the task commands treat as having no
    // context.
    main.taskPopupController->_project = nullptr;
    main.taskPopupController->_taskIndex = -1;
}

void TProjectExplorer::openView(const std::function<TWindowToolBaseFrame*()>& makeView, bool clearContext)
{
    // A view can take long to make (the task's data are loaded): no second command may start
    // from the explorer meanwhile, and everything comes back also when making it fails.
    const auto clear = qScopeGuard([this, clearContext] {
        if (clearContext)
            clearTaskContext();
    });
    const BusyExplorer busy(tree);
    std::unique_ptr<TWindowToolBaseFrame> frame(makeView());
    // A factory that returns null gets an exception here instead of an empty tab.
    if (!frame)
        throw KXException(QStringLiteral("The view could not be opened."));
    // The frame is released into the dockable window, which is then added as a page of the main
    // tab host.
    auto* host = new TfDockableWindow(frame.release(), main.tabHost());
    main.tabHost()->addPage(host);
}

// ---- double click ---------------------------------------------------------------------------

void TProjectExplorer::tvProjectExplorerDblClick()
{
    QTreeWidgetItem* item = tree->currentItem();
    if (!item)
        return;
    // Expansion is toggled first, so a double click still folds or unfolds nodes that open no
    // view.
    item->setExpanded(!item->isExpanded());
    const TProjectTreeNodeData* node = nodeDataOf(item);
    if (!node)
        return;
    if (node->nodeKind == nodeTask) {
        const TProjectTreeNodeData* parent = nodeDataOf(item->parent());
        // A task node holds only its index; the project comes from the parent node in the tree.
        const std::shared_ptr<TInternalProject> project = parent ? parent->project() : nullptr;
        if (!project)
            return;
        const int taskIndex = node->nodeIndex;
        // The context is not cleared here, because the double click takes its project from the
        // tree and not from the popup's context, so that context is left as it is.
        openView([&] { return views.tableView(main.windowBaseParams, project, taskIndex, main.tabHost(), main.exportDialogState); },
                 false);
    } else if (node->nodeKind == nodeProject) {
        const std::shared_ptr<TInternalProject> project = node->project();
        if (!project)
            return;
        openView([&] { return views.summaryView(main.windowBaseParams, project, main.taskPopupController.get()); }, false);
    }
}

// ---- task commands --------------------------------------------------------------------------

void TProjectExplorer::miTaskShowPseudoSectionClick()
{
    const std::shared_ptr<TInternalProject> project = main.taskPopupController->_project;
    const std::shared_ptr<TInternalTask> task = contextTask();
    if (!task || !project) {
        clearTaskContext();
        return;
    }
    openView([&] { return views.pseudosectionView(main.windowBaseParams, project, task); }, true);
}

void TProjectExplorer::miViewInTableClick()
{
    const std::shared_ptr<TInternalProject> project = main.taskPopupController->_project;
    const int taskIndex = main.taskPopupController->_taskIndex;
    if (taskIndex == -1 || !project) {
        clearTaskContext();
        return;
    }
    openView([&] { return views.tableView(main.windowBaseParams, project, taskIndex, main.tabHost(), main.exportDialogState); },
             true);
}

void TProjectExplorer::miTaskExportFilteredClick()
{
    const std::shared_ptr<TInternalTask> task = contextTask();
    const std::shared_ptr<TInternalProject> project = main.taskPopupController->_project;
    // The guard is declared first, so the popup context is cleared on the early return, after the
    // dialog, and when anything throws.
    const auto clearContext = qScopeGuard([this] { clearTaskContext(); });
    if (!task || !project)
        return;
    // The busy state covers building the export form; restoreCursor then gives the modal dialog a
    // normal cursor while the tree stays disabled until the function ends.
    BusyExplorer busy(tree);
    TExportForm form(&main, *main.projectHandler, project->name(), task, project->getPath());
    form.setState(main.exportDialogState);
    busy.restoreCursor();
    // Whatever way the dialog closes, its choices are kept for the next export.
    const auto keepState = qScopeGuard([&] { main.exportDialogState = form.getState(); });
    execExportDialog(form);
}

void TProjectExplorer::quickExport(const QString& title, const QString& filter, const QString& extension,
                                   TExportFormats format)
{
    const TProjectTreeNodeData* node = selectedNode();
    if (!node || node->nodeKind != nodeTask)
        return;
    // The node is copied before the modal save dialog, so exportToFile works on a record held here
    // rather than on the tree's own.
    const TProjectTreeNodeData target = *node;
    // The first quick export opens in the home folder; later ones open where the previous export
    // was saved.
    const QString folder = ExportDirectory.isEmpty() ? AppPaths::homeFolder() : ExportDirectory;
    const QString path = askSaveFilePath(title, folder, filter, extension);
    if (path.isEmpty()) {
        prompter().showMessage(QStringLiteral("Save file was cancelled"));
        return;
    }
    // The folder is remembered only after exportToFile returns. Saving to /data/out/a.txt makes
    // the next dialog open in /data/out, while a throwing export leaves the folder unchanged.
    main.projectHandler->exportToFile(target, path, format);
    ExportDirectory = QFileInfo(path).absolutePath();
}

void TProjectExplorer::miTaskExportTxtClick()
{
    quickExport(QStringLiteral("Save as text file"), QStringLiteral("Text file|*.txt"), QStringLiteral("txt"), TXT);
}

void TProjectExplorer::miTaskExportUSFClick()
{
    quickExport(QStringLiteral("Save as USF"), QStringLiteral("Universal Sounding Format file|*.usf"), QStringLiteral("usf"), USF);
}

void TProjectExplorer::miTaskExportRes2DinvClick()
{
    quickExport(QStringLiteral("Save as Res2Dinv file"), QStringLiteral("Res2Dinv DAT file|*.dat"), QStringLiteral("dat"),
                RES2DINV);
}

void TProjectExplorer::miTaskExportRes3DinvClick()
{
    quickExport(QStringLiteral("Save as Res3Dinv file"), QStringLiteral("Res3Dinv DAT file|*.dat"), QStringLiteral("dat"),
                RES3DINV);
}

// ---- project commands -----------------------------------------------------------------------

void TProjectExplorer::miProjectSummaryClick()
{
    const TProjectTreeNodeData* node = selectedNode();
    const std::shared_ptr<TInternalProject> project = node ? node->project() : nullptr;
    if (!project)
        return;
    openView([&] { return views.summaryView(main.windowBaseParams, project, main.taskPopupController.get()); }, false);
}

void TProjectExplorer::miProjectRenameClick()
{
    const TProjectTreeNodeData* selected = selectedNode();
    if (!selected || !selected->project())
        return;
    // The rename rebuilds the tree: work on a copy of the node's record.
    const TProjectTreeNodeData node = *selected;
    const QString name = askNewName(node.project()->name());
    if (name.isEmpty() || !acceptableFolderName(name))
        return;
    // A false result is shown as a uniqueness problem; the name itself has already passed the
    // folder-name check.
    if (!main.projectHandler->renameProject(node, name))
        prompter().showMessage(QStringLiteral("Make sure that name is unique"), MessageKind::Warning,
                               QStringLiteral("Unvalid foldername"));
}

void TProjectExplorer::miProjectRemoveClick()
{
    // Both the project and its parent group are needed, because the handler removes the project
    // from that group.
    const auto [project, group] = selectedProjectInGroup();
    if (!project || !group)
        return;
    // A linked project is only unlinked, never removed, and its data stay on disk.
    if (project->isLinked()) {
        if (confirmed(QStringLiteral("Are you sure you wish to unlink the project ") + project->name() +
                          QStringLiteral("? (No data will be deleted from disk)"),
                      QStringLiteral("Unlink project"), QStringLiteral("Nothing was unlinked"),
                      QStringLiteral("Unlink project cancelled")))
            main.projectHandler->unLinkProject(group, project);
    } else {
        if (confirmed(QStringLiteral("Are you sure you wish to remove the project ") + project->name() +
                          QStringLiteral("? (No data will be deleted from disk)"),
                      QStringLiteral("Remove project"), QStringLiteral("Nothing was removed"),
                      QStringLiteral("Remove project cancelled")))
            main.projectHandler->removeProject(group, project);
    }
}

void TProjectExplorer::miProjectDeleteClick()
{
    const auto [project, group] = selectedProjectInGroup();
    if (!project || !group)
        return;
    // Even through Delete, a linked project is only unlinked; only a project that is not linked
    // reaches deleteProject.
    if (project->isLinked()) {
        if (confirmed(QStringLiteral("Are you sure you wish to unlink the project ") + project->name() +
                          QStringLiteral("? No data will be deleted from disk."),
                      QStringLiteral("Unlink project"), QStringLiteral("Nothing was unlinked"),
                      QStringLiteral("Unlink project cancelled")))
            main.projectHandler->unLinkProject(group, project);
    } else {
        if (confirmed(QStringLiteral("Are you sure you wish to delete the project ") + project->name() +
                          QStringLiteral(", all its corresponding data?"),
                      QStringLiteral("Delete project"), QStringLiteral("Nothing was deleted"),
                      QStringLiteral("Delete project cancelled")))
            main.projectHandler->deleteProject(group, project);
    }
}

void TProjectExplorer::miProjectOpenExplorerClick()
{
    const TProjectTreeNodeData* node = selectedNode();
    // With no project selected, nothing happens and no message is shown.
    if (const auto project = node ? node->project() : nullptr)
        openInExplorer(project->getPath());
}

// ---- project-group commands -----------------------------------------------------------------

void TProjectExplorer::miProjectGroupRenameClick()
{
    const TProjectTreeNodeData* selected = selectedNode();
    if (!selected || !selected->group())
        return;
    const TProjectTreeNodeData node = *selected;
    const std::shared_ptr<TInternalProjectGroup> group = node.group();
    const QString name = askNewName(group->Name());
    if (name.isEmpty() || !acceptableFolderName(name))
        return;
    TProjectHandler& handler = *main.projectHandler;
    // The name is checked against the handler's known groups first, and only then against folders
    // on disk.
    if (handler.doProjectGroupExist(name)) {
        prompter().showMessage(QStringLiteral("Projectgroup already exists"), MessageKind::Warning,
                               QStringLiteral("Unvalid name"));
        return;
    }
    const QString target = AddTrailingPathDelimiter(handler.DataStorageDir()) + name;
    // An existing folder that is not a known group can be merged into; declining leaves everything
    // as it was.
    if (QFileInfo(target).isDir()) {
        if (prompter().askYesNoWithIcon(QStringLiteral("Directory with that name already exists. Merge folders?"),
                                        QuestionIcon::None, QStringLiteral("Directory exists")) != PromptAnswer::Yes)
            return;
        // Read before the merge, so that a failed move can tell the user where the files came
        // from.
        const QString oldPath = group->Path();
        bool merged = false;
        {
            const BusyExplorer busy(tree); // every file of the group is moved
            merged = handler.moveAndMergeProjectgroup(group, name, target);
        }
        if (!merged)
            prompter().showMessage(QStringLiteral("Some file or directory could not be moved. You may need to manually "
                                                  "move back files from ") +
                                       target + QStringLiteral(" to ") + oldPath,
                                   MessageKind::Error, QStringLiteral("Error"));
        // After a merge, successful or not, the plain rename is not attempted.
        return;
    }
    if (!handler.renameProjectGroup(node, name))
        prompter().showMessage(QStringLiteral("Rename failed make sure directory and files are not used by other programs"),
                               MessageKind::Error, QStringLiteral("Rename failed"));
}

void TProjectExplorer::miProjectGroupDeleteClick()
{
    const TProjectTreeNodeData* node = selectedNode();
    const std::shared_ptr<TInternalProjectGroup> group = node ? node->group() : nullptr;
    if (!group)
        return;
    if (confirmed(QStringLiteral("Are you sure you wish to delete the project group ") + group->Name() +
                      QStringLiteral(", all its projects and their corresponding data?"),
                  QStringLiteral("Delete project group"), QStringLiteral("Nothing was deleted"),
                  QStringLiteral("Delete projectgroup cancelled")))
        main.projectHandler->deleteProjectGroup(group);
}

void TProjectExplorer::miProjectGroupRemoveClick()
{
    const TProjectTreeNodeData* node = selectedNode();
    const std::shared_ptr<TInternalProjectGroup> group = node ? node->group() : nullptr;
    if (!group)
        return;
    if (confirmed(QStringLiteral("Are you sure you wish to remove the project group ") + group->Name() +
                      QStringLiteral(", all its projects? (No data will be deleted from disk)"),
                  QStringLiteral("Remove project group"), QStringLiteral("Nothing was removed"),
                  QStringLiteral("Remove projectgroup cancelled")))
        main.projectHandler->removeProjectGroup(group);
}

void TProjectExplorer::importDatabase(bool link)
{
    const TProjectTreeNodeData* selected = selectedNode();
    if (!selected || !selected->group())
        return;
    // The node is copied before the file dialog and the import, which can change the tree.
    const TProjectTreeNodeData node = *selected;
    const QString lastUsed = LastUsedDirectory;
    const QString file = prompter().openFile(link ? QStringLiteral("Link database") : QStringLiteral("Import database"),
                                             lastUsed, DatabaseFilter);
    if (file.isEmpty()) {
        prompter().showMessage(link ? QStringLiteral("Link file was cancelled") : QStringLiteral("Open file was cancelled"));
        return;
    }
    // Copying a database (and its raw data) takes a while: wait cursor, no second command.
    const BusyExplorer busy(tree);
    // The new project is shown selected in its open group, not hidden in a collapsed one.
    const std::set<const void*> before = projectObjects(main.projectGroupsNode);
    const auto reveal = qScopeGuard([&] { revealNewProject(main.projectGroupsNode, before); });
    try {
        if (link)
            main.projectHandler->linkDatabaseToProjectGroup(file, node.group());
        else
            main.projectHandler->createProjectInGroup(node, file);
    } catch (const KXException& e) {
        // Only KXException is wrapped, with the native path and the verb, for example "C:\x.db
        // could not be imported:" followed by the handler's message; other exceptions pass through
        // unchanged.
        throw KXException(QStringLiteral("%1 could not be %2:\n%3")
                              .arg(QDir::toNativeSeparators(file), link ? QStringLiteral("linked") : QStringLiteral("imported"),
                                   e.message()));
    }
    // The folder is remembered only after a successful import or link, so a failed one opens the
    // next dialog in the earlier folder.
    LastUsedDirectory = QFileInfo(file).absolutePath();
}

void TProjectExplorer::miProjectGroupNewProjectClick()
{
    importDatabase(false);
}

void TProjectExplorer::miProjectLinkDatabaseClick()
{
    importDatabase(true);
}

void TProjectExplorer::miProjectGroupOpenExplorerClick()
{
    const TProjectTreeNodeData* node = selectedNode();
    if (const auto group = node ? node->group() : nullptr)
        openInExplorer(group->Path());
}

// ---- "Project Groups" commands --------------------------------------------------------------

void TProjectExplorer::miProjectGroupRootNewProjectGroupClick()
{
    main.projectHandler->createNewProjectGroup();
}

void TProjectExplorer::mnuTestHardResetClick()
{
    main.projectHandler->hardReset();
}

// ---- folders --------------------------------------------------------------------------------

void TProjectExplorer::openInExplorer(const QString& path)
{
    const QFileInfo info(path);
    // An empty path is checked on its own, so it is reported like a missing folder and is not
    // resolved against the working directory.
    if (path.isEmpty() || !info.isDir()) {
        prompter().showMessage(QStringLiteral("The folder %1 does not exist.").arg(QDir::toNativeSeparators(path)),
                               MessageKind::Warning);
        return;
    }
    // The absolute path is used for both the URL and the message, so a relative path is opened and
    // reported as it was resolved.
    if (!openUrl(QUrl::fromLocalFile(info.absoluteFilePath())))
        prompter().showMessage(QStringLiteral("The folder %1 could not be opened in the file manager.")
                                   .arg(QDir::toNativeSeparators(info.absoluteFilePath())),
                               MessageKind::Warning);
}
