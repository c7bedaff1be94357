// The SFTP component on libssh: files and folders of the instrument over one SSH connection.
#pragma once

#include "instrument/LibsshConnection.h"
#include "instrument/LibsshSftpChannel.h"
#include "instrument/SshComponents.h"

#include <QElapsedTimer>
#include <libssh/sftp.h>
#include <map>
#include <memory>

class LibsshSftp : public SftpComponent {
public:
    LibsshSftp();
    ~LibsshSftp() override;

    QString LastErrorText() const override { return _lastError; }
    LinkRefusal LastRefusal() const override { return _connection.refusal(); }
    int Connect(const QString& host, int port) override;
    int AuthenticatePw(const QString& login, const QString& password) override;
    int InitializeSftp() override;
    void Disconnect() override;

    QString OpenFile(const QString& path, const QString& access, const QString& disposition) override;
    QString ReadFileText(const QString& handle, qint64 count, const QString& charset) override;
    int UploadFile(const QString& handle, const QString& localPath) override;
    int DownloadFileByName(const QString& remotePath, const QString& localPath) override;
    // Keeps the requests of several files in flight at once on a channel of its own.
    void DownloadFiles(const std::vector<SftpDownload>& files, const DownloadDoneEvent& done) override;
    int RemoveFile(const QString& path) override;
    int CloseHandle(const QString& handle) override;
    qint64 GetFileSize64(const QString& path) override;
    std::optional<SftpPathInfo> LstatPath(const QString& path) override;
    bool LinkDropped() const override;
    QString OpenDir(const QString& path) override;
    std::optional<SftpDirListing> ReadDir(const QString& handle) override;

    // Whole-file text reads are refused above this size (a hostile peer cannot fill the memory).
    static constexpr qint64 MaxTextBytes = 64LL * 1024 * 1024;

private:
    bool ready();
    int fail(const QString& text);
    QString sftpErrorText(const QString& what) const;
    // Calls OnAbortCheck when a heartbeat has passed; true when the caller asked to abort.
    bool heartbeat();
    void percent(qint64 done, qint64 total, int& last);
    void closeAll();
    // The download channel, opened on first use; nullptr with the reason in _lastError.
    SftpBatchDownload* downloader();
    // Ends the SFTP session whose channel the downloads shared and left unusable.
    void dropSharedChannel();

    LibsshConnection _connection;
    // Downloads run on a channel of their own (after the connection: closed before it), or on
    // the session's own channel when the peer allows only one.
    LibsshSftpChannel _downloadChannel;
    bool _oneChannel = false;
    // The SFTP session was given up on a stream left unusable: only a new connection helps.
    bool _linkLost = false;
    std::unique_ptr<SftpBatchDownload> _downloader;
    sftp_session _sftp = nullptr;
    std::map<QString, sftp_file> _files;
    std::map<QString, sftp_dir> _dirs;
    quint64 _nextHandle = 1;
    QString _lastError;
    QElapsedTimer _sinceHeartbeat;
};
