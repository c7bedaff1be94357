/*
 * Builds and reads the explorer's tree items: each TProjectExplorerItem holds a
 * TProjectTreeNodeData copied from a TProjectTreeNode, and nodeDataOf reads that record back from
 * any item, giving null for items of another type. mirrorProjectGroups rebuilds a node's children
 * from a node list. projectObjects and revealNewProject compare the project objects under the
 * group nodes before and after such a rebuild, to select and show the project that appeared.
 */
#include "app/explorer/ProjectExplorerTree.h"

#include "app/explorer/TreeViewImages.h"

#include <QTreeWidget>

TProjectExplorerItem::TProjectExplorerItem(const TProjectTreeNode& node) : QTreeWidgetItem(QStringList{node.caption})
{
    nodeData = node.data;
    // A negative image index means no icon; an empty tooltip sets none.
    if (node.imageIndex >= 0)
        setIcon(0, treeViewImage(node.imageIndex));
    if (!node.toolTip.isEmpty())
        setToolTip(0, node.toolTip);
}

const TProjectTreeNodeData* nodeDataOf(const QTreeWidgetItem* item)
{
    // dynamic_cast gives null both for a null item and for plain QTreeWidgetItems, so callers get
    // nullptr in either case.
    const auto* node = dynamic_cast<const TProjectExplorerItem*>(item);
    return node ? &node->nodeData : nullptr;
}

const TProjectTreeNodeData* nodeDataAt(const QTreeWidget* tree, const QPoint& viewportPoint)
{
    if (!tree->viewport()->rect().contains(viewportPoint))
        return nullptr;
    return nodeDataOf(tree->itemAt(viewportPoint));
}

TProjectExplorerItem* makeFixedNode(TProjectTreeNodeKind kind)
{
    return new TProjectExplorerItem(makeFixedTreeNode(kind));
}

namespace {

void addChildren(QTreeWidgetItem* parent, const std::vector<TProjectTreeNode>& nodes)
{
    for (const TProjectTreeNode& node : nodes) {
        auto* item = new TProjectExplorerItem(node);
        parent->addChild(item);
        // A node's children are added before the node itself is expanded.
        addChildren(item, node.children);
        if (node.expanded)
            item->setExpanded(true);
    }
}

} // namespace

void mirrorProjectGroups(QTreeWidgetItem* groupsNode, const std::vector<TProjectTreeNode>& nodes)
{
    QTreeWidget* tree = groupsNode->treeWidget();
    // The earlier updates state is saved and restored rather than forced on, so a caller that had
    // already disabled updates keeps them off.
    const bool updates = tree ? tree->updatesEnabled() : true;
    if (tree) {
        tree->setUpdatesEnabled(false);
        // Rebuilding must not report the removed nodes' states back to the model.
        tree->blockSignals(true);
    }
    // takeChildren detaches the old items and qDeleteAll deletes them, so any pointer held to an
    // old child is invalid afterwards.
    qDeleteAll(groupsNode->takeChildren());
    addChildren(groupsNode, nodes);
    if (tree) {
        tree->blockSignals(false);
        tree->setUpdatesEnabled(updates);
    }
}

std::set<const void*> projectObjects(const QTreeWidgetItem* groupsNode)
{
    std::set<const void*> objects;
    for (int g = 0; groupsNode && g < groupsNode->childCount(); ++g) {
        const QTreeWidgetItem* group = groupsNode->child(g);
        for (int p = 0; p < group->childCount(); ++p)
            if (const TProjectTreeNodeData* data = nodeDataOf(group->child(p)))
                objects.insert(data->object());
    }
    return objects;
}

bool revealNewProject(QTreeWidgetItem* groupsNode, const std::set<const void*>& before)
{
    QTreeWidgetItem* added = nullptr;
    for (int g = 0; groupsNode && g < groupsNode->childCount(); ++g) {
        QTreeWidgetItem* group = groupsNode->child(g);
        for (int p = 0; p < group->childCount(); ++p) {
            const TProjectTreeNodeData* data = nodeDataOf(group->child(p));
            // When several projects are new, the last one in tree order is chosen; when none is
            // new, the function returns false.
            if (data && data->nodeKind == nodeProject && !before.count(data->object()))
                added = group->child(p);
        }
    }
    QTreeWidget* tree = groupsNode ? groupsNode->treeWidget() : nullptr;
    if (!added || !tree)
        return false;
    // The groups node and the project's group are expanded first, so the selected item is visible
    // when it is scrolled to.
    groupsNode->setExpanded(true);
    added->parent()->setExpanded(true);
    tree->setCurrentItem(added);
    tree->scrollToItem(added);
    return true;
}
