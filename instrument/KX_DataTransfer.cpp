#include "instrument/KX_DataTransfer.h"

#include "common/KXException.h"
#include "common/UserPrompter.h"
#include "instrument/InstrumentLogin.h"
#include "instrument/KXFuts.h"
#include "instrument/LibsshSftp.h"
#include "instrument/RawFileLocalNames.h"
#include "instrument/SftpWire.h"

#include <QDir>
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
    // While the link is down because its host key was refused, every failure is a consequence of
    // that one, which the user has been told about: no further box.
    if (prReportError && !(prHostKeyRefused && !prInitialized))
        prompter().showMessage(prVerboseError ? text : QStringLiteral("Error"), MessageKind::Error);
    if (prRaiseExceptionOnError)
        throw KXException(text);
}

bool KXClass::checkResult(int status)
{
    if (status == 1)
        return true;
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
    if (sftp == nullptr) {
        prompter().showMessage(QStringLiteral("Instantiating sftp object -- should have been done!"), MessageKind::Error);
        ownSftp = std::make_unique<LibsshSftp>();
        sftp = ownSftp.get();
    }
    sftp->HeartbeatMs = 1000;
    sftp->OnNotice = [alive = prAlive](const QString& line) {
        if (*alive != nullptr)
            (*alive)->notice(line);
    };
    setConnectTimeout(prConnectTimeout);
    setIdleTimeout(prIdleTimeout);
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
        checkResult(connected);
        checkResult(authenticateRoot(*sftp, C_HOSTNAME));
        const int status = sftp->InitializeSftp();
        prInitialized = status == 1;
        if (!prInitialized)
            reportError(sftp->LastErrorText());
        return status;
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
    // A listing or walk under way ends when its link was given up (the instrument went silent, or
    // the user stopped it): another link would only wait again, or go on against the user's word.
    // The next operation connects again.
    if (prEndOnGiveUp && sftp->LinkGivenUp())
        return false;
    notice(QStringLiteral("The link to the instrument had dropped; connecting again."));
    KXComm_initComm();
    return prInitialized;
}

std::shared_ptr<void> KXClass::endOnGiveUp()
{
    if (prEndOnGiveUp)
        return nullptr; // inside one already
    // A link given up by an earlier operation is made again first: only what gives up the link
    // from here on ends this one.
    relinkAfterDrop();
    prEndOnGiveUp = true;
    return std::shared_ptr<void>(nullptr, [this](void*) { prEndOnGiveUp = false; });
}

int KXClass::downloadFile(const QString& remotePath, const QString& localPath)
{
    const int status = sftp->DownloadFileByName(remotePath, localPath);
    if (status != 1 && relinkAfterDrop())
        return sftp->DownloadFileByName(remotePath, localPath);
    return status;
}

bool KXClass::isPlainFolder(const QString& folder, bool* missing)
{
    QString path = folder;
    // With a trailing "/" the peer would look through a link at what it points to.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    std::optional<SftpPathInfo> info = sftp->LstatPath(path);
    if (!info && relinkAfterDrop())
        info = sftp->LstatPath(path);
    if (!info) {
        refuse(sftp->LastErrorText());
        return false;
    }
    if (!info->exists) {
        if (missing != nullptr) {
            *missing = true;
            return false;
        }
        refuse(QStringLiteral("Could not read the folder %1: no such file").arg(sftpwire::shownName(path)));
        return false;
    }
    if (info->type == QLatin1String("directory"))
        return true;
    const QString what = info->type == QLatin1String("symlink") ? QStringLiteral("a symbolic link")
                         : info->type == QLatin1String("file") ? QStringLiteral("a file")
                                                                : QStringLiteral("a device, FIFO or socket");
    refuse(QStringLiteral("Refused to read the folder %1: it is %2, not a folder").arg(sftpwire::shownName(path), what));
    return false;
}

void KXClass::noteLocalName(const QString& name, const QString& localPath, const QString& plainNameHolder)
{
    const QString stored = LocalPaths::fileName(localPath);
    if (!plainNameHolder.isEmpty())
        notice(QStringLiteral("The raw file \"%1\" is stored as \"%2\": \"%3\" on the PC is the raw file \"%4\".")
                   .arg(sftpwire::shownName(name), stored, RawFileLocalNames::plainLocalName(name),
                        sftpwire::shownName(plainNameHolder)));
    else if (stored != name)
        notice(QStringLiteral("The raw file \"%1\" is stored as \"%2\".").arg(sftpwire::shownName(name), stored));
}

void KXClass::fireProjectListUpdated(const QString& name, int percent)
{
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
    prCurrentDir = folder;
    return readRemoteDir();
}

bool KXClass::readRemoteDir()
{
    if (!prInitialized || sftp == nullptr) {
        reportError(QStringLiteral("The sftp subsystem was called uninitialized"));
        return false;
    }
    const QString handle = sftp->OpenDir(prCurrentDir);
    if (handle.isEmpty()) {
        reportError(sftp->LastErrorText());
        return false;
    }
    HandleGuard guard(sftp, handle);
    const std::optional<SftpDirListing> listing = sftp->ReadDir(handle);
    if (!listing)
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
    ensureInitialized();
    const auto scope = endOnGiveUp();
    // A listing cut short by a link given up would show projects with too few raw files.
    const auto givenUp = [this] {
        if (!sftp->LinkGivenUp())
            return false;
        prProjectListingFailed = true;
        prNProjects = 0;
        prProjectList.clear();
        fireProjectListUpdated(QStringLiteral("DONE"), 100);
        return true;
    };
    prProjectListingFailed = !listRemoteDir(Pdir);
    if (prProjectListingFailed) {
        reportError(QStringLiteral("Could not open project directory"));
        fireProjectListUpdated(QStringLiteral("DONE"), 100);
        return 0;
    }
    prNProjects = 0;
    prProjectList.clear();
    const bool standardFolder = Pdir.compare(ProjectsFolder, Qt::CaseInsensitive) == 0;
    const std::vector<TKXFileData> entries = prFileList;
    for (const TKXFileData& entry : entries) {
        if (givenUp())
            return 0;
        if (standardFolder && entry.DatatypeString == QLatin1String("symlink"))
            notice(QStringLiteral("Refused the project folder %1: it is a symbolic link, not a folder")
                       .arg(sftpwire::shownName(Pdir + entry.filenameInKX)));
        if (entry.DatatypeString.compare(QLatin1String("directory"), Qt::CaseInsensitive) != 0 && standardFolder)
            continue;
        const QString nameFile = entry.pathInKX + QStringLiteral("project_name.txt");
        const QString dbFile = entry.pathInKX + QStringLiteral("project.db");
        const QString handle = sftp->OpenFile(nameFile, QStringLiteral("readOnly"), QStringLiteral("openExisting"));
        HandleGuard guard(sftp, handle); // closed also when the folder is left out
        const qint64 size = sftp->GetFileSize64(dbFile);
        if (handle.isEmpty() || size <= 0)
            continue;
        TKXProjdirData project;
        project.pathInKX = entry.pathInKX;
        // The name is read to a bound: a huge name file must not stall the listing.
        project.ProjectName = sftp->ReadFileText(handle, MaxProjectNameBytes, QStringLiteral("ansi"));
        project.ProjectNameTooLong = sftp->GetFileSize64(nameFile) > MaxProjectNameBytes;
        project.dbFile = dbFile;
        project.sizeOfDB = size;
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
        if (!IncludeRawFiles)
            continue;
        // Every raw-data file below RawData/, each once: exactly what the raw-data download fetches.
        std::vector<RawFolder> folders;
        if (!walkRawData(project.pathInKX + QStringLiteral("RawData/"), folders))
            continue;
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
    fireProjectListUpdated(QStringLiteral("DONE"), 100);
    return prNProjects;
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
    // The project folder first: through a project folder that is a link, RawData/ would be that
    // of wherever the link leads.
    QString projectFolder = rawFolder;
    while (projectFolder.endsWith(QLatin1Char('/')))
        projectFolder.chop(1);
    projectFolder = projectFolder.left(projectFolder.lastIndexOf(QLatin1Char('/')));
    if (!projectFolder.isEmpty() && !isPlainFolder(projectFolder))
        return false;
    int files = 0;
    // Depth first, in listing order; every folder is checked before it is opened, so that a link
    // is never followed (the entries below are listed as links and never taken either).
    std::function<bool(const QString&, int)> walk = [&](const QString& folder, int depth) -> bool {
        bool missing = false;
        if (!isPlainFolder(folder, depth == 0 ? &missing : nullptr))
            return missing; // a project without RawData/ has no raw data: nothing to fetch
        const QString handle = sftp->OpenDir(folder);
        if (handle.isEmpty()) {
            refuse(sftp->LastErrorText());
            return false;
        }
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
        for (const SftpDirEntry& entry : listing->entries) {
            if (entry.name == QLatin1String(".") || entry.name == QLatin1String(".."))
                continue;
            // A name that is no path component ("../x", "/", "", one with a NUL) is no file of this
            // folder: a peer that lists one is not trusted with the rest either.
            if (!isRemoteComponent(entry.name)) {
                refuse(QStringLiteral("Refused the raw-data folder %1: it lists \"%2\", which is no file name")
                           .arg(sftpwire::shownName(folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder),
                                sftpwire::shownName(entry.name)));
                return false;
            }
            if (entry.type == QLatin1String("directory"))
                subfolders.append(entry.name);
            else if (entry.type == QLatin1String("file"))
                here.files.push_back(entry);
            else
                notice(QStringLiteral("Left out %1/%2: %3")
                           .arg(sftpwire::shownName(folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder),
                                sftpwire::shownName(entry.name),
                                entry.type == QLatin1String("symlink")   ? QStringLiteral("it is a symbolic link, and links are not followed")
                                : entry.type == QLatin1String("special") ? QStringLiteral("it is a device, FIFO or socket, not a regular file")
                                                                         : QStringLiteral("the instrument did not say what kind of file it is")));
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
    if (!isRemoteComponent(projectName))
        return;
    ensureInitialized();
    if (!prInitialized)
        return;
    // The raw-data folders are walked over SFTP: no shell command line is ever built from the
    // instrument's folder names.
    std::vector<RawFolder> folders;
    if (!walkRawData(ProjectsFolder + projectName + QStringLiteral("/RawData/"), folders))
        return;
    for (const RawFolder& folder : folders) {
        TKXDataSubDirData sub;
        sub.DirectoryName = folder.path;
        for (const SftpDirEntry& file : folder.files) {
            sub.AllFileList.append(file.name);
            if (hasExtension(file.name, QStringLiteral(".txt")))
                sub.TxtFileList.append(file.name);
        }
        sub.NumberOfFilesTotal = int(sub.AllFileList.size());
        sub.NumberOfFilesTxt = int(sub.TxtFileList.size());
        prDataDirectories.SubdirList.push_back(std::move(sub));
    }
    prDataDirectories.NumberOfSubdirs = int(prDataDirectories.SubdirList.size());
}

bool KXClass::downloadBrontavaneSerialNumberFile(const QString& targetDir)
{
    ensureInitialized();
    const QString local = LocalPaths::filePath(targetDir, QStringLiteral("serialnumber.txt"));
    if (!checkResult(downloadFile(HostnameFile, local))) {
        reportError(QStringLiteral("Could not download serialnumberfile from ") + HostnameFile + QStringLiteral(" to ")
                    + local);
        return false;
    }
    return true;
}
