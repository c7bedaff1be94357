/*
 * Forwards TCP connections from a listening socket to a fixed target on one background thread, and
 * delays each direction by the same fixed time. start binds the listener, creates an eventfd and
 * runs loop; stop signals the eventfd and joins the thread. Each round of loop first sends every
 * Pipe's chunks that are due and drops finished or failed connections. It then ppolls the wake fd,
 * the listener and both sockets of each Connection until the earliest due time, and queues what it
 * reads as Chunks stamped with now plus the delay.
 */
#include "bench/DelayRelay.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace kxbench {

namespace {

// Monotonic nanoseconds, e.g. 3 s and 5 ns give 3000000005; due times and ppoll timeouts are all
// taken from this clock.
long long nowNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// One recv's bytes, forwarded once `due` has passed; `written` counts what was already sent when
// the receiver took only part of it.
struct Chunk {
    long long due = 0;
    std::vector<char> bytes; // empty: the sender ended its side here
    size_t written = 0;
};

// One direction of a connection.
struct Pipe {
    int from = -1;
    int to = -1;
    std::deque<Chunk> queue;
    bool ended = false;   // `from` ended (its end is queued)
    bool done = false;    // the end was passed on to `to`
    bool blocked = false; // `to` took no more bytes: wait until it is writable
};

struct Connection {
    int client = -1;
    int server = -1;
    Pipe up;   // client to server
    Pipe down; // server to client
    bool failed = false;
    // The Connection owns both sockets, so dropping it from the loop's list, or never adding it,
    // closes them.
    ~Connection()
    {
        if (client >= 0)
            ::close(client);
        if (server >= 0)
            ::close(server);
    }
};

sockaddr_in addressOf(unsigned ip, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ip;
    a.sin_port = htons(quint16(port));
    return a;
}

void noDelay(int fd)
{
    // The relay's own sockets add no hold-up of their own: the delay is the one asked for.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Passes on every chunk that is due; false when the receiving side failed.
bool flush(Pipe& p, long long now)
{
    // Cleared on each call so a blocked pipe is tried again; it is set again only when send would
    // block, and then the loop polls `to` for POLLOUT instead of timing this pipe.
    p.blocked = false;
    while (!p.queue.empty() && p.queue.front().due <= now) {
        Chunk& c = p.queue.front();
        // An empty chunk is the end of `from`: once the delay has passed, the write side of `to`
        // is shut down and this direction counts as done.
        if (c.bytes.empty()) {
            ::shutdown(p.to, SHUT_WR);
            p.done = true;
            p.queue.pop_front();
            continue;
        }
        const ssize_t n = ::send(p.to, c.bytes.data() + c.written, c.bytes.size() - c.written, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                p.blocked = true;
                return true;
            }
            // On EINTR the chunk stays queued for the next round; any other error fails the
            // connection.
            return errno == EINTR;
        }
        c.written += size_t(n);
        if (c.written == c.bytes.size())
            p.queue.pop_front();
    }
    return true;
}

// Takes what `from` has and queues it; false when it failed.
bool take(Pipe& p, std::vector<char>& buffer, long long due)
{
    const ssize_t n = ::recv(p.from, buffer.data(), buffer.size(), 0);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    Chunk c;
    c.due = due;
    c.bytes.assign(buffer.data(), buffer.data() + n);
    p.queue.push_back(std::move(c));
    // When recv returns 0, an empty chunk is queued, so the end reaches the other side only after
    // the same delay as the data before it.
    p.ended = n == 0;
    return true;
}

} // namespace

DelayRelay::~DelayRelay() { stop(); }

bool DelayRelay::start(const QString& listenAddress, const QString& targetAddress, int port, int oneWayMs, QString& error)
{
    stop();
    in_addr listenIp{};
    in_addr targetIp{};
    if (::inet_pton(AF_INET, listenAddress.toLatin1().constData(), &listenIp) != 1
        || ::inet_pton(AF_INET, targetAddress.toLatin1().constData(), &targetIp) != 1) {
        error = QStringLiteral("not an IPv4 address");
        return false;
    }
    _target = targetIp.s_addr;
    _port = port;
    // e.g. 40 ms one way gives 40000000 ns and adds 80 ms to each round trip.
    _delayNs = oneWayMs * 1000000LL;
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in a = addressOf(listenIp.s_addr, port);
    if (_listener < 0 || ::bind(_listener, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(_listener, 16) != 0) {
        error = QStringLiteral("relay on %1:%2: %3").arg(listenAddress).arg(port).arg(QString::fromLocal8Bit(std::strerror(errno)));
        stop();
        return false;
    }
    _wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    _thread = std::thread([this] { loop(); });
    return true;
}

void DelayRelay::stop()
{
    // Writing 1 to the eventfd makes ppoll return; the descriptors are closed only after join, so
    // the thread never polls a closed one.
    if (_thread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(_wake, &one, sizeof one);
        _thread.join();
    }
    if (_listener >= 0)
        ::close(_listener);
    if (_wake >= 0)
        ::close(_wake);
    _listener = _wake = -1;
}

void DelayRelay::loop()
{
    std::vector<std::unique_ptr<Connection>> connections;
    std::vector<char> buffer(256 * 1024);
    std::vector<pollfd> fds;
    for (;;) {
        const long long now = nowNs();
        // The earliest due time of the pipes that can send now; -1 means nothing is queued and
        // ppoll waits with no timeout. Blocked pipes wait for POLLOUT instead.
        long long wakeAt = -1;
        for (auto& c : connections)
            for (Pipe* p : {&c->up, &c->down}) {
                if (!flush(*p, now))
                    c->failed = true;
                if (!p->blocked && !p->queue.empty() && (wakeAt < 0 || p->queue.front().due < wakeAt))
                    wakeAt = p->queue.front().due;
            }
        // Connections are removed before the poll set is built, so fds entries 2+2i and 3+2i stay
        // matched to connections[i].
        std::erase_if(connections, [](const auto& c) { return c->failed || (c->up.done && c->down.done); });

        fds.assign({pollfd{_wake, POLLIN, 0}, pollfd{_listener, POLLIN, 0}});
        for (auto& c : connections) {
            const auto events = [](const Pipe& in, const Pipe& out) {
                // An ended side is no longer read, and a side whose outgoing pipe is blocked is
                // watched for writability. The client takes up as its input and down as its
                // output; the server takes them the other way round.
                return short((in.ended ? 0 : POLLIN) | (out.blocked ? POLLOUT : 0));
            };
            fds.push_back(pollfd{c->client, events(c->up, c->down), 0});
            fds.push_back(pollfd{c->server, events(c->down, c->up), 0});
        }
        timespec timeout{};
        if (wakeAt >= 0) {
            // e.g. a chunk due at 1.050 s, seen at 1.020 s, gives a 30 ms timeout; an overdue
            // chunk gives zero.
            const long long wait = std::max(0LL, wakeAt - nowNs());
            timeout.tv_sec = wait / 1000000000LL;
            timeout.tv_nsec = wait % 1000000000LL;
        }
        if (::ppoll(fds.data(), fds.size(), wakeAt >= 0 ? &timeout : nullptr, nullptr) < 0 && errno != EINTR)
            return;
        // Any event on the wake fd ends the thread; returning destroys `connections` and closes
        // every relayed socket.
        if (fds[0].revents != 0)
            return;
        // Everything read in this round gets the same due time.
        const long long due = nowNs() + _delayNs;
        for (size_t i = 0; i < connections.size(); ++i) {
            Connection& c = *connections[i];
            const short fromClient = fds[2 + 2 * i].revents;
            const short fromServer = fds[3 + 2 * i].revents;
            if ((fromClient & (POLLIN | POLLHUP | POLLERR)) && !c.up.ended && !take(c.up, buffer, due))
                c.failed = true;
            if ((fromServer & (POLLIN | POLLHUP | POLLERR)) && !c.down.ended && !take(c.down, buffer, due))
                c.failed = true;
        }
        // New connections are appended after the revents scan, so they get poll entries only in
        // the next round.
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (client < 0)
                continue;
            auto c = std::make_unique<Connection>();
            c->client = client;
            // The server socket stays blocking until connect returns, so the loop waits here for
            // the target to accept before it serves anything else.
            c->server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in target = addressOf(_target, _port);
            if (c->server < 0 || ::connect(c->server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
                continue; // the client sees its connection closed
            ::fcntl(c->server, F_SETFL, O_NONBLOCK);
            noDelay(c->client);
            noDelay(c->server);
            c->up.from = c->down.to = c->client;
            c->down.from = c->up.to = c->server;
            connections.push_back(std::move(c));
        }
    }
}

} // namespace kxbench
