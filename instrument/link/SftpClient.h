// Single SFTP requests over a stream (stat, folders, small reads and writes), each answer awaited
// with the idle time-out and the caller's abort check, so that a silent peer never holds a call.
#pragma once

#include "instrument/link/SftpBatchDownload.h"
#include "instrument/link/SftpWire.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class SftpClient {
public:
    explicit SftpClient(SftpStream& stream);

    // A wait for the peer longer than this fails the call, and so does an answer that does not end
    // this long after it began (0: no limit).
    int idleTimeoutMs = 0;
    // Called while an answer is awaited; true ends the wait ("Aborted").
    std::function<bool()> abortRequested;

    // Agrees on version 3 with the peer; false with `error` set.
    bool handshake(QString& error);
    // Sends the request that `message` makes of the id it is given and returns its answer (FXP_DATA
    // holds its own copy). nullopt with `error` set when the stream failed, the peer sent nothing
    // for the idle time-out or the caller aborted: an answer may then still be owed, so the stream
    // is not used again (broken()).
    std::optional<sftpwire::Reply> call(const std::function<QByteArray(quint32 id)>& message, QString& error);
    // The requests sent at once and their answers, in the order of the requests: a round trip for
    // them all. nullopt as call() says.
    std::optional<std::vector<sftpwire::Reply>> callTogether(const std::vector<std::function<QByteArray(quint32 id)>>& messages,
                                                             QString& error);

    bool broken() const { return _broken; }
    // Why the stream was given up, when it was: the peer stopped answering, or the caller aborted.
    bool peerWentSilent() const { return _silent; }
    bool aborted() const { return _aborted; }
    // The stream was given up because an answer broke the protocol (one never asked for, one that
    // is no message): the peer is not trusted with more requests on it.
    bool answerRefused() const { return _refused; }

private:
    // Waits for one whole message; nullopt with `error` set as call() says. `moreOwed`: answers to
    // other requests may follow it in the buffer.
    std::optional<sftpwire::Reply> await(QString& error, bool moreOwed = false);

    SftpStream& _stream;
    std::vector<char> _buffer;
    qsizetype _have = 0;
    quint32 _nextId = 1;
    bool _broken = true; // until the handshake
    bool _silent = false;
    bool _aborted = false;
    bool _refused = false;
};
