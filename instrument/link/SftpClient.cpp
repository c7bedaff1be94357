/*
 * Sends SFTP requests over one stream and waits for their whole answers. handshake, call and
 * callTogether each send first and then pull answers through await. await keeps one byte buffer,
 * `_have` bytes long, and takeReply cuts one message at a time from its front. `_broken` is set
 * before every send and cleared only once every answer owed has come and matched its request, so
 * any early return leaves the stream unusable. `_silent`, `_aborted` and `_refused` record why it
 * was given up, and `_nextId` numbers every request sent.
 */
#include "instrument/link/SftpClient.h"

#include <QElapsedTimer>

#include <cstring>

using namespace sftpwire;

namespace {

// A wait is cut into slices so that the abort check (which keeps the window answering) and the
// idle time-out run while nothing comes.
constexpr int WaitSliceMs = 50;

} // namespace

// The largest length takeReply accepts plus its four-byte prefix: a buffer this full always holds
// a whole first message, so receive is never asked for zero bytes.
SftpClient::SftpClient(SftpStream& stream) : _stream(stream), _buffer(MaxMessageBytes + 4) {}

std::optional<Reply> SftpClient::await(QString& error, bool moreOwed)
{
    // Since the request until the answer begins, then since it began: a peer that trickles its
    // answer a byte at a time holds the call no longer than one that sends nothing.
    QElapsedTimer waited;
    waited.start();
    // Bytes left over from the answer before (callTogether) mean this answer has already begun, so
    // the clock already counts its end.
    bool begun = _have > 0;
    for (;;) {
        qsizetype used = 0;
        std::optional<Reply> reply = takeReply(_buffer.data(), _have, used, error);
        // takeReply gives nullopt with an empty error for a message not yet whole, and with an
        // error for one it refuses.
        if (!error.isEmpty()) {
            _refused = true;
            return std::nullopt;
        }
        if (reply) {
            // With one request out, anything behind its answer was never asked for.
            if (used != _have && !moreOwed) {
                error = reply->type == FXP_VERSION
                            ? QStringLiteral("the instrument's SFTP server sent more than its version at the start")
                            : QStringLiteral("the instrument answered a request that was not made");
                _refused = true;
                return std::nullopt;
            }
            // FXP_DATA points into `_buffer` without its own bytes, and the memmove below would
            // overwrite them, so it is copied first.
            reply->data = QByteArray(reply->data.constData(), reply->data.size());
            std::memmove(_buffer.data(), _buffer.data() + used, size_t(_have - used));
            _have -= used;
            return reply;
        }
        const qint64 n = _stream.receive(_buffer.data() + _have, qint64(_buffer.size()) - _have, WaitSliceMs, error);
        if (n < 0) {
            // A failed receive counts as silence only when the stream's own error says the peer
            // stopped answering.
            _silent = error.contains(SftpBatchDownload::StoppedAnswering);
            return std::nullopt;
        }
        if (n > 0 && !begun) {
            // The clock restarts at the first byte. With idleTimeoutMs 5000, a peer silent for 4 s
            // that then trickles fails 5 s after its first byte.
            begun = true;
            waited.restart();
        }
        _have += qsizetype(n);
        // Checked after each slice, so an abort waits at most about WaitSliceMs while nothing
        // arrives.
        if (abortRequested && abortRequested()) {
            _aborted = true;
            error = QStringLiteral("Aborted");
            return std::nullopt;
        }
        if (idleTimeoutMs > 0 && waited.elapsed() > idleTimeoutMs) {
            _silent = true;
            error = begun ? SftpBatchDownload::answerNotEnded(idleTimeoutMs) : SftpBatchDownload::stoppedAnswering(idleTimeoutMs);
            return std::nullopt;
        }
    }
}

bool SftpClient::handshake(QString& error)
{
    // Starts a fresh session: old bytes and reasons are dropped, and the stream stays broken
    // unless the version answer passes.
    _broken = true;
    _silent = _aborted = _refused = false;
    _have = 0;
    if (!_stream.send(init(), error)) {
        _silent = error.contains(SftpBatchDownload::StoppedAnswering);
        return false;
    }
    const std::optional<Reply> reply = await(error);
    if (!reply)
        return false;
    // takeReply reads the version word of FXP_VERSION into `id`.
    if (reply->type != FXP_VERSION || reply->id < 3) {
        error = QStringLiteral("the instrument's SFTP server does not speak version 3");
        _refused = true;
        return false;
    }
    _broken = false;
    return true;
}

std::optional<Reply> SftpClient::call(const std::function<QByteArray(quint32 id)>& message, QString& error)
{
    error.clear();
    if (_broken) {
        error = QStringLiteral("The SFTP connection is not usable");
        return std::nullopt;
    }
    // Stays set unless the answer comes.
    _broken = true;
    // Ids only grow. One used by a failed call is never sent again.
    const quint32 id = _nextId++;
    if (!_stream.send(message(id), error)) {
        _silent = error.contains(SftpBatchDownload::StoppedAnswering);
        return std::nullopt;
    }
    std::optional<Reply> reply = await(error);
    if (!reply)
        return std::nullopt;
    // With one request out, any other id answers nothing that was asked.
    if (reply->id != id || reply->type == FXP_VERSION) {
        error = QStringLiteral("the instrument answered a request that was not made");
        _refused = true;
        return std::nullopt;
    }
    _broken = false;
    return reply;
}

std::optional<std::vector<Reply>> SftpClient::callTogether(const std::vector<std::function<QByteArray(quint32 id)>>& messages,
                                                          QString& error)
{
    error.clear();
    if (_broken) {
        error = QStringLiteral("The SFTP connection is not usable");
        return std::nullopt;
    }
    _broken = true;
    const quint32 firstId = _nextId;
    QByteArray bytes;
    for (const auto& message : messages)
        bytes += message(_nextId++);
    if (!_stream.send(bytes, error)) {
        _silent = error.contains(SftpBatchDownload::StoppedAnswering);
        return std::nullopt;
    }
    // A peer may answer in any order; each request gets exactly one answer.
    std::vector<std::optional<Reply>> answers(messages.size());
    // With no messages, nothing is awaited and an empty vector comes back.
    for (size_t owed = messages.size(); owed > 0; --owed) {
        // While other answers are still owed, bytes behind this one belong to them.
        std::optional<Reply> reply = await(error, owed > 1);
        if (!reply)
            return std::nullopt;
        // Unsigned: with firstId 10 and three requests, id 12 gives index 2, while id 9 wraps to
        // 4294967295 and is refused. A second answer to the same id is refused too.
        const quint32 index = reply->id - firstId;
        if (reply->type == FXP_VERSION || index >= messages.size() || answers[index]) {
            error = QStringLiteral("the instrument answered a request that was not made");
            _refused = true;
            return std::nullopt;
        }
        answers[index] = std::move(reply);
    }
    _broken = false;
    std::vector<Reply> replies;
    replies.reserve(answers.size());
    // Each slot is filled, because each of the n answers above filled a different slot.
    for (std::optional<Reply>& answer : answers)
        replies.push_back(std::move(*answer));
    return replies;
}
