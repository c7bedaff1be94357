// The spread and protocol manager window: PC and instrument trees side by side, transfers, log.
#pragma once

#include "protocols/RIP_ProtocolHandling.h"

#include <QDialog>
#include <QHash>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmProtocolHandling : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProtocolHandling(QWidget* parent = nullptr);
    ~TfrmProtocolHandling() override;

    // Prepares the window before it is shown: the PC folder's tree and, when the instrument is
    // connected, the instrument's. `instrument` may be null (no instrument chosen); without a
    // summary reader the instrument's own reads the PC files for "Analyse file".
    void initData(TProtocolInstrumentLink* instrument, TSummaryReader summaryReader = {});

    QGroupBox* grpComputer = nullptr;
    QPushButton* btnSelectXMLdirPC = nullptr;
    QLineEdit* edtXMLPathPC = nullptr;
    QTreeWidget* tvComputerFiles = nullptr;
    QGroupBox* grpInstrument = nullptr;
    QTreeWidget* tvInstrumentFiles = nullptr;
    QCheckBox* cbInstrumentAllowOverwrite = nullptr;
    QPushButton* btnTransferToInstrument = nullptr;
    QPushButton* btnTransferToComputer = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* btnStop = nullptr; // enabled only while a command talks to the instrument
    QPushButton* btnClose = nullptr;
    QMenu* mnuComputer = nullptr;
    QMenu* mnuInstrument = nullptr;
    QTimer* Timer1 = nullptr;

    TProtocolHandlingModel& model() { return _model; }
    // The instrument side given to initData (not owned; it must outlive the window), or null.
    TProtocolInstrumentLink* instrumentLink() const { return _link; }
    // The tree node an item shows (null for none).
    TProtocolTreeNode* nodeOf(QTreeWidgetItem* item) const;

    // What "Stop" does: the wait under way ends within a heartbeat and no later file is tried.
    void btnStopClick();
    void btnSelectXMLdirPCClick();
    void btnTransferToInstrumentClick();
    void btnTransferToComputerClick();
    void miComputerAnalyseFileClick();
    void miComputerDeleteFileClick();
    void miInstrumentAnalyzeFileClick();
    void miInstrumentDeleteFileClick();
    void buildComputerTree();
    void buildInstrumentTree();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showTree(QTreeWidget* view, TProtocolTreeNode* root);
    void refreshChecks(QTreeWidget* view);
    void itemChanged(QTreeWidgetItem* item);
    void contextMenu(QTreeWidget* view, QMenu* menu, const QPoint& pos);
    void setTransferControlsEnabled(bool enabled);
    void syncLog();
    // Runs a command: one at a time, never an exception into the event loop, the log shown after.
    void command(const std::function<void()>& work);

    TProtocolHandlingModel _model;
    TProtocolInstrumentLink* _link = nullptr;
    QHash<QTreeWidgetItem*, TProtocolTreeNode*> _nodes;
    int _shownLogLines = 0;
    QString _shownLastLine; // what the memo shows as the log's last line
    int _shownLogGeneration = 0;
    bool _updatingChecks = false;
    bool _running = false;
    bool _stopRequested = false;
};
