// The real main window in a private KX_HOME, driven through its project explorer the way a user
// does: right clicks that choose popup items, double clicks, scripted dialog answers.
#pragma once

#include "app/mainwindow/MainForm.h"
#include "app/explorer/ProjectExplorerCommands.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/fixtures/SurveyFixture.h"
#include "tests/support/TempFolder.h"

#include <QMap>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace explorertest {

// Small surveys keep the tests quick; four tasks (IP line, resistivity line, borehole, grid).
kxfix::SurveyOptions smallSurvey();

// Every entry below `folder`, relative, sorted; folders end in "/".
inline std::vector<std::string> layout(const QString& folder)
{
    return folderLayout(folder);
}

// The scripted prompter, also recording the folder and filter of every open dialog.
class ExplorerPrompter : public FakePrompter {
public:
    QStringList openFolders;
    QStringList openFilters;
    QString openFile(const QString& caption, const QString& folder, const QString& filter) override;
};

struct ExplorerWorld {
    KxHome home;
    ExplorerPrompter prompter;
    TempFolder sources; // databases the user imports, outside KX_HOME
    std::unique_ptr<TfBrontavaneUtilitySoftwareMain> window;

    ExplorerWorld();
    ~ExplorerWorld();

    TProjectExplorer& explorer() const;
    QTreeWidget& tree() const;
    TProjectHandler& handler() const;
    QString storage() const;

    QTreeWidgetItem* root() const;
    QTreeWidgetItem* groupsNode() const;
    QTreeWidgetItem* instrumentsNode() const;
    // Nodes below "Project Groups" by position; nullptr when there is none.
    QTreeWidgetItem* group(int g) const;
    QTreeWidgetItem* project(int g, int p) const;
    QTreeWidgetItem* task(int g, int p, int t) const;

    // Right click on the node (on empty space when nullptr). Answers the popup that opened, or
    // nullptr when none did; the popup is not shown.
    QMenu* rightClick(QTreeWidgetItem* item);
    // Right click on the node and choose the popup item of that object name. False (nothing run)
    // when no popup opens or the item is missing, hidden or disabled.
    bool choose(QTreeWidgetItem* item, const QString& objectName);
    // The visible items of a popup by object name, with their enabled states.
    static QMap<QString, bool> visibleItems(const QMenu* menu);
    void doubleClick(QTreeWidgetItem* item);

    // A project folder with the small survey below the sources folder; returns its database.
    QString surveyDatabase(const QString& folder, const QString& displayName = {},
                           const kxfix::SurveyOptions& options = smallSurvey());
    // A new group (through its popup) holding a database imported through its popup; answers the group node.
    QTreeWidgetItem* groupWithImport(const QString& database, bool withRawData = false);
    QStringList messages() const { return prompter.messagesWithoutTime(); }
};

} // namespace explorertest
