/*
 * Keeps the model behind the protocol file view: two trees of spread and protocol files, one for a
 * PC folder and one for the instrument, plus a text log and the transfers between them. Each tree
 * files a protocol under the Protocols node of every spread it names, or under one node for
 * protocols whose spread is absent. The maps _filesOnComputer and _filesOnInstrument, keyed by
 * lower-case file name, are filled while a tree is built and decide which files a transfer skips.
 * Transfers and deletes rebuild the tree they changed; instrument work goes through the link given
 * to setInstrument.
 */
#include "protocols/RIP_ProtocolHandling.h"

#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/PathSafety.h"
#include "common/UserPrompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>

TProtocolTreeNode* TProtocolTreeNode::add(Kind k, const QString& caption, int checkState)
{
    // Children are owned through unique_ptr, so the returned pointer stays valid as long as its
    // parent lives, even when more children are added.
    auto node = std::make_unique<TProtocolTreeNode>();
    node->kind = k;
    node->text = caption;
    node->state = checkState;
    node->parent = this;
    children.push_back(std::move(node));
    return children.back().get();
}

TProtocolTreeNode* TProtocolTreeNode::child(Kind k) const
{
    for (const auto& c : children)
        if (c->kind == k)
            return c.get();
    return nullptr;
}

// Depth-first, each node before its own children; the node it is called on is left out.
void TProtocolTreeNode::collect(std::vector<TProtocolTreeNode*>& out)
{
    for (const auto& c : children) {
        out.push_back(c.get());
        c->collect(out);
    }
}

namespace {

const QString FileProgressStart = QStringLiteral("Current file ");

bool isXmlName(const QString& name, Qt::CaseSensitivity cs)
{
    // Needs something before the extension, so a file named just ".xml" is no match.
    return name.endsWith(QStringLiteral(".xml"), cs) && name.size() > 4;
}

void addProtocolNode(TProtocolTreeNode& under, const TKXData& p, bool withFullPath)
{
    // Protocol nodes start unchecked (state 1) and carry the file data transfers use.
    TProtocolTreeNode* node = under.add(TProtocolTreeNode::Protocol, p.Filename, 1);
    node->data = p;
    node->add(TProtocolTreeNode::Line, QStringLiteral("Name: ") + p.Name);
    node->add(TProtocolTreeNode::Line, QStringLiteral("Description: ") + p.Description);
    node->add(TProtocolTreeNode::Line, QStringLiteral("Number of used spreads: ") + QString::number(p.numberOfUsedSpreads));
    if (withFullPath)
        node->add(TProtocolTreeNode::Line, QStringLiteral("Full path: ") + p.FullPath);
}

} // namespace

void TProtocolHandlingModel::addFileTree(TProtocolTreeNode& root, const std::vector<TKXData>& spreads,
                                         const std::vector<TKXData>& protocols, bool withFullPath,
                                         bool reportDuplicates)
{
    QHash<QString, TProtocolTreeNode*> protocolsOfSpread;
    for (const TKXData& s : spreads) {
        // Spreads are matched without regard to case; the first file of a name wins and later ones
        // are only reported.
        const QString key = s.Filename.toLower();
        if (protocolsOfSpread.contains(key)) {
            if (reportDuplicates)
                prompter().showMessage(QStringLiteral("Several instances of file: ") + s.Filename
                                       + QStringLiteral(" Only one instance was added to view"));
            continue;
        }
        TProtocolTreeNode* node = root.add(TProtocolTreeNode::Spread, s.Filename, 1);
        node->data = s;
        TProtocolTreeNode* info = node->add(TProtocolTreeNode::Info, QStringLiteral("Info"));
        info->add(TProtocolTreeNode::Line, QStringLiteral("Name: ") + s.Name);
        info->add(TProtocolTreeNode::Line, QStringLiteral("Description: ") + s.Description);
        if (withFullPath)
            info->add(TProtocolTreeNode::Line, QStringLiteral("Full path: ") + s.FullPath);
        protocolsOfSpread.insert(key, node->add(TProtocolTreeNode::Protocols, QStringLiteral("Protocols")));
    }
    // Added even when no protocol lands there.
    TProtocolTreeNode* missing = root.add(TProtocolTreeNode::MissingSpread, QStringLiteral("Protocols missing spread"));
    for (const TKXData& p : protocols) {
        // usedSpreads is a comma list: "A.xml, b.xml" gives keys "a.xml" and "b.xml" after
        // trimming, so the protocol appears under both spreads; an unknown name files it under the
        // missing node.
        const QStringList used = p.usedSpreads.toLower().split(QLatin1Char(','));
        for (const QString& name : used) {
            TProtocolTreeNode* under = protocolsOfSpread.value(name.trimmed(), missing);
            addProtocolNode(*under, p, withFullPath);
        }
    }
}

void TProtocolHandlingModel::setInstrument(TProtocolInstrumentLink* link)
{
    // The old link's callbacks capture this model, so they are cleared before the link is
    // replaced.
    if (_link) {
        _link->xmlUpdated = nullptr;
        _link->percentDone = nullptr;
        _link->notice = nullptr;
    }
    _link = link;
    if (!_link)
        return;
    _link->xmlUpdated = [this](const QString& name, int percent) {
        // A percent of 0 stands for no active transfer.
        log << (percent != 0 ? name + QStringLiteral("  ") + QString::number(percent) + QLatin1Char('%')
                             : QStringLiteral("No XML Transfer active"));
    };
    // One progress line that follows the file, gone when the file ended.
    _link->percentDone = [this](int percent) {
        const QString line = QStringLiteral("Current file ") + QString::number(percent) + QStringLiteral("% done");
        // From 95% on the line is removed; below that it replaces the previous progress line, so
        // 10% then 50% leave one line reading 50%.
        if (percent >= 95)
            dropFileProgress();
        else if (!log.isEmpty() && log.last().startsWith(FileProgressStart))
            log.last() = line;
        else
            log << line;
    };
    _link->notice = [this](const QString& line) {
        // The progress line goes first so the notice is not followed by a stale percent; the next
        // percent then starts a new line below it.
        dropFileProgress();
        log << line;
    };
}

void TProtocolHandlingModel::buildComputerTree(const QString& folder)
{
    _computerFolder = folder;
    _filesOnComputer.clear();
    _computer = std::make_unique<TProtocolTreeNode>();
    _computer->kind = TProtocolTreeNode::Root;
    _computer->text = QStringLiteral("Spreads");

    QStringList files;
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& e : entries) {
        const QString name = e.fileName();
        // Top-level names must end in lower-case ".xml"; those in subfolders match in any case.
        if (e.isFile() && isXmlName(name, Qt::CaseSensitive)) {
            files << e.filePath();
            // Files of the folder itself count as present too: a download must not replace them.
            if (!_filesOnComputer.contains(name.toLower()))
                _filesOnComputer.insert(name.toLower(), AddTrailingPathDelimiter(folder));
        } else if (e.isDir() && !e.isSymLink() && !name.contains(QLatin1Char('.'))) {
            const QDir sub(e.filePath());
            const QFileInfoList subEntries = sub.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
            for (const QFileInfo& f : subEntries) {
                if (!isXmlName(f.fileName(), Qt::CaseInsensitive))
                    continue;
                files << f.filePath();
                const QString key = f.fileName().toLower();
                // The first folder met in name order keeps the entry for a name. Files enter the
                // map before being parsed, so an unreadable one still blocks a download of that
                // name.
                if (!_filesOnComputer.contains(key))
                    _filesOnComputer.insert(key, AddTrailingPathDelimiter(e.filePath()));
            }
        }
    }
    std::vector<TKXData> spreads;
    std::vector<TKXData> protocols;
    for (const QString& path : files) {
        TKXData s;
        // Files the XML reader rejects are left out of the tree.
        if (!readSpreadProtocolXml(path, s))
            continue;
        (s.isSpread ? spreads : protocols).push_back(s);
    }
    addFileTree(*_computer, spreads, protocols, true, true);
}

void TProtocolHandlingModel::buildInstrumentTree()
{
    _filesOnInstrument.clear();
    // A fresh empty tree replaces the old one even when the instrument is not connected.
    _instrument = std::make_unique<TProtocolTreeNode>();
    _instrument->kind = TProtocolTreeNode::Root;
    _instrument->text = QStringLiteral("Spreads");
    if (!_link || !_link->isConnected())
        return;
    std::vector<TKXData> spreads;
    std::vector<TKXData> protocols;
    // A listing that was stopped, or whose link was given up, ends there: its part of a list is no
    // list, and the second one would wait for the instrument again.
    const auto ended = [&] {
        const QString why = linkEndedReason();
        if (why.isEmpty())
            return false;
        log << why + QStringLiteral(" The files on the instrument were not listed.");
        spreads.clear();
        protocols.clear();
        _filesOnInstrument.clear();
        return true;
    };
    try {
        // The stop and give-up state is checked after each list request, since either can end a
        // request midway.
        const int nSpreads = _link->updateSpreadList();
        if (ended()) {
            addFileTree(*_instrument, spreads, protocols, false, false);
            return;
        }
        if (nSpreads <= 0)
            prompter().showMessage(QStringLiteral("No Spread Files"));
        for (int i = 0; i < nSpreads; ++i) {
            TKXData s = _link->spreadListRecord(i);
            log << QStringLiteral("%1: %2, %3").arg(i).arg(s.Filename, s.Name);
            _filesOnInstrument.insert(s.Filename.toLower(), s.Name);
            spreads.push_back(std::move(s));
        }
        const int nProtocols = _link->updateProtocolList();
        if (ended()) {
            addFileTree(*_instrument, spreads, protocols, false, false);
            return;
        }
        if (nProtocols <= 0)
            prompter().showMessage(QStringLiteral("No Spread Files"));
        for (int i = 0; i < nProtocols; ++i) {
            TKXData p = _link->protocolListRecord(i);
            _filesOnInstrument.insert(p.Filename.toLower(), p.Name);
            log << QStringLiteral("%1: %2, %3").arg(i).arg(p.Filename, p.Name);
            protocols.push_back(std::move(p));
        }
    } catch (const std::exception& e) {
        // A failure keeps the records listed so far, and those are then shown.
        log << QStringLiteral("Could not list the files on the instrument: ") + failureText(e);
    }
    addFileTree(*_instrument, spreads, protocols, false, false);
}

void TProtocolHandlingModel::toggleNodeCheck(TProtocolTreeNode* node)
{
    if (!node)
        return;
    // State 1 is unchecked and 2 checked; nodes in any other state do not toggle. Checking a
    // protocol also checks its spread, reached through the Protocols node, so the spread file
    // travels with it.
    if (node->state == 1) {
        node->state = 2;
        TProtocolTreeNode* protocolsNode = node->parent;
        if (protocolsNode && protocolsNode->kind == TProtocolTreeNode::Protocols && protocolsNode->parent
            && protocolsNode->parent->state == 1)
            protocolsNode->parent->state = 2;
    } else if (node->state == 2) {
        node->state = 1;
        // Unchecking a spread (a child of the root) unchecks every protocol filed under it.
        if (node->parent && node->parent->kind == TProtocolTreeNode::Root)
            if (TProtocolTreeNode* protocolsNode = node->child(TProtocolTreeNode::Protocols))
                for (const auto& p : protocolsNode->children)
                    if (p->state == 2)
                        p->state = 1;
    }
}

void TProtocolHandlingModel::clearLog()
{
    log.clear();
    // The counter changes on every clear, so a viewer can tell a new log from an appended one.
    ++logGeneration;
}

void TProtocolHandlingModel::dropFileProgress()
{
    if (!log.isEmpty() && log.last().startsWith(FileProgressStart))
        log.removeLast();
}

void TProtocolHandlingModel::runBusy(const std::function<void()>& work)
{
    if (busyChanged)
        busyChanged(true);
    // The guard runs even when work throws, so busyChanged(false) always follows
    // busyChanged(true).
    const auto done = qScopeGuard([this] {
        // A file that failed midway leaves no progress line behind.
        dropFileProgress();
        if (busyChanged)
            busyChanged(false);
    });
    work();
}

QString TProtocolHandlingModel::failureText(const std::exception& e) const
{
    // KXException carries its own message text; other exceptions give what() in the local 8-bit
    // encoding.
    if (const auto* kx = dynamic_cast<const KXException*>(&e))
        return kx->message();
    return QString::fromLocal8Bit(e.what());
}

QString TProtocolHandlingModel::linkEndedReason() const
{
    // A stop is reported before a given-up link; an empty result means the work can go on. _link
    // must be set.
    if (_link->stopped() || (_link->stopRequested && _link->stopRequested()))
        return QStringLiteral("Stopped.");
    if (_link->linkGivenUp())
        return QStringLiteral("The link to the instrument was given up.");
    return {};
}

bool TProtocolHandlingModel::transferEnded()
{
    // The same checks as linkEndedReason, worded for the files still waiting in a transfer.
    if (_link->stopped() || (_link->stopRequested && _link->stopRequested()))
        log << QStringLiteral("Stopped: the files after it were not transferred.");
    else if (_link->linkGivenUp())
        log << QStringLiteral("The link to the instrument was given up: the files after it were not transferred.");
    else
        return false;
    return true;
}

void TProtocolHandlingModel::transferToComputer(const QString& folder)
{
    if (!_instrument || !_link)
        return;
    // What the PC holds is known for the folder shown; files go to the folder of the path field.
    if (QDir::cleanPath(folder) != QDir::cleanPath(_computerFolder))
        buildComputerTree(folder);
    std::vector<TProtocolTreeNode*> nodes;
    _instrument->collect(nodes);
    // A protocol filed under two spreads is one file: it comes over once.
    QStringList checked;
    // Checked spreads and protocols both carry data; duplicates are found by exact file name.
    for (const TProtocolTreeNode* node : nodes)
        if (node->state == 2 && node->data && !checked.contains(node->data->Filename))
            checked << node->data->Filename;
    bool downloaded = false;
    for (qsizetype i = 0; i < checked.size(); ++i) {
        const QString remoteName = checked[i];
        // The lower-case key matches the map filled by buildComputerTree.
        if (_filesOnComputer.contains(remoteName.toLower())) {
            log << QStringLiteral("Not downloaded ") + remoteName + QStringLiteral(": the PC already holds it in ")
                       + _filesOnComputer.value(remoteName.toLower());
            continue;
        }
        // A false address check ends the whole transfer, not just this file.
        if (!_link->checkAndSetAddress())
            return;
        if (!QFileInfo(folder).isDir()) {
            prompter().showMessage(QStringLiteral("ERROR: The directory '") + folder
                                   + QStringLiteral("' does not exist! Please set target directory!"));
            return;
        }
        // The instrument's name is used as it is there; here it becomes one safe file name.
        const QString localName = PathSafety::toSafeComponent(remoteName);
        const QString localPath = AddTrailingPathDelimiter(folder) + localName;
        bool ok = false;
        runBusy([&] {
            try {
                ok = _link->getProtocolFileByName(remoteName, localPath);
            } catch (const std::exception& e) {
                dropFileProgress();
                log << failureText(e);
            }
        });
        log << (ok ? QStringLiteral("Success in downloading ") : QStringLiteral("Could not download ")) + remoteName
                   + QStringLiteral(" to ") + folder;
        if (ok) {
            _filesOnComputer.insert(remoteName.toLower(), AddTrailingPathDelimiter(folder));
            downloaded = true;
        }
        // Only a stop or a given-up link ends the loop, and then the remaining files are named as
        // not downloaded; other failures go on with the next file.
        if (!ok && transferEnded()) {
            for (const QString& left : checked.mid(i + 1))
                log << QStringLiteral("Not downloaded ") + left;
            break;
        }
    }
    // The tree is read again only when a file arrived.
    if (downloaded)
        buildComputerTree(folder);
}

void TProtocolHandlingModel::transferToInstrument(bool allowOverwrite)
{
    if (!_computer || !_link)
        return;
    std::vector<TProtocolTreeNode*> nodes;
    _computer->collect(nodes);
    // A protocol filed under two spreads is one file: it goes over once.
    std::vector<TKXData> checked;
    // Duplicates are found by full path, so two files of one name from different folders are both
    // sent.
    for (const TProtocolTreeNode* node : nodes)
        if (node->state == 2 && node->data
            && std::none_of(checked.begin(), checked.end(), [&](const TKXData& f) { return f.FullPath == node->data->FullPath; }))
            checked.push_back(*node->data);
    bool attempted = false;
    bool ended = false;
    int uploaded = 0;
    for (size_t i = 0; i < checked.size(); ++i) {
        const TKXData& file = checked[i];
        const QString path = file.FullPath;
        if (_filesOnInstrument.contains(file.Filename.toLower()) && !allowOverwrite) {
            log << QStringLiteral("Not uploaded ") + path + QStringLiteral(": the instrument already holds ")
                       + file.Filename + QStringLiteral(" and \"Allow overwrite\" is off");
            continue;
        }
        // A failed address check ends the loop. When earlier files were already attempted, the
        // instrument list is still read again below.
        if (!_link->checkAndSetAddress())
            break;
        // A missing source file is shown and passed over.
        if (!QFileInfo(path).isFile()) {
            prompter().showMessage(QStringLiteral("ERROR: The directory '") + path
                                   + QStringLiteral("' does not exist! Please set source directory!"));
            continue;
        }
        attempted = true;
        bool ok = false;
        runBusy([&] {
            try {
                ok = _link->putProtocolFileByName(path, allowOverwrite);
            } catch (const std::exception& e) {
                dropFileProgress();
                log << failureText(e);
            }
        });
        log << (ok ? QStringLiteral("Success in uploading ") : QStringLiteral("Could not upload ")) + path;
        uploaded += ok ? 1 : 0;
        if (!ok && transferEnded()) {
            for (size_t j = i + 1; j < checked.size(); ++j)
                log << QStringLiteral("Not uploaded ") + checked[j].FullPath;
            ended = true;
            break;
        }
    }
    if (attempted) {
        // Listing the folder again would wait for the instrument once more.
        if (ended)
            log << QStringLiteral("The instrument's list was not read again: it may not show the files uploaded.");
        else
            buildInstrumentTree();
        // The listing read again comes after the lines of each file: the outcome is said once more
        // below it, where the user looks, counting every file that was checked.
        log << QStringLiteral("%1 of %2 files uploaded.").arg(uploaded).arg(checked.size());
    }
}

void TProtocolHandlingModel::showFileAnalysis(const TKXData& summary)
{
    const QStringList lines = FileAnalysisLines(summary);
    // The log gets the lines plus a 39-dash separator. The box gets them joined, with a trailing
    // newline only for a protocol that is no spread.
    log << lines << QString(39, QLatin1Char('-'));
    QString box = lines.join(QLatin1Char('\n'));
    if (summary.isProtocol && !summary.isSpread)
        box += QLatin1Char('\n');
    prompter().showMessage(box);
}

void TProtocolHandlingModel::analyseComputerFile(const TProtocolTreeNode* node)
{
    if (!node || !node->data)
        return;
    if (!_summaryReader) {
        prompter().showMessage(QStringLiteral("The file cannot be analysed: the summary reader is not available."),
                               MessageKind::Error);
        return;
    }
    try {
        const QString text = ReadWholeTextFile(node->data->FullPath);
        TKXData s = _summaryReader(text, node->data->isSpread, node->data->isProtocol);
        // Name and path come from the node, overwriting what the summary reader returned.
        s.Filename = node->data->Filename;
        s.FullPath = node->data->FullPath;
        showFileAnalysis(s);
    } catch (const std::exception& e) {
        prompter().showMessage(failureText(e), MessageKind::Error);
    }
}

void TProtocolHandlingModel::analyseInstrumentFile(const TProtocolTreeNode* node)
{
    if (!node || !node->data || !_link)
        return;
    if (!_link->checkAndSetAddress())
        return;
    runBusy([&] {
        // The log is cleared inside runBusy, so it starts with this analysis.
        clearLog();
        log << QStringLiteral("Analysing ") + node->data->Filename + QStringLiteral("...");
        try {
            TKXData s = _link->updateXMLForFile(node->data->Filename);
            // Nothing was read: no summary to show, the log says why.
            if (const QString why = linkEndedReason(); !why.isEmpty()) {
                log << why + QStringLiteral(" ") + node->data->Filename + QStringLiteral(" was not analysed.");
                return;
            }
            if (s.Filename.isEmpty())
                s.Filename = node->data->Filename;
            showFileAnalysis(s);
        } catch (const std::exception& e) {
            log << QStringLiteral("Could not analyse ") + node->data->Filename + QStringLiteral(": ") + failureText(e);
        }
    });
}

void TProtocolHandlingModel::deleteComputerFile(const TProtocolTreeNode* node)
{
    if (!node || !node->data)
        return;
    // Copied because buildComputerTree destroys the tree this node belongs to.
    const TKXData file = *node->data;
    if (prompter().askYesNo(QStringLiteral("Confirm remove file ") + file.Filename) != PromptAnswer::Yes)
        return;
    if (!QFile::remove(file.FullPath)) {
        prompter().showMessage(QStringLiteral("Could not delete file ") + file.Filename);
        return;
    }
    buildComputerTree(_computerFolder);
}

void TProtocolHandlingModel::deleteInstrumentFile(const TProtocolTreeNode* node)
{
    if (!node || !node->data || !_link)
        return;
    const TKXData file = *node->data;
    if (prompter().askYesNo(QStringLiteral("Confirm remove file ") + file.Filename) != PromptAnswer::Yes)
        return;
    bool ok = false;
    try {
        // The node's isProtocol flag decides which delete request is sent.
        ok = file.isProtocol ? _link->deleteProtocolFileByName(file.Filename) : _link->deleteSpreadFileByName(file.Filename);
    } catch (const std::exception& e) {
        log << failureText(e);
    }
    log << (ok ? QStringLiteral("Deleted file '") + file.Filename + QStringLiteral("' from ") + _link->instrumentName()
               : QStringLiteral("Could not delete file ") + file.Filename);
    // A delete that was stopped, or whose link was given up, ends the command: listing the folder
    // again would wait for the instrument once more.
    if (const QString why = linkEndedReason(); !ok && !why.isEmpty()) {
        log << why + QStringLiteral(" The instrument's list was not read again.");
        return;
    }
    buildInstrumentTree();
}

QString TProtocolHandlingModel::dump(const TProtocolTreeNode* root)
{
    QString out;
    std::function<void(const TProtocolTreeNode*, int)> walk = [&](const TProtocolTreeNode* n, int depth) {
        // Two spaces per level, then "[ ] " for state 1, "[x] " for state 2 and nothing for other
        // states: a checked spread one level down reads "  [x] name".
        out += QString(depth * 2, QLatin1Char(' '));
        if (n->state == 1)
            out += QStringLiteral("[ ] ");
        else if (n->state == 2)
            out += QStringLiteral("[x] ");
        out += n->text + QLatin1Char('\n');
        for (const auto& c : n->children)
            walk(c.get(), depth + 1);
    };
    if (root)
        walk(root, 0);
    return out;
}
