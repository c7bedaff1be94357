// The waits of a libssh session cut into slices, so that no step of the library holds the window.
#pragma once

#include <QElapsedTimer>
#include <functional>
#include <libssh/libssh.h>

// Between slices the caller's abort check runs (it keeps the window answering and takes "Stop")
// and the time limit is counted. Use with a session in non-blocking mode (LibsshNonBlocking):
//     while ((rc = ssh_connect(session)) == SSH_AGAIN)
//         if (!wait.next()) break;
class LibsshWait {
public:
    // The longest time the socket is waited for between two abort checks.
    static constexpr int SliceMs = 50;

    // `limitMs` bounds the wait (0: no bound); `abortRequested` may be empty.
    LibsshWait(ssh_session session, std::function<bool()> abortRequested, int limitMs);

    // Waits up to one slice for the session's socket, then asks the abort check. False when the
    // caller aborted or the limit passed: aborted() and timedOut() say which.
    bool next();
    // The peer did something: the limit counts from now.
    void restart() { _waited.restart(); }
    bool aborted() const { return _aborted; }
    bool timedOut() const { return _timedOut; }
    int limitMs() const { return _limitMs; }

private:
    ssh_session _session;
    std::function<bool()> _abortRequested;
    int _limitMs;
    QElapsedTimer _waited;
    bool _aborted = false;
    bool _timedOut = false;
};

// The session's calls return at once (SSH_AGAIN) while this lives; the earlier mode comes back after.
class LibsshNonBlocking {
public:
    explicit LibsshNonBlocking(ssh_session session) : _session(session), _wasBlocking(ssh_is_blocking(session) != 0)
    {
        ssh_set_blocking(_session, 0);
    }
    ~LibsshNonBlocking() { ssh_set_blocking(_session, _wasBlocking ? 1 : 0); }
    LibsshNonBlocking(const LibsshNonBlocking&) = delete;
    LibsshNonBlocking& operator=(const LibsshNonBlocking&) = delete;

private:
    ssh_session _session;
    bool _wasBlocking;
};
