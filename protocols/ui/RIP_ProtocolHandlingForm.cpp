/*
 * The protocol manager window. The left tree shows the PC folder of XML files, the right tree
 * shows the instrument's files, and a memo mirrors the model's log. TProtocolHandlingModel owns
 * the trees and the log, and _nodes maps each tree item to the model node it shows. Check changes
 * go to the model, and the whole tree's checks are read back afterwards. Every action runs through
 * command(), one at a time, with Stop as the only control left enabled. The link's keepAlive and
 * stopRequested callbacks, set in initData, keep the window responsive and pass Stop on. While the
 * model reports busy, Timer1 and busyChanged call syncLog, which brings the memo up to date with
 * the log line by line.
 */
#include "protocols/ui/RIP_ProtocolHandlingForm.h"

#include "common/AppPaths.h"
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/UserPrompter.h"
#include "core/model/GlobalVariables.h"
#include "protocols/KXProtocolLink.h"
#include "protocols/ui/ConverterLogView.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmProtocolHandling::TfrmProtocolHandling(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmProtocolHandling"));
    setWindowTitle(QStringLiteral("Brontavane KX Protocol Handling"));
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    auto* sides = new QHBoxLayout;
    // The two trees take three parts of the height and the log memo one.
    layout->addLayout(sides, 3);

    grpComputer = new QGroupBox(QStringLiteral("PC"), this);
    auto* pc = new QVBoxLayout(grpComputer);
    auto* pathRow = new QHBoxLayout;
    btnSelectXMLdirPC = new QPushButton(QStringLiteral("Select XML directory"), grpComputer);
    edtXMLPathPC = new QLineEdit(grpComputer);
    pathRow->addWidget(btnSelectXMLdirPC);
    pathRow->addWidget(edtXMLPathPC, 1);
    pc->addLayout(pathRow);
    tvComputerFiles = new QTreeWidget(grpComputer);
    pc->addWidget(tvComputerFiles, 1);
    sides->addWidget(grpComputer, 1);

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(new QLabel(QStringLiteral("TRANSFER"), this), 0, Qt::AlignHCenter);
    middle->addWidget(new QLabel(QStringLiteral("To instrument"), this), 0, Qt::AlignHCenter);
    btnTransferToInstrument = new QPushButton(QStringLiteral("=>"), this);
    middle->addWidget(btnTransferToInstrument);
    middle->addWidget(new QLabel(QStringLiteral("To computer"), this), 0, Qt::AlignHCenter);
    btnTransferToComputer = new QPushButton(QStringLiteral("<="), this);
    middle->addWidget(btnTransferToComputer);
    middle->addStretch();
    sides->addLayout(middle);

    grpInstrument = new QGroupBox(QStringLiteral("Instrument"), this);
    auto* kx = new QVBoxLayout(grpInstrument);
    tvInstrumentFiles = new QTreeWidget(grpInstrument);
    tvInstrumentFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    kx->addWidget(tvInstrumentFiles, 1);
    cbInstrumentAllowOverwrite = new QCheckBox(QStringLiteral("Allow overwrite"), grpInstrument);
    kx->addWidget(cbInstrumentAllowOverwrite);
    sides->addWidget(grpInstrument, 1);

    Memo1 = makeConverterLogView(this);
    layout->addWidget(Memo1, 1);
    // The newest line stays in view, also for lines added before the window was first shown (the
    // instrument's listing) and for a log longer than the memo.
    connect(Memo1->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int maximum) { Memo1->verticalScrollBar()->setValue(maximum); });
    auto* bottom = new QHBoxLayout;
    btnStop = new QPushButton(QStringLiteral("Stop"), this);
    btnStop->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    bottom->addStretch();
    bottom->addWidget(btnStop);
    bottom->addWidget(btnClose);
    layout->addLayout(bottom);

    // Both trees share the same setup: no header, a custom context menu, and check changes routed
    // to itemChanged.
    for (QTreeWidget* tree : {tvComputerFiles, tvInstrumentFiles}) {
        tree->setHeaderHidden(true);
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { itemChanged(item); });
    }
    mnuComputer = new QMenu(this);
    connect(mnuComputer->addAction(QStringLiteral("&Analyse file")), &QAction::triggered, this,
            [this] { command([this] { miComputerAnalyseFileClick(); }); });
    connect(mnuComputer->addAction(QStringLiteral("&Delete file")), &QAction::triggered, this,
            [this] { command([this] { miComputerDeleteFileClick(); }); });
    mnuInstrument = new QMenu(this);
    connect(mnuInstrument->addAction(QStringLiteral("&Analyse file")), &QAction::triggered, this,
            [this] { command([this] { miInstrumentAnalyzeFileClick(); }); });
    connect(mnuInstrument->addAction(QStringLiteral("&Delete file")), &QAction::triggered, this,
            [this] { command([this] { miInstrumentDeleteFileClick(); }); });
    connect(tvComputerFiles, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { contextMenu(tvComputerFiles, mnuComputer, pos); });
    connect(tvInstrumentFiles, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { contextMenu(tvInstrumentFiles, mnuInstrument, pos); });

    Timer1 = new QTimer(this);
    // While running, the log and window are refreshed every 100 ms, ten times a second.
    Timer1->setInterval(100);
    // While a transfer runs, the window keeps showing what happens.
    connect(Timer1, &QTimer::timeout, this, [this] {
        syncLog();
        update();
    });
    // The model reports busy around its instrument work. Excluding user input here lets the window
    // repaint without handling clicks in the middle of the callback.
    _model.busyChanged = [this](bool busy) {
        // Within a command the controls stay disabled until it ends: between its files the
        // window takes input, and the trees' nodes may be made anew meanwhile.
        setTransferControlsEnabled(!busy && !_running);
        if (busy)
            Timer1->start();
        else
            Timer1->stop();
        syncLog();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };

    connect(btnSelectXMLdirPC, &QPushButton::clicked, this, [this] { command([this] { btnSelectXMLdirPCClick(); }); });
    connect(btnTransferToInstrument, &QPushButton::clicked, this,
            [this] { command([this] { btnTransferToInstrumentClick(); }); });
    connect(btnTransferToComputer, &QPushButton::clicked, this,
            [this] { command([this] { btnTransferToComputerClick(); }); });
    // Stop does not go through command(), because command() returns at once while another one
    // runs, and Stop is needed exactly then.
    connect(btnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    resize(900, 640);
}

TfrmProtocolHandling::~TfrmProtocolHandling()
{
    // The link must outlive the window, so its callbacks are emptied before they can call back
    // into a destroyed window.
    _model.busyChanged = nullptr;
    if (_link) {
        _link->keepAlive = nullptr;
        _link->stopRequested = nullptr;
    }
    _model.setInstrument(nullptr);
}

void TfrmProtocolHandling::initData(TProtocolInstrumentLink* instrument, TSummaryReader summaryReader)
{
    _link = instrument;
    _model.setInstrument(instrument);
    if (_link) {
        // Every wait of the link keeps the window answering, its input included, so that "Stop"
        // can be pressed: the other controls are disabled while a command runs, and closing
        // waits until it ends.
        _link->keepAlive = [] { QApplication::processEvents(); };
        _link->stopRequested = [this] { return _stopRequested; };
    }
    // With no reader given, ReadKXSummary reads the PC files for "Analyse file".
    _model.setSummaryReader(summaryReader ? std::move(summaryReader) : TSummaryReader(ReadKXSummary));
    if (!ProtocolManagerDirectory.isEmpty())
        QDir().mkpath(ProtocolManagerDirectory);
    edtXMLPathPC->setText(SpreadsAndProtocolsDirectory);
    // The PC tree is always built. The instrument tree is built only for a connected link, and the
    // group title then shows the instrument's name and address.
    command([this] { buildComputerTree(); });
    if (_link && _link->isConnected()) {
        grpInstrument->setTitle(QStringLiteral("Instrument: ") + _link->instrumentName() + QStringLiteral(" IP: ")
                                + _link->currentAddress());
        command([this] { buildInstrumentTree(); });
    }
}

void TfrmProtocolHandling::command(const std::function<void()>& work)
{
    if (_running)
        return;
    _running = true;
    // Each command starts with a fresh stop flag, so a Stop pressed during an earlier command does
    // not end this one.
    _stopRequested = false;
    setTransferControlsEnabled(false);
    btnStop->setEnabled(true);
    // The guard restores the controls and shows the final log on every exit from the work.
    const auto done = qScopeGuard([this] {
        _running = false;
        btnStop->setEnabled(false);
        setTransferControlsEnabled(true);
        Timer1->stop();
        syncLog();
    });
    runConverterCommand(work);
}

void TfrmProtocolHandling::btnStopClick()
{
    // Stop counts only while a command runs. Disabling the button makes one press per command.
    if (!_running)
        return;
    _stopRequested = true;
    btnStop->setEnabled(false);
}

void TfrmProtocolHandling::closeEvent(QCloseEvent* event)
{
    // A transfer in progress finishes first.
    if (_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

TProtocolTreeNode* TfrmProtocolHandling::nodeOf(QTreeWidgetItem* item) const
{
    // Items not in the map, including a null current item, give null.
    return _nodes.value(item, nullptr);
}

void TfrmProtocolHandling::showTree(QTreeWidget* view, TProtocolTreeNode* root)
{
    // setFlags and setCheckState below emit itemChanged. The flag makes itemChanged ignore those
    // signals so building the tree does not toggle model nodes.
    _updatingChecks = true;
    const auto done = qScopeGuard([this] { _updatingChecks = false; });
    // Map entries for this view are dropped before clear() deletes its items. Afterwards
    // treeWidget() could not be asked of them, and stale keys would remain.
    for (auto it = _nodes.begin(); it != _nodes.end();) {
        if (it.key()->treeWidget() == view)
            it = _nodes.erase(it);
        else
            ++it;
    }
    view->clear();
    if (!root)
        return;
    std::function<void(QTreeWidgetItem*, TProtocolTreeNode*)> add = [&](QTreeWidgetItem* item, TProtocolTreeNode* node) {
        item->setText(0, node->text);
        _nodes.insert(item, node);
        // A node state of -1 means no check box, 2 means checked, and any other value means
        // unchecked.
        if (node->state != -1) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, node->state == 2 ? Qt::Checked : Qt::Unchecked);
        } else {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        }
        for (const auto& c : node->children)
            add(new QTreeWidgetItem(item), c.get());
    };
    // The root node becomes the single top item and is expanded, so its children are visible at
    // once.
    auto* top = new QTreeWidgetItem(view);
    add(top, root);
    top->setExpanded(true);
}

void TfrmProtocolHandling::refreshChecks(QTreeWidget* view)
{
    _updatingChecks = true;
    const auto done = qScopeGuard([this] { _updatingChecks = false; });
    // The check of every checkable node in the view is reapplied, so any node the model changed
    // together with the toggled one shows its new state.
    for (auto it = _nodes.cbegin(); it != _nodes.cend(); ++it)
        if (it.key()->treeWidget() == view && it.value()->state != -1)
            it.key()->setCheckState(0, it.value()->state == 2 ? Qt::Checked : Qt::Unchecked);
}

void TfrmProtocolHandling::itemChanged(QTreeWidgetItem* item)
{
    if (_updatingChecks)
        return;
    TProtocolTreeNode* node = nodeOf(item);
    if (!node || node->state == -1)
        return;
    // Checked maps to state 2 and unchecked to 1. For example, checking an item whose node holds 1
    // asks for 2 and toggles the node.
    const int wanted = item->checkState(0) == Qt::Checked ? 2 : 1;
    if (wanted != node->state)
        _model.toggleNodeCheck(node);
    // The refresh also runs when nothing was toggled, so a box whose node did not change shows the
    // node's state again.
    refreshChecks(item->treeWidget());
}

void TfrmProtocolHandling::contextMenu(QTreeWidget* view, QMenu* menu, const QPoint& pos)
{
    QTreeWidgetItem* item = view->itemAt(pos);
    if (!item)
        return;
    // The item under the cursor becomes current because the menu handlers act on currentItem().
    view->setCurrentItem(item);
    const TProtocolTreeNode* node = nodeOf(item);
    // Only checkable nodes get a menu. pos is in viewport coordinates, so the viewport maps it to
    // the screen.
    if (node && node->state != -1)
        menu->popup(view->viewport()->mapToGlobal(pos));
}

void TfrmProtocolHandling::setTransferControlsEnabled(bool enabled)
{
    btnSelectXMLdirPC->setEnabled(enabled);
    edtXMLPathPC->setEnabled(enabled);
    btnTransferToInstrument->setEnabled(enabled);
    btnTransferToComputer->setEnabled(enabled);
    // The window takes input while a transfer waits: the trees (checks, menus) wait too.
    tvComputerFiles->setEnabled(enabled);
    tvInstrumentFiles->setEnabled(enabled);
    cbInstrumentAllowOverwrite->setEnabled(enabled);
    btnClose->setEnabled(enabled);
}

void TfrmProtocolHandling::syncLog()
{
    // A new log generation, or a log more than one line shorter than the memo, redraws everything.
    // For example, 7 lines shown against a 5-line log redraws, since 7 > 6. A log one line shorter
    // is handled below.
    if (_shownLogGeneration != _model.logGeneration || _shownLogLines > _model.log.size() + 1) {
        Memo1->clear();
        _shownLogLines = 0;
        _shownLastLine.clear();
        _shownLogGeneration = _model.logGeneration;
    }
    // The last line shown may have changed or gone since (the file progress line).
    if (_shownLogLines > 0) {
        QTextCursor last(Memo1->document()->lastBlock());
        // The only shown line is gone, so the memo is emptied.
        if (_shownLogLines == 1 && _model.log.isEmpty()) {
            Memo1->clear();
            _shownLogLines = 0;
            _shownLastLine.clear();
        } else if (_shownLogLines > _model.log.size()) {
            // The selection runs from the end of the previous block to the end of the last block,
            // so the last line and its line break go together.
            last.movePosition(QTextCursor::EndOfBlock);
            last.movePosition(QTextCursor::PreviousBlock, QTextCursor::KeepAnchor);
            last.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            last.removeSelectedText();
            --_shownLogLines;
            _shownLastLine = _shownLogLines > 0 ? _model.log[_shownLogLines - 1] : QString();
        } else if (_model.log[_shownLogLines - 1] != _shownLastLine) {
            last.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            last.insertText(_model.log[_shownLogLines - 1]);
        }
    }
    if (_shownLogLines == 0 && !_model.log.isEmpty())
        Memo1->clear();
    // Only lines the memo does not show yet are appended. The count and the last line are then
    // recorded for the next comparison.
    appendConverterLog(Memo1, _model.log.mid(_shownLogLines));
    _shownLogLines = static_cast<int>(_model.log.size());
    _shownLastLine = _model.log.isEmpty() ? QString() : _model.log.last();
    // The newest line is the one in view.
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TfrmProtocolHandling::buildComputerTree()
{
    // The whole window is disabled while the folder is read, and the guard enables it again on
    // every exit.
    setEnabled(false);
    const auto done = qScopeGuard([this] { setEnabled(true); });
    _model.buildComputerTree(edtXMLPathPC->text());
    showTree(tvComputerFiles, _model.computerRoot());
}

void TfrmProtocolHandling::buildInstrumentTree()
{
    // Reading the instrument's list waits for it: "Stop" stays usable, and the log follows.
    setTransferControlsEnabled(false);
    Timer1->start();
    const auto done = qScopeGuard([this] {
        Timer1->stop();
        // Inside a command the controls stay disabled, and the command's own guard enables them
        // when it ends.
        setTransferControlsEnabled(!_running);
        syncLog();
    });
    // Shown as it is before the first wait.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    _model.buildInstrumentTree();
    showTree(tvInstrumentFiles, _model.instrumentRoot());
}

void TfrmProtocolHandling::btnSelectXMLdirPCClick()
{
    // An unset or non-existing folder falls back to a protocols folder under the shared documents
    // folder before the chooser opens.
    if (SpreadsAndProtocolsDirectory.isEmpty() || !QFileInfo(SpreadsAndProtocolsDirectory).isDir())
        SpreadsAndProtocolsDirectory = AddTrailingPathDelimiter(AppPaths::sharedDocumentsFolder())
                                       + QStringLiteral("BrontavaneKX/") + ProtocolsFolderName;
    const QString chosen = prompter().chooseFolder(QStringLiteral("Directory for XML files"), SpreadsAndProtocolsDirectory);
    // A cancelled chooser keeps the previous folder, but the tree is rebuilt in either case.
    if (!chosen.isEmpty()) {
        prompter().showMessage(chosen);
        SpreadsAndProtocolsDirectory = chosen;
    }
    edtXMLPathPC->setText(SpreadsAndProtocolsDirectory);
    buildComputerTree();
}

void TfrmProtocolHandling::btnTransferToInstrumentClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto done = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    _model.transferToInstrument(cbInstrumentAllowOverwrite->isChecked());
    // The model rebuilds the instrument tree during the transfer, so the view is redrawn from its
    // new root.
    showTree(tvInstrumentFiles, _model.instrumentRoot());
}

void TfrmProtocolHandling::btnTransferToComputerClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto done = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    _model.transferToComputer(edtXMLPathPC->text());
    showTree(tvComputerFiles, _model.computerRoot());
}

void TfrmProtocolHandling::miComputerAnalyseFileClick()
{
    _model.analyseComputerFile(nodeOf(tvComputerFiles->currentItem()));
}

void TfrmProtocolHandling::miComputerDeleteFileClick()
{
    // The view is redrawn after the deletion, so no item keeps pointing at a removed node.
    _model.deleteComputerFile(nodeOf(tvComputerFiles->currentItem()));
    showTree(tvComputerFiles, _model.computerRoot());
}

void TfrmProtocolHandling::miInstrumentAnalyzeFileClick()
{
    _model.analyseInstrumentFile(nodeOf(tvInstrumentFiles->currentItem()));
}

void TfrmProtocolHandling::miInstrumentDeleteFileClick()
{
    _model.deleteInstrumentFile(nodeOf(tvInstrumentFiles->currentItem()));
    showTree(tvInstrumentFiles, _model.instrumentRoot());
}
