// One libssh connection: connect with the host-key check, password login, orderly close.
#pragma once

#include "instrument/link/SshComponents.h"

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <libssh/libssh.h>

class LibsshConnection {
public:
    LibsshConnection() = default;
    ~LibsshConnection();
    LibsshConnection(const LibsshConnection&) = delete;
    LibsshConnection& operator=(const LibsshConnection&) = delete;

    // Asked between the slices of every wait for the peer (connecting, the key exchange, the
    // login); true ends the wait ("Aborted").
    std::function<bool()> abortRequested;

    // Closes an earlier connection, then connects and checks the peer's host key against the
    // program's own known-hosts file (an unknown key is shown and trusted only when the user
    // says so, and only once it is stored; a changed key is refused with one message that says
    // what to do). False with `error` set on any failure. The wait for the peer is bounded by
    // timeoutMs, which also bounds the login's waits.
    bool connect(const QString& host, int port, int timeoutMs, QString& error);
    bool authenticate(const QString& login, const QString& password, QString& error);
    // The time-out of the waits for the peer (0: the library's default, no bound of ours).
    void setTimeout(int milliseconds);
    // The bound of a wait for the peer: the time-out set, else the library's default.
    int waitLimitMs() const { return _timeoutMs > 0 ? _timeoutMs : LibraryDefaultTimeoutMs; }
    static constexpr int LibraryDefaultTimeoutMs = 10000;
    void close();

    ssh_session session() const { return _session; }
    bool isConnected() const { return _session != nullptr && _connected; }
    bool isAuthenticated() const { return _authenticated; }
    // The connection was made and has gone since (the peer reset or closed it).
    bool dropped() const;
    // Why the last connect or authenticate failed, where the caller acts on it.
    LinkRefusal refusal() const { return _refusal; }
    // Why the last connect or authenticate failed (empty after a success): what a later step on
    // the link that was never made reports.
    QString failure() const { return _failure; }
    // The last connect or authenticate ended because abortRequested said so.
    bool aborted() const { return _aborted; }
    QString sessionError() const;

private:
    ssh_session _session = nullptr;
    bool _connected = false;
    bool _authenticated = false;
    LinkRefusal _refusal = LinkRefusal::None;
    int _timeoutMs = 0;
    QString _failure;
    bool _aborted = false;
};

// The text of raw bytes for "ansi": UTF-8 when valid, else Windows-1252.
QString decodeAnsiText(const QByteArray& bytes);

// The heartbeat of a component: calls `check` when `heartbeatMs` have passed since the last call
// (at every step for 0); true when it asked to abort.
bool runAbortCheck(const AbortCheckEvent& check, QElapsedTimer& sinceLast, int heartbeatMs);
