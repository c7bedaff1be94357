// The client of one instrument: SFTP session, folder and project listings, transfers, XML summaries.
//
// Every call runs on the calling (GUI) thread; the components' OnAbortCheck keeps the window
// painted meanwhile. Failures go through reportError, whose three switches the creator sets:
// report (a message box through the prompter: the text when verbose, else "Error") and raise
// (a KXException carrying the text). Component failures go through checkResult with the
// component's own LastErrorText. An operation the user stopped (the components' abort check)
// reports and raises nothing: KXComm_stopped() says so, and the caller says that it stopped.
#pragma once

#include "instrument/KXXML.h"
#include "instrument/link/SshComponents.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class KXClass;

using TOnXMLUpdate = std::function<void(KXClass* Sender, const QString& FileName, int Percentage)>;
using TOnProjectListUpdate = std::function<void(KXClass* Sender, const QString& FileName, int Percentage)>;
using TOnDataFileUpdate = std::function<void(KXClass* Sender, const QString& FileName, int Percentage)>;
using TOnRawDataFileUpdateEvent = std::function<void(KXClass* Sender, const QString& text, int Percentage)>;
using TOnLinkNotice = std::function<void(KXClass* Sender, const QString& line)>;
// A raw-data file that did not arrive: its name as the instrument listed it and why.
using TOnRawDataFileFailedEvent = std::function<void(KXClass* Sender, const QString& name, const QString& reason)>;

// One entry of a folder listing.
struct TKXFileData {
    QString pathInKX;       // a folder: its path with a trailing "/"; a file: the listed folder
    QString ProjectName;    // never set
    QString DatatypeString; // the entry's type text ("directory" for a folder)
    bool isDirectory = false; // never set
    bool isPlainFile = false;
    qint64 Size = 0;
    QString filenameInKX;   // a file's whole name; empty for a folder
    SftpFileStamp stamp;    // what the listing told of the entry, for a later read to be checked against
};

// One project on the instrument.
struct TKXProjdirData {
    QString pathInKX;       // the project folder with a trailing "/"
    QString ProjectName;    // the text of project_name.txt, at most MaxProjectNameBytes of it
    bool ProjectNameTooLong = false; // project_name.txt holds more than MaxProjectNameBytes
    QString dbFile;         // remote path of project.db
    qint64 sizeOfDB = 0;
    qint64 totalSizeOfDataFiles = 0; // every raw-data file below RawData/, counted once
    int NDataFiles = 0;
    // Why the raw-data files could not be counted (the count above then says nothing); empty when
    // they were, or were not asked for.
    QString RawFilesUnreadable;
    QStringList files;      // their names
    std::vector<qint64> filesizes;
};

// One folder of raw-data files: its own files (not those of its subfolders).
struct TKXDataSubDirData {
    QString DirectoryName; // remote folder path
    int NumberOfFilesTotal = 0;
    int NumberOfFilesTxt = 0;
    QStringList TxtFileList;
    QStringList AllFileList;
    std::vector<SftpFileStamp> AllFileStamps; // what the listing told of each name of AllFileList
};

// The raw-data folders of one project: RawData/ itself when it holds files, then every folder
// below it (at any depth). NumberOfSubdirs is their number, -1 when RawData/ could not be read.
struct TKXDatadirData {
    int NumberOfSubdirs = 0;
    std::vector<TKXDataSubDirData> SubdirList;
    // Entries the walk left out because they are no files (devices, FIFOs, sockets): the raw data
    // on the PC cannot be complete.
    int NumberOfFilesLeftOut = 0;
};

class KXClass {
public:
    // The components are not owned; without an SFTP component the client makes its own on the
    // first KXComm_initComm.
    KXClass(SftpComponent* Insftp, SshComponent* Inssh);
    ~KXClass();
    KXClass(const KXClass&) = delete;
    KXClass& operator=(const KXClass&) = delete;

    // The instrument's fixed folders.
    static const QString ProjectsFolder;  // "/media/hda1/projects/"
    static const QString ProtocolsFolder; // "/home/root/protocols/"
    static const QString UpdatesFolder;   // "/updates/"
    static const QString HostnameFile;    // "/etc/hostname"

    // Properties.
    QString KXC_Version() const { return prVersion; }
    bool KXError_reportError() const { return prReportError; }
    void setKXError_reportError(bool on) { prReportError = on; }
    bool KXError_verboseError() const { return prVerboseError; }
    void setKXError_verboseError(bool on) { prVerboseError = on; }
    bool KXError_raiseExceptionOnError() const { return prRaiseExceptionOnError; }
    void setKXError_raiseExceptionOnError(bool on) { prRaiseExceptionOnError = on; }
    bool KXProtocol_analyzeProtocols() const { return prAnalyzeProto; }
    void setKXProtocol_analyzeProtocols(bool on) { prAnalyzeProto = on; }
    bool KXSpread_analyzeSpreads() const { return prAnalyzeSpread; }
    void setKXSpread_analyzeSpreads(bool on) { prAnalyzeSpread = on; }
    bool KXComm_isInitialized() const { return prInitialized; }
    // The last KXComm_initComm failed because the instrument's host key was not trusted; the user
    // has been told why, and callers show no message of their own.
    bool KXComm_hostKeyRefused() const { return prHostKeyRefused; }
    // The SFTP component's text of its last failure.
    QString KXComm_lastErrorText() const;
    // The last operation (or KXComm_initComm) ended because the user stopped it: a wait of it was
    // stopped, or it could not go on on a link a Stop gave up. Cleared when the next one starts.
    bool KXComm_stopped() const { return prStopped; }
    int ConnectTimeoutValue() const { return prConnectTimeout; }
    int IdleTimeoutValue() const { return prIdleTimeout; }
    void setHostname(const QString& host) { C_HOSTNAME = host; }
    int KXGeneric_NumberOfCurrentDirEntries() const { return prNumberOfDirEntries; }
    QString KXGeneric_pwd() const { return prCurrentDir; }
    int KXProtocol_NProtocolFiles() const { return prNprotocolFiles; }
    int KXSpread_NSpreadFiles() const { return prNSpreadFiles; }
    int KXProject_Nprojects() const { return prNProjects; }
    // The last project listing could not read the projects folder (its count of 0 says nothing).
    bool KXProject_listingFailed() const { return prProjectListingFailed; }
    // The projects the last listing left out because they could not be read or were refused: a
    // line for each, naming it and why (each also went to LinkNotice).
    const QStringList& KXProject_leftOut() const { return prProjectsLeftOut; }
    int KXXML_NXMLFiles() const { return prNXMLFiles; }
    bool KXRawData_PreserveSubDirectories() const { return prPreserveRawDirSubdirectories; }
    void setKXRawData_PreserveSubDirectories(bool on) { prPreserveRawDirSubdirectories = on; }

    TOnXMLUpdate XMLIsupdated;
    TOnProjectListUpdate ProjectListIsupdated;
    TOnDataFileUpdate DataFileIsupdated; // fired by no operation
    TOnRawDataFileUpdateEvent RawDataFileIsupdated;
    // A line for the window's log whatever the error switches: a folder refused and why, a file
    // stored under another name, the link made again, a link slower than usual. Without a handler
    // the lines go to the debug output.
    TOnLinkNotice LinkNotice;
    TOnRawDataFileFailedEvent RawDataFileFailed;

    // Session and listings.
    int KXComm_initComm();
    void setConnectTimeout(int Timeout_ms);
    void setIdleTimeout(int Timeout_ms);
    int KXProject_updateProjectList(bool IncludeRawFiles);
    int KXProject_updateProjectDir(const QString& Pdir, bool IncludeRawFiles);
    // A copy of entry index (0 to count - 1); an empty record outside that range.
    TKXProjdirData KXProject_getProjectListRecord(int index) const;
    bool downloadBrontavaneSerialNumberFile(const QString& targetDir);

    // Transfers.
    bool KXDATA_downloadFileFromProject(const QString& targetDir, const QString& projectName, const QString& filename);
    // Downloads the raw-data files of the project flat into targetDir, but for those already there:
    // a name in excludedRawFiles whose file in targetDir has the size the listing gives (exactly
    // that name; names found there are taken out of it). Each different name gets a file of its
    // own, named from that name alone; the same name listed in several folders gives one file (the
    // one listed last), and the download is then not complete.
    bool KXDATA_downloadNewRawDataFromProject(const QString& targetDir, const QString& projectName,
                                              QStringList& excludedRawFiles);
    int KXXML_updateXMLList();
    int KXSpread_updateSpreadList();
    TKXData KXSpread_getSpreadListRecord(int index);
    bool KXSpread_deleteSpreadFileByName(const QString& Filename);
    int KXProtocol_updateProtocolList();
    TKXData KXProtocol_getProtocolListRecord(int index);
    bool KXProtocol_getProtocolFileByName(const QString& Filename, const QString& Target);
    // The same into the file localPath (a name of the caller's choosing).
    bool KXProtocol_downloadProtocolFile(const QString& Filename, const QString& localPath);
    bool KXProtocol_putProtocolFileByName(const QString& localpath, bool allowOverwrite);
    bool KXProtocol_deleteProtocolFileByName(const QString& Filename);
    TKXData KXXML_updateXMLForFile(const QString& f);
    bool KXUpgrade_uploadUpgradeArchive(const QString& localArchivePath, bool AllowOverwrite);

    // The steps the operations above are built of; public for their tests.
    void reportError(const QString& text);
    bool checkResult(int status);
    // After a call of the component that failed: true (and so for the rest of the operation) when
    // the user stopped it.
    bool stoppedNow();
    bool listRemoteDir(const QString& folder);
    QString fileListName(int index) const;
    QString fileListPath(int index) const;
    QString fileListType(int index) const;
    const std::vector<TKXFileData>& fileList() const { return prFileList; }
    void makeRawDirList(const QString& projectName);
    const TKXDatadirData& dataDirectories() const { return prDataDirectories; }
    const std::vector<TKXData>& metadataList() const { return prMetadataList; }
    static bool hasExtension(const QString& name, const QString& ext);
    // The pieces of text cut at every separator into list, and their number (a text that ends in
    // the separator gives an empty last piece).
    static int splitAtSeparator(QStringList& list, const QString& separator, const QString& text);

    // Bounds no instrument reaches: raw-data folders below RawData/ and files below it.
    static constexpr int MaxRawDepth = 32;
    static constexpr int MaxRawFiles = 1000000;
    // The most of project_name.txt that is read: a real name is a few dozen characters.
    static constexpr qint64 MaxProjectNameBytes = 4096;

private:
    struct RawFolder {
        QString path; // remote folder, no trailing "/" (RawData/ itself keeps its "/")
        std::vector<SftpDirEntry> files;
    };
    bool readRemoteDir();
    void ensureInitialized();
    // A failure that follows from one already told (the link that could not be made): raised as
    // reportError does, without a box of its own.
    void reportConsequence(const QString& text);
    // The last progress event of a project listing: "DONE" only when every project was read.
    void fireListingEnded();
    void fireProjectListUpdated(const QString& name, int percent);
    void fireXMLUpdated(const QString& name, int percent);
    void fireRawDataFileUpdated(const QString& text, int percent);
    bool downloadNewRawFiles(const QString& targetDir, QStringList& excludedRawFiles);
    // Every folder below (and with) RawData/ in depth-first order with its regular files; none
    // when the project has no RawData/. False when a folder cannot be read, is no plain folder (a
    // link, say: it could lead anywhere on the instrument), or the tree passes the bounds (reported).
    bool walkRawData(const QString& rawFolder, std::vector<RawFolder>& folders);
    // The folder is checked before it is opened: true for a plain folder; false for anything else
    // (refused with the reason) and when the peer could not tell (reported). `missing` is set
    // instead when the peer says there is no such folder.
    bool isPlainFolder(const QString& folder, bool* missing = nullptr);
    // Every folder of chain is a plain folder, asked at once (a link is refused with the reason);
    // `missing` as isPlainFolder says, for the last folder. With `handle`, the last folder is also
    // opened, its OPENDIR sent with the LSTATs, and *handle is its open handle.
    bool checkFolderChain(const std::vector<QString>& chain, bool* missing = nullptr, QString* handle = nullptr);
    static QString withoutTrailingSlash(const QString& folder);
    // Why an entry of that type (as a listing or LSTAT gives it) is not opened as a file; empty for a
    // regular file.
    static QString notARegularFile(const QString& type);
    // The upload into remoteFolder may go to `remote`: the folder is a plain folder and `remote` is
    // none or a regular file (refused with the reason otherwise).
    bool uploadTargetIsPlain(const QString& remoteFolder, const QString& remote);
    // The project folder a RawData/ folder belongs to.
    static QString projectFolderOf(const QString& rawFolder);
    // The projects folder, the project folder and every folder from it down to `folder` (which lies
    // below the project folder).
    static std::vector<QString> folderChain(const QString& projectFolder, const QString& folder);
    // Why the chain of one of the raw-data folders `folders` (indexes into prDataDirectories) is no
    // longer all plain folders, asked at once; empty when they all are.
    QString rawFoldersChanged(const std::vector<size_t>& folders);
    void notice(const QString& line);
    void refuse(const QString& text);
    // Says in the log when a raw file is stored under another name than the instrument's.
    void noteLocalName(const QString& name, const QString& localName);
    // After a failure of the component: when the link had dropped, it is made again once and
    // true says that the call is worth another try. Never after a Stop.
    bool relinkAfterDrop();
    bool linkAgain();
    // Marks one operation while the returned value lives (nested ones are part of the outer): a
    // link an earlier one gave up is made again first, a link given up during it ends it instead
    // of being made again, and what it ended with (KXComm_stopped) is its own.
    std::shared_ptr<void> endOnGiveUp();
    // Marks a listing operation while the returned value lives (nested ones are part of the outer):
    // every folder it reads counts against one set of bounds (SftpListingBudget).
    std::shared_ptr<void> oneListing();
    // DownloadFileByName, once more on a new link when the old one had dropped; with `listed`, the
    // file is read only when its open handle is the file a listing told of.
    int downloadFile(const QString& remotePath, const QString& localPath,
                     const std::optional<SftpFileStamp>& listed = std::nullopt);
    // Downloads one file opened by name. It is looked at together with the folders it lies in (the
    // file first, then `chain` from the top down, in one batch), so that a folder swapped for a link
    // after the look at the file and before its opening is seen, and it is read only when its open
    // handle is the regular file that look saw. False with the reason reported.
    bool downloadLookedAt(const std::vector<QString>& chain, const QString& remote, const QString& local);
    bool uploadFile(const QString& localPath, const QString& remoteFolder, const QString& name, bool allowOverwrite,
                    const QString& openError);
    int updateKindList(bool spreads);
    TKXData kindListRecord(bool spreads, int index);

    // This client while it lives, for the component's events that may come after it.
    std::shared_ptr<KXClass*> prAlive = std::make_shared<KXClass*>(this);
    bool prInitialized = false;
    bool prHostKeyRefused = false;
    bool prStopped = false;
    bool prOpeningLink = false; // inside KXComm_initComm
    QString prInitFailure;      // why the last KXComm_initComm failed
    int prListingPercent = 0;   // of the last project listing event
    SftpComponent* sftp;
    SshComponent* sshinstance;
    std::unique_ptr<SftpComponent> ownSftp;
    int prConnectTimeout = 5000;
    int prIdleTimeout = 30000;
    QString prVersion = QStringLiteral("0.10BETA");
    bool prVerboseError = false;
    bool prReportError = true;
    bool prRaiseExceptionOnError = true;
    int prNumberOfDirEntries = 0;
    std::vector<TKXFileData> prFileList;
    QString prCurrentDir;
    int prNprotocolFiles = 0;
    int prNSpreadFiles = 0;
    int prNXMLFiles = 0;
    bool prAnalyzeProto = false;
    bool prAnalyzeSpread = false;
    std::vector<TKXData> prMetadataList;
    std::vector<TKXData> prProtocolList;
    std::vector<TKXData> prSpreadList;
    TKXDatadirData prDataDirectories;
    QString prDataDirectoriesProject; // the project folder of prDataDirectories
    bool prPreserveRawDirSubdirectories = false;
    int prNProjects = 0;
    bool prProjectListingFailed = false;
    QStringList prProjectsLeftOut;
    QString prLastRefusal; // the text of the last refusal
    bool prEndOnGiveUp = false;
    int prWalkLeftOut = 0; // entries the last walk left out (no files, folders or links)
    std::vector<TKXProjdirData> prProjectList;
    QString C_HOSTNAME;
};
