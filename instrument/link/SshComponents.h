// The SSH and SFTP component interfaces the instrument client talks through (libssh or a fake).
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

// Every call that returns a status returns 1 on success and 0 on failure; LastErrorText() then
// says why. Events run on the calling thread between network steps.
using AbortCheckEvent = std::function<void(bool& abort)>;
using PercentDoneEvent = std::function<void(int percent)>;
using NoticeEvent = std::function<void(const QString& line)>;

// Why the last Connect or AuthenticatePw failed, where a caller acts on the reason.
enum class LinkRefusal {
    None,     // it worked, or failed for another reason (LastErrorText says which)
    HostKey,  // the peer's host key was not trusted (changed, declined, or not stored); the user has been told
    Password, // the peer refused the login or the password
    Dropped,  // the connection went before the login ended (a peer keeps a login open only so long):
              // a new connection may take the same password
};

// What a listing or a look (READDIR, LSTAT) told of one file. A file read later is the one that
// was listed only when its open handle tells the same: a regular file of this size, with these
// permissions and this modification time where the listing gave them.
struct SftpFileStamp {
    qint64 size = -1; // -1: not told
    std::optional<quint32> permissions;
    std::optional<quint32> mtime;
};

class SftpListingBudget;

// One entry of a folder listing.
struct SftpDirEntry {
    QString name;
    QString type;  // "directory", "file", "symlink", "special" or "unknown"
    qint64 size = 0;
    SftpFileStamp stamp;
};

// What the peer tells of one path, links not followed.
struct SftpPathInfo {
    bool exists = false; // false: the peer said there is no such file
    QString type;        // as in SftpDirEntry
    qint64 size = 0;
    SftpFileStamp stamp;
};

// One file of a download of several: its path on the peer, the local path it goes to and, when a
// listing told it, what the file must be (else the component looks at the path first).
struct SftpDownload {
    SftpDownload(QString remote, QString local, std::optional<SftpFileStamp> listedFile = std::nullopt)
        : remotePath(std::move(remote)), localPath(std::move(local)), listed(std::move(listedFile))
    {
    }
    QString remotePath;
    QString localPath;
    std::optional<SftpFileStamp> listed;
};
// The end of one file of such a download: its index in the list and its status (1 on success).
using DownloadDoneEvent = std::function<void(size_t index, int status)>;

// A folder listing ("." and ".." included when the peer sends them).
struct SftpDirListing {
    std::vector<SftpDirEntry> entries;
    int NumFilesAndDirs() const { return int(entries.size()); }
};

class SftpComponent {
public:
    virtual ~SftpComponent() = default;

    // Period of OnAbortCheck during long calls (0: between every two steps), the connect time-out
    // and the idle time-out (milliseconds; an idle time-out of 0 waits without limit).
    int HeartbeatMs = 0;
    int ConnectTimeoutMs = 0;
    int IdleTimeoutMs = 0;

    // The bounds of the listing operation under way: every folder ReadDir reads counts against
    // them together. Set by the caller for the operation's length; without one, each ReadDir has
    // bounds of its own.
    SftpListingBudget* ListingBudget = nullptr;

    AbortCheckEvent OnAbortCheck;
    PercentDoneEvent OnPercentDone;
    // A line for the user about how the link works (it is slower than usual, say); no failure.
    NoticeEvent OnNotice;

    virtual QString LastErrorText() const = 0;
    virtual LinkRefusal LastRefusal() const { return LinkRefusal::None; }
    // The last call ended because OnAbortCheck asked to abort (the user's "Stop"), or could not run
    // because a Stop gave the link up before: an outcome of its own, not a failure to report. Set
    // where the abort check fires; the next call starts without it.
    virtual bool LastCallStopped() const { return false; }

    // Opens the connection; the peer's host key is checked before anything else is sent.
    // A second Connect first closes the old connection.
    virtual int Connect(const QString& host, int port) = 0;
    virtual int AuthenticatePw(const QString& login, const QString& password) = 0;
    virtual int InitializeSftp() = 0;
    virtual void Disconnect() = 0;

    // access "readOnly" or "writeOnly"; disposition "openExisting", "createTruncate" or
    // "createNew". The handle text is empty on failure.
    virtual QString OpenFile(const QString& path, const QString& access, const QString& disposition) = 0;
    // The text of the file from the handle's position, at most `count` bytes; "ansi" decodes UTF-8
    // and falls back to Windows-1252. Empty with LastErrorText set on failure; an empty file gives
    // an empty text with an empty LastErrorText.
    virtual QString ReadFileText(const QString& handle, qint64 count, const QString& charset) = 0;
    // Opens path to be read as the file a listing told of. The folders of `chain` are looked at in
    // the same batch as the OPEN (LSTAT, sent before it) and the file is opened only through plain
    // folders; ReadFileText through the handle takes bytes only when the handle's FSTAT tells the
    // listed file, and fails when the file ends before the listed size. Empty on failure.
    virtual QString OpenListedFile(const std::vector<QString>& chain, const QString& path, const SftpFileStamp& listed)
    {
        Q_UNUSED(listed);
        const std::optional<std::vector<SftpPathInfo>> folders = LstatPaths(chain);
        if (!folders)
            return {};
        for (const SftpPathInfo& folder : *folders)
            if (!folder.exists || folder.type != QLatin1String("directory"))
                return {};
        return OpenFile(path, QStringLiteral("readOnly"), QStringLiteral("openExisting"));
    }
    virtual int UploadFile(const QString& handle, const QString& localPath) = 0;
    // Downloads into a temporary file beside localPath that replaces it only when complete: a
    // failed download leaves no partial file and an older file as it was. Only a regular file is
    // fetched (a link, folder, device or FIFO is refused), and never past the size it announced.
    virtual int DownloadFileByName(const QString& remotePath, const QString& localPath) = 0;
    // Downloads every file as DownloadFileByName does; `done` runs once per file, in list order,
    // with LastErrorText() holding that file's failure. A component may keep several files in
    // flight at once; this one fetches them one after the other.
    virtual void DownloadFiles(const std::vector<SftpDownload>& files, const DownloadDoneEvent& done)
    {
        for (size_t i = 0; i < files.size(); ++i)
            done(i, DownloadFileByName(files[i].remotePath, files[i].localPath));
    }
    virtual int RemoveFile(const QString& path) = 0;
    virtual int CloseHandle(const QString& handle) = 0;
    // Size in bytes (links not followed), -1 on failure.
    virtual qint64 GetFileSize64(const QString& path) = 0;
    // What is at path; nullopt when the peer could not tell (LastErrorText says why): "no such
    // file" is an answer, not a failure.
    virtual std::optional<SftpPathInfo> LstatPath(const QString& path) = 0;
    // LstatPath of every path, asked at once where the component can (one round trip for all);
    // nullopt when the peer could not tell of one of them.
    virtual std::optional<std::vector<SftpPathInfo>> LstatPaths(const std::vector<QString>& paths)
    {
        std::vector<SftpPathInfo> infos;
        for (const QString& path : paths) {
            std::optional<SftpPathInfo> info = LstatPath(path);
            if (!info)
                return std::nullopt;
            infos.push_back(*info);
        }
        return infos;
    }
    // The folder chain[last] opened only when every path of chain is a plain folder: the LSTATs of
    // the chain and the OPENDIR of its last path go out at once where the component can, and a
    // handle opened through anything else is closed again. Returns the LSTATs (nullopt as
    // LstatPaths says); `handle` is the open folder, or empty (LastErrorText says why when every
    // path was a folder).
    virtual std::optional<std::vector<SftpPathInfo>> OpenCheckedDir(const std::vector<QString>& chain, QString& handle)
    {
        handle.clear();
        std::optional<std::vector<SftpPathInfo>> infos = LstatPaths(chain);
        if (!infos)
            return std::nullopt;
        for (const SftpPathInfo& info : *infos)
            if (!info.exists || info.type != QLatin1String("directory"))
                return infos;
        if (!chain.empty())
            handle = OpenDir(chain.back());
        return infos;
    }
    // The connection is gone (reset, closed or timed out): only a new Connect helps.
    virtual bool LinkDropped() const { return false; }
    // The connection was given up because the peer sent nothing for the idle time-out, the caller
    // aborted a call or an answer of the peer was refused (calls fail at once until the next
    // Connect): what is under way ends.
    virtual bool LinkGivenUp() const { return false; }
    // It was given up because an answer of the peer broke the protocol (and why, as LastErrorText
    // said of the call it ended).
    virtual bool LinkGivenUpForARefusedAnswer() const { return false; }
    virtual QString OpenDir(const QString& path) = 0;
    // The whole listing of an open folder; nullopt on failure.
    virtual std::optional<SftpDirListing> ReadDir(const QString& handle) = 0;
};

class SshComponent {
public:
    virtual ~SshComponent() = default;

    int HeartbeatMs = 0;
    int ConnectTimeoutMs = 5000;
    int IdleTimeoutMs = 0;

    AbortCheckEvent OnAbortCheck;

    virtual QString LastErrorText() const = 0;
    virtual LinkRefusal LastRefusal() const { return LinkRefusal::None; }
    // As SftpComponent::LastCallStopped says.
    virtual bool LastCallStopped() const { return false; }

    virtual int Connect(const QString& host, int port) = 0;
    virtual int AuthenticatePw(const QString& login, const QString& password) = 0;
    // A channel number, below 0 on failure.
    virtual int OpenSessionChannel() = 0;
    // Runs the command line without a terminal.
    virtual int SendReqExec(int channel, const QString& commandLine) = 0;
    // Waits up to `milliseconds` for output and takes what came: the number of bytes, -1 on failure.
    virtual int ChannelReadAndPoll(int channel, int milliseconds) = 0;
    // Tells the peer that nothing more will be sent.
    virtual int ChannelSendClose(int channel) = 0;
    // Takes the output until the command ends (an idle time-out above 0 limits the wait for each
    // piece); error output is read and dropped so that it never stalls the command.
    virtual int ChannelReceiveToClose(int channel) = 0;
    // The command's standard output received so far.
    virtual QString GetReceivedText(int channel, const QString& charset) = 0;
    // The command's exit status once it ended (ChannelReceiveToClose), -1 when not known.
    virtual int GetChannelExitStatus(int channel) = 0;
    virtual void Disconnect() = 0;
};
