// A project group: a named folder holding a list of projects in display order.
#pragma once

#include <QString>
#include <memory>
#include <vector>

class TInternalProject;

using TInternalProjectList = std::vector<std::shared_ptr<TInternalProject>>;

class TInternalProjectGroup {
public:
    // Keeps the name and folder and makes the folder with any missing parents (FileIOException
    // when it cannot be made).
    TInternalProjectGroup(const QString& name, const QString& folderPath);
    ~TInternalProjectGroup();
    TInternalProjectGroup(const TInternalProjectGroup&) = delete;
    TInternalProjectGroup& operator=(const TInternalProjectGroup&) = delete;

    const QString& Name() const { return _name; }
    void setName(const QString& name) { _name = name; }
    // The group's folder, without a trailing "/".
    const QString& Path() const { return _path; }
    void setPath(const QString& path) { _path = path; }
    const TInternalProjectList& ProjectsList() const { return _projectsList; }

    bool doProjectExist(const QString& name) const;
    std::shared_ptr<TInternalProject> findProject(const QString& name) const;
    void addProject(std::shared_ptr<TInternalProject> project);
    // Takes the project out of the list; whoever still holds it keeps it.
    void removeProject(const TInternalProject* project);
    bool removeProject(const QString& name);
    // The index of the project in the list, -1 when it is not there.
    int indexOf(const TInternalProject* project) const;

    // Gives the group and its folder the new name (a sibling of the old folder). False, with
    // nothing changed, when the name is not one path component or the folder cannot be renamed
    // (an existing folder of that name, also an empty one). Stored projects follow the folder.
    bool rename(const QString& newName);
    // The group's folder moved to `path` (merge): stored projects follow it, linked ones stay.
    void movedTo(const QString& path, const QString& newName);

private:
    QString _name;
    TInternalProjectList _projectsList;
    QString _path;
};
