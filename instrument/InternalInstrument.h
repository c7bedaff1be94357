// One known instrument: its serial number, whether it is connected, and its addresses.
#pragma once

#include <QString>

class KXClass;

class TInternalInstrument {
public:
    explicit TInternalInstrument(const QString& SerialNumber) : _serialNumber(SerialNumber) {}

    QString SerialNumber() const { return _serialNumber; }
    void setSerialNumber(const QString& serial) { _serialNumber = serial; }
    bool IsConnected() const { return _isConnected; }
    void setIsConnected(bool connected) { _isConnected = connected; }
    QString CurrentIP() const { return _currentIP; }
    QString LastUsedIP() const { return _lastUsedIP; }
    void setLastUsedIP(const QString& ip) { _lastUsedIP = ip; }

    QString getName() const { return _serialNumber; }
    // Connected at IP: the current and the last used address become IP.
    void setConnectedIP(const QString& IP);
    // Connects the client to IP and checks that the instrument there has this serial number; says
    // the outcome in a message box, with the reason of a failure (none of its own when the user was
    // told already, as for a refused host key, nor when the user stopped it: the client's
    // KXComm_stopped() says so). False (and nothing changed) when another instrument answers or
    // its serial number cannot be read.
    bool connect(KXClass& connector, const QString& IP);

private:
    QString _serialNumber;
    bool _isConnected = false;
    QString _currentIP;
    QString _lastUsedIP;
};

// The serial number of the instrument the client is connected to: the first line of its
// "/etc/hostname", blanks and control characters trimmed. Empty with `error` saying why when it
// could not be read or is empty (an empty serial number identifies no instrument).
QString readInstrumentSerialNumber(KXClass& connector, QString& error);
