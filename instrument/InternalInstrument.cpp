#include "instrument/InternalInstrument.h"

#include "common/MM_Common.h"
#include "common/UserPrompter.h"
#include "instrument/KX_DataTransfer.h"

#include <QFile>
#include <QTemporaryDir>

QString readInstrumentSerialNumber(KXClass& connector)
{
    // A private folder per read, removed with the file when done.
    QTemporaryDir folder;
    if (!folder.isValid())
        return {};
    if (!connector.downloadBrontavaneSerialNumberFile(folder.path()))
        return {};
    QFile file(folder.filePath(QStringLiteral("serialnumber.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // /etc/hostname is one short line; a bounded read keeps a hostile peer's file harmless.
    const QByteArray firstLine = file.readLine(4096);
    return TrimBlanks(QString::fromUtf8(firstLine)).toString();
}

void TInternalInstrument::setConnectedIP(const QString& IP)
{
    _isConnected = true;
    _currentIP = IP;
    _lastUsedIP = IP;
}

bool TInternalInstrument::checkSerialNumber(KXClass& connector) const
{
    return readInstrumentSerialNumber(connector) == _serialNumber;
}

bool TInternalInstrument::connect(KXClass& connector, const QString& IP)
{
    connector.setHostname(IP);
    connector.KXComm_initComm();
    if (!connector.KXComm_isInitialized()) {
        prompter().showMessage(_serialNumber + QStringLiteral(" failed to connect with IP: ") + IP);
        _currentIP.clear();
        _isConnected = false;
        return false;
    }
    if (checkSerialNumber(connector)) {
        prompter().showMessage(_serialNumber + QStringLiteral(" connected with IP: ") + IP);
        setConnectedIP(IP);
        return true;
    }
    prompter().showMessage(QStringLiteral("There is another instrument connected with IP: ") + IP);
    return false;
}
