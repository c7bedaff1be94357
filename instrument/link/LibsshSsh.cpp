/*
 * Runs commands on the peer over SSH. Connect and AuthenticatePw set up the shared connection,
 * OpenSessionChannel creates a session channel and gives it a number, SendReqExec starts a command
 * on it, and ChannelReadAndPoll or ChannelReceiveToClose collect its standard output into that
 * channel's record, the latter also waiting for the exit status. Most public calls begin with
 * begin(); failures leave their text in _lastError and return 0 or -1. Waits for the peer are
 * bounded by IdleTimeoutMs when set, otherwise by the connection's limit, and heartbeat runs the
 * caller's abort check between slices. GetReceivedText and GetChannelExitStatus read what was
 * collected.
 */
#include "instrument/link/LibsshSsh.h"

#include "instrument/link/LibsshWait.h"

#include <vector>

namespace {
constexpr int SliceMs = 100; // one wait for output; abort checks and time-outs are counted in these
}

LibsshSsh::LibsshSsh()
{
    // Started here so the first abort check is timed from construction.
    _sinceHeartbeat.start();
    // Connecting and logging in keep the caller's heartbeat too.
    _connection.abortRequested = [this] { return heartbeat(); };
}

LibsshSsh::~LibsshSsh() { Disconnect(); }

void LibsshSsh::freeChannels()
{
    // Each channel is closed and freed; clearing the map makes every old number invalid for find,
    // while _nextChannel keeps counting.
    for (auto& [number, c] : _channels) {
        if (c.channel != nullptr) {
            ssh_channel_close(c.channel);
            ssh_channel_free(c.channel);
        }
    }
    _channels.clear();
}

void LibsshSsh::Disconnect()
{
    freeChannels();
    _connection.close();
}

// Returning 0 lets callers whose failure value is 0 write `return fail(...)`; those returning -1
// use the comma operator instead.
int LibsshSsh::fail(const QString& text)
{
    _lastError = text;
    return 0;
}

LibsshSsh::Channel* LibsshSsh::find(int channel)
{
    auto it = _channels.find(channel);
    // A record without a library channel counts as invalid too.
    if (it == _channels.end() || it->second.channel == nullptr) {
        _lastError = QStringLiteral("Invalid channel %1").arg(channel);
        return nullptr;
    }
    return &it->second;
}

bool LibsshSsh::heartbeat()
{
    // When the abort check asks to stop, _stopped records it and true ends the wait under way.
    if (!runAbortCheck(OnAbortCheck, _sinceHeartbeat, HeartbeatMs))
        return false;
    _stopped = true;
    return true;
}

int LibsshSsh::Connect(const QString& host, int port)
{
    begin();
    // Channels of an earlier connection are freed before the connection is replaced.
    Disconnect();
    QString error;
    if (!_connection.connect(host, port, ConnectTimeoutMs, error))
        return fail(error);
    return 1;
}

int LibsshSsh::AuthenticatePw(const QString& login, const QString& password)
{
    begin();
    QString error;
    if (!_connection.authenticate(login, password, error))
        return fail(error);
    return 1;
}

int LibsshSsh::OpenSessionChannel()
{
    begin();
    // -1 is the failure value here, since any other result names a channel.
    if (!_connection.isAuthenticated()) {
        fail(QStringLiteral("Cannot open a channel: the connection is not open and authenticated"));
        return -1;
    }
    ssh_channel channel = ssh_channel_new(_connection.session());
    if (channel == nullptr) {
        fail(QStringLiteral("Could not open a channel: %1").arg(_connection.sessionError()));
        return -1;
    }
    // A given-up wait returns SSH_AGAIN with _lastError already set, so only other failures are
    // described here; the channel is freed in both cases.
    const int opened = untilDone([channel] { return ssh_channel_open_session(channel); });
    if (opened != SSH_OK) {
        if (opened != SSH_AGAIN)
            fail(QStringLiteral("Could not open a channel: %1").arg(_connection.sessionError()));
        ssh_channel_free(channel);
        return -1;
    }
    // A number is taken only after the channel opened.
    const int number = _nextChannel++;
    _channels[number].channel = channel;
    return number;
}

int LibsshSsh::SendReqExec(int channel, const QString& commandLine)
{
    begin();
    Channel* c = find(channel);
    if (c == nullptr)
        return 0;
    const QByteArray command = commandLine.toUtf8();
    // The command bytes live in a local QByteArray so they stay valid across repeated calls of the
    // step.
    const int started = untilDone([&] { return ssh_channel_request_exec(c->channel, command.constData()); });
    if (started == SSH_AGAIN)
        return 0;
    if (started != SSH_OK)
        return fail(QStringLiteral("Could not run the command: %1").arg(_connection.sessionError()));
    return 1;
}

int LibsshSsh::untilDone(const std::function<int()>& step)
{
    // The idle time-out bounds a wait for the peer when one is set; otherwise the connection's.
    LibsshWait wait(_connection.session(), [this] { return heartbeat(); },
                    IdleTimeoutMs > 0 ? IdleTimeoutMs : _connection.waitLimitMs());
    LibsshNonBlocking nonBlocking(_connection.session());
    int rc = SSH_AGAIN;
    while ((rc = step()) == SSH_AGAIN) {
        if (!wait.next()) {
            fail(wait.aborted() ? QStringLiteral("Aborted")
                                : QStringLiteral("The instrument stopped answering (nothing came for %1 s)")
                                      .arg(double(wait.limitMs()) / 1000.0));
            break;
        }
    }
    return rc;
}

// Takes what both streams hold without waiting: stream 0 (standard output) is kept, stream 1 is
// read and dropped. The total counts both streams, so error output alone is still progress; -1 on
// a failure or too much output.
int LibsshSsh::drain(Channel& c)
{
    char buffer[16384];
    int total = 0;
    for (int stream = 0; stream < 2; ++stream) {
        for (;;) {
            const int available = ssh_channel_poll(c.channel, stream);
            if (available == SSH_ERROR) {
                fail(QStringLiteral("The connection failed: %1").arg(_connection.sessionError()));
                return -1;
            }
            if (available <= 0)
                break;
            const int n = ssh_channel_read_nonblocking(c.channel, buffer, sizeof buffer, stream);
            if (n == SSH_ERROR) {
                fail(QStringLiteral("The connection failed: %1").arg(_connection.sessionError()));
                return -1;
            }
            if (n <= 0)
                break;
            total += n;
            if (stream == 0) {
                // Checked before appending, so the kept output never exceeds MaxOutputBytes.
                if (c.output.size() + n > MaxOutputBytes) {
                    fail(QStringLiteral("The command wrote more output than is accepted"));
                    return -1;
                }
                c.output.append(buffer, n);
            }
        }
    }
    return total;
}

int LibsshSsh::ChannelReadAndPoll(int channel, int milliseconds)
{
    begin();
    Channel* c = find(channel);
    if (c == nullptr)
        return -1;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // Returns as soon as either stream gave bytes; 0 at end of output or when the time passed,
        // and milliseconds <= 0 means no time limit.
        const int n = drain(*c);
        if (n != 0)
            return n;
        if (ssh_channel_is_eof(c->channel) || ssh_channel_is_closed(c->channel))
            return 0;
        if (milliseconds > 0 && waited.elapsed() >= milliseconds)
            return 0;
        if (heartbeat())
            return fail(QStringLiteral("Aborted")), -1;
        // Example: milliseconds 250 with 180 elapsed gives a 70 ms slice; qMax keeps at least 1
        // ms.
        const int slice = milliseconds > 0 ? int(qMin<qint64>(SliceMs, milliseconds - waited.elapsed())) : SliceMs;
        // Wait for either stream: a command that only writes error output must not stall.
        const int out = ssh_channel_poll_timeout(c->channel, qMax(slice, 1), 0);
        if (out == SSH_ERROR)
            return fail(QStringLiteral("The connection failed: %1").arg(_connection.sessionError())), -1;
    }
}

int LibsshSsh::ChannelSendClose(int channel)
{
    begin();
    Channel* c = find(channel);
    if (c == nullptr)
        return 0;
    // EOF is sent only while the channel is open; a closed channel counts as success.
    if (ssh_channel_is_open(c->channel) && ssh_channel_send_eof(c->channel) != SSH_OK)
        return fail(QStringLiteral("Could not close the channel: %1").arg(_connection.sessionError()));
    return 1;
}

int LibsshSsh::ChannelReceiveToClose(int channel)
{
    begin();
    Channel* c = find(channel);
    if (c == nullptr)
        return 0;
    QElapsedTimer idle;
    idle.start();
    // Any bytes restart the idle timer, so IdleTimeoutMs bounds silence, not the whole run.
    while (!ssh_channel_is_eof(c->channel) && !ssh_channel_is_closed(c->channel)) {
        const int n = drain(*c);
        if (n < 0)
            return 0;
        if (n > 0) {
            idle.restart();
            continue;
        }
        if (IdleTimeoutMs > 0 && idle.elapsed() >= IdleTimeoutMs)
            return fail(QStringLiteral("The command wrote nothing for %1 ms (idle time-out)").arg(IdleTimeoutMs));
        if (heartbeat())
            return fail(QStringLiteral("Aborted"));
        // Stdout is polled with a time-out; stderr is drained by the next drain().
        const int rc = ssh_channel_poll_timeout(c->channel, SliceMs, 0);
        if (rc == SSH_ERROR)
            return fail(QStringLiteral("The connection failed: %1").arg(_connection.sessionError()));
    }
    // Picks up bytes that arrived together with the end of output.
    if (drain(*c) < 0)
        return 0;
    // The exit status may come after the end of the output: it is waited for in slices too,
    // until the peer closes the channel (a command killed by a signal has none).
    ssh_session session = _connection.session();
    LibsshWait wait(session, [this] { return heartbeat(); }, IdleTimeoutMs > 0 ? IdleTimeoutMs : _connection.waitLimitMs());
    {
        LibsshNonBlocking nonBlocking(session);
        // -1 means no status yet; the loop also stops when the channel or the whole session has
        // closed.
        while ((c->exitStatus = ssh_channel_get_exit_status(c->channel)) == -1 && !ssh_channel_is_closed(c->channel)
               && (ssh_get_status(session) & (SSH_CLOSED | SSH_CLOSED_ERROR)) == 0)
            if (!wait.next())
                break;
    }
    // A time-out is not a failure: exitStatus stays -1 and 1 is returned.
    if (wait.aborted())
        return fail(QStringLiteral("Aborted"));
    // The record stays in the map, so output and exit status remain readable after the close.
    ssh_channel_close(c->channel);
    return 1;
}

QString LibsshSsh::GetReceivedText(int channel, const QString& charset)
{
    Q_UNUSED(charset);
    auto it = _channels.find(channel);
    // An unknown number gives empty text without touching _lastError.
    if (it == _channels.end())
        return {};
    return decodeAnsiText(it->second.output);
}

int LibsshSsh::GetChannelExitStatus(int channel)
{
    auto it = _channels.find(channel);
    // -1 for an unknown channel or when no exit status came.
    return it == _channels.end() ? -1 : it->second.exitStatus;
}
