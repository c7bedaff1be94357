/*
 * Keeps the in-memory list of project groups, each holding projects and their tasks, and mirrors
 * it as explorer tree nodes. The list is read from and written to a list file in the storage
 * folder. Edits to groups and projects end in changed(), which marks the list modified, rebuilds
 * the nodes and, when save-on-change is set, writes the list atomically. Reading checks each group
 * folder against the storage folder and keeps projects that fail for a passing reason as
 * unavailable entries. A list that could not be read is remembered and never written over. Adding
 * copies a database into the group folder, linking only records its path, and export turns a task
 * into a TExportTask for dataExporter.
 */
#include "core/model/MM_ProjectHandler.h"

#include "common/AtomicFile.h"
#include "common/Cp1252.h"
#include "core/model/DownloadedProjectFile.h"
#include "core/model/GlobalVariables.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalProjectGroup.h"
#include "core/model/InternalTask.h"
#include "common/KXException.h"
#include "core/database/MM_DatabaseHandler.h"
#include "core/model/MM_Dataset.h"
#include "common/PathSafety.h"
#include "core/model/ProjectFolders.h"
#include "core/model/ProjectGroupsFile.h"
#include "common/UserPrompter.h"
#include "common/UtilitySoftwareConstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

using ProjectFolders::cleanFolder;
using ProjectFolders::isStrictlyInside;

namespace {

// Failure marker returned by readProjectFileDir; callers compare the returned folder name against
// it to tell failure from a real value.
const QString ErrorAnswer = QStringLiteral("ERROR");

// The extension as the platform gives it: from the last dot of the file name on ("" without one).
QString fileExtension(const QString& fileName)
{
    // Only the last path component is searched, so a dot in a folder name is ignored:
    // "/a.b/x.v2.db" gives ".db", and "/a.b/README" gives "". Later comparisons are
    // case-sensitive, so ".DB" and ".db" differ.
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString folderOf(const QString& fileName)
{
    // Relative names are made absolute against the current directory, as QFileInfo does.
    return QFileInfo(fileName).absolutePath();
}

// The name of the folder that holds fileName.
QString containingFolderName(const QString& fileName)
{
    // Example: "/s/G/Survey/project.db" gives folder "/s/G/Survey", whose name is "Survey".
    return QFileInfo(folderOf(fileName)).fileName();
}

bool isProjectFileExtension(const QString& ext)
{
    // Exact match only, so ".qeva" is not treated as a downloaded project file.
    return ext == QLatin1String(".QEVA") || ext == QLatin1String(".brontavane");
}

QString projectNameFileBeside(const QString& fileName)
{
    // The name file is looked for beside the given file, e.g. "/s/Survey/project.db" gives
    // "/s/Survey/project_name.txt".
    return AddTrailingPathDelimiter(folderOf(fileName)) + QStringLiteral("project_name.txt");
}

// The database a data file stands for, without any report: a downloaded project file's
// "project.db" in the folder it names, else the file itself. Empty when it names no valid folder.
QString quietRedirectedDatabase(const QString& fileName)
{
    // Other extensions pass through unchanged. Unlike readProjectFileDir, nothing is logged here,
    // because this is only used to decide whether to ask about raw data.
    if (!isProjectFileExtension(fileExtension(fileName)))
        return fileName;
    const TProjectFileDirResult r = readProjectFileDirValue(fileName);
    if (r.status != TProjectFileDirResult::Ok || (!r.value.isEmpty() && !PathSafety::isSafeComponent(r.value)))
        return {};
    // Example: "/d/x.QEVA" naming "P1" gives "/d/P1/project.db"; an empty value looks for the
    // database in the file's own folder.
    return AddTrailingPathDelimiter(AddTrailingPathDelimiter(folderOf(fileName)) + r.value) + QStringLiteral("project.db");
}

// A folder a new stored project may use: free, or holding nothing but the "misc" folder of text
// files added before. Two projects never share a folder.
bool isFolderFreeForProject(const QString& folder)
{
    const QFileInfo info(folder);
    // A dangling symbolic link does not exist but is a link, so it is not free.
    if (!info.exists() && !info.isSymLink())
        return true;
    // A plain file, or a link even to a folder, holds the name and cannot become a project folder.
    if (!info.isDir() || info.isSymLink())
        return false;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // Hidden and system entries count too, so a folder is free only when it is empty or its single
    // entry is "misc".
    return entries.isEmpty() || entries == QStringList{QStringLiteral("misc")};
}

TProjectListEntry listEntryOf(const TInternalProject& p)
{
    // Flags are stored as the strings "true" and "false"; on reading, listFileBoolean turns them
    // back and rejects anything else.
    const auto text = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return {p.name(), p.dbRelativePath(), p.getParentDirectory(), p.folderName(), text(p.isLinked()),
            text(p.hasRawData())};
}

std::shared_ptr<TTaskDataset> loadedDataset(TInternalTask& task)
{
    // The throw below means callers never receive a null dataset and can dereference the result
    // directly.
    auto dataset = task.getDataset();
    if (!dataset)
        throw KXException(QStringLiteral("The data of task ") + task.name() + QStringLiteral(" could not be loaded"));
    return dataset;
}

// What the export writers read of a task; the dataset is the task's own, with its filter.
TExportTask exportTaskOf(TInternalTask& task, TExportFormats format)
{
    TExportTask t;
    t.name = task.name();
    t.time = task.taskTime();
    t.arrayCode = task.taskArrayCode();
    t.spacing = task.taskElectrodeSpaceing();
    t.mode = task.taskMode();
    t.isBH = task.isBHData();
    t.hasCoordinates = task.hasCoordinates();
    t.acqSettings = task.getAcqSettings();
    // Settings, per-measurement instrument data and the measurement log are gathered only for text
    // export, the one writer here that receives them.
    if (format == TXT) {
        t.taskSettings = task.getTaskSettings();
        t.instruments = task.getInstrumentDataAllMeasurements();
        for (const TTaskLog& l : task.getTaskMeasurementLog())
            t.log.push_back({l.time, l.posLatitude, l.posLongitude, l.posQuality, l.sourceType, l.measureID,
                             l.description});
    }
    // The depth map is built only for VLTLOG export of borehole data; if it cannot be made, an
    // empty map is used instead.
    if (format == VLTLOG && t.isBH)
        t.depthMap = task.createDepthMap().value_or(std::map<int, double>{});
    // The dataset is loaded last, so a task whose data cannot be loaded fails the export with a
    // KXException after the cheaper fields are read.
    t.dataset = loadedDataset(task);
    return t;
}

} // namespace

// ---- node data --------------------------------------------------------------------------------

std::shared_ptr<TInternalProjectGroup> TProjectTreeNodeData::group() const
{
    // Each accessor returns null when the variant holds another alternative, so a caller can test
    // the node kind through the pointer.
    const auto* p = std::get_if<std::shared_ptr<TInternalProjectGroup>>(&nodeItem);
    return p ? *p : nullptr;
}

std::shared_ptr<TInternalProject> TProjectTreeNodeData::project() const
{
    const auto* p = std::get_if<std::shared_ptr<TInternalProject>>(&nodeItem);
    return p ? *p : nullptr;
}

std::shared_ptr<TInternalTask> TProjectTreeNodeData::task() const
{
    const auto* p = std::get_if<std::shared_ptr<TInternalTask>>(&nodeItem);
    return p ? *p : nullptr;
}

std::shared_ptr<TInternalInstrument> TProjectTreeNodeData::instrument() const
{
    const auto* p = std::get_if<std::shared_ptr<TInternalInstrument>>(&nodeItem);
    return p ? *p : nullptr;
}

// The raw address of whatever the node holds serves as the node's identity when expanded state is
// kept across rebuilds; an empty node gives nullptr.
const void* TProjectTreeNodeData::object() const
{
    return std::visit(
        [](const auto& item) -> const void* {
            if constexpr (std::is_same_v<std::decay_t<decltype(item)>, std::monostate>)
                return nullptr;
            else
                return item.get();
        },
        nodeItem);
}

TProjectTreeNode makeFixedTreeNode(TProjectTreeNodeKind kind)
{
    // Only the three fixed nodes are built here, with node indexes 0, 1 and 2 and no parent; any
    // other kind throws.
    TProjectTreeNode node;
    node.data.nodeKind = kind;
    node.data.parentIndex = -1;
    switch (kind) {
    case nodeRoot:
        node.caption = GetWindowsUserName() + QStringLiteral("'s projects");
        node.imageIndex = ProjectTreeImages::Root;
        node.data.nodeIndex = 0;
        break;
    case nodeProjectGroupsRoot:
        node.caption = QStringLiteral("Project Groups");
        node.data.nodeIndex = 1;
        break;
    case nodeInstrumentsRoot:
        node.caption = QStringLiteral("KX Instruments");
        node.data.nodeIndex = 2;
        break;
    default:
        throw KXException(QStringLiteral("Not a fixed explorer node: %1").arg(static_cast<int>(kind)));
    }
    return node;
}

// ---- construction -----------------------------------------------------------------------------

TProjectHandler::TProjectHandler(const QString& dataFilePath, const QString& metaFilePath)
    : _metaFilePath(metaFilePath)
    , _dataStorageDir(dataFilePath)
{
}

TProjectHandler::~TProjectHandler() = default;

void TProjectHandler::clearProjectGroups()
{
    // Only the list is emptied: nodes are not rebuilt and the modified flag is left alone, so
    // callers set both themselves.
    projectGroupsList.clear();
}

void TProjectHandler::changed()
{
    // The flag is set first because saveAfterChange writes only a modified list; the nodes are
    // rebuilt before saving so the tree shows the change even when the save fails.
    projectIsModified = true;
    rebuildProjectTree();
    saveAfterChange();
}

void TProjectHandler::saveAfterChange()
{
    // A failed save is reported rather than thrown, and projectIsModified stays true, so the next
    // change or an explicit save tries again.
    if (!_saveOnChange || !projectIsModified)
        return;
    try {
        save();
    } catch (const KXException& e) {
        prompter().showMessage(QStringLiteral("The list of project groups could not be saved: ") + e.message() +
                                   QStringLiteral("\nIt is saved again with the next change and when the program "
                                                  "closes."),
                               MessageKind::Error);
    }
}

std::shared_ptr<TInternalProjectGroup> TProjectHandler::groupOf(const TInternalProject* project) const
{
    // Linear search by object address; null when no group holds the project.
    for (const auto& g : projectGroupsList)
        if (g->indexOf(project) >= 0)
            return g;
    return nullptr;
}

std::shared_ptr<TInternalProject> TProjectHandler::projectOf(const TInternalTask* task) const
{
    // Scans every task of every project of every group and compares addresses; null when the task
    // is in none of them.
    for (const auto& g : projectGroupsList)
        for (const auto& p : g->ProjectsList())
            for (const auto& t : p->tasks())
                if (t.get() == task)
                    return p;
    return nullptr;
}

// ---- the list file ----------------------------------------------------------------------------

bool TProjectHandler::isUnreadableList(const QString& path) const
{
    // Both paths are cleaned before comparing, so spelling differences such as a trailing
    // delimiter still match; an empty remembered path matches nothing.
    return !_unreadableListPath.isEmpty() && cleanFolder(path) == cleanFolder(_unreadableListPath);
}

void TProjectHandler::LoadProjectGroups(const QString& projectFile)
{
    // A file with another extension is logged and the current groups are left as they are.
    if (fileExtension(projectFile) != ProjectListExtension) {
        LogError(QStringLiteral("Unable to read project file"), ErrorCode::UnreadableProjectList, true, false);
        return;
    }
    clearProjectGroups();
    projectIsModified = false; // the list is the file's now, but for entries left out while reading
    readListThenRebuild(projectFile);
}

void TProjectHandler::readListThenRebuild(const QString& path)
{
    // Rebuilt also when reading failed or threw, so no node shows a group that is gone (a file
    // dropped on such a node would land in a group the list no longer holds).
    try {
        readProjectGroupsFile(path);
    } catch (...) {
        rebuildProjectTree();
        throw;
    }
    rebuildProjectTree();
}

bool TProjectHandler::save()
{
    // Returns false when nothing changed or no list file is set, as when no storage folder is
    // chosen.
    if (!projectIsModified || _metaFilePath.isEmpty())
        return false;
    return writeOwnList();
}

bool TProjectHandler::writeOwnList()
{
    // A list that failed to read is never overwritten. The warning appears only when there were
    // changes that are now lost.
    if (isUnreadableList(_metaFilePath)) {
        if (projectIsModified)
            prompter().showMessage(QStringLiteral("The project list ") + _metaFilePath +
                                       QStringLiteral(" could not be read and is kept as it is; the changes to the "
                                                      "project groups were not saved."),
                                   MessageKind::Warning);
        return false;
    }
    // Unlike save, this writes even an unmodified list; hardReset relies on that when it switches
    // storage folders.
    writeProjectGroupsFile(_metaFilePath);
    projectIsModified = false;
    return true;
}

void TProjectHandler::writeProjectGroupsFile(const QString& path)
{
    std::vector<TProjectGroupListEntry> groups;
    groups.reserve(projectGroupsList.size());
    // Groups and projects are written in list order, which is also the order of the tree nodes on
    // the next read.
    for (const auto& g : projectGroupsList) {
        TProjectGroupListEntry entry{g->Name(), g->Path(), {}};
        for (const auto& p : g->ProjectsList())
            entry.projects.push_back(listEntryOf(*p));
        groups.push_back(std::move(entry));
    }
    // The list is written atomically, so a failure leaves the old file in place.
    writeFileAtomically(path, writeProjectGroupsXml(groups));
    // A successful write replaces an unreadable file with one this code wrote, so the file no
    // longer needs protecting.
    if (isUnreadableList(path))
        _unreadableListPath.clear();
}

bool TProjectHandler::readProjectGroupsFile(const QString& path)
{
    if (QFileInfo(path).isDir()) {
        // Not missing: something else holds the name, and saving over it must not be tried.
        _unreadableListPath = path;
        throw FileIOException(QStringLiteral("Cannot read the project list %1: it is a folder, not a file.").arg(path));
    }
    // A missing list is logged but not marked unreadable, so a later save may create it.
    if (!QFileInfo(path).isFile()) {
        LogError(QStringLiteral("Attempted to read a non-existant file: ") + path, ErrorCode::MissingFile, true, false);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A list that exists but cannot be opened is kept as it is: saving over it would lose its groups.
        _unreadableListPath = path;
        throw FileIOException(QStringLiteral("Cannot open file %1: %2").arg(path, file.errorString()));
    }
    // The whole file is read into memory and parsed at once.
    const TProjectGroupsXml xml = parseProjectGroupsXml(file.readAll());
    file.close();
    // A parse failure marks the file unreadable so it is never saved over; the parser's reason
    // goes to debug output only for XML that is not well formed.
    if (xml.status != TProjectGroupsXml::Ok) {
        _unreadableListPath = path;
        if (xml.status == TProjectGroupsXml::NotWellFormed)
            prompter().debugOutput(path + QStringLiteral(": ") + xml.reason);
        LogError(QStringLiteral("Malformed projectfile: ") + path, ErrorCode::MalformedFile, true, false);
        return false;
    }
    if (isUnreadableList(path))
        _unreadableListPath.clear();

    // A group is accepted only when its absolute path lies strictly inside the storage folder,
    // both as written and in the second, resolved check.
    for (const TProjectGroupListEntry& g : xml.groups) {
        // Group folders are made, renamed and deleted: they must lie inside the storage folder.
        if (!QDir::isAbsolutePath(g.path) || !isStrictlyInside(g.path, _dataStorageDir) ||
            !ProjectFolders::resolvesStrictlyInside(g.path, _dataStorageDir)) {
            prompter().showMessage(QStringLiteral("Project group ") + g.groupname +
                                       QStringLiteral(" was not added: its folder ") + g.path +
                                       QStringLiteral(" lies outside the storage folder ") + _dataStorageDir +
                                       QLatin1Char('.'),
                                   MessageKind::Warning);
            // Marking the list modified lets the next save drop the refused group from the file.
            projectIsModified = true;
            continue;
        }
        std::shared_ptr<TInternalProjectGroup> group;
        try {
            // The group constructor may throw. The group is then skipped, and the list is marked
            // modified in the same way.
            group = std::make_shared<TInternalProjectGroup>(g.groupname, cleanFolder(g.path));
        } catch (const KXException& e) {
            prompter().showMessage(QStringLiteral("Project group ") + g.groupname +
                                       QStringLiteral(" was not added: ") + e.message(),
                                   MessageKind::Warning);
            projectIsModified = true;
            continue;
        }
        // The group is added before its projects, so it stays listed even if every one of its
        // projects is dropped.
        projectGroupsList.push_back(group);
        for (const TProjectListEntry& p : g.projects)
            readListedProject(*group, p);
    }
    return true;
}

void TProjectHandler::readListedProject(TInternalProjectGroup& group, const TProjectListEntry& p)
{
    // A project that cannot be read now for a passing reason stays in the list, unavailable, and
    // is read again at the next start or reset: dropping it would lose it with the next save (a
    // linked project's path exists only in the list).
    const auto keepUnavailable = [&](bool isLinked, bool hasRawData, const QString& reason) {
        // Keeping the project does not mark the list modified: the entry is written back
        // unchanged.
        group.addProject(
            TInternalProject::unavailable(p.workDir, p.folderName, p.filePath, p.name, isLinked, hasRawData, reason));
        prompter().showMessage(QStringLiteral("Project ") + p.name + QStringLiteral(" (") + p.workDir +
                                   QStringLiteral(") is unavailable and stays in the list: ") + reason,
                               MessageKind::Warning);
    };
    const auto drop = [&](const QString& reason) {
        prompter().debugOutput(QStringLiteral("Project ") + p.workDir + QStringLiteral(": ") + reason);
        prompter().showMessage(QStringLiteral("Project ") + p.workDir +
                                   QStringLiteral(" was not added due to error. This could be due to a "
                                                  "changed or removed filepath.\n") +
                                   reason,
                               MessageKind::Warning);
        // Marking the list modified makes the next save leave the dropped entry out.
        projectIsModified = true;
    };
    // Each flag is an optional that is empty when the text is not a Boolean; that case throws
    // below and drops the project.
    const auto isLinked = listFileBoolean(p.isLinked);
    const auto hasRawData = listFileBoolean(p.hasRawData);
    try {
        if (!isLinked || !hasRawData)
            throw KXException(QStringLiteral("isLinked/hasRawData is not a Boolean"));
        // An unlinked project's folder must lie inside its group's folder, because deleting the
        // project deletes that folder.
        if (!*isLinked && !PathSafety::isInsideFolder(p.workDir, group.Path()))
            throw KXException(QStringLiteral("the project folder lies outside its group's folder"));
        // Only an absolute linked path that is missing counts as a passing failure; a relative or
        // existing path goes on to be opened.
        if (*isLinked && QDir::isAbsolutePath(p.filePath) && !QFileInfo::exists(p.filePath)) {
            keepUnavailable(*isLinked, *hasRawData,
                            QStringLiteral("its database file ") + p.filePath +
                                QStringLiteral(" is missing (on a drive or network share that is not mounted?)"));
            return;
        }
        group.addProject(
            std::make_shared<TInternalProject>(p.workDir, p.folderName, p.filePath, p.name, *isLinked, *hasRawData));
    } catch (const SQLiteException& e) {
        // Another program holds the database: a lock passes.
        constexpr int SqliteBusy = 5, SqliteLocked = 6;
        // SQLite result codes 5 and 6 are SQLITE_BUSY and SQLITE_LOCKED. The flags are
        // dereferenced only after the Boolean check above has passed, since nothing before it
        // throws SQLiteException.
        if (e.code() == SqliteBusy || e.code() == SqliteLocked)
            keepUnavailable(*isLinked, *hasRawData, e.message());
        else
            drop(e.message());
    } catch (const KXException& e) {
        drop(e.message());
    } catch (const std::exception& e) {
        drop(QString::fromStdString(e.what()));
    }
}

QString TProjectHandler::readFirstLine(const QString& path)
{
    // The file is opened and read here on every call; an open failure throws rather than returning
    // an empty name.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileIOException(QStringLiteral("Cannot open file %1: %2").arg(path, file.errorString()));
    QByteArray line = file.readLine();
    // Trailing CR and LF are stripped, e.g. "Survey A\r\n" gives "Survey A"; an empty file gives
    // "".
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // A file with bare CR line ends comes back from readLine as one line, so it is cut at the
    // first CR: "Name\rOther" gives "Name".
    if (const qsizetype cr = line.indexOf('\r'); cr >= 0)
        line.truncate(cr);
    // The bytes are decoded as Windows-1252, not UTF-8.
    return Cp1252::decode(line);
}

QString TProjectHandler::readProjectFileDir(const QString& path)
{
    const TProjectFileDirResult r = readProjectFileDirValue(path);
    // Every failure is logged and turned into ErrorAnswer, so callers only compare the result and
    // never log again.
    switch (r.status) {
    case TProjectFileDirResult::Missing:
        LogError(QStringLiteral("Attempted to read a non-existant file: ") + path, ErrorCode::MissingFile, true, false);
        return ErrorAnswer;
    case TProjectFileDirResult::Malformed:
        if (!r.reason.isEmpty())
            prompter().debugOutput(path + QStringLiteral(": ") + r.reason);
        LogError(QStringLiteral("Malformed qevafile: ") + path, ErrorCode::MalformedFile, true, false);
        return ErrorAnswer;
    case TProjectFileDirResult::Ok:
        break;
    }
    // The folder lies beside the file: one folder name, never a path that leads elsewhere.
    if (!r.value.isEmpty() && !PathSafety::isSafeComponent(r.value)) {
        LogError(QStringLiteral("Malformed qevafile: ") + path + QStringLiteral(" (the project folder \"") + r.value +
                     QStringLiteral("\" is not a folder name)"),
                 ErrorCode::MalformedFile, true, false);
        return ErrorAnswer;
    }
    // An empty value is returned as is and means the database lies beside the project file itself.
    return r.value;
}

// ---- groups -----------------------------------------------------------------------------------

bool TProjectHandler::doProjectGroupExist(const QString& name) const
{
    // Names must match exactly, case included.
    return std::any_of(projectGroupsList.begin(), projectGroupsList.end(),
                       [&](const auto& g) { return g->Name() == name; });
}

std::shared_ptr<TInternalProjectGroup> TProjectHandler::createNewProjectGroup()
{
    // A relative or empty storage path is refused, so the group folder can never land in the
    // current directory.
    if (!QDir::isAbsolutePath(_dataStorageDir))
        throw KXException(QStringLiteral("No storage folder is set for project groups. Choose one in the settings."));
    const QString folder =
        UniqueFolderName(AddTrailingPathDelimiter(_dataStorageDir) + QStringLiteral("new project group"));
    // The group is named after the last component of the free folder name that UniqueFolderName
    // returned.
    auto group = std::make_shared<TInternalProjectGroup>(QFileInfo(folder).fileName(), folder);
    projectGroupsList.push_back(group);
    changed();
    return group;
}

bool TProjectHandler::renameProjectGroup(const TProjectTreeNodeData& treeNode, const QString& newName)
{
    const auto group = treeNode.group();
    // The group itself decides whether the rename is allowed; a refused rename or a node that is
    // not a group changes nothing and saves nothing.
    if (!group || !group->rename(newName))
        return false;
    changed();
    return true;
}

bool TProjectHandler::moveAndMergeProjectgroup(const std::shared_ptr<TInternalProjectGroup>& projectGroup,
                                               const QString& newName, const QString& dest)
{
    // The new name must be a single safe path component, and the destination is cleaned only when
    // the earlier checks passed.
    bool ok = projectGroup && PathSafety::isSafeComponent(newName);
    const QString target = ok ? cleanFolder(dest) : QString();
    const QFileInfo targetInfo(target);
    // Only into another existing folder of the storage folder (resolved, so no link leads out),
    // never into the group's own folder or below it.
    ok = ok && targetInfo.isDir() && !targetInfo.isSymLink() && isStrictlyInside(target, _dataStorageDir) &&
         isStrictlyInside(targetInfo.canonicalFilePath(), QFileInfo(_dataStorageDir).canonicalFilePath()) &&
         !PathSafety::isInsideFolder(target, projectGroup->Path()) && isStrictlyInside(projectGroup->Path(), _dataStorageDir) &&
         ProjectFolders::resolvesStrictlyInside(projectGroup->Path(), _dataStorageDir);
    if (ok) {
        // Entries are moved one by one in name order, and the loop stops at the first failure;
        // entries moved before it stay in the target.
        QStringList entries = QDir(projectGroup->Path())
                                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                             QDir::Name);
        for (const QString& entry : entries) {
            if (!MoveFileOrFolder(AddTrailingPathDelimiter(projectGroup->Path()) + entry, target)) {
                ok = false;
                break;
            }
        }
    }
    if (ok) {
        QDir().rmdir(projectGroup->Path()); // empty now; never a tree delete
        // The group now points at the target folder under its new name.
        projectGroup->movedTo(target, newName);
        projectIsModified = true;
    }
    // The tree is rebuilt and a save attempted even when the merge failed; saving writes only if
    // the merge succeeded and set the flag.
    rebuildProjectTree();
    saveAfterChange();
    return ok;
}

void TProjectHandler::deleteProjectGroup(const std::shared_ptr<TInternalProjectGroup>& projectGroup)
{
    if (!projectGroup)
        return;
    // A group folder outside the storage folder, as written or after resolving, is never deleted.
    if (!isStrictlyInside(projectGroup->Path(), _dataStorageDir) ||
        !ProjectFolders::resolvesStrictlyInside(projectGroup->Path(), _dataStorageDir))
        throw KXException(QStringLiteral("The folder ") + projectGroup->Path() +
                          QStringLiteral(" lies outside the storage folder and is not deleted."));
    // A failed delete counts as done when the folder is gone anyway; the group leaves the list
    // only after its folder does.
    if (!DeleteFolderTree(projectGroup->Path()) && QFileInfo::exists(projectGroup->Path()))
        throw FileIOException(QStringLiteral("Could not delete the folder ") + projectGroup->Path());
    removeProjectGroup(projectGroup);
}

void TProjectHandler::removeProjectGroup(const std::shared_ptr<TInternalProjectGroup>& projectGroup)
{
    // Only the list entry is removed and the folder stays on disk; a group that is not listed is
    // ignored without saving.
    const auto it = std::find(projectGroupsList.begin(), projectGroupsList.end(), projectGroup);
    if (it == projectGroupsList.end())
        return;
    projectGroupsList.erase(it);
    changed();
}

// ---- projects ---------------------------------------------------------------------------------

bool TProjectHandler::addFiles(const TStringArray& fileNames, const TProjectTreeNodeData* node, bool& Handled)
{
    // Every add rebuilds the nodes: keep the drop target's data, not a pointer into them.
    const std::optional<TProjectTreeNodeData> target = node ? std::optional(*node) : std::nullopt;
    // The first false stops the loop, and a throw from addFile stops it too, leaving earlier files
    // added.
    for (const QString& name : fileNames)
        if (!addFile(name, target ? &*target : nullptr, Handled))
            return false;
    return true;
}

bool TProjectHandler::addFile(const QString& fileName, const TProjectTreeNodeData* node, bool& Handled)
{
    // Without a drop target nothing is added, and Handled is set only in this case.
    if (!node) {
        Handled = true;
        return true;
    }
    const TProjectTreeNodeKind kind = node->nodeKind;
    std::shared_ptr<TInternalProjectGroup> group;
    // On the groups root a new group is made for each file, because every file in addFiles gets
    // the same copied root node.
    if (kind == nodeProjectGroup)
        group = node->group();
    else if (kind == nodeProjectGroupsRoot)
        group = createNewProjectGroup();
    if (group) {
        const QString database = quietRedirectedDatabase(fileName);
        // The raw-data question is asked only when the file resolves to a database with a raw-data
        // folder beside it.
        const bool includeRaw = !database.isEmpty() && hasRawDataFolder(database) && askCopyRawData();
        addDatabaseToProjectGroup(fileName, includeRaw, group);
    } else {
        prompter().showMessage(QStringLiteral("File can only be added to projectgroups"));
    }
    rebuildProjectTree();
    return true;
}

void TProjectHandler::createProjectInGroup(const TProjectTreeNodeData& treeNode, const QString& databaseFilePath)
{
    const auto group = treeNode.group();
    if (!group)
        throw KXException(QStringLiteral("Databases can only be imported into a project group"));
    // Resolving the database first lets a downloaded project file be checked for raw data beside
    // the database it names.
    const QString database = quietRedirectedDatabase(databaseFilePath);
    const bool includeRaw = !database.isEmpty() && hasRawDataFolder(database) && askCopyRawData();
    addDatabaseToProjectGroup(databaseFilePath, includeRaw, group);
}

bool TProjectHandler::addDatabaseToProjectGroup(const QString& fileName, bool doIncludeRaw,
                                                const std::shared_ptr<TInternalProjectGroup>& projectGroup)
{
    // The last used folder is remembered even when the file is refused below.
    LastUsedDirectory = folderOf(fileName);
    const QString ext = fileExtension(fileName);
    if (!DataFileExtensions().contains(ext) || !projectGroup)
        return false;
    QString source = fileName;
    // A downloaded project file is redirected to the database it names; a read error was already
    // logged, so this only returns false.
    if (isProjectFileExtension(ext)) {
        const QString dir = readProjectFileDir(fileName);
        if (dir == ErrorAnswer)
            return false;
        source = AddTrailingPathDelimiter(AddTrailingPathDelimiter(folderOf(fileName)) + dir) + QStringLiteral("project.db");
    }
    // A text file is not a project: it is copied into a "misc" folder and no project entry is
    // made.
    const bool isText = ext == QLatin1String(".txt");
    if (!QFileInfo(source).isFile()) {
        if (isText)
            throw FileIOException(QStringLiteral("Could not find file: ") + source);
        throw KXException(QStringLiteral("Could not find database: ") + source);
    }

    // The project name is the first line of project_name.txt beside the database if that file
    // exists, otherwise the name of the database's folder.
    const QString projectName =
        QFileInfo::exists(projectNameFileBeside(source)) ? readFirstLine(projectNameFileBeside(source))
                                                         : containingFolderName(source);
    const QString groupPath = projectGroup->Path();
    // Example: "/dl/Survey A/project.db" added to group "/s/G" gives a project folder under "/s/G"
    // named by the safe form of "Survey A".
    QString projectFolder = PathSafety::joinComponent(groupPath, PathSafety::toSafeComponent(containingFolderName(source)));
    QString targetFolder;
    QString target;
    if (isText) {
        targetFolder = AddTrailingPathDelimiter(projectFolder) + QStringLiteral("misc");
        // A text file joins the misc folder of a same-named project folder, which may already
        // exist; UniqueFileName keeps it from overwriting an earlier file.
        target = UniqueFileName(AddTrailingPathDelimiter(targetFolder) + QFileInfo(source).fileName());
    } else {
        // A database needs a folder of its own, so a taken name is replaced by a free one from
        // UniqueFolderName.
        if (!isFolderFreeForProject(projectFolder))
            projectFolder = UniqueFolderName(projectFolder);
        targetFolder = projectFolder;
        target = AddTrailingPathDelimiter(targetFolder) + QFileInfo(source).fileName();
    }
    // The final target must lie inside the group folder both as written and once resolved, or
    // nothing is created.
    if (!isStrictlyInside(target, groupPath) || !ProjectFolders::resolvesInside(target, groupPath))
        throw KXException(QStringLiteral("The target ") + target + QStringLiteral(" lies outside the project group's folder"));
    // Recording whether the folder existed lets undo remove only a folder this call made; rmdir
    // removes only an empty folder.
    const bool folderExisted = QFileInfo::exists(targetFolder);
    if (!QDir().mkpath(targetFolder))
        throw FileIOException(QStringLiteral("Cannot create folder %1").arg(targetFolder));
    // A copy that fails, or a file that turns out not to be a project database, leaves nothing
    // behind: what this call made is taken away again.
    QString rawCopy;
    const auto undo = [&] {
        if (!rawCopy.isEmpty())
            DeleteFolderTree(rawCopy);
        QFile::remove(target);
        if (!folderExisted)
            QDir().rmdir(targetFolder);
    };
    // This progress callback always returns true, so copying the database cannot be cancelled.
    const CopyProgress quiet = [](qint64, qint64) { return true; };
    if (!CopyFileOrFolder(source, target, quiet)) {
        undo();
        throw FileIOException(QStringLiteral("Could not copy %1 to %2").arg(source, target));
    }

    bool hasRaw = false;
    if (doIncludeRaw) {
        const QString rawName = ProjectFolders::rawDataFolderName(folderOf(source));
        bool copied = false;
        if (!rawName.isEmpty()) {
            // Unset, the copy shows its own progress box with a Cancel button.
            const QString rawTarget = AddTrailingPathDelimiter(targetFolder) + QStringLiteral("Rawdata");
            // An existing "Rawdata" folder is never overwritten; the raw copy is skipped and
            // reported instead.
            copied = !QFileInfo::exists(rawTarget) &&
                     CopyFileOrFolder(AddTrailingPathDelimiter(folderOf(source)) + rawName, rawTarget,
                                      rawDataCopyProgress);
            if (copied)
                rawCopy = rawTarget;
        }
        if (!copied)
            prompter().showMessage(QStringLiteral(
                "Raw files were not added correctly. Either they were not present or transmission was aborted."));
        hasRaw = true;
    }

    if (!isText) {
        std::shared_ptr<TInternalProject> project;
        try {
            // The project constructor may throw, e.g. when the copied file is not a project
            // database, and undo then removes the copies made here.
            project = std::make_shared<TInternalProject>(groupPath, QFileInfo(projectFolder).fileName(),
                                                         QFileInfo(target).fileName(), projectName, false, hasRaw);
        } catch (...) {
            undo();
            throw;
        }
        projectGroup->addProject(std::move(project));
    }
    // changed() also runs after a text file, so the tree is rebuilt and the list saved even though
    // no project was added.
    changed();
    return true;
}

bool TProjectHandler::linkDatabaseToProjectGroup(const QString& filePath,
                                                 const std::shared_ptr<TInternalProjectGroup>& projectGroup)
{
    LastUsedDirectory = folderOf(filePath);
    const QString ext = fileExtension(filePath);
    if (!DataFileExtensions().contains(ext) || !projectGroup)
        return false;
    // The stored path is absolute, because a linked project's path exists only in the list.
    QString database = QFileInfo(filePath).absoluteFilePath();
    QString folderName;
    QString projectName;
    // A downloaded project file is redirected first, so its project's own name file is found.
    if (isProjectFileExtension(ext)) {
        folderName = readProjectFileDir(filePath);
        if (folderName == ErrorAnswer)
            return false;
        // The project file's base name is the default name, e.g. "Site.v2.QEVA" gives "Site.v2"; a
        // name file beside the database overrides it.
        projectName = QFileInfo(filePath).completeBaseName();
        database = AddTrailingPathDelimiter(AddTrailingPathDelimiter(folderOf(filePath)) + folderName) +
                   QStringLiteral("project.db");
    }
    if (QFileInfo::exists(projectNameFileBeside(database)))
        projectName = readFirstLine(projectNameFileBeside(database));
    else if (!isProjectFileExtension(ext))
        projectName = containingFolderName(database);

    // Text files are never linked, but changed() still runs.
    if (ext != QLatin1String(".txt")) {
        const bool raw = hasRawDataFolder(database);
        if (folderName.isEmpty())
            folderName = containingFolderName(database);
        // The project's folder is the database's folder and its work folder is the parent of that,
        // as ParentFolder gives it; the project is marked linked.
        projectGroup->addProject(std::make_shared<TInternalProject>(ParentFolder(folderOf(database)), folderName,
                                                                    QDir::cleanPath(database), projectName, true, raw));
    }
    changed();
    return true;
}

bool TProjectHandler::addProjectFromInstrumentToProjectGroup(const QString& projectName, const QString& fileName,
                                                             const QString& folderName,
                                                             const std::shared_ptr<TInternalProjectGroup>& projectGroup,
                                                             bool hasRawData)
{
    LastUsedDirectory = folderOf(fileName);
    const QString ext = fileExtension(fileName);
    if (!DataFileExtensions().contains(ext) || !projectGroup)
        return false;
    QString name = projectName;
    // A name file beside the download overrides the name passed in.
    if (QFileInfo::exists(projectNameFileBeside(fileName)))
        name = readFirstLine(projectNameFileBeside(fileName));
    // Only a .db download becomes a project, and its parent folder must lie inside the group's
    // folder as written and once resolved.
    if (ext == QLatin1String(".db")) {
        const QString parent = ParentFolder(folderOf(fileName));
        if (!PathSafety::isInsideFolder(parent, projectGroup->Path()) ||
            !ProjectFolders::resolvesInside(parent, projectGroup->Path()))
            throw KXException(QStringLiteral("The downloaded project ") + fileName +
                              QStringLiteral(" lies outside the project group's folder ") + projectGroup->Path());
        projectGroup->addProject(std::make_shared<TInternalProject>(parent, folderName, QFileInfo(fileName).fileName(),
                                                                    name, false, hasRawData));
    }
    changed();
    return true;
}

bool TProjectHandler::renameProject(const TProjectTreeNodeData& treeNode, const QString& newName)
{
    const auto project = treeNode.project();
    // As with groups, the project decides whether the rename is allowed; nothing is saved when it
    // refuses.
    if (!project || !project->rename(newName))
        return false;
    changed();
    return true;
}

void TProjectHandler::deleteProject(const std::shared_ptr<TInternalProjectGroup>& parentGroup,
                                    const std::shared_ptr<TInternalProject>& project)
{
    if (!parentGroup || !project)
        return;
    // A linked project's files belong elsewhere and are never deleted here.
    if (project->isLinked())
        throw KXException(QStringLiteral("The project ") + project->name() +
                          QStringLiteral(" is linked: its files are not deleted. Unlink it instead."));
    const QString path = project->getPath();
    // The project folder must lie strictly inside the group folder before its tree is deleted.
    if (!isStrictlyInside(path, parentGroup->Path()))
        throw KXException(QStringLiteral("The folder ") + path +
                          QStringLiteral(" lies outside the project group's folder and is not deleted."));
    // A failed delete counts as done when the folder is gone anyway; the entry is removed only
    // after that.
    if (!DeleteFolderTree(path) && QFileInfo::exists(path))
        throw FileIOException(QStringLiteral("Could not delete the folder ") + path);
    removeProject(parentGroup, project);
}

void TProjectHandler::removeProject(const std::shared_ptr<TInternalProjectGroup>& parentGroup,
                                    const std::shared_ptr<TInternalProject>& project)
{
    if (!parentGroup || !project)
        return;
    // Only the entry leaves the list and the project's files stay on disk; unlinking is this same
    // step.
    parentGroup->removeProject(project.get());
    changed();
}

void TProjectHandler::unLinkProject(const std::shared_ptr<TInternalProjectGroup>& parentGroup,
                                    const std::shared_ptr<TInternalProject>& project)
{
    removeProject(parentGroup, project);
}

bool TProjectHandler::askCopyRawData()
{
    // Only an explicit Yes counts; any other answer means no raw files are copied.
    return prompter().askYesNoWithIcon(QStringLiteral("Do you also wish to copy raw files?"), QuestionIcon::Information) ==
           PromptAnswer::Yes;
}

bool TProjectHandler::hasRawDataFolder(const QString& path)
{
    // True when rawDataFolderName finds a raw-data folder in the file's folder.
    return !ProjectFolders::rawDataFolderName(folderOf(path)).isEmpty();
}

// ---- tree -------------------------------------------------------------------------------------

void TProjectHandler::setNodeExpanded(const TProjectTreeNodeData& node, bool expanded)
{
    // Nodes are matched by the object they hold, which survives rebuilds. Task nodes are not
    // searched, and an unknown node is ignored.
    const void* object = node.object();
    for (auto& g : _groupNodes) {
        if (g.data.object() == object) {
            g.expanded = expanded;
            return;
        }
        for (auto& p : g.children)
            if (p.data.object() == object) {
                p.expanded = expanded;
                return;
            }
    }
}

void TProjectHandler::rebuildProjectTree()
{
    // saveExpandedState: group and project nodes keep their state by object.
    std::set<const void*> expanded;
    // Expanded state is collected by object address before the nodes are replaced, because the new
    // nodes are fresh copies.
    for (const auto& g : _groupNodes) {
        if (g.expanded)
            expanded.insert(g.data.object());
        for (const auto& p : g.children)
            if (p.expanded)
                expanded.insert(p.data.object());
    }
    std::vector<TProjectTreeNode> nodes;
    nodes.reserve(projectGroupsList.size());
    for (size_t gi = 0; gi < projectGroupsList.size(); ++gi) {
        const auto& group = projectGroupsList[gi];
        TProjectTreeNode g;
        g.caption = group->Name();
        // Fields are kind, position, parent position and item; groups and projects use -1 as
        // parent, and tasks carry their project's position.
        g.data = {nodeProjectGroup, static_cast<int>(gi), -1, group};
        g.expanded = expanded.count(group.get()) > 0;
        const auto& projects = group->ProjectsList();
        for (size_t pi = 0; pi < projects.size(); ++pi) {
            const auto& project = projects[pi];
            TProjectTreeNode p;
            // Projects are labelled by ColumnLetters of their 1-based position, and tasks below
            // are numbered from 1, e.g. "1) name".
            p.caption = ColumnLetters(static_cast<int>(pi) + 1) + QStringLiteral(") ") + project->name();
            if (!project->isAvailable()) {
                p.caption += QStringLiteral(" (unavailable)");
                p.toolTip = project->unavailableReason();
            }
            p.imageIndex = project->isLinked() ? ProjectTreeImages::LinkedProject : ProjectTreeImages::Project;
            p.data = {nodeProject, static_cast<int>(pi), -1, project};
            p.expanded = expanded.count(project.get()) > 0;
            const auto& tasks = project->tasks();
            for (size_t ti = 0; ti < tasks.size(); ++ti) {
                TProjectTreeNode t;
                t.caption = QString::number(ti + 1) + QStringLiteral(") ") + tasks[ti]->name();
                t.imageIndex = tasks[ti]->isBHData() ? ProjectTreeImages::BoreholeTask : ProjectTreeImages::Task;
                t.data = {nodeTask, static_cast<int>(ti), static_cast<int>(pi), tasks[ti]};
                p.children.push_back(std::move(t));
            }
            g.children.push_back(std::move(p));
        }
        nodes.push_back(std::move(g));
    }
    // The callback runs only after the new nodes are in place, so it sees the finished tree.
    _groupNodes = std::move(nodes);
    if (onTreeRebuilt)
        onTreeRebuilt();
}

// ---- reset ------------------------------------------------------------------------------------

void TProjectHandler::hardReset()
{
    // The current list is written first, even if unchanged, unless it was unreadable; then the
    // storage folder is read again from the settings.
    if (!_metaFilePath.isEmpty())
        writeOwnList();
    // Without a usable storage folder nothing is listed, loaded or saved until one is chosen.
    const QString storage = AppSettings ? AppSettings->StorageCurrentPath() : QString();
    // An empty storage path leaves no list file, so save does nothing until a folder is chosen.
    _metaFilePath = storage.isEmpty() ? QString() : AddTrailingPathDelimiter(storage) + ProjectListFileName;
    _dataStorageDir = storage;
    clearProjectGroups();
    projectIsModified = false;
    // A missing list gives an empty tree. Reading may throw for a list that is a folder or cannot
    // be opened, after the nodes are rebuilt.
    if (!_metaFilePath.isEmpty() && QFileInfo::exists(_metaFilePath))
        readListThenRebuild(_metaFilePath);
    else
        rebuildProjectTree();
}

// ---- export -----------------------------------------------------------------------------------

void TProjectHandler::exportToFile(const std::shared_ptr<TInternalTask>& task, const QString& filePath,
                                   const QString& projectName, TExportFormats exportFormat)
{
    if (!task)
        throw KXException(QStringLiteral("No task to export"));
    // The exporter is reset before every export, so state from an earlier export does not carry
    // over.
    dataExporter.initVariables();
    switch (exportFormat) {
    case TXT:
        dataExporter.ExportToTxt(filePath, projectName, exportTaskOf(*task, exportFormat), true);
        return;
    case USF: {
        const TInstrumentData instrument = task->getInstrumentData();
        const USFExportHeader header{projectName, instrument.InstrumentID, instrument.SoftwareVersion};
        dataExporter.ExportToUSF(filePath, exportTaskOf(*task, exportFormat), header);
        return;
    }
    case RES2DINV:
        dataExporter.ExportToDatFileRes2dinv(filePath, exportTaskOf(*task, exportFormat));
        return;
    case RES3DINV:
        dataExporter.ExportToDatFileRes3dinv(filePath, exportTaskOf(*task, exportFormat));
        return;
    case VLTLOG:
        dataExporter.ExportToVLTLOG(filePath, exportTaskOf(*task, exportFormat), projectName);
        return;
    }
    // Reached only for a value outside the handled cases, since every case returns.
    throw KXException(QStringLiteral("TExportFormats: Unexpected format value"));
}

void TProjectHandler::exportToFile(const TProjectTreeNodeData& treeNode, const QString& filePath,
                                   TExportFormats exportFormat)
{
    const auto task = treeNode.task();
    if (!task)
        throw KXException(QStringLiteral("Quick Export needs a task"));
    const auto project = projectOf(task.get());
    // The project name stays empty for VLTLOG export or when no project holds the task.
    const QString projectName = (project && exportFormat != VLTLOG) ? project->name() : QString();
    // A quick export writes every data point and data type. It runs on a filter of its own and
    // puts the dataset's filter back afterwards, so an open table view keeps its culling.
    const std::shared_ptr<TTaskDataset> dataset = loadedDataset(*task);
    // The destructor puts the saved copy of the filter back even when the export throws.
    struct FilterSwap {
        TTaskDataset& dataset;
        TDatasetFilter saved;
        ~FilterSwap() { dataset.filter = std::move(saved); }
    } swap{*dataset, dataset->filter};
    TDatasetFilter all;
    // The export filter makes every data point active and enables all data types.
    all.initializeFilter(dataset->number_of_datapoints());
    all.enableAllDatatypes();
    all.setActiveDatapointsArray(TBooleanArray(static_cast<size_t>(dataset->number_of_datapoints()), true));
    // For RES2DINV and RES3DINV export, IP data are not summed.
    if (exportFormat == RES2DINV || exportFormat == RES3DINV)
        all.setDoSumIpData(false);
    dataset->filter = std::move(all);
    exportToFile(task, filePath, projectName, exportFormat);
}
