// The main window with the real project handler: list files loaded at start and written at
// closing, dropped databases, and the storage change with its lists.
#include "tests/app/MainWindowSupport.h"

#include "app/mainwindow/ChangeSettingsWindow.h"
#include "app/explorer/ProjectExplorerTree.h"
#include "core/model/GlobalVariables.h"
#include "core/model/InternalProjectGroup.h"
#include "instrument/InstrumentHandler.h"
#include "tests/fixtures/SurveyFixture.h"
#include "tests/support/WithoutFileAccessOverride.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Each test gets its own home, a scripted prompter and a view log. These members exist before the
// test body builds any window, so each window finds them already in place.
class ProjectLists : public ::testing::Test {
protected:
    // Captions of the group nodes, each followed by its project nodes' captions in brackets.
    static QStringList groupsShown(const TfBrontavaneUtilitySoftwareMain& window)
    {
        QStringList shown;
        QTreeWidgetItem* groups = window.getProjectGroupsNode();
        for (int g = 0; g < groups->childCount(); ++g) {
            QStringList projects;
            for (int p = 0; p < groups->child(g)->childCount(); ++p)
                projects << groups->child(g)->child(p)->text(0);
            // A group "g" with projects "A) x" and "B) y" becomes "g [A) x, B) y]"; an empty group
            // becomes "g []".
            shown << groups->child(g)->text(0) + QStringLiteral(" [") + projects.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        return shown;
    }
    void dropOn(TfBrontavaneUtilitySoftwareMain& window, const QStringList& files, const QPoint& windowPos)
    {
        // The MIME data lives on the stack and outlives both events. They are sent synchronously,
        // enter before drop as a real drag does, so the drop is handled before dropOn returns.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& f : files)
            urls << QUrl::fromLocalFile(f);
        data.setUrls(urls);
        QDragEnterEvent enter(windowPos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &enter);
        QDropEvent drop(windowPos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &drop);
    }
    QPoint centreOf(TfBrontavaneUtilitySoftwareMain& window, QTreeWidgetItem* node)
    {
        QTreeWidget* tree = window.projectExplorer();
        const QPoint inViewport = tree->visualItemRect(node).center();
        // The centre is mapped from viewport coordinates through global coordinates into window
        // coordinates, because dropOn's point is relative to the window.
        return window.mapFromGlobal(tree->viewport()->mapToGlobal(inViewport));
    }

    KxHome home;
    // Prompts from the windows a test builds are recorded here, although the prompter is never
    // passed to them directly.
    FakePrompter fake;
    // Passed to openView, which fills it with view lifecycle entries such as "View:startClosing".
    QStringList log;
};

} // namespace

TEST_F(ProjectLists, ListWrittenAtClosingIsShownAtTheNextStart)
{
    const kxfix::ProjectFolder survey = kxfix::makeProjectFolder(home.path() + QStringLiteral("/surveys"),
                                                                 QStringLiteral("Line7"), QStringLiteral("Quarry line 7"));
    // The list is the file projects.qevaproj directly in the personal storage.
    const QString list = home.personalStorage() + QStringLiteral("/projects.qevaproj");
    {
        // This first window lives in its own scope, so it is destroyed before the second one
        // starts, as at a program restart.
        TfBrontavaneUtilitySoftwareMain window;
        window.miNewProjectClick();
        ASSERT_EQ(window.getProjectHandler()->ProjectGroups().size(), 1u);
        ASSERT_TRUE(window.getProjectHandler()->linkDatabaseToProjectGroup(
            survey.databasePath, window.getProjectHandler()->ProjectGroups().front()));
        // The new group is captioned "new project group", and the project caption is its display
        // name behind "A) ".
        ASSERT_EQ(groupsShown(window), (QStringList{"new project group [A) Quarry line 7]"}));
        // The task nodes of the project are there too.
        EXPECT_GT(window.getProjectGroupsNode()->child(0)->child(0)->childCount(), 0);
        window.close();
    }
    // Only the file's existence is checked here; its content is judged through what the next
    // window shows.
    ASSERT_TRUE(QFileInfo(list).isFile());

    TfBrontavaneUtilitySoftwareMain again;
    EXPECT_EQ(again.statusText(), QStringLiteral("Program ready.."));
    EXPECT_EQ(groupsShown(again), (QStringList{"new project group [A) Quarry line 7]"}));
    const TProjectTreeNodeData* groupData = nodeDataOf(again.getProjectGroupsNode()->child(0));
    ASSERT_NE(groupData, nullptr);
    EXPECT_EQ(groupData->nodeKind, nodeProjectGroup);
    EXPECT_EQ(again.getWindowBaseParams().projectHandler, again.getProjectHandler());
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join(QLatin1Char('|')).toStdString();

    // "Save" with nothing changed writes nothing and says nothing.
    again.miSaveClick();
    EXPECT_EQ(again.statusText(), QStringLiteral("Program ready.."));
    // A change is written at once: "Save" then has nothing left to write.
    again.miNewProjectClick();
    EXPECT_EQ(groupsShown(again).size(), 2);
    // Two "<Projectgroup " entries in the file show that the new group was written at once, before
    // any Save.
    EXPECT_EQ(QString::fromUtf8(readFileBytes(list)).count(QStringLiteral("<Projectgroup ")), 2);
    again.miSaveClick();
    EXPECT_EQ(again.statusText(), QStringLiteral("Program ready.."));
    // A change that could not be written (a folder stood in the way) is written by "Save".
    ASSERT_TRUE(QFile::rename(list, list + QStringLiteral(".moved")));
    ASSERT_TRUE(QDir().mkpath(list));
    again.miNewProjectClick();
    ASSERT_EQ(fake.messages.size(), 1);
    EXPECT_TRUE(fake.messages[0].startsWith(QStringLiteral("The list of project groups could not be saved: ")))
        << fake.messages[0].toStdString();
    // With the directory gone, Save writes all three groups, so the group made while writing
    // failed is not lost.
    ASSERT_TRUE(QDir().rmdir(list));
    again.miSaveClick();
    // "Project saved.." appears only here, where Save had something pending, unlike the two Saves
    // before.
    EXPECT_EQ(again.statusText(), QStringLiteral("Project saved.."));
    EXPECT_EQ(QString::fromUtf8(readFileBytes(list)).count(QStringLiteral("<Projectgroup ")), 3);
    QFile::remove(list + QStringLiteral(".moved"));
}

TEST_F(ProjectLists, CorruptListIsReportedAndNeverOverwritten)
{
    // An unclosed element, so the list cannot be parsed.
    const QByteArray garbage = "<Projectgroups><Projectgroup groupname=\"g\"";
    const QString list = home.folder().write(QStringLiteral("Documents/BrontavaneKX/KXprojects/projects.qevaproj"), garbage);
    TfBrontavaneUtilitySoftwareMain window;
    EXPECT_EQ(window.statusText(), QStringLiteral("Program ready.."));
    EXPECT_FALSE(fake.messages.isEmpty());
    // No group is shown from the unreadable list.
    EXPECT_EQ(window.getProjectGroupsNode()->childCount(), 0);
    // The program keeps working: a new group can be made, but the unreadable list stays.
    window.miNewProjectClick();
    EXPECT_EQ(window.getProjectGroupsNode()->childCount(), 1);
    window.close();
    // The file is byte for byte the same after closing, even though a new group was made.
    EXPECT_EQ(readFileBytes(list), garbage);
}

TEST_F(ProjectLists, ListThatExistsButCannotBeOpenedIsNeverSavedOver)
{
    const QByteArray list = "<?xml version=\"1.0\"?>\r\n<Projectgroups>\r\n  <Projectgroup groupname=\"kept\" "
                            "path=\"somewhere\"/>\r\n</Projectgroups>\r\n";
    const QString path = home.folder().write(QStringLiteral("Documents/BrontavaneKX/KXprojects/projects.qevaproj"), list);
    // With every permission removed the file still exists but cannot be opened.
    ASSERT_TRUE(QFile::setPermissions(path, {}));
    {
        const WithoutFileAccessOverride asAnOrdinaryUser;
        QFile probe(path);
        // If the probe opens the file anyway, the test's premise fails, so it stops here.
        ASSERT_FALSE(probe.open(QIODevice::ReadOnly)) << "the list must be unreadable for this test";
        TfBrontavaneUtilitySoftwareMain window;
        EXPECT_FALSE(fake.messages.isEmpty());
        EXPECT_EQ(window.getProjectGroupsNode()->childCount(), 0);
        // A change that would be saved at closing: the list that could not be opened stays as it is.
        window.miNewProjectClick();
        EXPECT_EQ(window.getProjectGroupsNode()->childCount(), 1);
        window.close();
    }
    // Read permission is given back only so the content can be compared.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(readFileBytes(path), list);
}

TEST_F(ProjectLists, DropOnAGroupAddsTheDatabaseAndADropBesideTheExplorerAddsNothing)
{
    const kxfix::ProjectFolder survey = kxfix::makeProjectFolder(home.path() + QStringLiteral("/in"), QStringLiteral("North"),
                                                                 QStringLiteral("North field"));
    TfBrontavaneUtilitySoftwareMain window;
    window.show();
    window.miNewProjectClick();
    QTreeWidgetItem* groupNode = window.getProjectGroupsNode()->child(0);
    ASSERT_NE(groupNode, nullptr);

    // On the tab area: the point lies outside the explorer, no node, nothing added.
    const QPoint onTabs = window.mapFromGlobal(window.tabHost()->mapToGlobal(window.tabHost()->rect().center()));
    dropOn(window, {survey.databasePath}, onTabs);
    EXPECT_EQ(groupNode->childCount(), 0);

    // On the group node: the raw-data question is asked (answered No) and the project is added.
    dropOn(window, {survey.databasePath}, centreOf(window, groupNode));
    ASSERT_EQ(window.getProjectGroupsNode()->childCount(), 1);
    // The group node is fetched again after the drop instead of reusing the earlier pointer.
    groupNode = window.getProjectGroupsNode()->child(0);
    ASSERT_EQ(groupNode->childCount(), 1) << fake.log.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(groupNode->child(0)->text(0), QStringLiteral("A) North field"));
    EXPECT_EQ(fake.questions, (QStringList{"Do you also wish to copy raw files?"}));
    // The dropped project is in sight: selected in its expanded group.
    EXPECT_TRUE(groupNode->isExpanded());
    EXPECT_EQ(window.projectExplorer()->currentItem(), groupNode->child(0));
}

TEST_F(ProjectLists, StorageChangeShowsTheNewFoldersGroupsAndWritesNoListIntoTheWrongFolder)
{
    // Storage B already holds its own list with one group.
    const QString storageB = home.path() + QStringLiteral("/storageB");
    {
        TfBrontavaneUtilitySoftwareMain window;
        // The settings point to storageB and the handler is reset before the two groups are made,
        // so they land in storageB's list, as listB shows below.
        AppSettings->setStorage(2);
        AppSettings->setStorageOtherPath(storageB);
        window.getProjectHandler()->hardReset();
        window.miNewProjectClick();
        window.miNewProjectClick();
        window.close();
        // The storage is set back to 0 and saved, so the window below starts on the personal
        // storage A.
        AppSettings->setStorage(0);
        AppSettings->saveSettings();
    }
    const QString listB = storageB + QStringLiteral("/projects.qevaproj");
    // A snapshot of B's bytes; each later check compares against it.
    const QByteArray listBBefore = readFileBytes(listB);
    // A non-empty list confirms that the setup really wrote to B.
    ASSERT_FALSE(listBBefore.isEmpty());

    TfBrontavaneUtilitySoftwareMain window;
    window.miNewProjectClick(); // storage A (personal) has one modified group
    EXPECT_EQ(window.getProjectGroupsNode()->childCount(), 1);
    // An open view gives the switch something to close; its lifecycle goes to log.
    openView(window, QStringLiteral("View"), &log);

    // No: windows stay, the tree stays, and closing writes A's list into A, not into B.
    window.execSettingsDialog = [&](TfrmSettings& dialog) {
        dialog.rdoStorageOther->setChecked(true);
        dialog.txtStorageFilePath->setText(storageB);
        dialog.btnSaveSettings->click();
        return dialog.result();
    };
    // The one queued answer decides the switch: No here, Yes below.
    fake.answers = {PromptAnswer::No};
    window.miEditSettingsClick();
    EXPECT_EQ(window.tabHost()->count(), 1);
    EXPECT_EQ(window.getProjectGroupsNode()->childCount(), 1);
    window.miSaveClick();
    // Save after No leaves B untouched, while A's list exists in personal storage.
    EXPECT_EQ(readFileBytes(listB), listBBefore);
    EXPECT_TRUE(QFileInfo(home.personalStorage() + QStringLiteral("/projects.qevaproj")).isFile());

    // Yes: the view is closed first, then the explorer shows B's two groups.
    fake.answers = {PromptAnswer::Yes};
    window.miEditSettingsClick();
    // The view is closed and destroyed during the switch, before the tree shows B.
    EXPECT_EQ(log, (QStringList{"View:startClosing", "View:destroyed"}));
    EXPECT_EQ(window.getProjectGroupsNode()->childCount(), 2);
    window.close();
    // B's bytes stay the same even when the window closes while working in B.
    EXPECT_EQ(readFileBytes(listB), listBBefore);
}

TEST_F(ProjectLists, StorageChangeShowsTheNewFoldersInstrumentsAndKeepsBothLists)
{
    const QString storageB = home.path() + QStringLiteral("/storageB");
    const QString listA = home.personalStorage() + QStringLiteral("/instruments.qevainstr");
    const QString listB = storageB + QStringLiteral("/instruments.qevainstr");
    // B's instrument list, with one instrument KXB, is written before the window starts.
    home.folder().write(QStringLiteral("storageB/instruments.qevainstr"),
                        "<?xml version=\"1.0\"?>\r\n<Instruments>\r\n"
                        "  <Instrument serialnumber=\"KXB\" lastUsedIP=\"10.0.0.2\"/>\r\n</Instruments>\r\n");
    const auto captions = [](const QTreeWidgetItem* node) {
        QStringList c;
        for (int i = 0; i < node->childCount(); ++i)
            c << node->child(i)->text(0);
        return c;
    };
    TfBrontavaneUtilitySoftwareMain window;
    window.getInstrumentHandler()->createInstrument(QStringLiteral("KXA"));
    // KXA is already in A's list before any close, so createInstrument writes at once.
    const QByteArray listABefore = readFileBytes(listA);
    ASSERT_TRUE(listABefore.contains("KXA"));

    window.execSettingsDialog = [&](TfrmSettings& dialog) {
        dialog.rdoStorageOther->setChecked(true);
        dialog.txtStorageFilePath->setText(storageB);
        dialog.btnSaveSettings->click();
        return dialog.result();
    };
    window.miEditSettingsClick();
    // After the switch only B's instrument is shown; KXA is not carried over.
    EXPECT_EQ(captions(window.getInstrumentsNode()), QStringList({"KXB"}));
    window.getInstrumentHandler()->createInstrument(QStringLiteral("KXC"));
    window.close();
    const QString b = QString::fromUtf8(readFileBytes(listB));
    // KXC, created after the switch, joins KXB in B's list, and KXA never reaches B.
    EXPECT_TRUE(b.contains("\"KXB\"") && b.contains("\"KXC\"") && !b.contains("\"KXA\"")) << b.toStdString();
    // A's list stays as it was right after KXA was added.
    EXPECT_EQ(readFileBytes(listA), listABefore);
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join(QLatin1Char('|')).toStdString();
}
