/*
 * Keeps the filter maker's conditions as a tree of heap nodes under a hidden top node, and
 * presents it to Qt views as a one-column item model. Each model index carries its Node as its
 * internal pointer; nodeOf and indexOf convert between the two. A node's row is found by searching
 * its parent's children. Additions and removals go through append and remove with the matching
 * begin/end signals, and text refreshes emit dataChanged. Edits set _changed, which newFilter
 * checks before discarding the tree, and _filterNode is cleared whenever its node is freed.
 */
#include "app/filtermaker/FilterMakerModel.h"

#include "common/FloatText.h"
#include "common/UserPrompter.h"

#include <algorithm>

struct TFilterMakerModel::Node {
    // Every node that append makes gets a condition from the callers here; only the top node has
    // none.
    std::unique_ptr<TFilterCondition> condition;
    QString text;
    // Null only for the top node.
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    // Frees the subtree without recursion, so that however deep the user nested groups, freeing
    // them cannot run out of stack.
    ~Node()
    {
        // The children are moved out first, and each popped node hands its children to the pending
        // list before it is freed. Every destructor therefore meets an empty list. Example: for
        // A→B→C, pending holds [B]; B is popped, C is pushed and B is freed; then C is popped and
        // freed.
        std::vector<std::unique_ptr<Node>> pending = std::move(children);
        while (!pending.empty()) {
            std::unique_ptr<Node> node = std::move(pending.back());
            pending.pop_back();
            for (std::unique_ptr<Node>& child : node->children)
                pending.push_back(std::move(child));
            node->children.clear();
        }
    }

    int row() const
    {
        // The top node has no parent. Its 0 is never used as a row, since indexOf gives an invalid
        // index for the top.
        if (!parent)
            return 0;
        // A linear search, so row, indexOf and parent cost time in proportion to the number of
        // siblings.
        const auto it = std::find_if(parent->children.begin(), parent->children.end(),
                                     [this](const std::unique_ptr<Node>& c) { return c.get() == this; });
        return static_cast<int>(it - parent->children.begin());
    }
};

TFilterMakerModel::TFilterMakerModel(QObject* parent)
    : QAbstractItemModel(parent),
      _whatList(defaultWhatList()),
      _howList(defaultHowList()),
      _groupOperationList(defaultGroupOperationList()),
      _top(std::make_unique<Node>())
{
}

TFilterMakerModel::~TFilterMakerModel() = default;

// Examples: an untitled OR group gives "OR"; a group titled "Filter" with AND gives "Filter AND";
// a condition gives "Resistivity between " followed by floatToStr of the first value, then " and "
// and the second.
QString TFilterMakerModel::conditionText(const TFilterCondition& c) const
{
    if (c.isGroup()) {
        const QString operation = _groupOperationList.value(c.groupOperation());
        return c.title().isEmpty() ? operation : c.title() + QLatin1Char(' ') + operation;
    }
    const QString what = _whatList.value(c.what());
    const QString how = _howList.value(c.how());
    if (what.isEmpty() || how.isEmpty())
        return {};
    QString text = what + QLatin1Char(' ') + how + QLatin1Char(' ') + floatToStr(c.value1());
    if (usesSecondValue(c.how()))
        text += QStringLiteral(" and ") + floatToStr(c.value2());
    return text;
}

void TFilterMakerModel::clear()
{
    // The reset tells views to drop every index before the old tree is freed by the assignment.
    // _filterNode is cleared first because it points into that tree.
    beginResetModel();
    _filterNode = nullptr;
    _top = std::make_unique<Node>();
    endResetModel();
}

bool TFilterMakerModel::newFilter()
{
    // Only Cancel stops; Yes and No both go on to discard the tree.
    if (_changed &&
        prompter().askYesNoCancelWithIcon(QStringLiteral("You have unsaved changes. Save changes?"), QuestionIcon::None) ==
            PromptAnswer::Cancel)
        return false;
    // Yes saves nothing either: filters are kept in memory only.
    _filterName = QStringLiteral("New filter");
    clear();
    // A top-level AND group titled "Filter". Its shown text is given here rather than built by
    // conditionText.
    const QModelIndex root = append({}, std::make_unique<TFilterCondition>(TConditionGroup::groupAnd, QStringLiteral("Filter")),
                                    QStringLiteral("Filter (") + _filterName + QLatin1Char(')'));
    _filterNode = nodeOf(root);
    // Reset last: the old tree's changes are gone, and the new filter node counts as unchanged.
    _changed = false;
    return true;
}

bool TFilterMakerModel::rename()
{
    // Cancel returns false with nothing changed; a blank or empty answer asks again.
    for (;;) {
        const std::optional<QString> answer =
            prompter().askText(QStringLiteral("Rename filter"), QStringLiteral("New name of the filter."));
        if (!answer)
            return false;
        const QString name = answer->trimmed();
        if (name.isEmpty())
            continue;
        // When the filter node no longer exists, only _changed is set.
        if (_filterNode) {
            _filterNode->text = QStringLiteral("Filter (") + name + QLatin1Char(')');
            const QModelIndex index = indexOf(_filterNode);
            emit dataChanged(index, index);
        }
        _changed = true;
        return true;
    }
}

QModelIndex TFilterMakerModel::insertionParent(const QModelIndex& selected) const
{
    const Node* node = nodeOf(selected);
    if (!node)
        return {};
    // Example: with a condition inside group G selected, the new node becomes G's last child. With
    // a top-level condition selected, the parent is invalid and the node goes to the top level.
    if (node->condition->isGroup())
        return selected;
    return selected.parent();
}

QModelIndex TFilterMakerModel::append(const QModelIndex& parent, std::unique_ptr<TFilterCondition> condition,
                                      const QString& text)
{
    // An invalid parent stands for the top node.
    Node* parentNode = parent.isValid() ? nodeOf(parent) : _top.get();
    // Nodes are always appended, so the new row equals the old child count.
    const int row = static_cast<int>(parentNode->children.size());
    beginInsertRows(parent, row, row);
    auto node = std::make_unique<Node>();
    node->condition = std::move(condition);
    node->text = text;
    node->parent = parentNode;
    parentNode->children.push_back(std::move(node));
    endInsertRows();
    // The index is made after endInsertRows, once the row exists for views.
    return index(row, 0, parent);
}

QModelIndex TFilterMakerModel::addCondition(const QModelIndex& selected, TConditionWhat what, TConditionHow how,
                                            double value1, double value2)
{
    auto condition = std::make_unique<TFilterCondition>(what, how, value1, value2);
    // The text is built before the condition is moved into the node.
    const QString text = conditionText(*condition);
    const QModelIndex added = append(insertionParent(selected), std::move(condition), text);
    _changed = true;
    return added;
}

QModelIndex TFilterMakerModel::addGroup(const QModelIndex& selected)
{
    auto group = std::make_unique<TFilterCondition>(TConditionGroup::groupOr, QString());
    const QString text = conditionText(*group);
    const QModelIndex added = append(insertionParent(selected), std::move(group), text);
    _changed = true;
    return added;
}

bool TFilterMakerModel::setOperation(const QModelIndex& group, TConditionGroup operation)
{
    Node* node = nodeOf(group);
    // On false, no signal is emitted and _changed stays as it was.
    if (!node || !node->condition->isGroup() || node->condition->groupOperation() == operation)
        return false;
    node->condition->setGroupOperation(operation);
    node->text = conditionText(*node->condition);
    emit dataChanged(group, group);
    _changed = true;
    return true;
}

void TFilterMakerModel::conditionChanged(const QModelIndex& index)
{
    Node* node = nodeOf(index);
    if (!node)
        return;
    node->text = conditionText(*node->condition);
    emit dataChanged(index, index);
    _changed = true;
}

void TFilterMakerModel::remove(const QModelIndex& index)
{
    Node* node = nodeOf(index);
    if (!node)
        return;
    Node* parentNode = node->parent;
    // The row and the parent are taken before the erase, because the erase frees node.
    const int row = node->row();
    beginRemoveRows(index.parent(), row, row);
    // The filter's own node may go too (no command offers it, but nothing must dangle).
    for (const Node* n = _filterNode; n; n = n->parent)
        if (n == node)
            _filterNode = nullptr;
    // The erase frees the node and its whole subtree through ~Node.
    parentNode->children.erase(parentNode->children.begin() + row);
    endRemoveRows();
    _changed = true;
}

bool TFilterMakerModel::isFilterNode(const QModelIndex& index) const
{
    return index.isValid() && nodeOf(index) == _filterNode;
}

QModelIndex TFilterMakerModel::filterNode() const
{
    return _filterNode ? indexOf(_filterNode) : QModelIndex();
}

TFilterCondition* TFilterMakerModel::condition(const QModelIndex& index) const
{
    Node* node = nodeOf(index);
    return node ? node->condition.get() : nullptr;
}

QString TFilterMakerModel::nodeText(const QModelIndex& index) const
{
    const Node* node = nodeOf(index);
    return node ? node->text : QString();
}

TFilterMakerModel::Node* TFilterMakerModel::nodeOf(const QModelIndex& index) const
{
    // Indexes from other models are rejected, so their internal pointers are never cast to Node.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<Node*>(index.internalPointer());
}

QModelIndex TFilterMakerModel::indexOf(const Node* node) const
{
    // The top node maps to the invalid index, which is how Qt names the root.
    if (!node || node == _top.get())
        return {};
    return createIndex(node->row(), 0, const_cast<Node*>(node));
}

QModelIndex TFilterMakerModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* parentNode = parent.isValid() ? nodeOf(parent) : _top.get();
    // Rejects columns other than 0 and rows outside the parent's children.
    if (!parentNode || column != 0 || row < 0 || row >= static_cast<int>(parentNode->children.size()))
        return {};
    return createIndex(row, 0, parentNode->children[row].get());
}

QModelIndex TFilterMakerModel::parent(const QModelIndex& index) const
{
    const Node* node = nodeOf(index);
    // Children of the top node answer an invalid parent.
    if (!node || !node->parent || node->parent == _top.get())
        return {};
    return indexOf(node->parent);
}

int TFilterMakerModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const Node* node = parent.isValid() ? nodeOf(parent) : _top.get();
    return node ? static_cast<int>(node->children.size()) : 0;
}

int TFilterMakerModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant TFilterMakerModel::data(const QModelIndex& index, int role) const
{
    // Only the display role is answered; every other role gets an empty QVariant.
    if (role != Qt::DisplayRole)
        return {};
    const Node* node = nodeOf(index);
    return node ? QVariant(node->text) : QVariant();
}
