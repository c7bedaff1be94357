// An SSH channel running the peer's SFTP subsystem, as a byte stream for SftpBatchDownload.
#pragma once

#include "instrument/SftpBatchDownload.h"

#include <libssh/libssh.h>
#include <memory>

class LibsshSftpChannel : public SftpStream {
public:
    LibsshSftpChannel() = default;
    ~LibsshSftpChannel() override;
    LibsshSftpChannel(const LibsshSftpChannel&) = delete;
    LibsshSftpChannel& operator=(const LibsshSftpChannel&) = delete;

    // Opens a channel of the session and starts the "sftp" subsystem; false with `error` set.
    bool open(ssh_session session, QString& error);
    // The last open failed because the peer refused the channel while the connection stayed up
    // (it allows fewer channels per connection than we asked for).
    bool openRefused() const { return _openRefused; }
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
    ssh_session _session = nullptr;
    ssh_channel _channel = nullptr;
    bool _openRefused = false;
    // Bytes read from the channel and not yet taken: [_takenTo, _readTo) of ReceiveWindow.
    std::unique_ptr<char[]> _received;
    qint64 _takenTo = 0;
    qint64 _readTo = 0;
};
