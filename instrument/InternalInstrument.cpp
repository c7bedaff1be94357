#include "instrument/InternalInstrument.h"

#include "common/MM_Common.h"
#include "common/UserPrompter.h"
#include "instrument/KX_DataTransfer.h"

#include <QFile>
#include <QTemporaryDir>

QString readInstrumentSerialNumber(KXClass& connector, QString& error)
{
    // A private folder per read, removed with the file when done.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        error = QStringLiteral("no temporary folder could be made: ") + folder.errorString();
        return {};
    }
    if (!connector.downloadBrontavaneSerialNumberFile(folder.path())) {
        error = QStringLiteral("the file ") + KXClass::HostnameFile + QStringLiteral(" could not be downloaded");
        if (const QString reason = connector.KXComm_lastErrorText(); !reason.isEmpty())
            error += QStringLiteral(": ") + reason;
        return {};
    }
    QFile file(folder.filePath(QStringLiteral("serialnumber.txt")));
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("the downloaded copy of ") + KXClass::HostnameFile +
                QStringLiteral(" could not be opened: ") + file.errorString();
        return {};
    }
    // /etc/hostname is one short line; a bounded read keeps a hostile peer's file harmless.
    const QByteArray firstLine = file.readLine(4096);
    const QString serial = TrimBlanks(QString::fromUtf8(firstLine)).toString();
    if (serial.isEmpty())
        error = KXClass::HostnameFile + QStringLiteral(" on the instrument holds no serial number");
    return serial;
}

void TInternalInstrument::setConnectedIP(const QString& IP)
{
    _isConnected = true;
    _currentIP = IP;
    _lastUsedIP = IP;
}

bool TInternalInstrument::connect(KXClass& connector, const QString& IP)
{
    connector.setHostname(IP);
    connector.KXComm_initComm();
    if (!connector.KXComm_isInitialized()) {
        // A refused host key has been explained in its own message; a second box says nothing new.
        // A connection the user stopped failed nothing: no box.
        if (!connector.KXComm_hostKeyRefused() && !connector.KXComm_stopped()) {
            const QString reason = connector.KXComm_lastErrorText().trimmed();
            prompter().showMessage(_serialNumber + QStringLiteral(" failed to connect with IP: ") + IP +
                                   (reason.isEmpty() ? QString() : QStringLiteral("\n") + reason));
        }
        _currentIP.clear();
        _isConnected = false;
        return false;
    }
    QString error;
    const QString serial = readInstrumentSerialNumber(connector, error);
    if (connector.KXComm_stopped())
        return false;
    if (serial.isEmpty()) {
        // Not "another instrument": which instrument answers is not known.
        prompter().showMessage(QStringLiteral("The serial number of the instrument at ") + IP +
                                   QStringLiteral(" could not be read: ") + error,
                               MessageKind::Error);
        return false;
    }
    // An instrument stored without a serial number matches no instrument.
    if (!_serialNumber.isEmpty() && serial == _serialNumber) {
        prompter().showMessage(_serialNumber + QStringLiteral(" connected with IP: ") + IP);
        setConnectedIP(IP);
        return true;
    }
    prompter().showMessage(QStringLiteral("There is another instrument connected with IP: ") + IP);
    return false;
}
