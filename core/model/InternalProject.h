// One project database in a project group: its folders, whether it is stored or linked, its tasks.
#pragma once

#include "common/RIP_Types.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

class TDatabaseHandler;
class TInternalTask;

using TInternalTaskArray = std::vector<std::shared_ptr<TInternalTask>>;

class TInternalProject {
public:
    // Opens the database (stored: parentDir/folderName/databaseFile, linked: databaseFile) and
    // makes one task per task id. Raises the reader's "Could not find database: " exception, and
    // KXException when a stored project's folder or file name is not one path component or a
    // linked project's database path is not absolute.
    TInternalProject(const QString& parentDir, const QString& folderName, const QString& databaseFile,
                     const QString& projectName, bool isLinked, bool hasRawData);
    // A project of the list that cannot be read now for a passing reason (its database locked by
    // another program, a linked file on a drive not mounted): it keeps its place and its paths,
    // has no tasks and opens nothing; `reason` says why.
    static std::shared_ptr<TInternalProject> unavailable(const QString& parentDir, const QString& folderName,
                                                         const QString& databaseFile, const QString& projectName,
                                                         bool isLinked, bool hasRawData, const QString& reason);
    ~TInternalProject();
    TInternalProject(const TInternalProject&) = delete;
    TInternalProject& operator=(const TInternalProject&) = delete;

    const QString& name() const { return _name; }
    const QString& getParentDirectory() const { return _parentDir; }
    // A new parent folder re-points the database reader; the same folder changes nothing.
    void setParentDirectory(const QString& folder);
    const QString& folderName() const { return _folderName; }
    const QString& dbRelativePath() const { return _dbPath; }
    void setDbRelativePath(const QString& path);
    bool isLinked() const { return _isLinked; }
    bool hasRawData() const { return _hasRawData; }
    bool isAvailable() const { return _dbHandler != nullptr; }
    const QString& unavailableReason() const { return _unavailableReason; }
    const TInternalTaskArray& tasks() const { return _tasks; }
    // The reader, shared with the tasks so that a task kept by a view outlives its project
    // (null for an unavailable project).
    const std::shared_ptr<TDatabaseHandler>& databaseHandler() const { return _dbHandler; }

    // Linked: the database's folder with a trailing "/"; stored: parentDir/folderName, no trailing "/".
    QString getPath() const;
    // getPath + the raw-data folder ("Rawdata", or "RawData" when only that exists) + "/".
    QString getRawdataPath() const;
    // The database file the reader opens.
    QString databaseFilePath() const;

    // Stored projects only: gives the project folder the new name; False (nothing changed) when
    // the name is not one path component or the file system refuses, also for an existing
    // (even empty) folder of that name.
    bool rename(const QString& newName);

    TProjectSummary getSummary();
    QString getMeasurementInformation(int MeasureId);
    bool getMeasureRangeFromDatabase(int MeasureId);

private:
    TInternalProject() = default;
    void requireAvailable() const;

    QString _name;
    QString _parentDir;
    QString _folderName;
    QString _dbPath;
    bool _isLinked = false;
    bool _hasRawData = false;
    std::shared_ptr<TDatabaseHandler> _dbHandler;
    TInternalTaskArray _tasks;
    std::optional<TProjectSummary> _summary;
    QString _unavailableReason;
};
