/*
 * One project of a group, either stored in its own folder below the group folder or linked to a
 * database file elsewhere. The constructor opens the database through a handler that it shares
 * with every task it makes. unavailable builds a placeholder with no handler and no tasks, and
 * requireAvailable guards the calls that need the database. The path setters and rename re-point
 * the handler after each change, so it opens databaseFilePath().
 */
#include "core/model/InternalProject.h"

#include "core/model/InternalTask.h"
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "core/database/MM_DatabaseHandler.h"
#include "common/PathSafety.h"
#include "core/model/ProjectFolders.h"

#include <QDir>
#include <QFileInfo>

TInternalProject::TInternalProject(const QString& parentDir, const QString& folderName, const QString& databaseFile,
                                   const QString& projectName, bool isLinked, bool hasRawData)
    : _name(projectName)
    , _parentDir(parentDir)
    , _folderName(folderName)
    , _dbPath(databaseFile)
    , _isLinked(isLinked)
    , _hasRawData(hasRawData)
{
    // The folder of a stored project is made, renamed and deleted: it must be one folder below its
    // parent, never the parent itself or a place elsewhere.
    if (!_isLinked && !PathSafety::isSafeComponent(_folderName))
        throw KXException(QStringLiteral("Invalid project folder name: \"%1\"").arg(_folderName));
    // A stored project's database name is joined below its folder, so it too must be a single
    // component.
    if (!_isLinked && !PathSafety::isSafeComponent(_dbPath))
        throw KXException(QStringLiteral("Invalid database file name: \"%1\"").arg(_dbPath));
    if (_isLinked && !QDir::isAbsolutePath(_dbPath))
        throw KXException(QStringLiteral("The database path of a linked project must be absolute: \"%1\"").arg(_dbPath));
    // The handler is made before the tasks, which all share it. A database without tasks still
    // gives a usable, empty project after the message.
    _dbHandler = std::make_shared<TDatabaseHandler>(databaseFilePath());
    const TIntegerArray ids = _dbHandler->getTaskIDs();
    if (ids.empty())
        ShowTimedMessage(QStringLiteral("No tasks found in database"), false);
    _tasks.reserve(ids.size());
    for (const int id : ids) {
        // isBHTask is asked once per id, and the answer is handed to the task for its later loads.
        const bool isBH = _dbHandler->isBHTask(id);
        _tasks.push_back(std::make_shared<TInternalTask>(_dbHandler, id, isBH));
    }
}

std::shared_ptr<TInternalProject> TInternalProject::unavailable(const QString& parentDir, const QString& folderName,
                                                               const QString& databaseFile, const QString& projectName,
                                                               bool isLinked, bool hasRawData, const QString& reason)
{
    // The private default constructor leaves _dbHandler null, which is what isAvailable and
    // requireAvailable test.
    std::shared_ptr<TInternalProject> p(new TInternalProject());
    p->_name = projectName;
    p->_parentDir = parentDir;
    p->_folderName = folderName;
    p->_dbPath = databaseFile;
    p->_isLinked = isLinked;
    p->_hasRawData = hasRawData;
    p->_unavailableReason = reason;
    return p;
}

TInternalProject::~TInternalProject() = default;

QString TInternalProject::getPath() const
{
    // A linked project's path is the folder of its database file, not parentDir/folderName.
    if (_isLinked)
        return AddTrailingPathDelimiter(QFileInfo(_dbPath).absolutePath());
    return AddTrailingPathDelimiter(_parentDir) + _folderName;
}

QString TInternalProject::getRawdataPath() const
{
    const QString path = AddTrailingPathDelimiter(getPath());
    QString folder = ProjectFolders::rawDataFolderName(path);
    if (folder.isEmpty())
        folder = QStringLiteral("Rawdata");
    return path + folder + QLatin1Char('/');
}

QString TInternalProject::databaseFilePath() const
{
    if (_isLinked)
        return _dbPath;
    // Example: parent "/g", folder "p" and file "db.sqlite" give "/g/p/db.sqlite".
    return AddTrailingPathDelimiter(AddTrailingPathDelimiter(_parentDir) + _folderName) + _dbPath;
}

void TInternalProject::setParentDirectory(const QString& folder)
{
    if (folder == _parentDir)
        return;
    _parentDir = folder;
    // An unavailable project has no handler, so only the stored path changes.
    if (_dbHandler)
        _dbHandler->setDatabaseFile(databaseFilePath());
}

void TInternalProject::setDbRelativePath(const QString& path)
{
    if (path == _dbPath)
        return;
    _dbPath = path;
    if (_dbHandler)
        _dbHandler->setDatabaseFile(databaseFilePath());
}

bool TInternalProject::rename(const QString& newName)
{
    // Linked projects have no folder of their own to rename.
    if (_isLinked || !PathSafety::isSafeComponent(newName))
        return false;
    const QString target = AddTrailingPathDelimiter(_parentDir) + newName;
    // The folder is renamed first. The names and the handler change only after it succeeds, so a
    // refusal leaves the object as it was.
    if (!ProjectFolders::renameNoReplace(getPath(), target))
        return false;
    _name = newName;
    _folderName = newName;
    if (_dbHandler)
        _dbHandler->setDatabaseFile(databaseFilePath());
    return true;
}

TProjectSummary TInternalProject::getSummary()
{
    // After the first build, calls return the cached copy, so the task values are read from the
    // database only once. An empty project's summary is not cached and is built again on each
    // call.
    if (_summary)
        return *_summary;
    TProjectSummary summary;
    if (_tasks.empty())
        return summary;
    for (const auto& task : _tasks) {
        summary.taskid.push_back(task->taskid());
        summary.taskName.push_back(task->name());
        summary.taskTime.push_back(task->taskTime());
        summary.taskSpacing.push_back(task->taskElectrodeSpaceing());
        summary.taskNValues.push_back(task->taskNDataValues());
        summary.taskMode.push_back(task->taskMode());
    }
    _summary = summary;
    return summary;
}

QString TInternalProject::getMeasurementInformation(int MeasureId)
{
    requireAvailable();
    return _dbHandler->getMeasurementInformation(MeasureId);
}

bool TInternalProject::getMeasureRangeFromDatabase(int MeasureId)
{
    requireAvailable();
    return _dbHandler->getMeasureRange(MeasureId);
}

void TInternalProject::requireAvailable() const
{
    if (!_dbHandler)
        throw KXException(QStringLiteral("Project ") + _name + QStringLiteral(" is unavailable: ") + _unavailableReason);
}
