// The files a project download writes on the PC: which project names are taken, the project file
// suggested for one, and what a stopped attempt left behind.
#pragma once

#include <QString>

#include <functional>

// Why a project with this (trimmed) name is not downloaded, or "" when it may be: a name must be one
// plain path component, and its name file no longer than the client reads.
QString RefusedProjectNameReason(const QString& name, bool nameTooLong);

// The project file a download suggests: the name made one safe component, inside `target`.
QString DefaultProjectFileName(const QString& target, const QString& projectName);

// Removes the hidden temporary files a download stopped mid-file leaves in `folder`
// ("." + the file's name + ".part-" + six characters). A folder of many files is read with
// `keepAnswering` called now and then.
void RemoveLeftoverPartFiles(const QString& folder, const std::function<void()>& keepAnswering = {});
