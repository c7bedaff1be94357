// The explorer's widget nodes: each carries its node record; the group, project and task nodes
// mirror the project handler's tree after every rebuild.
#pragma once

#include "core/model/MM_ProjectHandler.h"

#include <QTreeWidgetItem>

#include <set>

class QTreeWidget;

class TProjectExplorerItem : public QTreeWidgetItem {
public:
    TProjectExplorerItem(const TProjectTreeNode& node);
    TProjectTreeNodeData nodeData;
};

// The record of a node of the explorer; nullptr for none.
const TProjectTreeNodeData* nodeDataOf(const QTreeWidgetItem* item);
// The record of the node at a point of the tree's viewport; nullptr when no node is there.
const TProjectTreeNodeData* nodeDataAt(const QTreeWidget* tree, const QPoint& viewportPoint);
// Makes a fixed node (root, "Project Groups", "KX Instruments").
TProjectExplorerItem* makeFixedNode(TProjectTreeNodeKind kind);
// Replaces the children of `groupsNode` by the handler's group nodes with their projects and tasks.
void mirrorProjectGroups(QTreeWidgetItem* groupsNode, const std::vector<TProjectTreeNode>& nodes);

// The objects of the project nodes below "Project Groups" (taken before a command that adds projects).
std::set<const void*> projectObjects(const QTreeWidgetItem* groupsNode);
// Brings the project that a command added into sight: the last project node whose object is not
// in `before` becomes the selected node and its group is expanded. False when no project is new.
bool revealNewProject(QTreeWidgetItem* groupsNode, const std::set<const void*>& before);
