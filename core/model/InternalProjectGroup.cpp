/*
 * A group's name, its folder and its projects in display order. Lookups go by project name and
 * return the first match in list order, while removal goes by pointer identity and takes only the
 * first matching entry. rename and movedTo change the folder, then point every stored project at
 * the new one and leave linked projects alone.
 */
#include "core/model/InternalProjectGroup.h"

#include "core/model/InternalProject.h"
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/PathSafety.h"
#include "core/model/ProjectFolders.h"

#include <QDir>

#include <algorithm>

TInternalProjectGroup::TInternalProjectGroup(const QString& name, const QString& folderPath)
    : _name(name)
    , _path(folderPath)
{
    // Trailing slashes are cut so that Path() does not end in "/", except for a one-character
    // root. Example: "/data/g//" becomes "/data/g".
    while (_path.size() > 1 && _path.endsWith(QLatin1Char('/')))
        _path.chop(1);
    if (!QDir().mkpath(_path))
        throw FileIOException(QStringLiteral("Cannot create folder %1").arg(_path));
}

TInternalProjectGroup::~TInternalProjectGroup() = default;

bool TInternalProjectGroup::doProjectExist(const QString& name) const
{
    return findProject(name) != nullptr;
}

std::shared_ptr<TInternalProject> TInternalProjectGroup::findProject(const QString& name) const
{
    for (const auto& p : _projectsList)
        if (p->name() == name)
            return p;
    return nullptr;
}

void TInternalProjectGroup::addProject(std::shared_ptr<TInternalProject> project)
{
    _projectsList.push_back(std::move(project));
}

void TInternalProjectGroup::removeProject(const TInternalProject* project)
{
    const auto it = std::find_if(_projectsList.begin(), _projectsList.end(),
                                 [project](const auto& p) { return p.get() == project; });
    if (it != _projectsList.end())
        _projectsList.erase(it);
}

bool TInternalProjectGroup::removeProject(const QString& name)
{
    const auto p = findProject(name);
    if (!p)
        return false;
    removeProject(p.get());
    return true;
}

int TInternalProjectGroup::indexOf(const TInternalProject* project) const
{
    for (size_t i = 0; i < _projectsList.size(); ++i)
        if (_projectsList[i].get() == project)
            return static_cast<int>(i);
    return -1;
}

bool TInternalProjectGroup::rename(const QString& newName)
{
    if (!PathSafety::isSafeComponent(newName))
        return false;
    // The target sits beside the old folder. Example: when ParentFolder gives "/data", renaming to
    // "h" targets "/data/h".
    const QString newPath = AddTrailingPathDelimiter(ParentFolder(_path)) + newName;
    if (!ProjectFolders::renameNoReplace(_path, newPath))
        return false;
    movedTo(newPath, newName);
    return true;
}

void TInternalProjectGroup::movedTo(const QString& path, const QString& newName)
{
    _name = newName;
    _path = path;
    // Linked projects keep their own absolute database paths, so only stored ones are re-pointed.
    for (const auto& p : _projectsList)
        if (!p->isLinked())
            p->setParentDirectory(_path);
}
