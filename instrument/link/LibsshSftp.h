// The SFTP component on libssh: files and folders of the instrument over one SSH connection.
#pragma once

#include "instrument/link/LibsshConnection.h"
#include "instrument/link/LibsshSftpChannel.h"
#include "instrument/link/SftpClient.h"
#include "instrument/link/SshComponents.h"

#include <QElapsedTimer>
#include <functional>
#include <map>
#include <memory>

class LibsshSftp : public SftpComponent {
public:
    LibsshSftp();
    ~LibsshSftp() override;

    QString LastErrorText() const override { return _lastError; }
    LinkRefusal LastRefusal() const override { return _connection.refusal(); }
    bool LastCallStopped() const override { return _stopped; }
    int Connect(const QString& host, int port) override;
    int AuthenticatePw(const QString& login, const QString& password) override;
    int InitializeSftp() override;
    void Disconnect() override;

    QString OpenFile(const QString& path, const QString& access, const QString& disposition) override;
    QString OpenListedFile(const std::vector<QString>& chain, const QString& path, const SftpFileStamp& listed) override;
    QString ReadFileText(const QString& handle, qint64 count, const QString& charset) override;
    int UploadFile(const QString& handle, const QString& localPath) override;
    int DownloadFileByName(const QString& remotePath, const QString& localPath) override;
    // Keeps the requests of several files in flight at once on a channel of its own.
    void DownloadFiles(const std::vector<SftpDownload>& files, const DownloadDoneEvent& done) override;
    int RemoveFile(const QString& path) override;
    int CloseHandle(const QString& handle) override;
    qint64 GetFileSize64(const QString& path) override;
    std::optional<SftpPathInfo> LstatPath(const QString& path) override;
    std::optional<std::vector<SftpPathInfo>> LstatPaths(const std::vector<QString>& paths) override;
    std::optional<std::vector<SftpPathInfo>> OpenCheckedDir(const std::vector<QString>& chain, QString& handle) override;
    bool LinkDropped() const override;
    bool LinkGivenUp() const override { return _givenUp; }
    bool LinkGivenUpForARefusedAnswer() const override { return _givenUp && _lostToRefusal; }
    QString OpenDir(const QString& path) override;
    std::optional<SftpDirListing> ReadDir(const QString& handle) override;

    // Whole-file text reads are refused above this size (a hostile peer cannot fill the memory).
    static constexpr qint64 MaxTextBytes = 64LL * 1024 * 1024;

private:
    // A file or folder the peer opened for us, and where the next read of it starts.
    struct RemoteHandle {
        QByteArray handle;
        bool folder = false;
        quint64 offset = 0;
        bool checked = false; // a file's handle was found to be a regular file (and the listed one)
        std::optional<SftpFileStamp> listed; // what the file read through it must be
        QString path; // what was opened, for messages
    };

    // The SFTP session is usable; otherwise false with _lastError saying why. Every call on the
    // session starts here: a Stop of the call before is forgotten, a link a Stop gave up is not.
    bool ready();
    int fail(const QString& text);
    // One request of the SFTP session and its answer. nullopt with _lastError set ("<what>: why")
    // when no answer came: the link is then given up (an answer may still be owed).
    std::optional<sftpwire::Reply> request(const QString& what, const std::function<QByteArray(quint32 id)>& message);
    // Several requests sent at once and their answers in the order of the requests, as request() does.
    std::optional<std::vector<sftpwire::Reply>> requestTogether(const QString& what,
                                                                const std::vector<std::function<QByteArray(quint32 id)>>& messages);
    // LSTATs of every path and, when `open`, the OPENDIR of the last, sent at once.
    std::optional<std::vector<SftpPathInfo>> OpenCheckedDir(const std::vector<QString>& chain, QString& handle, bool open);
    // The LSTAT answer `reply` for path as LstatPath gives it.
    std::optional<SftpPathInfo> pathInfo(const QString& path, const sftpwire::Reply& reply);
    // The status answer `reply` is FX_OK; else false with _lastError set ("<what>: why").
    bool answeredOk(const QString& what, const sftpwire::Reply& reply);
    // `reply` is a handle (of any size, 0 bytes too) that no open file or folder holds; else false
    // with _lastError set ("<what>: why").
    // After a failed request: the link is lost, given up when a Stop or a silent peer ended it.
    void requestFailed(const QString& what, const QString& error);
    bool takeHandle(const QString& what, const sftpwire::Reply& reply);
    // Calls OnAbortCheck when a heartbeat has passed; true when the caller asked to abort.
    bool heartbeat();
    // How long the channels wait for a peer that does nothing: the idle time-out, else the
    // connection's bound.
    int waitLimitMs() const;
    void percent(qint64 done, qint64 total, int& last);
    void closeAll();
    // The download engine, opened on first use; nullptr with the reason in _lastError.
    SftpBatchDownload* downloader();
    // Ends the SFTP session on a stream left unusable: only a new connection helps. `givenUp`: it
    // was left because the peer went silent or the caller aborted, not because the link broke.
    void loseLink(const QString& reason, bool givenUp, bool refused = false);

    LibsshConnection _connection;
    // The session's own SFTP channel (after the connection: closed before it) and the requests on
    // it. Downloads run on a channel of their own, or on this one when the peer allows only one.
    LibsshSftpChannel _channel;
    std::unique_ptr<SftpClient> _client;
    LibsshSftpChannel _downloadChannel;
    bool _oneChannel = false;
    std::unique_ptr<SftpBatchDownload> _downloader;
    // The SFTP session was given up on a stream left unusable: only a new connection helps.
    bool _linkLost = false;
    bool _givenUp = false;
    bool _lostToStop = false; // given up because the caller aborted a call
    bool _lostToRefusal = false; // given up because an answer broke the protocol
    // The call under way (or the last one) was ended by the caller's abort check.
    bool _stopped = false;
    QString _lostReason;
    std::map<QString, RemoteHandle> _handles;
    quint64 _nextHandle = 1;
    QString _lastError;
    QElapsedTimer _sinceHeartbeat;
};
