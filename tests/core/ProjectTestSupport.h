// Shared set-up of the project, group and handler tests: a storage folder, sources and a sentinel.
#pragma once

#include "tests/fixtures/SurveyFixture.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace projecttest {

// Small databases keep the tests quick; four tasks (IP line, resistivity line, borehole, grid).
kxfix::SurveyOptions smallSurvey();

// Every entry below `folder`, relative, sorted; folders end in "/".
using Layout = std::vector<std::string>;
inline Layout layout(const QString& folder)
{
    return folderLayout(folder);
}

// A temporary world: <root>/storage (the storage folder), <root>/src (sources), a sentinel file
// beside the storage folder, the error log, a scripted prompter.
struct World {
    TempFolder temp;
    FakePrompter prompter;
    QString root;
    QString storage;
    QString src;
    QString sentinel;
    QString savedErrorLog;

    World();
    ~World();
    // A database file with the small survey at src/<relative>; returns its path.
    QString database(const QString& relative) const;
    // An instrument project folder src/<parent>/<folder> (project.db, project_name.txt, RawData/).
    kxfix::ProjectFolder projectFolder(const QString& parent, const QString& folder, const QString& displayName) const;
    // A downloaded project file src/<relative> naming folder `dir`.
    QString projectFile(const QString& relative, const QString& dir) const;
    bool sentinelIntact() const;
    // Everything below root except the error log, for "nothing else changed" checks.
    Layout everything() const;
};

} // namespace projecttest
