/*
 * Drives the real main window's project explorer from tests the way a user would. ExplorerWorld
 * builds and shows the window, replaces the explorer's popup runner with one that does nothing and
 * its desktop opener with one that opens nothing, then exposes the tree, the handler and lookups
 * of nodes by position. A right click sends a context menu event to the tree's viewport and
 * captures the menu the explorer hands to its runner. choose triggers a named action from that
 * menu, and groupWithImport chains two such choices with queued prompter answers to make a group
 * holding an imported database. ExplorerPrompter records the folder and filter of each open-file
 * request before passing the request to the scripted base.
 */
#include "tests/app/ProjectExplorerSupport.h"

#include "core/model/MM_ProjectHandler.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

namespace explorertest {

// Only the size fields are set; every other option keeps its default in kxfix::SurveyOptions.
kxfix::SurveyOptions smallSurvey()
{
    kxfix::SurveyOptions o;
    o.ipPoints = 12;
    o.ipChannels = 4;
    o.ipWindows = 3;
    o.resPoints = 8;
    o.resChannels = 2;
    o.boreholeMeasures = 4;
    o.gridPoints = 6;
    return o;
}

QString ExplorerPrompter::openFile(const QString& caption, const QString& folder, const QString& filter)
{
    // Recorded before delegating, so a test can check what the dialog was offered; the returned
    // path is whatever the base prompter answers.
    openFolders << folder;
    openFilters << filter;
    return FakePrompter::openFile(caption, folder, filter);
}

ExplorerWorld::ExplorerWorld()
{
    window = std::make_unique<TfBrontavaneUtilitySoftwareMain>();
    window->show();
    // The runner that does nothing is set at once, so popups built outside rightClick are never
    // executed; rightClick swaps in a capturing runner only around one event.
    explorer().execPopup = [](QMenu*, const QPoint&) {};
    // Nothing is ever opened on the desktop from a test.
    explorer().openUrl = [](const QUrl&) { return true; };
}

ExplorerWorld::~ExplorerWorld()
{
    // Closing first lets the window run its close handling before the unique_ptr destroys it; the
    // check covers a window that is already gone.
    if (window)
        window->close();
    window.reset();
}

TProjectExplorer& ExplorerWorld::explorer() const
{
    // Each accessor dereferences the window without a check, so the window must still be alive.
    return *window->explorerCommands();
}

QTreeWidget& ExplorerWorld::tree() const
{
    return *window->projectExplorer();
}

TProjectHandler& ExplorerWorld::handler() const
{
    return *window->getProjectHandler();
}

QString ExplorerWorld::storage() const
{
    return home.personalStorage();
}

QTreeWidgetItem* ExplorerWorld::root() const
{
    // QTreeWidget::topLevelItem gives nullptr when the tree has no top-level node.
    return tree().topLevelItem(0);
}

QTreeWidgetItem* ExplorerWorld::groupsNode() const
{
    return window->getProjectGroupsNode();
}

QTreeWidgetItem* ExplorerWorld::instrumentsNode() const
{
    return window->getInstrumentsNode();
}

QTreeWidgetItem* ExplorerWorld::group(int g) const
{
    // QTreeWidgetItem::child gives nullptr for an index out of range, and project and task pass
    // that on.
    return groupsNode()->child(g);
}

QTreeWidgetItem* ExplorerWorld::project(int g, int p) const
{
    QTreeWidgetItem* group = this->group(g);
    return group ? group->child(p) : nullptr;
}

QTreeWidgetItem* ExplorerWorld::task(int g, int p, int t) const
{
    // Each level is looked up through the one above, so a missing group or project ends the walk
    // with nullptr and nothing null is dereferenced.
    QTreeWidgetItem* project = this->project(g, p);
    return project ? project->child(t) : nullptr;
}

namespace {

// A point of the tree's viewport on the node, made visible first.
QPoint pointOf(QTreeWidget& tree, QTreeWidgetItem* item)
{
    // Every ancestor is expanded first, because a node under a collapsed parent has an empty
    // visual rect and its centre would not lie on the node.
    for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
        parent->setExpanded(true);
    tree.scrollToItem(item);
    return tree.visualItemRect(item).center();
}

} // namespace

QMenu* ExplorerWorld::rightClick(QTreeWidgetItem* item)
{
    QMenu* opened = nullptr;
    // The runner captures a local by reference, so it is swapped back before returning; a runner
    // left in place would write to a dead stack variable at the next popup.
    explorer().execPopup = [&opened](QMenu* menu, const QPoint&) { opened = menu; };
    QWidget* viewport = tree().viewport();
    // Without a node the click lands mid-width, 3 pixels above the bottom edge: in a 400×300
    // viewport that is (200, 297). This is empty space only while the nodes leave the bottom of
    // the viewport free.
    const QPoint point = item ? pointOf(tree(), item) : QPoint(viewport->width() / 2, viewport->height() - 3);
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
    // sendEvent is synchronous, so the popup has already reached the runner when it returns.
    QApplication::sendEvent(viewport, &event);
    explorer().execPopup = [](QMenu*, const QPoint&) {};
    return opened;
}

bool ExplorerWorld::choose(QTreeWidgetItem* item, const QString& objectName)
{
    QMenu* menu = rightClick(item);
    if (!menu)
        return false;
    // A hidden or disabled item counts as absent, so a test cannot run anything a user could not
    // click.
    auto* action = menu->findChild<QAction*>(objectName);
    if (!action || !action->isVisible() || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}

QMap<QString, bool> ExplorerWorld::visibleItems(const QMenu* menu)
{
    QMap<QString, bool> items;
    if (!menu)
        return items;
    // Separators and hidden actions are left out. QMap::insert replaces, so of two actions with
    // the same object name only the later one is kept.
    for (QAction* action : menu->actions())
        if (action->isVisible() && !action->isSeparator())
            items.insert(action->objectName(), action->isEnabled());
    return items;
}

void ExplorerWorld::doubleClick(QTreeWidgetItem* item)
{
    // What the window system sends for a double click: press, release, double click, release.
    const QPoint point = pointOf(tree(), item);
    QWidget* viewport = tree().viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, point);
}

QString ExplorerWorld::surveyDatabase(const QString& folder, const QString& displayName,
                                      const kxfix::SurveyOptions& options)
{
    // An empty display name falls back to the folder, so surveyDatabase("field") gets the display
    // name "field".
    return kxfix::makeProjectFolder(sources.path(), folder, displayName.isEmpty() ? folder : displayName, options)
        .databasePath;
}

QTreeWidgetItem* ExplorerWorld::groupWithImport(const QString& database, bool withRawData)
{
    if (!choose(groupsNode(), QStringLiteral("miProjectGroupRootNewProjectGroup")))
        return nullptr;
    // The new group is taken to be the last child of the groups node.
    QTreeWidgetItem* group = this->group(groupsNode()->childCount() - 1);
    // Answers are queued before the import is chosen: the file for the open dialog, then Yes or No
    // for the raw-data question.
    prompter.fileAnswers.push_back(database);
    prompter.answers.push_back(withRawData ? PromptAnswer::Yes : PromptAnswer::No);
    handler().rawDataCopyProgress = [](qint64, qint64) { return true; };
    // The index is kept and the group is looked up again at the end, since the node may be rebuilt
    // by the import.
    const int index = groupsNode()->indexOfChild(group);
    if (!choose(group, QStringLiteral("miProjectGroupNewProject")))
        return nullptr;
    // The recorded answers, messages, questions, dialog folders and log are cleared, so the test's
    // own checks see only what follows.
    prompter.answers.clear();
    prompter.messages.clear();
    prompter.messageTitles.clear();
    prompter.questions.clear();
    prompter.questionTitles.clear();
    prompter.openFolders.clear();
    prompter.openFilters.clear();
    prompter.log.clear();
    return this->group(index);
}

} // namespace explorertest
