// The filter maker: an editor for a tree of AND/OR condition groups and conditions, kept in memory.
#pragma once

#include <QDialog>
#include <QPoint>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QPushButton;
class QTreeView;
class QWidget;
class TFilterMakerModel;
class TPopper;
class TfFilterInputFrame;

class TfFilterMakerTool : public QDialog {
    Q_OBJECT
public:
    // filterPath is not used: filters are neither saved nor loaded.
    TfFilterMakerTool(QWidget* owner, const QString& filterPath);
    ~TfFilterMakerTool() override;

    // Seams: show a popup at a global point; show the condition dialog modally and answer its result.
    std::function<void(QMenu*, const QPoint&)> execPopup;
    std::function<int(TPopper&)> execPopper;

    TFilterMakerModel& model() const { return *_model; }

    QMenuBar* menuBar = nullptr;
    QTreeView* TreeView1 = nullptr;
    TfFilterInputFrame* frameCondition = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* btnAddCondition = nullptr;
    QPushButton* btnAddGroup = nullptr;
    QMenu* pmGroup = nullptr;
    QMenu* pmCondition = nullptr;

    // Commands (each reports its own failures; none raises).
    void newFilter();
    void renameFilter();
    void btnAddConditionClick();
    void btnAddGroupClick();
    // Right click at a point of the tree's viewport: selects the node there (or keeps the
    // selected one) and answers the popup it gets; nullptr for the filter's own node or no node.
    QMenu* TreeView1ContextPopup(const QPoint& viewportPos);
    void setOperationAnd();
    void setOperationOr();
    void editCondition();
    void removeNode();
    void TreeView1DblClick();

private:
    void buildMenus();
    void buildPopups();
    void select(const QModelIndex& index);
    QModelIndex selected() const;
    void onContextMenuRequested(const QPoint& viewportPos);
    void guarded(const std::function<void()>& command);

    TFilterMakerModel* _model = nullptr;
};
