// An in-memory instrument behind the SSH/SFTP component interfaces: exact call sequences and
// failures on demand, without a network.
//
//   FakeInstrument kx;                      // files and folders by absolute path
//   kx.addFile("/media/hda1/projects/P/project.db", bytes);
//   FakeSftp sftp(kx); FakeSsh ssh(kx);     // hand these to KXClass / KXRemoteSHClass
//   kx.failPaths.insert("/some/path");      // opening or downloading that path fails
//   kx.calls                                // every component call as text ("OpenDir /x/", ...)
#pragma once

#include "instrument/link/SshComponents.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <map>
#include <set>

class FakeInstrument {
public:
    FakeInstrument();

    // Folders are made as needed; children are listed in the order they were added.
    void addFile(const QString& path, const QByteArray& bytes);
    void addDir(const QString& path);
    bool isDir(const QString& path) const;
    bool isFile(const QString& path) const;
    QByteArray file(const QString& path) const;
    void remove(const QString& path);

    QString host = QStringLiteral("kx.test");
    QString login = QStringLiteral("root");
    QString password = QStringLiteral("vesk");
    bool reachable = true;
    std::set<QString> failPaths;   // any open, listing, size or download of these fails
    // Lstat tells these are symbolic links while the listing shows folders: what a folder swapped
    // for a link after its listing looks like.
    std::set<QString> linkPaths;
    int dropConnectionAfterBytes = -1; // a download fails (connection lost) after this many bytes
    // Entries a folder's listing shows after its own: what a hostile peer may list (names no file
    // system holds, such as "", "/", "../x" or one with a NUL), by the folder's clean path.
    std::map<QString, std::vector<SftpDirEntry>> extraEntries;
    // Exec: the command line gives (stdout, exit status); the default prints nothing, status 0.
    std::function<std::pair<QByteArray, int>(const QString&)> exec;
    QStringList calls;

private:
    friend class FakeSftp;
    friend class FakeSsh;
    struct Node {
        bool dir = false;
        QByteArray data;
        QStringList children;
    };
    static QString clean(const QString& path);
    std::map<QString, Node> _nodes;
};

class FakeSftp : public SftpComponent {
public:
    explicit FakeSftp(FakeInstrument& instrument) : _kx(instrument) {}

    QString LastErrorText() const override { return _error; }
    int Connect(const QString& host, int port) override;
    int AuthenticatePw(const QString& login, const QString& password) override;
    int InitializeSftp() override;
    void Disconnect() override;
    QString OpenFile(const QString& path, const QString& access, const QString& disposition) override;
    QString ReadFileText(const QString& handle, qint64 count, const QString& charset) override;
    int UploadFile(const QString& handle, const QString& localPath) override;
    int DownloadFileByName(const QString& remotePath, const QString& localPath) override;
    int RemoveFile(const QString& path) override;
    int CloseHandle(const QString& handle) override;
    qint64 GetFileSize64(const QString& path) override;
    std::optional<SftpPathInfo> LstatPath(const QString& path) override;
    QString OpenDir(const QString& path) override;
    std::optional<SftpDirListing> ReadDir(const QString& handle) override;

    // Handles opened and not closed.
    int openHandles() const { return int(_handles.size()); }

private:
    int fail(const QString& text);
    bool ready();
    struct Handle {
        QString path;
        bool dir = false;
        bool write = false;
        qint64 position = 0;
    };
    FakeInstrument& _kx;
    QString _error;
    bool _connected = false;
    bool _authenticated = false;
    bool _initialized = false;
    std::map<QString, Handle> _handles;
    int _next = 1;
};

class FakeSsh : public SshComponent {
public:
    explicit FakeSsh(FakeInstrument& instrument) : _kx(instrument) {}

    QString LastErrorText() const override { return _error; }
    int Connect(const QString& host, int port) override;
    int AuthenticatePw(const QString& login, const QString& password) override;
    int OpenSessionChannel() override;
    int SendReqExec(int channel, const QString& commandLine) override;
    int ChannelReadAndPoll(int channel, int milliseconds) override;
    int ChannelSendClose(int channel) override;
    int ChannelReceiveToClose(int channel) override;
    QString GetReceivedText(int channel, const QString& charset) override;
    int GetChannelExitStatus(int channel) override;
    void Disconnect() override;

private:
    FakeInstrument& _kx;
    QString _error;
    bool _connected = false;
    bool _authenticated = false;
    std::map<int, std::pair<QByteArray, int>> _channels;
    int _next = 0;
};
