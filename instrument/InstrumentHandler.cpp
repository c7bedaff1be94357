/*
 * Holds the instruments as shared pointers in list order, and one KXClass client on the given
 * components that serves every connection. Changes to what the list file holds go through
 * listChanged, which rebuilds the explorer nodes and then calls onListChanged. Changes of
 * connected state only call updateTreeView. load and replaceList read the list file and save
 * writes it, but save refuses a path that a failed read remembered in _unreadableListPath.
 */
#include "instrument/InstrumentHandler.h"

#include "common/AtomicFile.h"
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/UserPrompter.h"
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/InstrumentsFile.h"
#include "instrument/InternalInstrument.h"
#include "instrument/link/KnownHostsFile.h"
#include "instrument/KX_DataTransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TInstrumentHandler::TInstrumentHandler(SftpComponent* sftp, SshComponent* ssh)
    : _connector(std::make_unique<KXClass>(sftp, ssh))
{
    // With the client's own reporting and exceptions off, results are read back through
    // KXComm_isInitialized, KXComm_hostKeyRefused, KXComm_stopped and the last error text, and the
    // handler words the messages.
    _connector->setKXError_reportError(false);
    _connector->setKXError_verboseError(false);
    _connector->setKXError_raiseExceptionOnError(false);
}

TInstrumentHandler::~TInstrumentHandler() = default;

std::shared_ptr<TInternalInstrument> TInstrumentHandler::createInstrument(const QString& serialNumber)
{
    auto instrument = std::make_shared<TInternalInstrument>(serialNumber);
    _instruments.push_back(instrument);
    listChanged();
    return instrument;
}

void TInstrumentHandler::deleteInstrument(const std::shared_ptr<TInternalInstrument>& instrument)
{
    // A null pointer or one not in the list, such as a second delete of the same instrument, does
    // nothing: no key is forgotten and no change is signalled.
    if (!instrument || std::find(_instruments.begin(), _instruments.end(), instrument) == _instruments.end())
        return;
    // A view that shows the instrument keeps its own reference: it never reads a freed one.
    std::erase(_instruments, instrument);
    forgetHostKeys(*instrument);
    listChanged();
}

void TInstrumentHandler::forgetHostKeys(const TInternalInstrument& instrument)
{
    const QString file = InstrumentLinkSettings::knownHostsFile();
    QStringList addresses;
    for (const QString& address : {instrument.LastUsedIP(), instrument.CurrentIP()})
        if (!address.trimmed().isEmpty() && !addresses.contains(address.trimmed()))
            addresses << address.trimmed();
    for (const QString& address : addresses) {
        try {
            KnownHostsFile::removeHost(file, address);
        } catch (const KXException& e) {
            prompter().showMessage(QStringLiteral("The host key of the instrument at ") + address +
                                       QStringLiteral(" could not be forgotten: ") + e.message(),
                                   MessageKind::Warning);
        }
    }
}

// True only after the user agreed and the stored key was removed; every other path, including a
// file error shown as a warning, returns false so the caller makes no second attempt.
bool TInstrumentHandler::forgetUnusedHostKey(const QString& address)
{
    // A listed instrument that used the address is the way the changed-key message names: "Delete".
    for (const auto& instrument : _instruments)
        if (instrument->LastUsedIP().trimmed() == address || instrument->CurrentIP().trimmed() == address)
            return false;
    const QString file = InstrumentLinkSettings::knownHostsFile();
    try {
        // A new key the user declined leaves nothing stored: there is nothing to forget then.
        if (!KnownHostsFile::hasHost(file, address))
            return false;
        // Any answer but Yes leaves the key stored and returns false.
        if (prompter().askYesNo(QStringLiteral("No instrument in the list uses the address %1, so \"Delete\" cannot "
                                               "forget the key stored for it.\n\nForget that key now and connect "
                                               "again? You will be shown the instrument's new key and asked whether "
                                               "to trust it.")
                                    .arg(address),
                                QStringLiteral("Instrument key changed")) != PromptAnswer::Yes)
            return false;
        KnownHostsFile::removeHost(file, address);
    } catch (const KXException& e) {
        prompter().showMessage(QStringLiteral("The host key of the instrument at ") + address +
                                   QStringLiteral(" could not be forgotten: ") + e.message(),
                               MessageKind::Warning);
        return false;
    }
    return true;
}

void TInstrumentHandler::listChanged()
{
    // Nodes first, so the explorer shows the change even when saving it fails below.
    updateTreeView();
    if (!onListChanged)
        return;
    try {
        onListChanged();
    } catch (const KXException& e) {
        prompter().showMessage(QStringLiteral("The list of instruments could not be saved: ") + e.message(),
                               MessageKind::Error);
    } catch (const std::exception& e) {
        prompter().showMessage(QStringLiteral("The list of instruments could not be saved: ") +
                                   QString::fromLocal8Bit(e.what()),
                               MessageKind::Error);
    }
}

std::shared_ptr<TInternalInstrument> TInstrumentHandler::findInstrument(const QString& serial) const
{
    for (const auto& i : _instruments)
        if (i->SerialNumber() == serial)
            return i;
    return nullptr;
}

bool TInstrumentHandler::openConnection(const QString& address)
{
    // The one client serves every connection, so each open sets the host anew before initialising.
    _connector->setHostname(address);
    _connector->KXComm_initComm();
    return _connector->KXComm_isInitialized();
}

bool TInstrumentHandler::connectNewInstrument(const QString& IPadress)
{
    const QString address = TrimBlanks(IPadress).toString();
    // The second attempt is made only when the first failed on a refused host key and
    // forgetUnusedHostKey then removed the stored key. A key of a listed instrument is left for
    // Delete, so that case fails here.
    if (!openConnection(address) && !(_connector->KXComm_hostKeyRefused() && forgetUnusedHostKey(address) &&
                                       openConnection(address))) {
        // Why it failed, unless the user was told already (the host key) or stopped it.
        if (!_connector->KXComm_hostKeyRefused() && !_connector->KXComm_stopped())
            prompter().showMessage(QStringLiteral("Could not connect to an instrument at ") + address +
                                       QStringLiteral(":\n") + _connector->KXComm_lastErrorText().trimmed(),
                                   MessageKind::Error);
        return false;
    }
    QString error;
    // error receives the reason that is shown when the serial comes back empty; a stop by the user
    // during the read ends quietly just below.
    const QString serial = readInstrumentSerialNumber(*_connector, error);
    if (_connector->KXComm_stopped())
        return false;
    if (serial.isEmpty()) {
        // Without a serial number the instrument cannot be told apart from the others.
        prompter().showMessage(QStringLiteral("The serial number of the instrument at ") + address +
                                   QStringLiteral(" could not be read: ") + error,
                               MessageKind::Error);
        return false;
    }
    // A serial already listed is updated in place, so connecting the same instrument at another
    // address never adds a second entry.
    if (const auto known = findInstrument(serial)) {
        known->setConnectedIP(address);
    } else {
        auto instrument = std::make_shared<TInternalInstrument>(serial);
        instrument->setConnectedIP(address);
        _instruments.push_back(instrument);
    }
    // Called on both branches, so the list file is written after every successful new connection,
    // also for an instrument already listed.
    listChanged();
    return true;
}

bool TInstrumentHandler::connectInstrument(const std::shared_ptr<TInternalInstrument>& instrument,
                                           const QString& IPadress)
{
    if (!instrument)
        return false;
    // The last-used address is compared before and after connect: a change alters what the list
    // file holds and is saved, otherwise only the node image is redrawn. A failed connect signals
    // nothing.
    const QString lastUsed = instrument->LastUsedIP();
    const bool connected = instrument->connect(*_connector, TrimBlanks(IPadress).toString());
    if (connected && instrument->LastUsedIP() != lastUsed)
        listChanged();
    else if (connected)
        updateTreeView();
    return connected;
}

void TInstrumentHandler::disconnectInstrument(const std::shared_ptr<TInternalInstrument>& instrument)
{
    if (!instrument || !instrument->IsConnected())
        return;
    // Connected state is not in the list file (save writes only serial and last-used address), so
    // only the nodes are refreshed.
    instrument->setIsConnected(false);
    updateTreeView();
}

std::vector<TProjectTreeNode> TInstrumentHandler::instrumentNodes() const
{
    std::vector<TProjectTreeNode> nodes;
    nodes.reserve(_instruments.size());
    for (const auto& i : _instruments) {
        TProjectTreeNode node;
        node.caption = i->SerialNumber();
        node.imageIndex = i->IsConnected() ? ProjectTreeImages::InstrumentConnected
                                           : ProjectTreeImages::InstrumentDisconnected;
        node.data.nodeKind = nodeInstrument;
        node.data.nodeItem = i;
        nodes.push_back(std::move(node));
    }
    return nodes;
}

void TInstrumentHandler::updateTreeView()
{
    if (onNodesChanged)
        onNodesChanged();
}

bool TInstrumentHandler::save(const QString& directory, const QString& fileName)
{
    const QString path = AddTrailingPathDelimiter(directory) + fileName;
    // Compared in absolute form because _unreadableListPath is stored that way, so a relative
    // directory naming the same file is still caught.
    if (!_unreadableListPath.isEmpty() && QFileInfo(path).absoluteFilePath() == _unreadableListPath) {
        prompter().showMessage(QStringLiteral("The instrument list ") + path +
                                   QStringLiteral(" could not be read and is kept as it is."),
                               MessageKind::Warning);
        return false;
    }
    std::vector<TInstrumentListEntry> entries;
    entries.reserve(_instruments.size());
    for (const auto& i : _instruments)
        entries.push_back({i->SerialNumber(), i->LastUsedIP()});
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFileAtomically(path, writeInstrumentsXml(entries));
    return true;
}

bool TInstrumentHandler::load(const QString& fileName)
{
    return readInstrumentsFile(fileName);
}

void TInstrumentHandler::replaceList(const QString& fileName)
{
    // Clearing _unreadableListPath means a list the old folder could not read no longer blocks
    // saves; only a failed read of the new file can set it again.
    _instruments.clear();
    _unreadableListPath.clear();
    if (!fileName.isEmpty() && QFileInfo::exists(fileName))
        readInstrumentsFile(fileName);
    // Refreshed even when no file was read, so the explorer drops the old folder's instruments.
    updateTreeView();
}

bool TInstrumentHandler::readInstrumentsFile(const QString& path)
{
    const QFileInfo info(path);
    // A folder at the list path is remembered so save never tries to replace it; a missing file is
    // not remembered, so saving may create it.
    if (info.isDir()) {
        _unreadableListPath = info.absoluteFilePath();
        LogError(QStringLiteral("The instrument list is a folder, not a file: ") + path, ErrorCode::MalformedFile, true,
                 false);
        return false;
    }
    if (!info.isFile()) {
        LogError(QStringLiteral("Attempted to read a non-existant file: ") + path, ErrorCode::MissingFile, true, false);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Saving over a list that could not be read would lose its instruments.
        _unreadableListPath = info.absoluteFilePath();
        LogError(QStringLiteral("Cannot open file ") + path + QStringLiteral(": ") + file.errorString(),
                 ErrorCode::MissingFile, true, false);
        return false;
    }
    // On any status but Ok nothing is appended; only a not-well-formed document has its reason
    // printed on the debug output.
    const TInstrumentsXml xml = parseInstrumentsXml(file.readAll());
    if (xml.status != TInstrumentsXml::Ok) {
        _unreadableListPath = info.absoluteFilePath();
        if (xml.status == TInstrumentsXml::NotWellFormed)
            prompter().debugOutput(path + QStringLiteral(": ") + xml.reason);
        LogError(QStringLiteral("Malformed instrumentfile: ") + path, ErrorCode::MalformedFile, true, false);
        return false;
    }
    // Cleared only after a good parse, so saving to this path is allowed again.
    _unreadableListPath.clear();
    for (const TInstrumentListEntry& entry : xml.instruments) {
        // Each entry is added on its own: one whose instrument cannot be built is reported by
        // serial and skipped, and the rest still load.
        try {
            auto instrument = std::make_shared<TInternalInstrument>(entry.serialnumber);
            instrument->setLastUsedIP(entry.lastUsedIP);
            _instruments.push_back(std::move(instrument));
        } catch (const std::exception&) {
            prompter().showMessage(QStringLiteral("Instrument ") + entry.serialnumber +
                                   QStringLiteral(" was not added due to error."));
        }
    }
    updateTreeView();
    return true;
}
