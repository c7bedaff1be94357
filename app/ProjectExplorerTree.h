// The explorer's widget nodes: each carries its node record; the group, project and task nodes
// mirror the project handler's tree after every rebuild.
#pragma once

#include "core/model/MM_ProjectHandler.h"

#include <QTreeWidgetItem>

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
