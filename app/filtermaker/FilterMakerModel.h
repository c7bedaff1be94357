// The filter maker's tree of groups and conditions with the texts of its nodes, where new nodes go,
// and whether anything changed since the filter was made.
#pragma once

#include "app/filtermaker/FilterCondition.h"

#include <QAbstractItemModel>
#include <memory>
#include <vector>

class TFilterMakerModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TFilterMakerModel(QObject* parent = nullptr);
    ~TFilterMakerModel() override;

    const TWhatList& whatList() const { return _whatList; }
    const THowList& howList() const { return _howList; }
    const TGroupOperationList& groupOperationList() const { return _groupOperationList; }

    // A group: its operation text, after its title and a blank when it has one. A condition: what,
    // how and the first value, with " and " and the second for between and not between; nothing
    // when the what or the how has no text.
    QString conditionText(const TFilterCondition& condition) const;

    // Asks "You have unsaved changes. Save changes?" (Yes, No, Cancel; no icon) when something
    // changed; Cancel keeps everything and answers false. Otherwise the tree holds only the
    // filter's own node "Filter (New filter)" and nothing counts as changed.
    bool newFilter();
    // Asks for a new name until one is given (an empty or blank one asks again); the filter's node
    // shows it. False when the user cancels. The filter's name itself stays.
    bool rename();

    // Where a node added while `selected` is selected goes: into the selected group, beside the
    // selected condition, or at the top level (invalid index) without a selection.
    QModelIndex insertionParent(const QModelIndex& selected) const;
    // Adds a node there; answers its index.
    QModelIndex addCondition(const QModelIndex& selected, TConditionWhat what, TConditionHow how, double value1,
                             double value2);
    // A group joining with OR, without title.
    QModelIndex addGroup(const QModelIndex& selected);
    // Changes a group's operation; false (nothing changed) when it already has it or is no group.
    bool setOperation(const QModelIndex& group, TConditionGroup operation);
    // The node's condition was edited: its text is renewed.
    void conditionChanged(const QModelIndex& index);
    // Removes the node with everything below it.
    void remove(const QModelIndex& index);

    // The filter's own node ("Filter (...)"), which offers no commands.
    bool isFilterNode(const QModelIndex& index) const;
    QModelIndex filterNode() const;
    TFilterCondition* condition(const QModelIndex& index) const;
    QString nodeText(const QModelIndex& index) const;

    bool changed() const { return _changed; }
    const QString& filterName() const { return _filterName; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Node;
    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;
    QModelIndex append(const QModelIndex& parent, std::unique_ptr<TFilterCondition> condition, const QString& text);
    void clear();

    TWhatList _whatList;
    THowList _howList;
    TGroupOperationList _groupOperationList;
    std::unique_ptr<Node> _top; // holds the top-level nodes; shows nowhere
    Node* _filterNode = nullptr;
    bool _changed = false;
    QString _filterName;
};
