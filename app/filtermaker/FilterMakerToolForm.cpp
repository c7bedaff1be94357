/*
 * Builds the filter maker dialog and routes its commands to the model. A tree view shows the
 * model, and an input frame with two buttons adds conditions and groups into or beside the current
 * node. The menu bar and the two context popups act on the current node. Commands run through
 * guarded, which turns a KXException or std::exception into an error message. Popups and the
 * condition editor open only through execPopup and execPopper, which the constructor sets to plain
 * exec calls.
 */
#include "app/filtermaker/FilterMakerToolForm.h"

#include "app/filtermaker/FilterInputFrame.h"
#include "app/filtermaker/FilterMakerModel.h"
#include "app/explorer/Popup.h"
#include "common/KXException.h"
#include "common/UserPrompter.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TfFilterMakerTool::TfFilterMakerTool(QWidget* owner, const QString& /*filterPath*/) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Filter Maker"));
    resize(640, 420);
    // Changing either member changes how every popup or editor in this dialog is opened.
    execPopup = [](QMenu* menu, const QPoint& globalPos) { menu->exec(globalPos); };
    execPopper = [](TPopper& popper) { return popper.exec(); };

    // The model is parented to the dialog, which therefore owns it.
    _model = new TFilterMakerModel(this);
    auto* layout = new QVBoxLayout(this);
    menuBar = new QMenuBar(this);
    layout->setMenuBar(menuBar);
    TreeView1 = new QTreeView(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    // Nodes are not edited in place; conditions are edited in the popup editor.
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView1->setModel(_model);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(TreeView1, 1);

    // The button panel sits at the frame's right edge, which moves with the comparison chosen.
    auto* bottom = new QHBoxLayout;
    frameCondition = new TfFilterInputFrame(this);
    frameCondition->setObjectName(QStringLiteral("frameCondition"));
    bottom->addWidget(frameCondition);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    btnAddCondition = new QPushButton(QStringLiteral("Add Condition"), Panel1);
    btnAddCondition->setObjectName(QStringLiteral("btnAddCondition"));
    btnAddGroup = new QPushButton(QStringLiteral("Add Group.."), Panel1);
    btnAddGroup->setObjectName(QStringLiteral("btnAddGroup"));
    // With autoDefault off, Enter in a value field clicks neither button.
    btnAddCondition->setAutoDefault(false);
    btnAddGroup->setAutoDefault(false);
    panelLayout->addWidget(btnAddCondition);
    panelLayout->addWidget(btnAddGroup);
    bottom->addWidget(Panel1);
    // The stretch after the panel keeps the buttons next to the frame as the frame's width
    // changes.
    bottom->addStretch(1);
    layout->addLayout(bottom);

    buildMenus();
    buildPopups();
    // Clicks run through guarded because reading the values can throw ConvertException.
    connect(btnAddCondition, &QPushButton::clicked, this, [this] { guarded([this] { btnAddConditionClick(); }); });
    connect(btnAddGroup, &QPushButton::clicked, this, [this] { guarded([this] { btnAddGroupClick(); }); });
    connect(TreeView1, &QWidget::customContextMenuRequested, this, &TfFilterMakerTool::onContextMenuRequested);
    connect(TreeView1, &QAbstractItemView::doubleClicked, this, [this] { TreeView1DblClick(); });

    // The comparison list comes first so that the frame's widths are fixed. _changed is still
    // false at this point, so newFilter asks nothing and only builds the filter node.
    frameCondition->initHowCombo(_model->howList());
    frameCondition->initWhatCombo(_model->whatList());
    _model->newFilter();
}

TfFilterMakerTool::~TfFilterMakerTool() = default;

// KXException is caught before std::exception so its own message is shown. Any other exception
// passes on.
void TfFilterMakerTool::guarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const KXException& e) {
        prompter().showMessage(e.message(), MessageKind::Error);
    } catch (const std::exception& e) {
        prompter().showMessage(QString::fromLocal8Bit(e.what()), MessageKind::Error);
    }
}

void TfFilterMakerTool::buildMenus()
{
    // A null handler gives a disabled action; otherwise the action runs the member function
    // through guarded.
    auto add = [this](QMenu* menu, const QString& objectName, const QString& caption, void (TfFilterMakerTool::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(objectName);
        if (handler)
            connect(action, &QAction::triggered, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
        else
            action->setEnabled(false);
        return action;
    };
    QMenu* file = menuBar->addMenu(QStringLiteral("File"));
    add(file, QStringLiteral("miNewFilter"), QStringLiteral("Create new filter"), &TfFilterMakerTool::newFilter);
    add(file, QStringLiteral("miRename"), QStringLiteral("Rename"), &TfFilterMakerTool::renameFilter);
    add(file, QStringLiteral("miOpen"), QStringLiteral("Open..."), nullptr);
    add(file, QStringLiteral("miSave"), QStringLiteral("Save"), nullptr);
    add(file, QStringLiteral("miSaveAs"), QStringLiteral("Save as..."), nullptr);
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("miExit"));
    // Nothing can be saved, so there is nothing to ask before leaving.
    connect(exit, &QAction::triggered, this, &QDialog::reject);
    // The Condition and Group menus each get the same four entries, all disabled and without
    // object names.
    for (const QString& name : {QStringLiteral("Condition"), QStringLiteral("Group")}) {
        QMenu* menu = menuBar->addMenu(name);
        for (const QString& caption : {QStringLiteral("Add new"), QStringLiteral("Add saved"), QStringLiteral("Save selected"),
                                       QStringLiteral("Edit selected")})
            add(menu, QString(), caption, nullptr);
    }
    QMenu* help = menuBar->addMenu(QStringLiteral("Help"));
    add(help, QStringLiteral("miHowToUse"), QStringLiteral("How to use"), nullptr);
}

void TfFilterMakerTool::buildPopups()
{
    auto add = [this](QMenu* menu, const QString& objectName, const QString& caption, void (TfFilterMakerTool::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(objectName);
        if (handler)
            connect(action, &QAction::triggered, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
        else
            action->setEnabled(false);
        return action;
    };
    pmGroup = new QMenu(this);
    // Both operation entries act on the current node, which the context menu has just made
    // current.
    QMenu* operation = pmGroup->addMenu(QStringLiteral("Set operation"));
    operation->menuAction()->setObjectName(QStringLiteral("miSetOperation"));
    add(operation, QStringLiteral("miOperationOr"), QStringLiteral("OR"), &TfFilterMakerTool::setOperationOr);
    add(operation, QStringLiteral("miOperationAnd"), QStringLiteral("AND"), &TfFilterMakerTool::setOperationAnd);
    add(pmGroup, QStringLiteral("miSaveGroup"), QStringLiteral("Save group"), nullptr);
    // Removing a group and removing a condition share removeNode.
    add(pmGroup, QStringLiteral("miRemoveGroup"), QStringLiteral("Remove group"), &TfFilterMakerTool::removeNode);
    pmCondition = new QMenu(this);
    add(pmCondition, QStringLiteral("miEditCondition"), QStringLiteral("Edit condition"), &TfFilterMakerTool::editCondition);
    add(pmCondition, QStringLiteral("miSaveCondition"), QStringLiteral("Save condition"), nullptr);
    add(pmCondition, QStringLiteral("miRemoveCondition"), QStringLiteral("Remove condition"), &TfFilterMakerTool::removeNode);
}

QModelIndex TfFilterMakerTool::selected() const
{
    return TreeView1->currentIndex();
}

void TfFilterMakerTool::select(const QModelIndex& index)
{
    // An invalid index leaves the current node unchanged.
    if (!index.isValid())
        return;
    TreeView1->setCurrentIndex(index);
    TreeView1->scrollTo(index);
}

void TfFilterMakerTool::newFilter()
{
    // The answer is not used; after Cancel, everything stays as it was.
    _model->newFilter();
}

void TfFilterMakerTool::renameFilter()
{
    _model->rename();
}

void TfFilterMakerTool::btnAddConditionClick()
{
    // The values first: a field without a number adds nothing (the message says which).
    const double value1 = frameCondition->firstValue();
    // The second value is read even for one-value comparisons; the hidden field then holds "0".
    const double value2 = frameCondition->secondValue();
    // The new node becomes current, so the next add goes into it if it is a group, or beside it if
    // it is a condition.
    select(_model->addCondition(selected(), frameCondition->what(), frameCondition->how(), value1, value2));
}

void TfFilterMakerTool::btnAddGroupClick()
{
    select(_model->addGroup(selected()));
}

QMenu* TfFilterMakerTool::TreeView1ContextPopup(const QPoint& viewportPos)
{
    prompter().debugOutput(QStringLiteral("Filter maker: context menu"));
    // A click on empty space falls back to the current node. The clicked node is made current
    // because every popup command works on selected().
    QModelIndex index = TreeView1->indexAt(viewportPos);
    if (!index.isValid())
        index = selected();
    if (!index.isValid())
        return nullptr;
    select(index);
    // The filter's own node gets no popup.
    if (_model->isFilterNode(index))
        return nullptr;
    const TFilterCondition* condition = _model->condition(index);
    if (!condition)
        return nullptr;
    return condition->isGroup() ? pmGroup : pmCondition;
}

void TfFilterMakerTool::onContextMenuRequested(const QPoint& viewportPos)
{
    QMenu* menu = TreeView1ContextPopup(viewportPos);
    if (menu)
        execPopup(menu, TreeView1->viewport()->mapToGlobal(viewportPos));
}

void TfFilterMakerTool::setOperationAnd()
{
    // The answer is ignored; nothing changes when the node already has this operation or is not a
    // group.
    _model->setOperation(selected(), TConditionGroup::groupAnd);
}

void TfFilterMakerTool::setOperationOr()
{
    _model->setOperation(selected(), TConditionGroup::groupOr);
}

void TfFilterMakerTool::editCondition()
{
    const QModelIndex index = selected();
    TFilterCondition* condition = _model->condition(index);
    if (!condition || condition->isGroup())
        return;
    // TPopper gets the condition object itself. On Accepted, conditionChanged rebuilds the node
    // text from the condition's fields and marks the filter changed.
    TPopper popper(_model->whatList(), _model->howList(), condition, this);
    if (execPopper(popper) == QDialog::Accepted)
        _model->conditionChanged(index);
    else
        prompter().debugOutput(QStringLiteral("Filter maker: edit cancelled"));
}

void TfFilterMakerTool::removeNode()
{
    const QModelIndex index = selected();
    // The filter node is refused here as well as in the popup, so it cannot be removed whichever
    // way removeNode is reached.
    if (!index.isValid() || _model->isFilterNode(index))
        return;
    _model->remove(index);
}

void TfFilterMakerTool::TreeView1DblClick()
{
    // A double click only writes a debug line.
    prompter().debugOutput(QStringLiteral("Filter maker: double click"));
}
