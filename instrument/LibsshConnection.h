// One libssh connection: connect with the host-key check, password login, orderly close.
#pragma once

#include "instrument/SshComponents.h"

#include <QElapsedTimer>
#include <QString>
#include <libssh/libssh.h>

class LibsshConnection {
public:
    LibsshConnection() = default;
    ~LibsshConnection();
    LibsshConnection(const LibsshConnection&) = delete;
    LibsshConnection& operator=(const LibsshConnection&) = delete;

    // Closes an earlier connection, then connects and checks the peer's host key against the
    // program's own known-hosts file (an unknown key is shown and trusted only when the user
    // says so, and only once it is stored; a changed key is refused with one message that says
    // what to do). False with `error` set on any failure.
    bool connect(const QString& host, int port, int timeoutMs, QString& error);
    bool authenticate(const QString& login, const QString& password, QString& error);
    // The time-out of the library's own blocking waits (0: the library's default).
    void setTimeout(int milliseconds);
    void close();

    ssh_session session() const { return _session; }
    bool isConnected() const { return _session != nullptr && _connected; }
    bool isAuthenticated() const { return _authenticated; }
    // The connection was made and has gone since (the peer reset or closed it).
    bool dropped() const;
    // Why the last connect or authenticate failed, where the caller acts on it.
    LinkRefusal refusal() const { return _refusal; }
    QString sessionError() const;

private:
    ssh_session _session = nullptr;
    bool _connected = false;
    bool _authenticated = false;
    LinkRefusal _refusal = LinkRefusal::None;
};

// The text of raw bytes for "ansi": UTF-8 when valid, else Windows-1252.
QString decodeAnsiText(const QByteArray& bytes);

// The heartbeat of a component: calls `check` when `heartbeatMs` have passed since the last call
// (at every step for 0); true when it asked to abort.
bool runAbortCheck(const AbortCheckEvent& check, QElapsedTimer& sinceLast, int heartbeatMs);
