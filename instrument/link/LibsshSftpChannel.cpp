/*
 * Carries the peer's SFTP subsystem over one SSH channel as a byte stream. open creates the
 * channel and starts "sftp", send writes every byte and waits while the peer's window is full, and
 * receive hands out bytes from a ReceiveWindow-sized buffer that is refilled with one channel read
 * at a time. Each wait for the peer runs in LibsshWait slices that consult abortRequested and
 * waitLimitMs, and _aborted/_silent record why a wait ended. The buffer exists only between open
 * and close; before open, or after close, send and receive fail with "connection lost".
 */
#include "instrument/link/LibsshSftpChannel.h"

#include "instrument/link/LibsshWait.h"

#include <cstring>

// Destruction closes and frees the library channel together with the object.
LibsshSftpChannel::~LibsshSftpChannel() { close(); }

QString LibsshSftpChannel::failure(const QString& what) const
{
    // The session's library error text is appended in parentheses; with no session or an empty
    // reason, `what` comes back unchanged.
    const QString reason = _session != nullptr ? QString::fromUtf8(ssh_get_error(_session)) : QString();
    return reason.isEmpty() ? what : QStringLiteral("%1 (%2)").arg(what, reason);
}

int LibsshSftpChannel::untilDone(const std::function<int()>& step, int again)
{
    LibsshWait wait(_session, abortRequested, waitLimitMs);
    LibsshNonBlocking nonBlocking(_session);
    int rc = again;
    // The step is called again each time it yields `again`; `again` is returned only when the wait
    // gave up, which tells callers apart a given-up wait from a library failure.
    while ((rc = step()) == again) {
        if (!wait.next()) {
            _aborted = wait.aborted();
            _silent = wait.timedOut();
            break;
        }
    }
    return rc;
}

bool LibsshSftpChannel::open(ssh_session session, QString& error)
{
    // Closing first releases a previous channel and its buffer; the flags are reset so
    // openRefused() and aborted() describe only this attempt.
    close();
    _openRefused = _aborted = _silent = false;
    _session = session;
    _channel = ssh_channel_new(session);
    if (_channel == nullptr) {
        error = failure(QStringLiteral("Could not open an SFTP channel"));
        return false;
    }
    // A wait given up: a peer that says nothing has not refused anything.
    const auto givenUp = [&] {
        error = _aborted ? QStringLiteral("Aborted")
                         : QStringLiteral("Could not start SFTP on a new channel: ") + SftpBatchDownload::StoppedAnswering
                               + QStringLiteral(" (nothing came for %1 s)").arg(double(waitLimitMs) / 1000.0);
        close();
        return false;
    };
    // The library keeps the pending request: each call goes on with it.
    const int opened = untilDone([this] { return ssh_channel_open_session(_channel); }, SSH_AGAIN);
    if (opened == SSH_AGAIN)
        return givenUp();
    if (opened != SSH_OK) {
        // A failure while the session is still connected counts as a refusal of the channel, not
        // as a dropped link.
        _openRefused = ssh_is_connected(session) != 0;
        error = failure(QStringLiteral("Could not start SFTP on a new channel"));
        close();
        return false;
    }
    const int started = untilDone([this] { return ssh_channel_request_subsystem(_channel, "sftp"); }, SSH_AGAIN);
    if (started == SSH_AGAIN)
        return givenUp();
    if (started != SSH_OK) {
        error = failure(QStringLiteral("Could not start SFTP on a new channel"));
        close();
        return false;
    }
    // The buffer is left uninitialised: only [_takenTo, _readTo) is ever copied out.
    _received = std::make_unique_for_overwrite<char[]>(ReceiveWindow);
    return true;
}

void LibsshSftpChannel::close()
{
    if (_channel != nullptr) {
        if (ssh_channel_is_open(_channel))
            ssh_channel_close(_channel);
        ssh_channel_free(_channel);
    }
    _channel = nullptr;
    _received.reset();
    // Emptying the read positions makes the next receive start with a fresh channel read.
    _takenTo = _readTo = 0;
}

bool LibsshSftpChannel::send(const QByteArray& bytes, QString& error)
{
    if (_channel == nullptr) {
        error = failure(QStringLiteral("connection lost"));
        return false;
    }
    _aborted = _silent = false;
    // A full window waits for the peer to take more: in slices, bounded by the time the peer
    // takes nothing.
    LibsshWait wait(_session, abortRequested, waitLimitMs);
    LibsshNonBlocking nonBlocking(_session);
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // A return of 0 means the window is full; each bit of progress restarts the wait, so the
        // limit counts only time in which nothing was taken.
        const int n = ssh_channel_write(_channel, bytes.constData() + sent, uint32_t(bytes.size() - sent));
        if (n == SSH_ERROR || n < 0) {
            error = failure(QStringLiteral("connection lost"));
            return false;
        }
        if (n > 0) {
            sent += n;
            wait.restart();
            continue;
        }
        if (!wait.next()) {
            _aborted = wait.aborted();
            _silent = wait.timedOut();
            error = _aborted ? QStringLiteral("Aborted")
                             : SftpBatchDownload::StoppedAnswering + QStringLiteral(" (it took no more of what was sent)");
            return false;
        }
    }
    return true;
}

qint64 LibsshSftpChannel::receive(char* buffer, qint64 capacity, int timeoutMs, QString& error)
{
    if (_channel == nullptr) {
        error = failure(QStringLiteral("connection lost"));
        return -1;
    }
    // The channel is read only when every buffered byte has been taken.
    if (_takenTo == _readTo) {
        // Error output is taken and dropped: left there it would fill the channel's window.
        char drop[4096];
        while (ssh_channel_poll(_channel, 1) > 0)
            if (ssh_channel_read_nonblocking(_channel, drop, sizeof drop, 1) <= 0)
                break;
        // A time-out gives 0 bytes and no error, so the caller gets 0 and may ask again.
        const int n = ssh_channel_read_timeout(_channel, _received.get(), uint32_t(ReceiveWindow), 0, timeoutMs);
        if (n == SSH_ERROR || n < 0) {
            error = failure(QStringLiteral("connection lost"));
            return -1;
        }
        // No bytes together with end-of-file means the server side ended.
        if (n == 0 && ssh_channel_is_eof(_channel)) {
            error = failure(QStringLiteral("the SFTP server ended"));
            return -1;
        }
        _takenTo = 0;
        _readTo = n;
    }
    // Example: 10000 bytes buffered, capacity 4096: 4096 are returned and 5904 stay for the next
    // calls.
    const qint64 n = qMin(capacity, _readTo - _takenTo);
    std::memcpy(buffer, _received.get() + _takenTo, size_t(n));
    _takenTo += n;
    return n;
}
