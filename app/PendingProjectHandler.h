// Stand-in for the project handler until the project model is part of the program: the explorer's
// "Project Groups" node stays empty, nothing is loaded and nothing is saved.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;
class TProjectHandler;

class PendingProjectHandler {
public:
    PendingProjectHandler(const QString& dataFilePath, const QString& metaFilePath, QTreeWidget*, QTreeWidgetItem*)
        : _dataStorageDir(dataFilePath), _metaFilePath(metaFilePath) {}
    TProjectHandler* handler() { return nullptr; }
    void LoadProjectGroups(const QString&) {}
    bool save(const QString&, const QString&) { return false; }
    void hardReset(const QString& storage) { _dataStorageDir = storage; }
    void createNewProjectGroup() {}
    void addFiles(const QStringList&, QTreeWidget*, const QPoint&) {}
    const QString& DataStorageDir() const { return _dataStorageDir; }

private:
    QString _dataStorageDir;
    QString _metaFilePath;
};
