// The model behind the project explorer: project groups with their projects and tasks, the
// project-group list file, adding/linking/moving projects, the explorer's node records and exports.
#pragma once

#include "common/MM_Common.h"
#include "core/export/MM_DataExporter.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <set>
#include <variant>
#include <vector>

class TInternalProject;
class TInternalProjectGroup;
class TInternalTask;
struct TProjectListEntry;
class TInternalInstrument;

enum TExportFormats { TXT = 0, USF = 1, RES2DINV = 2, RES3DINV = 3, VLTLOG = 4 };

enum TProjectTreeNodeKind {
    nodeRoot = 0,
    nodeTask = 1,
    nodeProject = 2,
    nodeProcessedData = 3,
    nodeProjectGroup = 5,
    nodeProjectGroupsRoot = 6,
    nodeInstrument = 7,
    nodeInstrumentsRoot = 8,
};

// The object behind a node; shared, so a view that keeps it outlives a removal or a reset.
using TProjectTreeNodeItem =
    std::variant<std::monostate, std::shared_ptr<TInternalProjectGroup>, std::shared_ptr<TInternalProject>,
                 std::shared_ptr<TInternalTask>, std::shared_ptr<TInternalInstrument>>;

// The data every explorer node carries.
struct TProjectTreeNodeData {
    TProjectTreeNodeKind nodeKind = nodeRoot;
    int nodeIndex = 0;    // group index, project index in its group, task index in its project
    int parentIndex = -1; // a task node's project index in its group; -1 otherwise
    TProjectTreeNodeItem nodeItem;

    std::shared_ptr<TInternalProjectGroup> group() const;
    std::shared_ptr<TInternalProject> project() const;
    std::shared_ptr<TInternalTask> task() const;
    std::shared_ptr<TInternalInstrument> instrument() const;
    const void* object() const; // identity of the node's object, nullptr for the fixed nodes
};

// One node of the explorer as the handler builds it; the widget tree mirrors these.
struct TProjectTreeNode {
    QString caption;
    int imageIndex = -1; // -1: no image
    bool expanded = false;
    QString toolTip; // why a project is unavailable
    TProjectTreeNodeData data;
    std::vector<TProjectTreeNode> children;
};

// Images of the explorer's image list.
namespace ProjectTreeImages {
constexpr int Root = 1;
constexpr int Project = 2;
constexpr int Task = 3;
constexpr int InstrumentConnected = 4;
constexpr int InstrumentDisconnected = 5;
constexpr int LinkedProject = 6;
constexpr int BoreholeTask = 7;
} // namespace ProjectTreeImages

// The three fixed nodes the main window makes: the root (user name + "'s projects"), "Project
// Groups" and "KX Instruments".
TProjectTreeNode makeFixedTreeNode(TProjectTreeNodeKind kind);

class TProjectHandler {
public:
    struct TInternalRecentProjects {
        QStringList name;
        QStringList path;
    };

    // dataFilePath: the storage folder; metaFilePath: the project-group list file in use.
    TProjectHandler(const QString& dataFilePath, const QString& metaFilePath);
    ~TProjectHandler();
    TProjectHandler(const TProjectHandler&) = delete;
    TProjectHandler& operator=(const TProjectHandler&) = delete;

    const std::vector<std::shared_ptr<TInternalProjectGroup>>& ProjectGroups() const { return projectGroupsList; }
    const QString& DataStorageDir() const { return _dataStorageDir; }
    const QString& metaFilePath() const { return _metaFilePath; }
    bool isProjectModified() const { return projectIsModified; }
    void setProjectModified(bool value) { projectIsModified = value; }
    // With this on, every change the user makes to the groups or projects writes the list file at
    // once (the main window's list: a killed program loses nothing). A failed write is shown; the
    // list stays modified and is written with the next change or at closing.
    void setSaveOnChange(bool on) { _saveOnChange = on; }
    // Drops every group from the list (the tree is not touched).
    void clearProjectGroups();

    // The list file.
    void LoadProjectGroups(const QString& projectFile);
    // Writes the handler's own list file (never another folder's) when the list was modified; True
    // when written. A list file that could not be read is never overwritten (then False with a message).
    bool save();
    void writeProjectGroupsFile(const QString& path);
    bool readProjectGroupsFile(const QString& path);
    static QString readFirstLine(const QString& path);
    // The project folder named by a downloaded project file; "ERROR" (reported) when the file is
    // missing, malformed or names anything but one folder beside it.
    static QString readProjectFileDir(const QString& path);

    // Groups.
    bool doProjectGroupExist(const QString& name) const;
    std::shared_ptr<TInternalProjectGroup> createNewProjectGroup();
    bool renameProjectGroup(const TProjectTreeNodeData& treeNode, const QString& newName);
    bool moveAndMergeProjectgroup(const std::shared_ptr<TInternalProjectGroup>& projectGroup, const QString& newName,
                                  const QString& dest);
    void deleteProjectGroup(const std::shared_ptr<TInternalProjectGroup>& projectGroup);
    void removeProjectGroup(const std::shared_ptr<TInternalProjectGroup>& projectGroup);

    // Projects. A drop names the node under the drop point (nullptr: none).
    bool addFiles(const TStringArray& fileNames, const TProjectTreeNodeData* node, bool& Handled);
    bool addFile(const QString& fileName, const TProjectTreeNodeData* node, bool& Handled);
    void createProjectInGroup(const TProjectTreeNodeData& treeNode, const QString& databaseFilePath);
    bool addDatabaseToProjectGroup(const QString& fileName, bool doIncludeRaw,
                                   const std::shared_ptr<TInternalProjectGroup>& projectGroup);
    bool linkDatabaseToProjectGroup(const QString& filePath, const std::shared_ptr<TInternalProjectGroup>& projectGroup);
    bool addProjectFromInstrumentToProjectGroup(const QString& projectName, const QString& fileName,
                                                const QString& folderName,
                                                const std::shared_ptr<TInternalProjectGroup>& projectGroup,
                                                bool hasRawData);
    bool renameProject(const TProjectTreeNodeData& treeNode, const QString& newName);
    void deleteProject(const std::shared_ptr<TInternalProjectGroup>& parentGroup,
                       const std::shared_ptr<TInternalProject>& project);
    void removeProject(const std::shared_ptr<TInternalProjectGroup>& parentGroup,
                       const std::shared_ptr<TInternalProject>& project);
    void unLinkProject(const std::shared_ptr<TInternalProjectGroup>& parentGroup,
                       const std::shared_ptr<TInternalProject>& project);
    bool askCopyRawData();
    // A raw-data folder ("Rawdata" or "RawData") lies beside path.
    static bool hasRawDataFolder(const QString& path);

    // Tree.
    void rebuildProjectTree();
    // The group nodes under "Project Groups", with their project and task nodes.
    const std::vector<TProjectTreeNode>& projectGroupNodes() const { return _groupNodes; }
    // The widget tree tells the model when the user expands or collapses a group or project node.
    void setNodeExpanded(const TProjectTreeNodeData& node, bool expanded);
    // Called after every rebuild so the widget tree can mirror the nodes.
    std::function<void()> onTreeRebuilt;

    // Writes the list to the current list file, then re-reads everything from the storage folder of
    // the current settings (AppSettings). Without a storage folder the explorer shows no groups and
    // nothing is saved until one is chosen.
    void hardReset();

    // Export.
    void exportToFile(const std::shared_ptr<TInternalTask>& task, const QString& filePath, const QString& projectName,
                      TExportFormats exportFormat);
    void exportToFile(const TProjectTreeNodeData& treeNode, const QString& filePath, TExportFormats exportFormat);

    // Progress of the raw-data copy (bytes done, bytes in all); returning false cancels it.
    // Unset, the copy shows the prompter's progress box with its Cancel button.
    CopyProgress rawDataCopyProgress;

private:
    std::shared_ptr<TInternalProjectGroup> groupOf(const TInternalProject* project) const;
    std::shared_ptr<TInternalProject> projectOf(const TInternalTask* task) const;
    bool isUnreadableList(const QString& path) const;
    // One "Project" element of the list into its group: made, kept as unavailable, or left out.
    void readListedProject(TInternalProjectGroup& group, const TProjectListEntry& entry);
    // Writes the list to the handler's own file unless that file could not be read.
    bool writeOwnList();
    // Reads a list file and rebuilds the tree, also when reading throws.
    void readListThenRebuild(const QString& path);
    void changed();
    // Writes the list after a change when saveOnChange is on; a failure is shown, never raised.
    void saveAfterChange();

    TDataExporter dataExporter;
    bool projectIsModified = false;
    bool _saveOnChange = false;
    std::vector<std::shared_ptr<TInternalProjectGroup>> projectGroupsList;
    QString _metaFilePath;
    QString _dataStorageDir;
    // A list file that exists but could not be read: it is kept as it is.
    QString _unreadableListPath;
    std::vector<TProjectTreeNode> _groupNodes;
};
