// The spread and protocol manager without widgets: the PC and instrument trees, transfers, deletes.
#pragma once

#include "protocols/ProtocolInstrumentLink.h"
#include "protocols/SpreadProtocolSummary.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A node of one tree: a caption, a check state (-1 none, 1 unchecked, 2 checked) and, for file
// nodes, the file's summary.
struct TProtocolTreeNode {
    enum Kind { Root, Spread, Info, Protocols, MissingSpread, Protocol, Line };

    Kind kind = Line;
    QString text;
    int state = -1;
    std::optional<TKXData> data;
    TProtocolTreeNode* parent = nullptr;
    std::vector<std::unique_ptr<TProtocolTreeNode>> children;

    TProtocolTreeNode* add(Kind k, const QString& caption, int checkState = -1);
    TProtocolTreeNode* child(Kind k) const;
    // Every node below this one, depth first, in order.
    void collect(std::vector<TProtocolTreeNode*>& out);
};

class TProtocolHandlingModel {
public:
    TProtocolHandlingModel() = default;

    // The instrument side; without one (not connected) the instrument tree stays empty.
    void setInstrument(TProtocolInstrumentLink* link);
    // The summary reader for "Analyse file" on the PC.
    void setSummaryReader(TSummaryReader reader) { _summaryReader = std::move(reader); }
    // Called with True before and False after each transfer or analysis, also when it fails: the
    // window disables its transfer controls and runs its keep-alive timer in between.
    std::function<void(bool busy)> busyChanged;

    void buildComputerTree(const QString& folder);
    void buildInstrumentTree();
    // A click on a node's check box: checking a protocol checks its spread, unchecking a spread
    // unchecks its protocols.
    void toggleNodeCheck(TProtocolTreeNode* node);

    // "<=": checked instrument files that the PC folder lacks are downloaded into `folder` (the
    // path field's text); the PC tree then shows that folder. Every copy and every file passed
    // over goes to the log.
    void transferToComputer(const QString& folder);
    // "=>": checked PC files are uploaded, those the instrument holds only with `allowOverwrite`.
    // Every copy and every file passed over goes to the log.
    void transferToInstrument(bool allowOverwrite);

    void analyseComputerFile(const TProtocolTreeNode* node);
    void analyseInstrumentFile(const TProtocolTreeNode* node);
    // Adds the analysis lines and a rule to the log and shows them in a message box.
    void showFileAnalysis(const TKXData& summary);
    // Asks "Confirm remove file ..." and deletes the node's file.
    void deleteComputerFile(const TProtocolTreeNode* node);
    void deleteInstrumentFile(const TProtocolTreeNode* node);

    TProtocolTreeNode* computerRoot() const { return _computer.get(); }
    TProtocolTreeNode* instrumentRoot() const { return _instrument.get(); }
    const QString& computerFolder() const { return _computerFolder; }
    // The manager's log (the window shows it); logGeneration changes when it is cleared. Only its
    // last line ever changes or goes: the progress line of the file being copied.
    QStringList log;
    int logGeneration = 0;

    // The trees as text, one node per line, two blanks per level, "[ ] " / "[x] " for check boxes.
    static QString dump(const TProtocolTreeNode* root);

    const QHash<QString, QString>& filesOnComputer() const { return _filesOnComputer; }
    const QHash<QString, QString>& filesOnInstrument() const { return _filesOnInstrument; }

private:
    void addFileTree(TProtocolTreeNode& root, const std::vector<TKXData>& spreads,
                     const std::vector<TKXData>& protocols, bool withFullPath, bool reportDuplicates);
    void clearLog();
    // Takes the file progress line away when it is the last line of the log.
    void dropFileProgress();
    void runBusy(const std::function<void()>& work);
    QString failureText(const std::exception& e) const;
    // After a file: true (said in the log) when the user stopped the transfer or the link was
    // given up, so that the files after it are not tried one by one.
    bool transferEnded();
    // Why the command under way ends here ("Stopped.", the link given up), or empty.
    QString linkEndedReason() const;

    TProtocolInstrumentLink* _link = nullptr;
    TSummaryReader _summaryReader;
    std::unique_ptr<TProtocolTreeNode> _computer;
    std::unique_ptr<TProtocolTreeNode> _instrument;
    QString _computerFolder;
    QHash<QString, QString> _filesOnComputer;
    QHash<QString, QString> _filesOnInstrument;
};
