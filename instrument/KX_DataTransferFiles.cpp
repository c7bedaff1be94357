// The file transfers of KXClass: project files, raw data, spread and protocol files, update packages.
#include "instrument/KX_DataTransfer.h"

#include "common/KXException.h"
#include "common/MM_Common.h"
#include "instrument/KXFuts.h"
#include "instrument/RawFileLocalNames.h"
#include "instrument/link/ListedFile.h"
#include "instrument/link/SftpWire.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace {

int roundEven(double value) { return int(std::nearbyint(value)); }

bool isRemoteComponent(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// The file on the PC is the one the listing tells of by its size: a file stopped half-way, or one
// the instrument rewrote since, is not.
// One stat per name of a project downloaded again, so the call is the system's own.
bool isListedSize(const QString& localPath, const SftpFileStamp& stamp)
{
    struct stat file {};
    return stamp.size >= 0 && ::stat(QFile::encodeName(localPath).constData(), &file) == 0 && S_ISREG(file.st_mode) &&
           file.st_size == stamp.size;
}

// The file-name part of a PC-style or instrument path (after the last "/", "\" or ":").
QString namePart(const QString& path) { return RemoteExtractFileName(path).section(QLatin1Char(':'), -1); }

// The reader's summary of one file's text into record. A value that does not convert (only read with
// the full analysis on) marks the file bad: its record is empty but for its name, and the reason is
// returned for the caller to report, so that one bad file never stops the files after it.
QString summarize(KXXMLClass& reader, const QString& name, const QString& text, TKXData& record)
{
    reader.setXmlString(text);
    try {
        if (reader.parse()) {
            record = reader.parsed();
            record.Filename = name;
        }
        return {};
    } catch (const ConvertException& e) {
        record = KXXMLClass::Emptyrecord();
        record.Filename = name;
        return QStringLiteral("Could not analyse ") + name + QStringLiteral(": ") + e.message();
    }
}

const QString NotAProtocolFolderName = QStringLiteral("Not a file name of the instrument's protocol folder: ");

} // namespace

bool KXClass::KXDATA_downloadFileFromProject(const QString& targetDir, const QString& projectName,
                                             const QString& filename)
{
    // The folder name as the instrument listed it (a "\" or ":" in it stays part of the name).
    const QString remote = ProjectsFolder + projectName + QLatin1Char('/') + namePart(filename);
    const QString local = LocalPaths::filePath(targetDir, namePart(filename));
    bool result = false;
    const auto scope = endOnGiveUp();
    if (!isRemoteComponent(projectName) || sftp == nullptr) {
        reportError(QStringLiteral("Could not download ") + filename + QStringLiteral(" from ") + remote
                    + QStringLiteral(" to ") + local + QLatin1Char('.'));
        return false;
    }
    // A file below a folder that is a link is not the project's: the file is looked at together with
    // its folders, and what is read must be the file that look saw.
    result = downloadLookedAt({ProjectsFolder, ProjectsFolder + projectName}, remote, local);
    if (!result)
        reportError(QStringLiteral("Could not download ") + filename + QStringLiteral(" from ") + remote
                    + QStringLiteral(" to ") + local + QLatin1Char('.'));
    return result;
}

bool KXClass::KXDATA_downloadNewRawDataFromProject(const QString& targetDir, const QString& projectName,
                                                   QStringList& excludedRawFiles)
{
    const auto scope = endOnGiveUp();
    fireRawDataFileUpdated(QStringLiteral("Preparing to transfer rawdata"), 0);
    makeRawDirList(projectName);
    const bool result = downloadNewRawFiles(targetDir, excludedRawFiles);
    if (!result)
        reportError(QStringLiteral("Could not download rawdata."));
    return result;
}

bool KXClass::downloadNewRawFiles(const QString& targetDir, QStringList& excludedRawFiles)
{
    ensureInitialized();
    if (!prInitialized) {
        reportError(QStringLiteral("Could not initialize connection when trying to download rawdata"));
        return false;
    }
    qint64 total = 0;
    for (const TKXDataSubDirData& sub : prDataDirectories.SubdirList)
        total += sub.NumberOfFilesTotal;
    // What ends short says why: the user's Stop, or a failure.
    const auto endedShort = [this](const QString& failure, int percent) {
        fireRawDataFileUpdated(stoppedNow() ? QStringLiteral("STOPPED: The rawdata transfer was stopped") : failure, percent);
    };
    // A raw-data folder that could not be read (or was refused) is a failure, never "nothing to do".
    if (prDataDirectories.NumberOfSubdirs < 0) {
        endedShort(QStringLiteral("FAILED: Could not read the rawdata folder"), 0);
        return false;
    }
    // A device or FIFO among the raw data was left out (named in the log): what is on the PC is
    // not the whole raw data.
    const bool leftOut = prDataDirectories.NumberOfFilesLeftOut > 0;
    if (total == 0) {
        if (leftOut) {
            fireRawDataFileUpdated(QStringLiteral("FAILED: Not every rawdata file was transferred"), 0);
            return false;
        }
        // A raw-data folder that was read and holds nothing, or none at all, is no failure.
        fireRawDataFileUpdated(QStringLiteral("DONE: No rawdata to transfer"), 100);
        return true;
    }
    // The names are taken in list order (an excluded name is skipped once and taken out of the
    // list), then every file to fetch goes to the component in one list so that it can keep several
    // in flight; the events come per name, in list order, as before.
    // A file on the PC is "already there" only under exactly its name, and with the size the listing
    // gives: the PC's file system tells "A.txt" from "a.txt", and a file of another size is not the
    // listed one (it is fetched again, and replaced only once it has arrived whole). The names on
    // the PC are looked up in a table made once: a project downloaded again holds as many names as
    // the instrument lists, and a search of the list per name grows with their square.
    QHash<QString, qsizetype> excludedLeft; // how many times each name may still be skipped
    excludedLeft.reserve(excludedRawFiles.size());
    for (const QString& name : excludedRawFiles)
        ++excludedLeft[name];
    // A long list is prepared with the window told now and then, so that it keeps answering.
    qsizetype prepared = 0;
    const auto preparing = [&] {
        if (++prepared % 1024 == 0)
            fireRawDataFileUpdated(QStringLiteral("Preparing to transfer rawdata"), 0);
    };
    // The same name in several folders has one name on the PC: the folder there is flat, and a
    // measurement's files belong together by their names. The file listed last is the one kept.
    struct Listing {
        qsizetype index = 0; // in list order
        QString folder;
    };
    QHash<QString, Listing> lastListed; // name -> where it is listed last
    qsizetype listed = 0;
    for (const TKXDataSubDirData& sub : prDataDirectories.SubdirList)
        for (const QString& name : sub.AllFileList) {
            preparing();
            lastListed.insert(name, {listed++, sub.DirectoryName});
        }
    QHash<QString, qsizetype> taken; // how many times each name was skipped
    std::vector<SftpDownload> downloads;
    std::vector<size_t> folderOf;          // the raw-data folder of download i
    std::vector<QString> names;            // the name of download i as the instrument listed it
    std::vector<qsizetype> skippedBefore; // names skipped before download i
    qsizetype skipped = 0;
    qsizetype index = -1;
    bool anyFolder = false;
    bool allTransferred = !leftOut;
    for (size_t folder = 0; folder < prDataDirectories.SubdirList.size(); ++folder) {
        const TKXDataSubDirData& sub = prDataDirectories.SubdirList[folder];
        if (!QDir().mkpath(targetDir)) {
            index += sub.AllFileList.size();
            reportError(QStringLiteral("Could not create directory: ") + targetDir);
            allTransferred = false;
            continue;
        }
        const QString remoteFolder = AddTrailingPathDelimiter(sub.DirectoryName);
        for (qsizetype at = 0; at < sub.AllFileList.size(); ++at) {
            const QString& name = sub.AllFileList[at];
            const SftpFileStamp& stamp = sub.AllFileStamps.at(size_t(at));
            preparing();
            const bool replaced = lastListed.value(name).index != ++index;
            const QString key = RawFileLocalNames::localName(name);
            if (key.isEmpty()) {
                notice(QStringLiteral("The raw file \"%1\" is not downloaded: its name cannot be kept on the PC "
                                      "within %2 bytes.")
                           .arg(sftpwire::shownName(remoteFolder + name))
                           .arg(RawFileLocalNames::MaxNameBytes));
                allTransferred = false;
                ++skipped;
                continue;
            }
            const QString local = LocalPaths::filePath(targetDir, key);
            if (replaced) {
                // Two files of the instrument would be one on the PC: the project is not whole there.
                notice(QStringLiteral("The raw file \"%1\" is not kept: \"%2\" has the same name \"%3\" on the PC, "
                                      "and the one listed later is kept.")
                           .arg(sftpwire::shownName(remoteFolder + name),
                                sftpwire::shownName(AddTrailingPathDelimiter(lastListed.value(name).folder) + name), key));
                allTransferred = false;
            }
            const auto left = excludedLeft.find(key);
            if (left != excludedLeft.end() && *left > 0 && (replaced || isListedSize(local, stamp))) {
                --*left;
                ++taken[key];
                ++skipped;
            } else if (replaced) {
                ++skipped; // the later one takes its place
            } else {
                noteLocalName(name, key);
                // Read only when its open handle is the file the walk listed.
                downloads.push_back({remoteFolder + name, local, stamp});
                folderOf.push_back(folder);
                names.push_back(name);
                skippedBefore.push_back(std::exchange(skipped, 0));
            }
        }
        anyFolder = true;
    }
    // The names skipped leave the list: the first ones of each, as a search from its start found.
    if (!taken.isEmpty()) {
        QStringList kept;
        kept.reserve(excludedRawFiles.size());
        for (const QString& name : std::as_const(excludedRawFiles)) {
            const auto it = taken.find(name);
            if (it != taken.end() && *it > 0)
                --*it;
            else
                kept.append(name);
        }
        excludedRawFiles = std::move(kept);
    }
    qint64 count = 0;
    qint64 missing = 0; // names handled that did not arrive
    const auto advance = [&](qsizetype names) {
        for (qsizetype k = 0; k < names; ++k) {
            ++count;
            fireRawDataFileUpdated(QStringLiteral("Transfering rawdata: "), roundEven(double(count) * 100.0 / double(total)));
        }
    };
    // What is read is what was listed: each file is kept only when its open handle tells the file
    // the walk listed, whatever its path leads to when it is opened. A folder swapped for a link
    // while the walk listed it, and kept so until its files are opened, would make the two agree:
    // every folder's chain, from the projects folder down, is looked at once between the walk and
    // the first OPEN, which such a swap cannot leave out. One batch for the whole run, so the look
    // costs one round trip however many folders there are, and the files of all folders stay in
    // flight together.
    const auto refuseRawFolder = [this](const QString& why) {
        fireRawDataFileUpdated(QStringLiteral("FAILED: Could not read the rawdata folder"), 0);
        refuse(why);
        return false;
    };
    const auto fileDone = [&](size_t i, int status) {
        advance(skippedBefore[i]);
        if (status != 1) {
            // The reason goes to the window before the report, which may raise.
            if (RawDataFileFailed)
                RawDataFileFailed(this, names[i], sftp->LastErrorText());
            allTransferred = false;
            ++missing;
            checkResult(status);
        }
        advance(1);
    };
    // A link given up from here on (Stop, or a silent instrument) ends the run: no new link is made
    // to look at the folders again.
    const auto oneRun = endOnGiveUp();
    std::vector<size_t> fetchedFolders;
    for (const size_t folder : folderOf)
        if (fetchedFolders.empty() || fetchedFolders.back() != folder)
            fetchedFolders.push_back(folder);
    if (!downloads.empty()) {
        // A link given up (Stop, or a silent instrument) ends the run: the files fail at once with
        // its reason, as they always did, and no new link is made to look at folders.
        if (!sftp->LinkGivenUp()) {
            if (const QString why = rawFoldersChanged(fetchedFolders); !why.isEmpty() && !sftp->LinkGivenUp())
                return refuseRawFolder(why);
        }
        sftp->DownloadFiles(downloads, [&](size_t k, int status) { fileDone(k, status); });
    }
    advance(skipped);
    // "DONE" only over a complete result: after a Stop or a failed file the line tells how much is
    // there, beside the failures the window names.
    if (anyFolder && allTransferred)
        fireRawDataFileUpdated(QStringLiteral("DONE: Finished transfering rawdata"), 100);
    else
        endedShort(QStringLiteral("FAILED: Not every rawdata file was transferred"),
                   roundEven(double(count - missing) * 100.0 / double(total)));
    // A file that did not arrive makes the whole download a failure, never a success.
    return anyFolder && allTransferred;
}

int KXClass::KXXML_updateXMLList()
{
    const auto scope = endOnGiveUp();
    ensureInitialized();
    if (!listRemoteDir(ProtocolsFolder)) {
        reportError(QStringLiteral("Could not open XML Directory"));
        fireXMLUpdated(QStringLiteral("Done"), 0);
        return 0;
    }
    prNXMLFiles = 0;
    prMetadataList.clear();
    // A file that cannot be opened, read or analysed costs only itself: it keeps its empty record
    // and a line names it with the reason. A link stopped or given up (the instrument went silent)
    // ends the listing instead, which then fails as a whole, once.
    const auto fileFailed = [this](const QString& name, const QString& why) {
        if (stoppedNow() || sftp->LinkGivenUp()) {
            prNXMLFiles = 0;
            prMetadataList.clear();
            fireXMLUpdated(QStringLiteral("Done"), 0);
            reportError(why);
            return false;
        }
        notice(QStringLiteral("Could not read %1: %2").arg(sftpwire::shownName(ProtocolsFolder + name), why));
        return true;
    };
    std::unique_ptr<KXXMLClass> reader;
    const std::vector<TKXFileData> entries = prFileList;
    const int m = int(entries.size());
    for (int i = 0; i < m; ++i) {
        const QString name = entries[size_t(i)].filenameInKX;
        fireXMLUpdated(name, roundEven(i * 100.0 / m));
        if (!hasExtension(name, QStringLiteral(".xml")))
            continue;
        // Opened only when the listing says it is a regular file: opening a FIFO holds the peer,
        // and a link could lead to any file of the instrument.
        if (const QString why = notARegularFile(entries[size_t(i)].DatatypeString); !why.isEmpty()) {
            notice(QStringLiteral("Left out %1: %2").arg(sftpwire::shownName(ProtocolsFolder + name), why));
            continue;
        }
        ++prNXMLFiles;
        prMetadataList.emplace_back();
        // Read only when its handle is the file listed, opened with a new look at the folder.
        const QString handle =
            sftp->OpenListedFile({withoutTrailingSlash(ProtocolsFolder)}, ProtocolsFolder + name, entries[size_t(i)].stamp);
        if (handle.isEmpty()) {
            if (!fileFailed(name, sftp->LastErrorText()))
                return 0;
            continue;
        }
        const QString text = sftp->ReadFileText(handle, 2147483647, QStringLiteral("ansi"));
        const QString readError = sftp->LastErrorText();
        const bool readFailed = text.isEmpty() && !readError.isEmpty();
        if (readFailed)
            stoppedNow(); // before the close is asked for
        sftp->CloseHandle(handle);
        if (readFailed) {
            if (!fileFailed(name, readError))
                return 0;
            continue;
        }
        if (!reader)
            reader = std::make_unique<KXXMLClass>();
        reader->setFullProtocol(prAnalyzeProto);
        reader->setFullSpread(prAnalyzeSpread);
        if (const QString why = summarize(*reader, name, text, prMetadataList.back()); !why.isEmpty())
            notice(why);
    }
    fireXMLUpdated(QStringLiteral("Done"), 0);
    return prNXMLFiles;
}

int KXClass::updateKindList(bool spreads)
{
    const auto scope = endOnGiveUp();
    ensureInitialized();
    const auto bounds = oneListing();
    if (!listRemoteDir(ProtocolsFolder)) {
        reportError(QStringLiteral("Could not open XML Directory"));
        return 0;
    }
    int& count = spreads ? prNSpreadFiles : prNprotocolFiles;
    std::vector<TKXData>& list = spreads ? prSpreadList : prProtocolList;
    count = 0;
    list.clear();
    KXXML_updateXMLList();
    for (const TKXData& record : prMetadataList) {
        if (spreads ? record.isSpread : record.isProtocol)
            list.push_back(record);
    }
    count = int(list.size());
    return count;
}

int KXClass::KXSpread_updateSpreadList() { return updateKindList(true); }
int KXClass::KXProtocol_updateProtocolList() { return updateKindList(false); }

TKXData KXClass::kindListRecord(bool spreads, int index)
{
    const std::vector<TKXData>& list = spreads ? prSpreadList : prProtocolList;
    // Reading a record talks to nobody: it is never stopped.
    prStopped = false;
    if (list.empty()) {
        reportError(spreads ? QStringLiteral("Empty spread list") : QStringLiteral("Empty protocol list"));
        return KXXMLClass::Emptyrecord();
    }
    if (index < 0 || index >= int(list.size()))
        return KXXMLClass::Emptyrecord();
    return list[size_t(index)];
}

TKXData KXClass::KXSpread_getSpreadListRecord(int index) { return kindListRecord(true, index); }
TKXData KXClass::KXProtocol_getProtocolListRecord(int index) { return kindListRecord(false, index); }

TKXData KXClass::KXXML_updateXMLForFile(const QString& f)
{
    TKXData result = KXXMLClass::Emptyrecord();
    const auto scope = endOnGiveUp();
    ensureInitialized();
    if (!listRemoteDir(ProtocolsFolder)) {
        reportError(QStringLiteral("Could not open directory on KX"));
        return result;
    }
    if (!hasExtension(f, QStringLiteral(".xml")) || !isRemoteComponent(f)) {
        reportError(QStringLiteral("Could not open file for analysis"));
        return result;
    }
    // The file as the listing just made shows it: only a regular file is opened, and read only when
    // its handle is the file listed (one the listing does not hold fails to open as before).
    std::optional<QString> type;
    SftpFileStamp listed;
    for (const TKXFileData& entry : prFileList)
        if (entry.filenameInKX == f) {
            type = entry.DatatypeString;
            listed = entry.stamp;
        }
    if (const QString why = type ? notARegularFile(*type) : QString(); !why.isEmpty()) {
        refuse(QStringLiteral("Refused to read %1: %2").arg(sftpwire::shownName(ProtocolsFolder + f), why));
        return result;
    }
    prMetadataList.assign(1, KXXMLClass::Emptyrecord());
    prNXMLFiles = 1;
    const QString handle = sftp->OpenListedFile({withoutTrailingSlash(ProtocolsFolder)}, ProtocolsFolder + f, listed);
    if (handle.isEmpty()) {
        // Said, not left as an empty summary that says nothing of why.
        if (!stoppedNow())
            reportError(sftp->LastErrorText());
        return result;
    }
    const QString text = sftp->ReadFileText(handle, 2147483647, QStringLiteral("ansi"));
    const QString readError = sftp->LastErrorText();
    if (text.isEmpty() && !readError.isEmpty())
        stoppedNow(); // before the close is asked for
    sftp->CloseHandle(handle);
    if (text.isEmpty() && !readError.isEmpty()) {
        reportError(readError);
        return result;
    }
    KXXMLClass reader;
    reader.setFullProtocol(true);
    reader.setFullSpread(true);
    const QString why = summarize(reader, f, text, prMetadataList[0]);
    result = prMetadataList[0];
    if (!why.isEmpty())
        reportError(why);
    return result;
}

bool KXClass::KXProtocol_getProtocolFileByName(const QString& Filename, const QString& Target)
{
    const auto scope = endOnGiveUp();
    ensureInitialized();
    if (Filename.isEmpty())
        return false;
    // The name exactly as the instrument listed it, one name of its protocol folder: cutting it at
    // "\" or ":" would fetch another file. On the PC it becomes one safe name inside Target.
    if (!isRemoteComponent(Filename)) {
        reportError(NotAProtocolFolderName + Filename);
        return false;
    }
    return KXProtocol_downloadProtocolFile(Filename, LocalPaths::filePath(Target, Filename));
}

bool KXClass::KXProtocol_downloadProtocolFile(const QString& Filename, const QString& localPath)
{
    ensureInitialized();
    if (!isRemoteComponent(Filename)) {
        reportError(NotAProtocolFolderName + Filename);
        return false;
    }
    // Through a protocol folder that is a link, the file would be another's: the folder is looked
    // at with the file, and what is read must be the file that look saw.
    return downloadLookedAt({ProtocolsFolder}, ProtocolsFolder + Filename, localPath);
}

QString KXClass::notARegularFile(const QString& type)
{
    if (type == QLatin1String("file"))
        return {};
    return type == QLatin1String("symlink")     ? QStringLiteral("it is a symbolic link, and links are not followed")
           : type == QLatin1String("directory") ? QStringLiteral("it is a folder, not a regular file")
           : type == QLatin1String("special")   ? QStringLiteral("it is a device, FIFO or socket, not a regular file")
                                                : QStringLiteral("the instrument did not say what kind of file it is");
}

bool KXClass::uploadTargetIsPlain(const QString& remoteFolder, const QString& remote)
{
    const std::vector<QString> paths{withoutTrailingSlash(remoteFolder), remote};
    std::optional<std::vector<SftpPathInfo>> infos = sftp->LstatPaths(paths);
    if (!infos && relinkAfterDrop())
        infos = sftp->LstatPaths(paths);
    if (!infos || infos->size() != paths.size()) {
        // The link failed, nothing was refused: reported as a failed open is.
        if (!stoppedNow())
            reportError(sftp->LastErrorText());
        return false;
    }
    if (const QString why = listedfile::notAPlainFolder(paths[0], (*infos)[0]); !why.isEmpty()) {
        refuse(why);
        return false;
    }
    const SftpPathInfo& target = (*infos)[1];
    if (target.exists && target.type != QLatin1String("file")) {
        refuse(QStringLiteral("Refused to write %1: %2").arg(sftpwire::shownName(remote), notARegularFile(target.type)));
        return false;
    }
    return true;
}

bool KXClass::uploadFile(const QString& localPath, const QString& remoteFolder, const QString& name,
                         bool allowOverwrite, const QString& openError)
{
    const QString remote = remoteFolder + name;
    // A link given up while this file goes (the instrument went silent, or Stop) ends it: another
    // link would only wait again, or go on against the user's word.
    const auto oneOperation = endOnGiveUp();
    // Written only into a plain folder and over nothing but a regular file: through a link the
    // upload would overwrite whatever file of the instrument it leads to. Looked at before the
    // OPEN, which would already truncate.
    if (!uploadTargetIsPlain(remoteFolder, remote))
        return false;
    const QString handle = sftp->OpenFile(remote, QStringLiteral("writeOnly"),
                                          allowOverwrite ? QStringLiteral("createTruncate") : QStringLiteral("createNew"));
    if (handle.isEmpty() && !stoppedNow())
        reportError(openError);
    const int uploadStatus = sftp->UploadFile(handle, localPath);
    const QString uploadError = sftp->LastErrorText();
    if (uploadStatus != 1)
        stoppedNow();
    const int closeStatus = sftp->CloseHandle(handle);
    const QString closeError = sftp->LastErrorText();
    // A file that did not arrive whole is not left there looking complete (removed before any
    // report, which may raise). A link given up cannot remove it: the log says that it stayed.
    if (!handle.isEmpty() && (uploadStatus != 1 || closeStatus != 1) && sftp->RemoveFile(remote) != 1)
        notice(QStringLiteral("The incomplete %1 stayed on the instrument: it could not be removed (%2).")
                   .arg(remote, stoppedNow() ? QStringLiteral("the upload was stopped") : sftp->LastErrorText()));
    if (uploadStatus != 1)
        reportError(uploadError);
    if (closeStatus != 1)
        reportError(closeError);
    return uploadStatus == 1 && closeStatus == 1;
}

bool KXClass::KXProtocol_putProtocolFileByName(const QString& localpath, bool allowOverwrite)
{
    const auto scope = endOnGiveUp();
    ensureInitialized();
    const QString name = LocalPaths::fileNameWithExt(localpath, QStringLiteral(".xml"));
    if (name.isEmpty()) {
        reportError(QStringLiteral("Source File error: ") + localpath);
        return false;
    }
    const bool result = uploadFile(localpath, ProtocolsFolder, name, allowOverwrite,
                                   QStringLiteral("File exists or could not open file "));
    // A link given up or stopped during the upload ends the operation: no second wait, no second report.
    if (prStopped || sftp->LinkGivenUp())
        return result;
    if (!listRemoteDir(ProtocolsFolder))
        reportError(QStringLiteral("Could not update file list"));
    return result;
}

bool KXClass::KXProtocol_deleteProtocolFileByName(const QString& Filename)
{
    // The name exactly as the instrument listed it: cutting it at "\" or ":" would remove another
    // file. Only .xml files of the protocol folder itself are ever removed.
    const QString path = ProtocolsFolder + Filename;
    if (!Filename.isEmpty() && !isRemoteComponent(Filename)) {
        reportError(NotAProtocolFolderName + Filename);
        return false;
    }
    if (!hasExtension(Filename, QStringLiteral(".xml"))) {
        reportError(QStringLiteral("Could not remove: ") + path);
        return false;
    }
    const auto scope = endOnGiveUp();
    ensureInitialized();
    listRemoteDir(ProtocolsFolder);
    // Nothing is removed through a protocol folder that is a link: the look comes last before the
    // removal.
    if (!isPlainFolder(ProtocolsFolder))
        return false;
    return checkResult(sftp->RemoveFile(path));
}

bool KXClass::KXSpread_deleteSpreadFileByName(const QString& Filename)
{
    return KXProtocol_deleteProtocolFileByName(Filename);
}

bool KXClass::KXUpgrade_uploadUpgradeArchive(const QString& localArchivePath, bool AllowOverwrite)
{
    const auto scope = endOnGiveUp();
    ensureInitialized();
    // The whole name must match, from its first character to its last ("$" alone would also
    // pass a name ending in a line feed).
    static const QRegularExpression packageName(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._+-]+\\.tar")));
    const QString name = LocalPaths::fileNameWithExt(localArchivePath, QStringLiteral(".tar"));
    // The package name goes into the instrument's shell commands later: only plain names pass.
    if (name.isEmpty() || !packageName.match(name).hasMatch()) {
        reportError(QStringLiteral("Archive name error: ") + localArchivePath);
        return false;
    }
    return uploadFile(localArchivePath, UpdatesFolder, name, AllowOverwrite,
                      QStringLiteral("File exists or could not open archive "));
}
