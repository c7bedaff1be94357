#include "protocols/KXProtocolLink.h"

#include "common/KXException.h"
#include "common/PathSafety.h"
#include "instrument/KX_DataTransfer.h"
#include "instrument/InstrumentComponents.h"

namespace {

// The summary reader keeps the blanks the line writers put around element texts; the manager shows
// names and descriptions trimmed, as it does for the files on the PC.
TKXData trimmed(TKXData d)
{
    d.Name = d.Name.trimmed();
    d.Description = d.Description.trimmed();
    QStringList used = d.usedSpreads.split(QStringLiteral(","));
    for (QString& u : used)
        u = u.trimmed();
    d.usedSpreads = d.usedSpreads.isEmpty() ? QString() : used.join(QStringLiteral(", "));
    return d;
}

} // namespace

TKXProtocolLink::TKXProtocolLink(QString instrumentName, QString address, bool connected, SftpComponent* sftp,
                                 SshComponent* ssh)
    : _name(std::move(instrumentName)), _address(std::move(address)), _connected(connected)
{
    if (!sftp) {
        _ownSftp = makeSftpComponent();
        sftp = _ownSftp.get();
    }
    if (!ssh) {
        _ownSsh = makeSshComponent();
        ssh = _ownSsh.get();
    }
    _sftp = sftp;
    _ssh = ssh;
    _client = std::make_unique<KXClass>(_sftp, _ssh);
    // The manager's client reports and raises every failure; the manager logs it and goes on.
    _client->setKXError_reportError(true);
    _client->setKXError_verboseError(false);
    _client->setKXError_raiseExceptionOnError(true);
    _client->setHostname(_address);
    _client->XMLIsupdated = [this](KXClass*, const QString& name, int percent) {
        if (xmlUpdated)
            xmlUpdated(name, percent);
    };
    _client->LinkNotice = [this](KXClass*, const QString& line) {
        if (notice)
            notice(line);
    };
    _sftp->OnPercentDone = [this](int percent) {
        if (percentDone)
            percentDone(percent);
    };
    _sftp->OnAbortCheck = [this](bool& abort) {
        if (keepAlive)
            keepAlive();
        abort = stopRequested && stopRequested();
    };
    // The window answers (and takes "Stop") several times a second; the client keeps this.
    _sftp->HeartbeatMs = KeepAnsweringMs;
}

TKXProtocolLink::~TKXProtocolLink()
{
    _sftp->OnPercentDone = nullptr;
    _sftp->OnAbortCheck = nullptr;
    _client.reset();
}

bool TKXProtocolLink::checkAndSetAddress()
{
    if (addressCheck && !addressCheck())
        return false;
    _client->setHostname(_address);
    return true;
}

bool TKXProtocolLink::linkGivenUp() const
{
    return _sftp->LinkGivenUp();
}

bool TKXProtocolLink::stopped() const
{
    return _client->KXComm_stopped();
}

void TKXProtocolLink::ensureSession()
{
    _client->setHostname(_address);
    // A link an earlier command gave up (the instrument went silent, or the user stopped it) is
    // made again for this one.
    if (!_client->KXComm_isInitialized() || _sftp->LinkDropped())
        _client->KXComm_initComm();
}

int TKXProtocolLink::updateSpreadList()
{
    // The tree needs names and used spreads only; the spreads' full analysis is left off.
    _client->setKXSpread_analyzeSpreads(false);
    return _client->KXSpread_updateSpreadList();
}

TKXData TKXProtocolLink::spreadListRecord(int index)
{
    return trimmed(_client->KXSpread_getSpreadListRecord(index));
}

int TKXProtocolLink::updateProtocolList()
{
    return _client->KXProtocol_updateProtocolList();
}

TKXData TKXProtocolLink::protocolListRecord(int index)
{
    return trimmed(_client->KXProtocol_getProtocolListRecord(index));
}

bool TKXProtocolLink::getProtocolFileByName(const QString& remoteName, const QString& localPath)
{
    // The name exactly as the instrument listed it: a name of its own folder, nothing else.
    if (!PathSafety::isSafeComponent(remoteName))
        throw KXException(QStringLiteral("Not a file name of the instrument's protocol folder: ") + remoteName);
    ensureSession();
    // The client's own download looks at the folder with the file and reads only the file it saw.
    return _client->KXProtocol_downloadProtocolFile(remoteName, localPath);
}

bool TKXProtocolLink::putProtocolFileByName(const QString& localPath, bool allowOverwrite)
{
    return _client->KXProtocol_putProtocolFileByName(localPath, allowOverwrite);
}

bool TKXProtocolLink::removeByName(const QString& remoteName)
{
    if (!PathSafety::isSafeComponent(remoteName))
        throw KXException(QStringLiteral("Not a file name of the instrument's protocol folder: ") + remoteName);
    ensureSession();
    // The client's removal looks at the folder first: nothing is removed through a link.
    return _client->KXProtocol_deleteProtocolFileByName(remoteName);
}

bool TKXProtocolLink::deleteProtocolFileByName(const QString& remoteName)
{
    return removeByName(remoteName);
}

bool TKXProtocolLink::deleteSpreadFileByName(const QString& remoteName)
{
    return removeByName(remoteName);
}

TKXData TKXProtocolLink::updateXMLForFile(const QString& remoteName)
{
    return trimmed(_client->KXXML_updateXMLForFile(remoteName));
}

TKXData ReadKXSummary(const QString& text, bool spread, bool protocol)
{
    KXXMLClass reader;
    reader.setFullSpread(spread);
    reader.setFullProtocol(protocol);
    reader.setXmlString(text);
    reader.parse();
    return trimmed(reader.parsed());
}
