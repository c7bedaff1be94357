#include "instrument/link/LibsshWait.h"

#include <poll.h>

LibsshWait::LibsshWait(ssh_session session, std::function<bool()> abortRequested, int limitMs)
    : _session(session), _abortRequested(std::move(abortRequested)), _limitMs(limitMs)
{
    _waited.start();
}

bool LibsshWait::next()
{
    int slice = SliceMs;
    if (_limitMs > 0)
        slice = int(qBound<qint64>(0, qint64(_limitMs) - _waited.elapsed(), qint64(SliceMs)));
    const socket_t fd = ssh_get_fd(_session);
    pollfd watched{};
    watched.fd = fd;
    // Readable: the peer sent something (or closed). Writable only while the library holds bytes
    // the socket did not take yet: otherwise a connected socket would end every slice at once.
    watched.events = POLLIN;
    if ((ssh_get_poll_flags(_session) & SSH_WRITE_PENDING) != 0)
        watched.events |= POLLOUT;
    // Without a socket yet (the connection is being made) the slice is slept.
    ::poll(fd != SSH_INVALID_SOCKET ? &watched : nullptr, fd != SSH_INVALID_SOCKET ? 1 : 0, slice);
    if (_abortRequested && _abortRequested()) {
        _aborted = true;
        return false;
    }
    if (_limitMs > 0 && _waited.elapsed() >= _limitMs) {
        _timedOut = true;
        return false;
    }
    return true;
}
