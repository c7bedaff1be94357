// The instrument client: its session, the folder and project listings and the walk of a project's
// raw data (the file transfers are in KX_DataTransferFiles.cpp).
#include "instrument/KX_DataTransfer.h"

#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/UserPrompter.h"
#include "instrument/InstrumentLogin.h"
#include "instrument/KXFuts.h"
#include "instrument/link/LibsshSftp.h"
#include "instrument/link/ListedFile.h"
#include "instrument/link/SftpFolderListing.h"
#include "instrument/link/SftpWire.h"

#include <QDir>
#include <QSet>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>

const QString KXClass::ProjectsFolder = QStringLiteral("/media/hda1/projects/");
const QString KXClass::ProtocolsFolder = QStringLiteral("/home/root/protocols/");
const QString KXClass::UpdatesFolder = QStringLiteral("/updates/");
const QString KXClass::HostnameFile = QStringLiteral("/etc/hostname");

namespace {

// Nearest integer, halves to the even neighbour.
int roundEven(double value) { return int(std::nearbyint(value)); }

// A name the instrument listed, or a caller gave, that may stand as one remote path component.
bool isRemoteComponent(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Closes a component handle on every path out of a scope, exceptions included.
class HandleGuard {
public:
    HandleGuard(SftpComponent* sftp, QString handle) : _sftp(sftp), _handle(std::move(handle)) {}
    ~HandleGuard()
    {
        if (!_handle.isEmpty())
            _sftp->CloseHandle(_handle);
    }
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;
    // Closes now and gives the status.
    int close()
    {
        const QString handle = std::exchange(_handle, QString());
        return _sftp->CloseHandle(handle);
    }

private:
    SftpComponent* _sftp;
    QString _handle;
};

} // namespace

KXClass::KXClass(SftpComponent* Insftp, SshComponent* Inssh) : sftp(Insftp), sshinstance(Inssh) {}

KXClass::~KXClass()
{
    // The component may outlive this client: its notices go nowhere from now on.
    *prAlive = nullptr;
}

void KXClass::reportError(const QString& text)
{
    // What the user stopped is no failure: no box, nothing raised; KXComm_stopped() tells the
    // caller, and the window says that it stopped.
    if (prStopped)
        return;
    // While the link is down because its host key was refused, every failure is a consequence of
    // that one, which the user has been told about: no further box. While the link is opened with
    // raising on, the one box is the one that says the opening failed.
    if (prReportError && !(prHostKeyRefused && !prInitialized) && !(prOpeningLink && prRaiseExceptionOnError))
        prompter().showMessage(prVerboseError ? text : QStringLiteral("Error"), MessageKind::Error);
    if (prRaiseExceptionOnError)
        throw KXException(text);
}

void KXClass::reportConsequence(const QString& text)
{
    if (prStopped)
        return;
    if (prRaiseExceptionOnError)
        throw KXException(text);
}

bool KXClass::stoppedNow()
{
    if (sftp != nullptr && sftp->LastCallStopped())
        prStopped = true;
    return prStopped;
}

bool KXClass::checkResult(int status)
{
    if (status == 1)
        return true;
    // A step called by itself (outside an operation) is an operation of its own.
    if (!prEndOnGiveUp && !prOpeningLink)
        prStopped = false;
    stoppedNow();
    reportError(sftp != nullptr ? sftp->LastErrorText() : QString());
    return false;
}

QString KXClass::KXComm_lastErrorText() const
{
    return sftp != nullptr ? sftp->LastErrorText() : QString();
}

void KXClass::setConnectTimeout(int Timeout_ms)
{
    if (sftp != nullptr)
        sftp->ConnectTimeoutMs = Timeout_ms;
    prConnectTimeout = Timeout_ms;
}

void KXClass::setIdleTimeout(int Timeout_ms)
{
    if (sftp != nullptr)
        sftp->IdleTimeoutMs = Timeout_ms;
    prIdleTimeout = Timeout_ms;
}

int KXClass::KXComm_initComm()
{
    prInitialized = false;
    prHostKeyRefused = false;
    // Called by itself, this is an operation of its own; within one, a Stop of it is the operation's.
    if (!prEndOnGiveUp)
        prStopped = false;
    prInitFailure.clear();
    if (sftp == nullptr) {
        prompter().showMessage(QStringLiteral("Instantiating sftp object -- should have been done!"), MessageKind::Error);
        ownSftp = std::make_unique<LibsshSftp>();
        sftp = ownSftp.get();
    }
    // A window that keeps answering more often (and takes "Stop") keeps its shorter heartbeat.
    if (sftp->HeartbeatMs <= 0 || sftp->HeartbeatMs > 1000)
        sftp->HeartbeatMs = 1000;
    sftp->OnNotice = [alive = prAlive](const QString& line) {
        if (*alive != nullptr)
            (*alive)->notice(line);
    };
    setConnectTimeout(prConnectTimeout);
    setIdleTimeout(prIdleTimeout);
    // The first step that failed says why the link could not be made: what needed it says that too.
    const auto why = qScopeGuard([this] {
        prOpeningLink = false;
        if (!prInitialized && prInitFailure.isEmpty())
            prInitFailure = KXComm_lastErrorText();
    });
    prOpeningLink = true;
    try {
        if (C_HOSTNAME.isEmpty())
            reportError(QStringLiteral("NO HOSTNAME DEFINED"));
        // Connect closes and frees an earlier session of the component first.
        const int connected = sftp->Connect(C_HOSTNAME, 22);
        if (connected != 1 && sftp->LastRefusal() == LinkRefusal::HostKey) {
            // The user has been told about the key already; nothing more can be done here.
            prHostKeyRefused = true;
            return 0;
        }
        // The first step that failed is the one reported: the steps after it would only say
        // that there is no connection.
        if (!checkResult(connected) || !checkResult(authenticateRoot(*sftp, C_HOSTNAME)))
            return 0;
        const int status = sftp->InitializeSftp();
        prInitialized = status == 1;
        if (!prInitialized) {
            stoppedNow();
            reportError(sftp->LastErrorText());
        }
        return status;
    } catch (const KXException& e) {
        prInitFailure = e.message();
        prompter().showMessage(QStringLiteral("Initialization Error"), MessageKind::Error);
        prInitialized = false;
        return 0;
    } catch (const std::exception&) {
        prompter().showMessage(QStringLiteral("Initialization Error"), MessageKind::Error);
        prInitialized = false;
        return 0;
    }
}

void KXClass::ensureInitialized()
{
    if (!prInitialized)
        KXComm_initComm();
}

void KXClass::notice(const QString& line)
{
    if (LinkNotice)
        LinkNotice(this, line);
    else
        prompter().debugOutput(line);
}

void KXClass::refuse(const QString& text)
{
    // Every refusal follows a call of the component: one the user stopped refuses nothing.
    if (stoppedNow())
        return;
    prLastRefusal = text;
    // With raising on, the text reaches the log through the caller's handler of the exception.
    if (!prRaiseExceptionOnError)
        notice(text);
    reportError(text);
}

bool KXClass::relinkAfterDrop()
{
    // Once: a link that cannot be made again leaves the client uninitialized, and later calls fail
    // at once instead of each waiting for a connection.
    if (sftp == nullptr || !prInitialized || !sftp->LinkDropped())
        return false;
    // The user stopped it: nothing goes on against the user's word.
    if (stoppedNow())
        return false;
    // An operation under way ends when its link was given up (the instrument went silent): another
    // link would only wait again. The next operation connects again.
    if (prEndOnGiveUp && sftp->LinkGivenUp())
        return false;
    return linkAgain();
}

bool KXClass::linkAgain()
{
    // A link given up because the instrument went silent did not drop: it says what happened. One
    // the user stopped needs no word.
    if (!sftp->LastCallStopped())
        notice(sftp->LinkGivenUpForARefusedAnswer()
                   ? QStringLiteral("The link to the instrument was given up after an answer that was refused; connecting again.")
               : sftp->LinkGivenUp() && sftp->LastErrorText().contains(SftpBatchDownload::StoppedAnswering)
                   ? QStringLiteral("The instrument stopped answering; connecting again.")
                   : QStringLiteral("The link to the instrument had dropped; connecting again."));
    KXComm_initComm();
    return prInitialized;
}

std::shared_ptr<void> KXClass::oneListing()
{
    if (sftp == nullptr || sftp->ListingBudget != nullptr)
        return nullptr; // inside one already
    auto budget = std::make_shared<SftpListingBudget>();
    sftp->ListingBudget = budget.get();
    SftpComponent* component = sftp;
    return std::shared_ptr<void>(nullptr, [component, budget](void*) { component->ListingBudget = nullptr; });
}

std::shared_ptr<void> KXClass::endOnGiveUp()
{
    if (prEndOnGiveUp)
        return nullptr; // inside one already
    prEndOnGiveUp = true;
    // What ended the operation before is not this one's outcome.
    prStopped = false;
    auto scope = std::shared_ptr<void>(nullptr, [this](void*) { prEndOnGiveUp = false; });
    // A link an earlier operation gave up (the instrument went silent, or the user stopped it), or
    // that dropped since, is made again first: only what ends the link from here on ends this one.
    if (sftp != nullptr && prInitialized && sftp->LinkDropped())
        linkAgain();
    return scope;
}

int KXClass::downloadFile(const QString& remotePath, const QString& localPath, const std::optional<SftpFileStamp>& listed)
{
    const auto once = [&] {
        int status = 0;
        sftp->DownloadFiles({SftpDownload(remotePath, localPath, listed)}, [&](size_t, int s) { status = s; });
        return status;
    };
    const int status = once();
    if (status != 1 && relinkAfterDrop())
        return once();
    return status;
}

bool KXClass::downloadLookedAt(const std::vector<QString>& chain, const QString& remote, const QString& local)
{
    std::vector<QString> paths{remote};
    for (const QString& folder : chain)
        paths.push_back(withoutTrailingSlash(folder));
    std::optional<std::vector<SftpPathInfo>> infos = sftp->LstatPaths(paths);
    if (!infos && relinkAfterDrop())
        infos = sftp->LstatPaths(paths);
    if (!infos || infos->size() != paths.size()) {
        reportError(sftp->LastErrorText());
        return false;
    }
    for (size_t i = 1; i < paths.size(); ++i) {
        if (const QString why = listedfile::notAPlainFolder(paths[i], (*infos)[i]); !why.isEmpty()) {
            refuse(why);
            return false;
        }
    }
    const SftpPathInfo& file = infos->front();
    if (!file.exists) {
        reportError(QStringLiteral("Could not download %1: no such file").arg(sftpwire::shownName(remote)));
        return false;
    }
    // Said as the download itself says it of a file it refuses.
    if (const QString why = SftpBatchDownload::notFetched(sftpwire::shownName(remote), file.type); !why.isEmpty()) {
        refuse(why);
        return false;
    }
    return checkResult(downloadFile(remote, local, file.stamp));
}

QString KXClass::withoutTrailingSlash(const QString& folder)
{
    // With a trailing "/" the peer would look through a link at what it points to.
    return ExcludeTrailingPathDelimiters(folder);
}

QString KXClass::projectFolderOf(const QString& rawFolder)
{
    const QString path = withoutTrailingSlash(rawFolder);
    return path.left(path.lastIndexOf(QLatin1Char('/')));
}

std::vector<QString> KXClass::folderChain(const QString& projectFolder, const QString& folder)
{
    const QString project = withoutTrailingSlash(projectFolder);
    std::vector<QString> chain{project.left(project.lastIndexOf(QLatin1Char('/'))), project};
    const QString path = withoutTrailingSlash(folder);
    for (qsizetype at = project.size() + 1; at > 0 && at <= path.size();) {
        const qsizetype end = path.indexOf(QLatin1Char('/'), at);
        chain.push_back(path.left(end < 0 ? path.size() : end));
        at = end < 0 ? -1 : end + 1;
    }
    return chain;
}

bool KXClass::isPlainFolder(const QString& folder, bool* missing)
{
    return checkFolderChain({folder}, missing);
}

bool KXClass::checkFolderChain(const std::vector<QString>& chain, bool* missing, QString* handle)
{
    std::vector<QString> paths;
    for (const QString& folder : chain)
        paths.push_back(withoutTrailingSlash(folder));
    QString opened;
    const auto look = [&] { return handle != nullptr ? sftp->OpenCheckedDir(paths, opened) : sftp->LstatPaths(paths); };
    std::optional<std::vector<SftpPathInfo>> infos = look();
    if (!infos && relinkAfterDrop())
        infos = look();
    if (!infos || infos->size() != paths.size()) {
        refuse(sftp->LastErrorText());
        return false;
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        const QString why = listedfile::notAPlainFolder(paths[i], (*infos)[i]);
        if (why.isEmpty())
            continue;
        if (missing != nullptr && i + 1 == paths.size() && !(*infos)[i].exists) {
            *missing = true;
            return false;
        }
        refuse(why);
        return false;
    }
    if (handle != nullptr) {
        if (opened.isEmpty()) {
            refuse(sftp->LastErrorText());
            return false;
        }
        *handle = opened;
    }
    return true;
}

void KXClass::noteLocalName(const QString& name, const QString& localName)
{
    if (localName != name)
        notice(QStringLiteral("The raw file \"%1\" is stored as \"%2\".").arg(sftpwire::shownName(name), localName));
}

void KXClass::fireProjectListUpdated(const QString& name, int percent)
{
    prListingPercent = percent;
    if (ProjectListIsupdated)
        ProjectListIsupdated(this, name, percent);
}

void KXClass::fireXMLUpdated(const QString& name, int percent)
{
    if (XMLIsupdated)
        XMLIsupdated(this, name, percent);
}

void KXClass::fireRawDataFileUpdated(const QString& text, int percent)
{
    if (RawDataFileIsupdated)
        RawDataFileIsupdated(this, text, percent);
}

bool KXClass::listRemoteDir(const QString& folder)
{
    const auto scope = endOnGiveUp();
    prCurrentDir = folder;
    return readRemoteDir();
}

bool KXClass::readRemoteDir()
{
    if (!prInitialized || sftp == nullptr) {
        // The link that could not be made was told when it failed; what needed it says why.
        if (!prInitFailure.isEmpty())
            reportConsequence(prInitFailure);
        else
            reportError(QStringLiteral("The sftp subsystem was called uninitialized"));
        return false;
    }
    const auto bounds = oneListing();
    // The fixed folders too are opened only when they are plain folders (a link could lead anywhere
    // on the instrument); the check goes out with the OPENDIR.
    QString handle;
    if (!checkFolderChain({prCurrentDir}, nullptr, &handle))
        return false;
    HandleGuard guard(sftp, handle);
    const std::optional<SftpDirListing> listing = sftp->ReadDir(handle);
    if (!listing && !stoppedNow())
        reportError(sftp->LastErrorText());
    if (!listing || listing->entries.empty()) {
        reportError(QStringLiteral("No entries found in this directory."));
        return false;
    }
    prFileList.clear();
    prNumberOfDirEntries = 0;
    QString folder = prCurrentDir;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    for (const SftpDirEntry& entry : listing->entries) {
        if (entry.name == QLatin1String(".") || entry.name == QLatin1String(".."))
            continue;
        // Only a name that is one path component may be joined to the folder: "../x", "/" or ""
        // would name another path.
        if (!isRemoteComponent(entry.name)) {
            notice(QStringLiteral("Left out \"%1\" listed in %2: it is no file name")
                       .arg(sftpwire::shownName(entry.name), sftpwire::shownName(prCurrentDir)));
            continue;
        }
        TKXFileData data;
        data.DatatypeString = entry.type;
        if (entry.type.compare(QLatin1String("directory"), Qt::CaseInsensitive) == 0) {
            // The listed name joined as it is: a "\" or ":" in it never turns into another path.
            data.pathInKX = folder + entry.name + QLatin1Char('/');
        } else {
            data.isPlainFile = true;
            data.pathInKX = prCurrentDir;
            // The whole name: a cut name would be another file's (or no file's) name.
            data.filenameInKX = entry.name;
        }
        data.Size = entry.size;
        data.stamp = entry.stamp;
        prFileList.push_back(std::move(data));
    }
    prNumberOfDirEntries = int(prFileList.size());
    return checkResult(guard.close());
}

QString KXClass::fileListName(int index) const
{
    if (index < 0 || index >= prNumberOfDirEntries || prCurrentDir.isEmpty())
        return {};
    return prFileList[size_t(index)].filenameInKX;
}

QString KXClass::fileListPath(int index) const
{
    if (index < 0 || index >= prNumberOfDirEntries || prCurrentDir.isEmpty())
        return {};
    return prFileList[size_t(index)].pathInKX;
}

QString KXClass::fileListType(int index) const
{
    if (index < 0 || index >= prNumberOfDirEntries || prCurrentDir.isEmpty())
        return {};
    return prFileList[size_t(index)].DatatypeString;
}

int KXClass::splitAtSeparator(QStringList& list, const QString& separator, const QString& text)
{
    list.clear();
    QString s = text + separator;
    while (!s.isEmpty()) {
        const qsizetype at = s.indexOf(separator);
        list.append(s.left(at));
        s = s.mid(at + separator.size());
    }
    return int(list.size());
}

bool KXClass::hasExtension(const QString& name, const QString& ext)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && name.mid(dot).compare(ext, Qt::CaseInsensitive) == 0;
}

int KXClass::KXProject_updateProjectList(bool IncludeRawFiles)
{
    return KXProject_updateProjectDir(ProjectsFolder, IncludeRawFiles);
}

int KXClass::KXProject_updateProjectDir(const QString& Pdir, bool IncludeRawFiles)
{
    if (Pdir.isEmpty()) {
        fireProjectListUpdated(QStringLiteral("DONE"), 100);
        return 0;
    }
    const auto scope = endOnGiveUp();
    ensureInitialized();
    prListingPercent = 0;
    const auto bounds = oneListing();
    // A listing cut short by a link given up would show projects with too few raw files.
    const auto givenUp = [this] {
        const bool stopped = stoppedNow();
        if (!stopped && !sftp->LinkGivenUp())
            return false;
        prProjectListingFailed = true;
        prNProjects = 0;
        prProjectList.clear();
        prProjectsLeftOut.clear();
        fireListingEnded();
        return true;
    };
    prProjectsLeftOut.clear();
    prProjectListingFailed = !listRemoteDir(Pdir);
    if (prProjectListingFailed) {
        reportError(QStringLiteral("Could not open project directory"));
        fireListingEnded();
        return 0;
    }
    prNProjects = 0;
    prProjectList.clear();
    // A project that could not be read costs only itself, and is named with the reason.
    const auto leaveOut = [this](const QString& line) {
        prProjectsLeftOut.append(line);
        notice(line);
    };
    const bool standardFolder = Pdir.compare(ProjectsFolder, Qt::CaseInsensitive) == 0;
    const std::vector<TKXFileData> entries = prFileList;
    for (const TKXFileData& entry : entries) {
        if (givenUp())
            return 0;
        if (standardFolder && entry.DatatypeString == QLatin1String("symlink"))
            leaveOut(QStringLiteral("Refused the project folder %1: it is a symbolic link, not a folder")
                         .arg(sftpwire::shownName(Pdir + entry.filenameInKX)));
        if (entry.DatatypeString.compare(QLatin1String("directory"), Qt::CaseInsensitive) != 0 && standardFolder)
            continue;
        const QString nameFile = entry.pathInKX + QStringLiteral("project_name.txt");
        const QString dbFile = entry.pathInKX + QStringLiteral("project.db");
        const auto unreadable = [&](const QString& why) {
            leaveOut(QStringLiteral("Could not read the project folder %1: %2").arg(sftpwire::shownName(entry.pathInKX), why));
        };
        // Both files are looked at in one go before anything is opened: the name file is opened
        // only when it is a regular file (a FIFO would hold the peer, a link could lead to any
        // file of the instrument), and read only when its handle is the file this look saw. The
        // database is only looked at here; its download looks at it again.
        std::optional<std::vector<SftpPathInfo>> infos = sftp->LstatPaths({nameFile, dbFile});
        if (!infos && relinkAfterDrop())
            infos = sftp->LstatPaths({nameFile, dbFile});
        if (!infos || infos->size() != 2) {
            if (givenUp())
                return 0;
            unreadable(sftp->LastErrorText());
            continue;
        }
        const SftpPathInfo& nameInfo = (*infos)[0];
        const SftpPathInfo& dbInfo = (*infos)[1];
        const auto notAFile = [&](const SftpPathInfo& info, const char* file) {
            leaveOut(QStringLiteral("Refused the project folder %1: its %2 is %3, not a regular file")
                         .arg(sftpwire::shownName(entry.pathInKX), QLatin1String(file),
                              info.type == QLatin1String("symlink")   ? QStringLiteral("a symbolic link")
                              : info.type == QLatin1String("directory") ? QStringLiteral("a folder")
                              : info.type == QLatin1String("special")   ? QStringLiteral("a device, FIFO or socket")
                                                                        : QStringLiteral("of a kind the instrument did not say")));
        };
        if (!nameInfo.exists || !dbInfo.exists)
            continue; // no project: a folder without a name or database
        // A database that is no file is a project that cannot be read, not a folder without one.
        if (dbInfo.type != QLatin1String("file")) {
            notAFile(dbInfo, "project.db");
            continue;
        }
        if (dbInfo.size <= 0)
            continue; // an empty database holds no project
        if (nameInfo.type != QLatin1String("file")) {
            notAFile(nameInfo, "project_name.txt");
            continue;
        }
        // The folders it lies in are looked at again with the OPEN, after the look at the file: one
        // swapped for a link since then is seen.
        const QString handle = sftp->OpenListedFile({withoutTrailingSlash(Pdir), withoutTrailingSlash(entry.pathInKX)},
                                                    nameFile, nameInfo.stamp);
        HandleGuard guard(sftp, handle); // closed also when the folder is left out
        if (handle.isEmpty()) {
            if (givenUp())
                return 0;
            unreadable(sftp->LastErrorText());
            continue;
        }
        TKXProjdirData project;
        project.pathInKX = entry.pathInKX;
        // The name is read to a bound: a huge name file must not stall the listing.
        project.ProjectName = sftp->ReadFileText(handle, MaxProjectNameBytes, QStringLiteral("ansi"));
        // An empty text with an error is a read that failed; an empty file has none.
        if (project.ProjectName.isEmpty() && !sftp->LastErrorText().isEmpty()) {
            if (givenUp())
                return 0;
            unreadable(sftp->LastErrorText());
            continue;
        }
        project.ProjectNameTooLong = nameInfo.size > MaxProjectNameBytes;
        project.dbFile = dbFile;
        project.sizeOfDB = dbInfo.size;
        // The name is in hand: a close that fails costs the project nothing (the next call makes
        // the link again if it dropped).
        guard.close();
        prProjectList.push_back(std::move(project));
    }
    prNProjects = int(prProjectList.size());

    const int n = prNProjects;
    for (int i = 0; i < n; ++i) {
        if (givenUp())
            return 0;
        fireProjectListUpdated(Pdir, roundEven(i * 100.0 / n));
        TKXProjdirData& project = prProjectList[size_t(i)];
        project.NDataFiles = 0;
        project.totalSizeOfDataFiles = 0;
        project.files.clear();
        project.filesizes.clear();
        project.RawFilesUnreadable.clear();
        if (!IncludeRawFiles)
            continue;
        // Every raw-data file below RawData/, each once: exactly what the raw-data download fetches.
        // A walk that fails leaves the count unknown, not 0; it costs only its own project.
        std::vector<RawFolder> folders;
        prLastRefusal.clear();
        bool walked = false;
        try {
            walked = walkRawData(project.pathInKX + QStringLiteral("RawData/"), folders);
        } catch (const KXException& e) {
            if (givenUp())
                return 0;
            // Raised instead of told: the log still says why.
            notice(e.message());
            project.RawFilesUnreadable = e.message();
            continue;
        }
        if (!walked) {
            if (givenUp())
                return 0;
            project.RawFilesUnreadable = prLastRefusal.isEmpty() ? sftp->LastErrorText() : prLastRefusal;
            if (project.RawFilesUnreadable.isEmpty())
                project.RawFilesUnreadable = QStringLiteral("the raw-data folder could not be read");
            // A refusal was told as it came (it names the folder); anything else is told here.
            if (prLastRefusal.isEmpty())
                notice(QStringLiteral("Could not count the raw files of the project folder %1: %2")
                           .arg(sftpwire::shownName(project.pathInKX), project.RawFilesUnreadable));
            continue;
        }
        int m = 0;
        for (const RawFolder& folder : folders)
            m += int(folder.files.size());
        int j = 0;
        for (const RawFolder& folder : folders) {
            for (const SftpDirEntry& file : folder.files) {
                ++j;
                project.files.append(file.name);
                project.filesizes.push_back(file.size);
                project.NDataFiles += 1;
                project.totalSizeOfDataFiles += file.size;
                fireProjectListUpdated(Pdir, roundEven(i * 100.0 / n + (100.0 / n) * j / m));
            }
        }
    }
    if (givenUp())
        return 0;
    fireListingEnded();
    return prNProjects;
}

void KXClass::fireListingEnded()
{
    // "DONE" only over a whole list: a listing that ended early or left projects out says so.
    if (prStopped)
        fireProjectListUpdated(QStringLiteral("STOPPED: The listing was stopped"), prListingPercent);
    else if (prProjectListingFailed)
        fireProjectListUpdated(QStringLiteral("FAILED: Could not read the list of projects"), prListingPercent);
    else if (!prProjectsLeftOut.isEmpty()
             || std::any_of(prProjectList.begin(), prProjectList.end(),
                            [](const TKXProjdirData& p) { return !p.RawFilesUnreadable.isEmpty(); }))
        fireProjectListUpdated(QStringLiteral("INCOMPLETE: Not every project could be read"), 100);
    else
        fireProjectListUpdated(QStringLiteral("DONE"), 100);
}

TKXProjdirData KXClass::KXProject_getProjectListRecord(int index) const
{
    if (index < 0 || index >= int(prProjectList.size()))
        return {};
    return prProjectList[size_t(index)];
}

bool KXClass::walkRawData(const QString& rawFolder, std::vector<RawFolder>& folders)
{
    folders.clear();
    const auto scope = endOnGiveUp();
    const auto bounds = oneListing();
    // The project folder with RawData/: through a project folder that is a link, RawData/ would be
    // that of wherever the link leads.
    const QString projectFolder = projectFolderOf(rawFolder);
    int files = 0;
    prWalkLeftOut = 0;
    // Depth first, in listing order; every folder is checked before it is opened (the LSTAT goes
    // out with the OPENDIR), so that a link is never followed.
    std::function<bool(const QString&, int)> walk = [&](const QString& folder, int depth) -> bool {
        bool missing = false;
        std::vector<QString> chain{folder};
        if (depth == 0 && !projectFolder.isEmpty())
            chain.insert(chain.begin(), projectFolder);
        QString handle;
        if (!checkFolderChain(chain, depth == 0 ? &missing : nullptr, &handle))
            return missing; // a project without RawData/ has no raw data: nothing to fetch
        HandleGuard guard(sftp, handle);
        const std::optional<SftpDirListing> listing = sftp->ReadDir(handle);
        if (!listing) {
            refuse(sftp->LastErrorText());
            return false;
        }
        guard.close();
        RawFolder here;
        here.path = folder;
        QStringList subfolders;
        QString link;
        for (const SftpDirEntry& entry : listing->entries) {
            if (entry.name == QLatin1String(".") || entry.name == QLatin1String(".."))
                continue;
            // A name that is no path component ("../x", "/", "", one with a NUL) is no file of this
            // folder: a peer that lists one is not trusted with the rest either.
            if (!isRemoteComponent(entry.name)) {
                refuse(QStringLiteral("Refused the raw-data folder %1: it lists \"%2\", which is no file name")
                           .arg(sftpwire::shownName(withoutTrailingSlash(folder)), sftpwire::shownName(entry.name)));
                return false;
            }
            const QString path = withoutTrailingSlash(folder) + QLatin1Char('/') + entry.name;
            if (entry.type == QLatin1String("directory")) {
                subfolders.append(entry.name);
            } else if (entry.type == QLatin1String("file")) {
                here.files.push_back(entry);
            } else if (entry.type == QLatin1String("symlink")) {
                // A link may stand for a folder of raw data (it cannot be told without following
                // it): the project is refused as for a RawData/ that is a link, never taken as
                // complete without what the link holds.
                if (link.isEmpty())
                    link = path;
            } else {
                notice(QStringLiteral("Left out %1: %2").arg(sftpwire::shownName(path), notARegularFile(entry.type)));
                ++prWalkLeftOut;
            }
        }
        if (!link.isEmpty()) {
            refuse(QStringLiteral("Refused to read the folder %1: it holds %2, a symbolic link, and links are not followed")
                       .arg(sftpwire::shownName(withoutTrailingSlash(folder)), sftpwire::shownName(link)));
            return false;
        }
        files += int(here.files.size());
        if (files > MaxRawFiles) {
            refuse(QStringLiteral("The raw-data folder %1 holds too many files").arg(sftpwire::shownName(rawFolder)));
            return false;
        }
        const bool root = depth == 0;
        if (!root || !here.files.empty())
            folders.push_back(std::move(here));
        for (const QString& sub : subfolders) {
            if (depth + 1 > MaxRawDepth) {
                refuse(QStringLiteral("The raw-data folder %1 is nested too deeply").arg(sftpwire::shownName(rawFolder)));
                return false;
            }
            QString base = folder;
            if (!base.endsWith(QLatin1Char('/')))
                base += QLatin1Char('/');
            if (!walk(base + sub, depth + 1))
                return false;
        }
        return true;
    };
    if (!walk(rawFolder, 0)) {
        folders.clear();
        return false;
    }
    return true;
}

void KXClass::makeRawDirList(const QString& projectName)
{
    prDataDirectories = TKXDatadirData{};
    prDataDirectories.NumberOfSubdirs = -1;
    prDataDirectoriesProject.clear();
    if (!isRemoteComponent(projectName))
        return;
    const auto scope = endOnGiveUp();
    ensureInitialized();
    if (!prInitialized)
        return;
    // The raw-data folders are walked over SFTP: no shell command line is ever built from the
    // instrument's folder names.
    std::vector<RawFolder> folders;
    if (!walkRawData(ProjectsFolder + projectName + QStringLiteral("/RawData/"), folders))
        return;
    prDataDirectoriesProject = ProjectsFolder + projectName;
    prDataDirectories.NumberOfFilesLeftOut = prWalkLeftOut;
    for (const RawFolder& folder : folders) {
        TKXDataSubDirData sub;
        sub.DirectoryName = folder.path;
        for (const SftpDirEntry& file : folder.files) {
            sub.AllFileList.append(file.name);
            sub.AllFileStamps.push_back(file.stamp);
            if (hasExtension(file.name, QStringLiteral(".txt")))
                sub.TxtFileList.append(file.name);
        }
        sub.NumberOfFilesTotal = int(sub.AllFileList.size());
        sub.NumberOfFilesTxt = int(sub.TxtFileList.size());
        prDataDirectories.SubdirList.push_back(std::move(sub));
    }
    prDataDirectories.NumberOfSubdirs = int(prDataDirectories.SubdirList.size());
}

QString KXClass::rawFoldersChanged(const std::vector<size_t>& folders)
{
    // Each folder once: the folders above the raw-data folders are shared by all of them.
    std::vector<QString> paths;
    QSet<QString> seen;
    for (size_t folder : folders) {
        for (QString& path : folderChain(prDataDirectoriesProject, prDataDirectories.SubdirList[folder].DirectoryName)) {
            if (seen.contains(path))
                continue;
            seen.insert(path);
            paths.push_back(std::move(path));
        }
    }
    std::optional<std::vector<SftpPathInfo>> infos = sftp->LstatPaths(paths);
    if (!infos && relinkAfterDrop())
        infos = sftp->LstatPaths(paths);
    if (!infos || infos->size() != paths.size()) {
        // Unseen is as good as changed: nothing tells where the files would come from.
        const QString why = sftp->LastErrorText();
        return why.isEmpty() || paths.empty()
                   ? QStringLiteral("Could not look at the raw-data folder %1 again").arg(sftpwire::shownName(paths.empty() ? QString() : paths.back()))
                   : why;
    }
    for (size_t i = 0; i < paths.size(); ++i)
        if (QString why = listedfile::notAPlainFolder(paths[i], (*infos)[i]); !why.isEmpty())
            return why;
    return {};
}

bool KXClass::downloadBrontavaneSerialNumberFile(const QString& targetDir)
{
    const auto scope = endOnGiveUp();
    ensureInitialized();
    const QString local = LocalPaths::filePath(targetDir, QStringLiteral("serialnumber.txt"));
    if (!checkResult(downloadFile(HostnameFile, local))) {
        reportError(QStringLiteral("Could not download serialnumberfile from ") + HostnameFile + QStringLiteral(" to ")
                    + local);
        return false;
    }
    return true;
}
