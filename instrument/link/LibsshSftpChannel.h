// An SSH channel running the peer's SFTP subsystem, as a byte stream for SftpBatchDownload.
#pragma once

#include "instrument/link/SftpBatchDownload.h"

#include <functional>
#include <libssh/libssh.h>
#include <memory>

class LibsshSftpChannel : public SftpStream {
public:
    LibsshSftpChannel() = default;
    ~LibsshSftpChannel() override;
    LibsshSftpChannel(const LibsshSftpChannel&) = delete;
    LibsshSftpChannel& operator=(const LibsshSftpChannel&) = delete;

    // The waits of opening the channel, starting SFTP and sending into a full window run in
    // slices: this is asked between them (true ends the wait, "Aborted"), and a wait in which the
    // peer does nothing for waitLimitMs ends it (the peer stopped answering).
    std::function<bool()> abortRequested;
    int waitLimitMs = 0;

    // Opens a channel of the session and starts the "sftp" subsystem; false with `error` set.
    bool open(ssh_session session, QString& error);
    // The last open failed because the peer refused the channel while the connection stayed up
    // (it allows fewer channels per connection than we asked for).
    bool openRefused() const { return _openRefused; }
    // The last open or send was given up: the caller aborted it, or the peer stopped answering.
    // An answer may still be owed on the connection.
    bool aborted() const { return _aborted; }
    bool peerWentSilent() const { return _silent; }
    void close();
    bool isOpen() const { return _channel != nullptr; }

    bool send(const QByteArray& bytes, QString& error) override;
    qint64 receive(char* buffer, qint64 capacity, int timeoutMs, QString& error) override;

    // What the peer may send ahead of what was taken: the library opens the channel's window only
    // as far as the read that waits asks for, so every wait asks for this much. Above the bytes
    // the download keeps asked for, so a long round trip is not cut into window-sized rounds.
    static constexpr qint64 ReceiveWindow = 8 * 1024 * 1024;

private:
    QString failure(const QString& what) const;
    // Calls `step` until it returns something other than `again`, waiting for the peer between
    // calls; its last result (`again` when the wait was given up: aborted() or peerWentSilent()).
    int untilDone(const std::function<int()>& step, int again);
    ssh_session _session = nullptr;
    ssh_channel _channel = nullptr;
    bool _openRefused = false;
    bool _aborted = false;
    bool _silent = false;
    // Bytes read from the channel and not yet taken: [_takenTo, _readTo) of ReceiveWindow.
    std::unique_ptr<char[]> _received;
    qint64 _takenTo = 0;
    qint64 _readTo = 0;
};
