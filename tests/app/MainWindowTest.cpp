// The real main window: creation, menus, window commands, settings flows and closing.
#include "tests/app/MainWindowSupport.h"

#include "app/mainwindow/ChangeSettingsWindow.h"
#include "app/mainwindow/KX_About.h"
#include "app/explorer/ProjectExplorerTree.h"
#include "core/model/GlobalVariables.h"
#include "common/IniFile.h"
#include "common/MM_Common.h"
#include "protocols/ui/RIP_ConvertADRtoXMLForm.h"
#include "protocols/ui/RIP_ConvertORGtoXMLForm.h"
#include "tests/fixtures/SurveyFixture.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QToolButton>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <sys/stat.h>

namespace {

// Fixture shared by every test here. Its members are built before each test body and destroyed
// after it, so a window held by a test's local pointer is always destroyed while home and fake
// still exist. Any settings file a test wants read at start must be written before start() is
// called.
class MainWindow : public ::testing::Test {
protected:
    // Constructing the window runs its start-up work, including the settings reads that later
    // tests seed. Each call gives a separate window owned by the caller, so tests never share
    // window state.
    std::unique_ptr<TfBrontavaneUtilitySoftwareMain> start()
    {
        auto window = std::make_unique<TfBrontavaneUtilitySoftwareMain>();
        return window;
    }
    // Reads the file as Latin-1 and splits on CRLF, dropping empty pieces, so a trailing CRLF adds
    // no empty last line. For example, "a\r\nb\r\n" gives {"a","b"}, while lines joined by a lone
    // LF stay together as one entry.
    QStringList textLines(const QString& path) const
    {
        return QString::fromLatin1(readFileBytes(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    // Gives the root folder the expectations compare against: path() is the expected default
    // directory, and config() and folder() locate and write the settings files.
    KxHome home;
    // Collects the messages shown and the questions asked, and hands out queued answers. Tests
    // check messages.isEmpty() to prove that a flow stayed silent.
    FakePrompter fake;
    // Passed to openView; each view that closes adds "name:startClosing" and then
    // "name:destroyed", so the order of closing can be compared as one list.
    QStringList log;
};

// Returns -1 for a node without attached data. A kind comparison then fails as a normal mismatch
// instead of dereferencing null.
int nodeKind(const QTreeWidgetItem* node)
{
    const TProjectTreeNodeData* data = nodeDataOf(node);
    return data ? static_cast<int>(data->nodeKind) : -1;
}

} // namespace

// Checks the state right after construction, with no settings files seeded: caption, status text,
// sizes, the two fixed explorer nodes and the start-up defaults.
TEST_F(MainWindow, FreshStartShowsFixedNodesAndIsReady)
{
    auto window = start();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Brontavane KX Toolbox"));
    EXPECT_EQ(window->statusText(), QStringLiteral("Program ready.."));
    EXPECT_EQ(window->minimumSize(), QSize(600, 400));
    EXPECT_EQ(window->height(), 620);

    QTreeWidget* tree = window->projectExplorer();
    // ASSERT rather than EXPECT, because the lines below index into the root and its first two
    // children.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), GetWindowsUserName() + QStringLiteral("'s projects"));
    EXPECT_EQ(nodeKind(root), 0);
    ASSERT_EQ(root->childCount(), 2);
    // The first child must be the same object the window hands out as the group node, not just a
    // node with the same caption.
    EXPECT_EQ(root->child(0), window->getProjectGroupsNode());
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("Project Groups"));
    EXPECT_EQ(nodeKind(root->child(0)), 6);
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("KX Instruments"));
    EXPECT_EQ(nodeKind(root->child(1)), 8);
    // No settings were seeded, so no project group may be listed yet.
    EXPECT_EQ(root->child(0)->childCount(), 0);

    // Defaults of a first start.
    EXPECT_EQ(LastUsedDirectory, home.path());
    // The first instrument slot starts with the placeholder text, not an empty string.
    EXPECT_EQ(InstrumentIPList[0], QStringLiteral("Enter IP address here"));
    EXPECT_EQ(SpreadsAndProtocolsDirectory, home.path() + QStringLiteral("/SharedDocuments/BrontavaneKX/Protocols"));
    EXPECT_EQ(AppSettings->StorageCurrentPath(), home.personalStorage() + QLatin1Char('/'));
    EXPECT_EQ(ErrorLogFileName, home.config(QStringLiteral("errorlog.txt")));
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join(QLatin1Char('|')).toStdString();
    const TExportDialogState& exportState = window->getExportDialogState();
    // Each array-kind flag of the export dialog must default to true. The values are copied into
    // the initializer list, so a failure shows only the failed expectation, not which flag failed.
    for (const bool kind : {exportState.AllArrays, exportState.NestedArrays, exportState.ReciprocalNested,
                            exportState.DipoleDipole, exportState.PoleDipole, exportState.PolePole, exportState.Gamma})
        EXPECT_TRUE(kind);
    EXPECT_FALSE(exportState.AcceptNegative);
    EXPECT_TRUE(exportState.IncludeIPdata);
    EXPECT_EQ(exportState.sumIP, 0);
    EXPECT_EQ(exportState.exportType, 0);
    // The base parameters given to child windows must carry the window's own status service and
    // menu controller.
    const TWindowBaseParams params = window->getWindowBaseParams();
    EXPECT_EQ(params.statusbarController, window->statusService());
    EXPECT_EQ(params.mainMenuController, window->getMainMenuController());
}

// Table-driven check of the main menu: each id maps to one action with a fixed caption, shortcut,
// visibility and enabled state.
TEST_F(MainWindow, MainMenuItemsCarryTheirIdsCaptionsShortcutsAndStates)
{
    auto window = start();
    TMenuController* c = window->getMainMenuController();
    EXPECT_EQ(c->getMenu(), window->menuBar());
    struct Item {
        int id;
        const char* caption;
        QKeySequence shortcut;
        bool visible;
        bool enabled;
    };
    // Ids are not in menu order, and hidden entries such as the filter maker, import and
    // maintenance are also disabled.
    const Item items[] = {
        {0, "File", {}, true, true},
        {3, "New Projectgroup", QKeySequence(Qt::CTRL | Qt::Key_N), true, true},
        {6, "Save", QKeySequence(Qt::CTRL | Qt::Key_S), true, true},
        {8, "Exit", QKeySequence(Qt::CTRL | Qt::Key_E), true, true},
        {16, "Tools", {}, true, true},
        {17, "Filter Maker", {}, false, false},
        {19, "Convert ADR to XML Spread File", {}, true, true},
        {20, "Convert ORG to XML Spread File", {}, true, true},
        {21, "Create Spread and Protocol File", {}, true, true},
        {24, "Import data from Brontavane KX", {}, false, false},
        {1, "Window", {}, true, true},
        {9, "View", {}, true, true},
        {10, "Project Explorer", {}, true, true},
        {11, "Fullscreen", {}, true, true},
        {12, "Next Window", QKeySequence(Qt::CTRL | Qt::Key_W), true, true},
        {13, "Previous Window", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W), true, true},
        {14, "Close all", {}, true, true},
        {22, "Maintenance", {}, false, false},
        {23, "Update Instrument Software", {}, false, false},
        {2, "Help", {}, true, true},
        {15, "About", {}, true, true},
    };
    // ASSERT_NE stops the test before a missing action would be dereferenced by the checks that
    // follow.
    for (const Item& item : items) {
        QAction* action = c->getMenuItem(item.id);
        ASSERT_NE(action, nullptr) << item.id;
        EXPECT_EQ(action->text(), QString::fromLatin1(item.caption)) << item.id;
        EXPECT_EQ(action->shortcut(), item.shortcut) << item.id;
        EXPECT_EQ(action->isVisible(), item.visible) << item.id;
        EXPECT_EQ(action->isEnabled(), item.enabled) << item.id;
    }
    // These ids fall in the gaps of the numbering and must return nullptr, not some other action.
    for (const int unused : {4, 5, 7, 18})
        EXPECT_EQ(c->getMenuItem(unused), nullptr) << unused;
    // The explorer is shown at start, so its toggle starts checked; fullscreen starts unchecked.
    EXPECT_TRUE(c->getMenuItem(10)->isChecked());
    EXPECT_FALSE(c->getMenuItem(11)->isChecked());

    QStringList topLevel;
    // menuBar()->actions() also lists hidden actions, which is why the hidden maintenance menu
    // still appears in the expected order.
    for (QAction* a : window->menuBar()->actions())
        topLevel << a->text();
    EXPECT_EQ(topLevel, (QStringList{"File", "Tools", "Window", "Maintenance", "Help"}));
    QStringList popup;
    // The tab popup menu is a separate menu from the main Window menu, and only its order of
    // captions is compared.
    for (QAction* a : window->tabPopupMenu()->actions())
        popup << a->text();
    EXPECT_EQ(popup, (QStringList{"Close tab", "Close all", "Close all other tabs", "Popup tab"}));
}

// Triggering a converter command twice must reuse the open form rather than make a second one, and
// each kind of converter is tracked on its own.
TEST_F(MainWindow, ConverterWindowsOpenOnceAndComeToTheFront)
{
    auto window = start();
    TMenuController* c = window->getMainMenuController();
    c->getMenuItem(19)->trigger();
    c->getMenuItem(19)->trigger();
    c->getMenuItem(20)->trigger();
    const auto adr = window->findChildren<TfrmConvertADRtoXML*>();
    const auto org = window->findChildren<TfrmConvertORGtoXML*>();
    ASSERT_EQ(adr.size(), 1);
    ASSERT_EQ(org.size(), 1);
    EXPECT_TRUE(adr[0]->isVisible());
    // The form is modeless, so trigger() returns at once instead of running a nested dialog loop.
    EXPECT_FALSE(adr[0]->isModal());
    // Closed, it is gone; the command opens a fresh one.
    adr[0]->close();
    // Closing the form schedules its deletion, so deferred deletes are flushed here. Without this,
    // findChildren would still find the closed form.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window->findChildren<TfrmConvertADRtoXML*>().isEmpty());
    c->getMenuItem(19)->trigger();
    EXPECT_EQ(window->findChildren<TfrmConvertADRtoXML*>().size(), 1);
}

// Covers cycling through tabs with wrap-around, and the tab popup commands that act on the tab
// chosen with tagMenu.
TEST_F(MainWindow, NextPreviousCloseAllAndTabPopupCommands)
{
    auto window = start();
    TDockableWindowControl& host = *window->tabHost();
    for (const char* name : {"A", "B", "C", "D"})
        openView(*window, QString::fromLatin1(name), &log);
    // The most recently opened view becomes current, so with four views the index is 3.
    EXPECT_EQ(host.currentIndex(), 3);
    window->miNextWindowClick();
    // Next from the last tab wraps round to the first: 3 becomes 0.
    EXPECT_EQ(host.currentIndex(), 0);
    window->miPreviousWindowClick();
    window->miPreviousWindowClick();
    // Previous from 0 wraps to 3, and a second Previous gives 2.
    EXPECT_EQ(host.currentIndex(), 2);

    // "Popup tab" on B: B floats, the tabs stay in step with the list.
    host.tagMenu(1);
    // After B floats the docked indices shift, so D moves from index 3 to index 2. This is why the
    // next tag is 2.
    window->miWindowTabPopupWindowClick();
    EXPECT_EQ(tabCaptions(host), (QStringList{"A", "C", "D"}));
    ASSERT_EQ(host.getFloatingWindows().size(), 1);
    EXPECT_TRUE(host.getFloatingWindows().at(0)->isWindow());

    // "Close tab" on the last tab closes D.
    host.tagMenu(2);
    window->miWindowTabCloseWindowClick();
    EXPECT_EQ(tabCaptions(host), (QStringList{"A", "C"}));
    // Only D closes, through the start-closing step first and then destruction.
    EXPECT_EQ(log, (QStringList{"D:startClosing", "D:destroyed"}));

    // A stale tag is "Window not found", nothing else.
    log.clear();
    host.tagMenu(5);
    // Only A and C remain docked, so tag 5 matches no tab. The command must report that and close
    // nothing.
    window->miWindowTabCloseWindowClick();
    EXPECT_EQ(fake.messagesWithoutTime(), (QStringList{"Window not found (6)"}));
    EXPECT_TRUE(log.isEmpty());

    // "Close all" closes the docked tabs last first; the floating window stays.
    window->miCloseAllClick();
    EXPECT_EQ(host.count(), 0);
    // Close all works from the last docked tab back to the first, and leaves floating windows
    // alone.
    EXPECT_EQ(log, (QStringList{"C:startClosing", "C:destroyed", "A:startClosing", "A:destroyed"}));
    EXPECT_EQ(host.getFloatingWindows().size(), 1);
}

// Drives the same commands through real key presses. Shortcuts only reach a shown, active window,
// which is why the window is shown and activation is awaited first.
TEST_F(MainWindow, KeyboardShortcutsReachTheWindowCommands)
{
    auto window = start();
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    for (const char* name : {"A", "B", "C"})
        openView(*window, QString::fromLatin1(name), &log);
    TDockableWindowControl& host = *window->tabHost();
    QTest::keyClick(window.get(), Qt::Key_W, Qt::ControlModifier);
    // Three views with C current: Ctrl+W wraps from 2 to 0.
    EXPECT_EQ(host.currentIndex(), 0);
    QTest::keyClick(window.get(), Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    // Ctrl+Alt+W goes back from 0 to 2.
    EXPECT_EQ(host.currentIndex(), 2);
    QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier);
    // Ctrl+E runs Exit, which hides the window and closes all docked tabs.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(host.count(), 0);
}

// Each case opens a number of tabs, keeps the one at a chosen index and closes the rest. The last
// index and a single tab are both covered.
TEST_F(MainWindow, CloseAllOtherTabsKeepsOnlyTheChosenTab)
{
    struct Case {
        int tabs;
        int keep;
        QStringList left;
    };
    const Case cases[] = {
        {4, 0, {"T0"}}, {4, 2, {"T2"}}, {4, 3, {"T3"}}, {1, 0, {"T0"}},
    };
    // One window serves every case. Close-all at the end of each pass leaves it empty for the next
    // case.
    auto window = start();
    TDockableWindowControl& host = *window->tabHost();
    for (const Case& c : cases) {
        for (int i = 0; i < c.tabs; ++i)
            openView(*window, QStringLiteral("T%1").arg(i), &log);
        host.tagMenu(c.keep);
        window->miWindowTabCloseOtherWindowsClick();
        EXPECT_EQ(tabCaptions(host), c.left) << c.tabs << " " << c.keep;
        // The list of docked windows must stay the same length as the tab bar after tabs are
        // removed.
        EXPECT_EQ(host.getDockedWindows().size(), host.count());
        // The window must be left enabled after the bulk close.
        EXPECT_TRUE(window->isEnabled());
        window->miWindowTabCloseAllWindowsClick();
        EXPECT_EQ(host.count(), 0);
    }
    // None of these closes may raise a message, including the one-tab case where nothing is
    // closed.
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_F(MainWindow, ExplorerToggleAndFullscreenKeepTheirCheckMarks)
{
    auto window = start();
    window->show();
    TMenuController* c = window->getMainMenuController();
    // Hiding the explorer collapses the splitter's first pane to under 2 pixels, and toggling
    // again restores it to 200.
    window->miProjectExplorerClick();
    EXPECT_LT(window->splitter()->sizes().value(0), 2);
    EXPECT_FALSE(c->getMenuItem(10)->isChecked());
    window->miProjectExplorerClick();
    EXPECT_EQ(window->splitter()->sizes().value(0), 200);
    EXPECT_TRUE(c->getMenuItem(10)->isChecked());
    // Dragging the splitter to the left edge unchecks the item.
    window->splitter()->setSizes({0, 800});
    window->Splitter1Moved();
    EXPECT_FALSE(c->getMenuItem(10)->isChecked());

    window->miFullScreenClick();
    EXPECT_TRUE(window->isMaximized());
    EXPECT_TRUE(c->getMenuItem(11)->isChecked());
    window->miFullScreenClick();
    EXPECT_FALSE(window->isMaximized());
    EXPECT_FALSE(c->getMenuItem(11)->isChecked());
    // Maximising by other means checks it as well.
    window->showMaximized();
    EXPECT_TRUE(c->getMenuItem(11)->isChecked());
}

TEST_F(MainWindow, MessagesOfTheMenuCommands)
{
    auto window = start();
    // The command is not implemented yet; it shows one five-line message and does nothing else.
    window->miCreateSpreadAndProtocolFilesClick();
    ASSERT_EQ(fake.messages.size(), 1);
    EXPECT_EQ(fake.messages.at(0).split(QLatin1Char('\n')),
              (QStringList{"This function is not yet implemented in this software.",
                           "Please use Brontavane VLT4000/VLT1000 Utilities or a",
                           "spreadsheet / text editor to create ADR and ORG files",
                           "for now. Then use the conversion functions in this software",
                           "to create XML files for use by Brontavane KX."}));
}

TEST_F(MainWindow, AboutBoxShowsVersionYearAndDescription)
{
    // A fixed date is passed in, so the notice's year comes from that argument rather than today's
    // date.
    TfrmAboutBox box(nullptr, QDate(2012, 5, 3));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About..."));
    EXPECT_EQ(box.lblVersion->text(), QStringLiteral("1.0.1"));
    EXPECT_TRUE(box.lblNotice->text().contains(QStringLiteral("2012")));
    // The software text is compared line by line after splitting on newlines.
    const QStringList lines = box.lblSwInfo->text().split(QLatin1Char('\n'));
    // Only the functions the program has are listed as included, in the table's order.
    QStringList included;
    // Builds the expected list straight from the function table, in table order, keeping only
    // entries marked as included.
    for (const TfrmAboutBox::Function& f : TfrmAboutBox::functions())
        if (f.included)
            included << QString::fromUtf8(f.line);
    // The table has fourteen entries, and all fourteen must be marked as included.
    ASSERT_EQ(TfrmAboutBox::functions().size(), 14u);
    EXPECT_TRUE(included.contains(QStringLiteral("- Viewing, culling and export of data file contents via table")));
    EXPECT_TRUE(included.contains(QStringLiteral("- Export of data files in different formats")));
    // Every view, transfer and conversion is in the program now: all are listed.
    EXPECT_EQ(included.size(), 14);
    for (const char* line : {"- Transfer of data files Brontavane KX => PC", "- Plotting of electrode contact resistances",
                             "- Viewing the location of the survey on map", "- Plotting data as pseudosections",
                             "- Plotting of IP decay curves", "- Plotting of full waveform data sweeps",
                             "- Export of full waveform data to TXT files", "- Update of instrument software",
                             "- Transfer of spread and protocol files PC <=> Brontavane KX",
                             "- Conversion of address files from the VLT4000 system into XML format",
                             "- Conversion of protocol files from the VLT4000 system into XML format"})
        EXPECT_TRUE(included.contains(QString::fromUtf8(line))) << line;
    // The label text is two header lines, then the included functions, then two hint lines, an
    // empty line and a closing line.
    QStringList expected{"This software is a companion tool of QEVA Brontavane KX. ", "The following functions are included:"};
    expected << included;
    expected << "Many of the functions are accessed via a popup menu "
             << "that appears when right clicking on an item." << QString()
             << "Please visit our web site https://www.brontavane.example now and then to check for updates.";
    EXPECT_EQ(lines, expected);

    // Each command makes a new box that does not block.
    auto window = start();
    // Each click makes a new box and returns at once, because the boxes are not modal.
    window->miAboutClick();
    window->miAboutClick();
    EXPECT_EQ(window->findChildren<TfrmAboutBox*>().size(), 2);
    for (TfrmAboutBox* b : window->findChildren<TfrmAboutBox*>())
        EXPECT_FALSE(b->isModal());
}

// Closing must close every view and then write the user settings file.
TEST_F(MainWindow, ClosingWritesUserSettingsAndClosesEveryView)
{
    auto window = start();
    openView(*window, QStringLiteral("A"), &log);
    openView(*window, QStringLiteral("B"), &log);
    TfDockableWindow* floating = openView(*window, QStringLiteral("F"), &log);
    // F is moved out to float, so the order below checks docked views last-first (B, A) before the
    // floating F.
    window->tabHost()->popupWindow(floating);
    LastUsedDirectory = QStringLiteral("/data/surveys");
    // Index 3 of the list is written under the fourth numbered key. The expectation reads it back
    // from the key ending in 4.
    InstrumentIPList[3] = QStringLiteral("192.168.1.40");
    window->close();
    EXPECT_EQ(log, (QStringList{"B:startClosing", "B:destroyed", "A:startClosing", "A:destroyed", "F:startClosing",
                                "F:destroyed"}));
    EXPECT_EQ(window->statusText(), QStringLiteral("Closing program.."));

    IniFile ini(home.config(QStringLiteral("usersettings.ini")));
    EXPECT_EQ(ini.readString("UserSettings", "Last used directory"), QStringLiteral("/data/surveys"));
    EXPECT_EQ(ini.readString("UserSettings", "Open last opened project on start"), QStringLiteral("0"));
    // The date is written fresh at each close, in ISO form.
    EXPECT_EQ(ini.readString("UserSettings", "Date"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(ini.readString("IP address", "BrontavaneKX1"), QStringLiteral("Enter IP address here"));
    EXPECT_EQ(ini.readString("IP address", "BrontavaneKX4"), QStringLiteral("192.168.1.40"));
    // All nine numbered keys are written, even for empty slots.
    EXPECT_TRUE(ini.valueExists("IP address", "BrontavaneKX9"));
    EXPECT_EQ(ini.readString("Directory", "Spreads and Protocols"),
              home.path() + QStringLiteral("/SharedDocuments/BrontavaneKX/Protocols"));
    EXPECT_TRUE(ini.valueExists("Directory", "Update"));
    // The temporary folder is removed during closing.
    EXPECT_FALSE(QFileInfo::exists(window->temporaryFolder()));
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join(QLatin1Char('|')).toStdString();
}

// A settings file that holds the password and was readable by everyone must be left with mode 0600
// after closing.
TEST_F(MainWindow, UserSettingsHoldingThePasswordBecomeReadableByTheUserOnly)
{
    // A file of an earlier version: readable by everyone, with a password typed in by hand.
    const QString path = home.config(QStringLiteral("usersettings.ini"));
    home.folder().write(QStringLiteral("config/usersettings.ini"), "[Instrument link]\r\nRoot password=s3cret\r\n");
    // Sets the file world-readable first, so the test proves that closing tightens the mode and
    // does not merely keep it.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    auto window = start();
    window->close();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Masking with 07777 keeps the permission bits plus setuid, setgid and sticky, so any stray
    // bit also fails the check.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Changing the mode must not lose the stored value.
    EXPECT_EQ(IniFile(path).readString("Instrument link", "Root password"), QStringLiteral("s3cret"));
}

TEST_F(MainWindow, UserSettingsComeBackWithRecentProjectsInFileOrder)
{
    // Section and key names here use mixed case on purpose, and the recent projects are not
    // sorted. This proves that lookups ignore case and that file order is kept.
    const QByteArray original = "[usersettings]\r\n"
                                "last used directory=/srv/kx\r\n"
                                "Open last opened project on start=1\r\n"
                                "Date=2020-01-01\r\n"
                                "[RecentlyOpenedProjects]\r\n"
                                "Zeta=/p/zeta.db\r\n"
                                "alpha=/p/alpha.db\r\n"
                                "Mid=/p/mid.db\r\n"
                                "beta=/p/beta.db\r\n"
                                "Omega=/p/omega.db\r\n"
                                "[IP address]\r\n"
                                "BrontavaneKX1=10.0.0.1\r\n"
                                "brontavanekx9=10.0.0.9\r\n"
                                "[Directory]\r\n"
                                "Spreads and Protocols=/srv/protocols\r\n"
                                "Update=/srv/updates\r\n"
                                "[Mine]\r\n"
                                "kept=yes\r\n";
    home.folder().write(QStringLiteral("config/usersettings.ini"), original);
    auto window = start();
    EXPECT_EQ(LastUsedDirectory, QStringLiteral("/srv/kx"));
    EXPECT_TRUE(OpenLastProjectOnStart);
    // A missing slot reads as an empty string, not as the placeholder text; the lowercase key 9
    // fills index 8.
    EXPECT_EQ(InstrumentIPList[0], QStringLiteral("10.0.0.1"));
    EXPECT_EQ(InstrumentIPList[1], QString());
    EXPECT_EQ(InstrumentIPList[8], QStringLiteral("10.0.0.9"));
    EXPECT_EQ(SpreadsAndProtocolsDirectory, QStringLiteral("/srv/protocols"));
    EXPECT_EQ(UpdateDirectory, QStringLiteral("/srv/updates"));
    // The working copies keep the default folder.
    EXPECT_EQ(ProtocolManagerDirectory, home.path() + QStringLiteral("/SharedDocuments/BrontavaneKX/Protocols"));
    // Names come back in file order, not sorted: "Zeta" stays before "alpha".
    EXPECT_EQ(window->getRecentProjects().name, (QStringList{"Zeta", "alpha", "Mid", "beta", "Omega"}));
    EXPECT_EQ(window->getRecentProjects().path.at(3), QStringLiteral("/p/beta.db"));
    window->close();

    IniFile ini(home.config(QStringLiteral("usersettings.ini")));
    // The same order is written back at close, and "omega" still finds the entry written as
    // "Omega".
    EXPECT_EQ(ini.readSection("RecentlyOpenedProjects"), (QStringList{"Zeta", "alpha", "Mid", "beta", "Omega"}));
    EXPECT_EQ(ini.readString("RecentlyOpenedProjects", "omega"), QStringLiteral("/p/omega.db"));
    // A section the program does not know about must survive the rewrite.
    EXPECT_EQ(ini.readString("Mine", "kept"), QStringLiteral("yes"));
    EXPECT_EQ(ini.readString("UserSettings", "Open last opened project on start"), QStringLiteral("1"));
    EXPECT_EQ(ini.readString("IP address", "BrontavaneKX9"), QStringLiteral("10.0.0.9"));
}

TEST_F(MainWindow, UnreadableSettingsFilesAreReportedAndNeverOverwritten)
{
    // usersettings.ini that cannot be read (a folder in its place) and an appsettings.ini that is
    // not XML: the program starts with defaults, says so, and leaves both alone.
    QDir().mkpath(home.config(QStringLiteral("usersettings.ini")));
    const QByteArray brokenXml = "<ApplicationSettings><Storage StorageOption=\"1\"";
    const QString appSettings = home.folder().write(QStringLiteral("Documents/BrontavaneKX/appsettings.ini"), brokenXml);
    auto window = start();
    EXPECT_EQ(window->statusText(), QStringLiteral("Program ready.."));
    // Exactly two messages, appsettings first and usersettings second.
    ASSERT_EQ(fake.messages.size(), 2);
    EXPECT_TRUE(fake.messages.at(0).contains(QStringLiteral("appsettings.ini could not be read")));
    EXPECT_TRUE(fake.messages.at(1).contains(QStringLiteral("usersettings.ini could not be read")));
    // When the storage settings cannot be read, storage falls back to option 0.
    EXPECT_EQ(AppSettings->Storage(), 0);
    EXPECT_EQ(LastUsedDirectory, home.path());
    window->close();
    // After closing, the directory is still there and the broken XML is byte-for-byte unchanged.
    // No further message is added at close.
    EXPECT_TRUE(QFileInfo(home.config(QStringLiteral("usersettings.ini"))).isDir());
    EXPECT_EQ(readFileBytes(appSettings), brokenXml);
    EXPECT_EQ(fake.messages.size(), 2);
}

TEST_F(MainWindow, UnwritableStorageFolderIsReportedAtStart)
{
    // "Other location" under a plain file can never be made, whoever runs the program.
    const QString blocker = home.folder().write(QStringLiteral("blocker"), "x");
    home.folder().write(QStringLiteral("Documents/BrontavaneKX/appsettings.ini"),
                        QStringLiteral("<?xml version=\"1.0\"?>\r\n<ApplicationSettings>\r\n  <Storage StorageOption=\"2\" "
                                       "StorageOtherPath=\"%1/projects\"/>\r\n</ApplicationSettings>\r\n")
                            .arg(blocker)
                            .toUtf8());
    auto window = start();
    EXPECT_EQ(window->statusText(), QStringLiteral("Program ready.."));
    ASSERT_EQ(fake.messages.size(), 1);
    EXPECT_TRUE(fake.messages.at(0).contains(QStringLiteral("cannot be written to"))) << fake.messages.at(0).toStdString();
    // A new group cannot be made there: the failure is shown and the program goes on.
    window->getMainMenuController()->getMenuItem(3)->trigger();
    EXPECT_EQ(fake.messages.size(), 2);
    EXPECT_EQ(window->getProjectGroupsNode()->childCount(), 0);
    window->close();
    EXPECT_EQ(fake.messages.size(), 2);
    // Closing stays silent and still writes the user settings file.
    EXPECT_TRUE(QFileInfo(home.config(QStringLiteral("usersettings.ini"))).isFile());
}

TEST_F(MainWindow, TemporaryFolderThatCannotBeRemovedIsLoggedQuietly)
{
    auto window = start();
    // The home folder is never deleted: removing it fails like a folder in use.
    window->setTemporaryFolder(home.path());
    window->close();
    EXPECT_TRUE(fake.messages.isEmpty());
    // The failure goes only to the error log as a single line ending in the fixed text, with no
    // message shown. The folder itself must still exist.
    const QStringList lines = textLines(ErrorLogFileName);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral(": (0) Unable to remove temporary files"))) << lines.at(0).toStdString();
    EXPECT_TRUE(QFileInfo(home.path()).isDir());
}

// Both dropped files are of kinds the window does not open. The upper-case ".DB" must be named as
// well.
TEST_F(MainWindow, DroppedFilesOfUnsupportedKindsAreNamed)
{
    auto window = start();
    const QString photo = home.folder().write(QStringLiteral("in/photo.jpg"), "jpg");
    const QString upper = home.folder().write(QStringLiteral("in/project.DB"), "db");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(photo), QUrl::fromLocalFile(upper)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The drag-enter event has to be accepted first, or Qt would never deliver a drop to the
    // window.
    QCoreApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    // A single message names every rejected file, instead of one message per file.
    ASSERT_EQ(fake.messages.size(), 1);
    EXPECT_TRUE(fake.messages.at(0).contains(QStringLiteral("photo.jpg")));
    EXPECT_TRUE(fake.messages.at(0).contains(QStringLiteral("project.DB")));
    EXPECT_EQ(window->statusText(), QStringLiteral("Program ready.."));
}

namespace {

// Chooses "Other location:" with `folder` and presses "&Save and exit".
std::function<int(TfrmSettings&)> chooseOther(const QString& folder, bool* shown = nullptr)
{
    // Captures the folder by value and the flag by pointer. It sets the flag only when a pointer
    // was given, then returns dialog.result(): 0 when saving is refused, Accepted when saved.
    return [folder, shown](TfrmSettings& dialog) {
        if (shown)
            *shown = true;
        dialog.rdoStorageOther->setChecked(true);
        dialog.txtStorageFilePath->setText(folder);
        dialog.btnSaveSettings->click();
        return dialog.result();
    };
}

} // namespace

namespace {

// Records which questions were asked as warnings.
class WarningPrompter : public FakePrompter {
public:
    // Logs the question as "title: text" and answers through askYesNo. The question therefore also
    // lands in questions and uses up the next queued answer.
    PromptAnswer askYesNoWarning(const QString& text, const QString& title) override
    {
        warnings << title + QStringLiteral(": ") + text;
        return FakePrompter::askYesNo(text, title);
    }
    QStringList warnings;
};

} // namespace

TEST_F(MainWindow, SettingsConfirmedClosesEveryWindowFirst)
{
    // This local shadows the fixture's fake member, and all the expectations in this test read
    // from the local.
    WarningPrompter fake;
    auto window = start();
    openView(*window, QStringLiteral("Docked"), &log);
    TfDockableWindow* floating = openView(*window, QStringLiteral("Floating"), &log);
    window->tabHost()->popupWindow(floating);
    const QString other = home.path() + QStringLiteral("/elsewhere");
    // Replaces running the dialog with the scripted choice of another folder.
    window->execSettingsDialog = chooseOther(other);
    // One "Yes" is queued for the question about closing open windows.
    fake.answers = {PromptAnswer::Yes};
    window->miEditSettingsClick();
    EXPECT_EQ(fake.questions, (QStringList{"Windows or tabs already opened will be closed. Continue?"}));
    EXPECT_EQ(fake.warnings, (QStringList{"Warning: Windows or tabs already opened will be closed. Continue?"}));
    // The docked view closes before the floating one, and both go before the storage change takes
    // effect.
    EXPECT_EQ(log, (QStringList{"Docked:startClosing", "Docked:destroyed", "Floating:startClosing", "Floating:destroyed"}));
    EXPECT_EQ(window->tabHost()->windowCount(), 0);
    EXPECT_EQ(AppSettings->Storage(), 2);
    EXPECT_EQ(AppSettings->StorageCurrentPath(), other);
    // The new choice is written to the app settings file as option 2.
    EXPECT_TRUE(readFileBytes(home.appSettingsFile()).contains("StorageOption=\"2\""));
}

TEST_F(MainWindow, SettingsDeclinedKeepsWindowsAndTheOldStorage)
{
    auto window = start();
    TfDockableWindow* floating = openView(*window, QStringLiteral("Floating"), &log);
    window->tabHost()->popupWindow(floating);
    openView(*window, QStringLiteral("Docked"), &log);
    const QString before = AppSettings->StorageCurrentPath();
    window->execSettingsDialog = chooseOther(home.path() + QStringLiteral("/elsewhere"));
    // Answering "No" must leave the views, the storage path and the file's option 0 as they were.
    fake.answers = {PromptAnswer::No};
    window->miEditSettingsClick();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(window->tabHost()->count(), 1);
    EXPECT_EQ(window->tabHost()->getFloatingWindows().size(), 1);
    // The lists keep being written where they were read from.
    EXPECT_EQ(AppSettings->StorageCurrentPath(), before);
    EXPECT_TRUE(readFileBytes(home.appSettingsFile()).contains("StorageOption=\"0\""));
    window->close();
    // After a declined change, closing must not write the project list into the folder that was
    // refused.
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/elsewhere/projects.qevaproj")));
}

TEST_F(MainWindow, SettingsWithoutOpenWindowsAsksNothingAndCancelChangesNothing)
{
    auto window = start();
    window->execSettingsDialog = chooseOther(home.path() + QStringLiteral("/other"));
    // With no windows open, no question is asked and the storage change is applied directly.
    window->miEditSettingsClick();
    EXPECT_TRUE(fake.questions.isEmpty());
    EXPECT_EQ(AppSettings->Storage(), 2);

    bool shown = false;
    // The dialog opens with the current choice, Other, already selected. Picking personal and then
    // cancelling must change nothing.
    window->execSettingsDialog = [&shown](TfrmSettings& dialog) {
        shown = true;
        EXPECT_TRUE(dialog.rdoStorageOther->isChecked());
        dialog.rdoStoragePersonalDocs->setChecked(true);
        dialog.btnCancel->click();
        return dialog.result();
    };
    window->miEditSettingsClick();
    EXPECT_TRUE(shown);
    EXPECT_EQ(AppSettings->Storage(), 2);
}

TEST_F(MainWindow, SettingsDialogSelectsTheCurrentChoiceAndRefusesARelativeOtherLocation)
{
    auto window = start();
    struct Case {
        int storage;
        const char* other;
        int checked; // 0 personal, 1 shared, 2 other
    };
    // The out-of-range option 3 shows as personal with an empty path edit.
    const Case cases[] = {{0, "", 0}, {1, "", 1}, {2, "/srv/kx", 2}, {3, "", 0}};
    for (const Case& c : cases) {
        AppSettings->setStorage(c.storage);
        AppSettings->setStorageOtherPath(QString::fromLatin1(c.other));
        TfrmSettings dialog;
        // The two fixed choices show their folders (below KX_HOME here).
        EXPECT_EQ(dialog.lblPersonalPath->text(), home.path() + QStringLiteral("/Documents/BrontavaneKX/KXprojects"));
        EXPECT_EQ(dialog.lblSharedPath->text(), home.path() + QStringLiteral("/SharedDocuments/BrontavaneKX/KXprojects"));
        EXPECT_GE(dialog.width(), dialog.sizeHint().width());
        EXPECT_EQ(dialog.rdoStoragePersonalDocs->isChecked(), c.checked == 0) << c.storage;
        EXPECT_EQ(dialog.rdoStorageSharedDocuments->isChecked(), c.checked == 1) << c.storage;
        EXPECT_EQ(dialog.rdoStorageOther->isChecked(), c.checked == 2) << c.storage;
        EXPECT_EQ(dialog.txtStorageFilePath->text(), QString::fromLatin1(c.other)) << c.storage;
    }
    AppSettings->setStorage(0);
    AppSettings->setStorageOtherPath(QString());

    const QString file = home.folder().write(QStringLiteral("a-file"), "x");
    // An empty path, a relative path and a path to a file must each be refused with one message,
    // leave the dialog open and leave storage unchanged.
    for (const QString& bad : {QString(), QStringLiteral("relative/folder"), file}) {
        fake.messages.clear();
        TfrmSettings dialog;
        dialog.rdoStorageOther->setChecked(true);
        dialog.txtStorageFilePath->setText(bad);
        dialog.btnSaveSettings->click();
        EXPECT_EQ(dialog.result(), 0) << bad.toStdString();
        ASSERT_EQ(fake.messages.size(), 1) << bad.toStdString();
        EXPECT_TRUE(fake.messages.at(0).contains(QStringLiteral("\"Other location:\" must be a folder")));
        // Its example is the real personal folder, whole on a line of its own.
        EXPECT_TRUE(fake.messages.at(0).endsWith(QStringLiteral(":\n") + QDir::cleanPath(AppSettings->ProjectsPersonalFileDir)))
            << fake.messages.at(0).toStdString();
        EXPECT_EQ(AppSettings->Storage(), 0);
    }
    // A refused save must not create the app settings file.
    EXPECT_FALSE(QFileInfo::exists(home.appSettingsFile()));

    // A folder picked with the button fills the edit but the choice stays "Personal documents".
    TfrmSettings dialog;
    fake.fileAnswers = {QStringLiteral("/srv/picked")};
    // The picker answer comes from the queued file answers and only fills the edit; saving keeps
    // option 0, because the Other radio was never selected.
    dialog.btnChooseStorage->click();
    EXPECT_EQ(dialog.txtStorageFilePath->text(), QStringLiteral("/srv/picked"));
    dialog.btnSaveSettings->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(AppSettings->Storage(), 0);
}

TEST_F(MainWindow, PictureOfTheWindowForReview)
{
    // Saved only when KX_TEST_ARTIFACTS names a folder: a picture for people to look at.
    const QString folder = qEnvironmentVariable("KX_TEST_ARTIFACTS");
    auto window = start();
    const kxfix::ProjectFolder survey = kxfix::makeProjectFolder(home.path() + QStringLiteral("/surveys"),
                                                                 QStringLiteral("Line7"), QStringLiteral("Quarry line 7"));
    window->miNewProjectClick();
    // Links the survey's database to the first group, which miNewProjectClick has just created.
    window->getProjectHandler()->linkDatabaseToProjectGroup(survey.databasePath,
                                                            window->getProjectHandler()->ProjectGroups().front());
    openView(*window, QStringLiteral("Survey A Task:1 Table"), &log);
    openView(*window, QStringLiteral("Survey A Project summary"), &log);
    window->show();
    window->projectExplorer()->expandAll();
    // Pending events run first, so the expanded tree and opened views are laid out before grab().
    QCoreApplication::processEvents();
    const QPixmap picture = window->grab();
    EXPECT_EQ(picture.size(), window->size());
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(picture.save(folder + QStringLiteral("/main-window.png")));
    }
}

TEST_F(MainWindow, SettingsThatCannotBeSavedKeepTheDialogOpenAndTheOldChoice)
{
    auto window = start();
    // The folder of "appsettings.ini" cannot be made: a plain file stands where it would go.
    home.folder().write(QStringLiteral("Documents/BrontavaneKX"), "x");
    TfrmSettings dialog;
    dialog.rdoStorageSharedDocuments->setChecked(true);
    dialog.btnSaveSettings->click();
    // A failed save leaves the dialog open (result 0), shows one message and keeps the old storage
    // choice.
    EXPECT_EQ(dialog.result(), 0);
    ASSERT_EQ(fake.messages.size(), 1);
    EXPECT_TRUE(fake.messages.at(0).startsWith(QStringLiteral("The settings could not be saved:")));
    EXPECT_EQ(AppSettings->Storage(), 0);
}

TEST_F(MainWindow, ClosingWaitsForARunningCommandAndNestedCommandsAreIgnored)
{
    auto window = start();
    window->show();
    openView(*window, QStringLiteral("A"), &log);
    bool nestedRan = false;
    // Runs a command that closes the window and starts a nested command while it is still running.
    window->runCommand([&] {
        // While a long command lets events run, the user closes the window and starts another command.
        window->close();
        window->runCommand([&] { nestedRan = true; });
        // Inside the command the close is held back, so the window and its tab stay.
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->tabHost()->count(), 1);
    });
    // A nested command is ignored, not queued, so it never runs.
    EXPECT_FALSE(nestedRan);
    EXPECT_TRUE(window->isVisible());
    // The close comes once the command has ended.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(log, (QStringList{"A:startClosing", "A:destroyed"}));
}

TEST_F(MainWindow, ListThatCannotBeWrittenAtClosingIsReportedAndTheRestStillCloses)
{
    auto window = start();
    openView(*window, QStringLiteral("A"), &log);
    // A folder stands where the list file would go: the new group cannot be written when it is
    // made (said at once), nor at closing.
    QDir().mkpath(home.personalStorage() + QStringLiteral("/projects.qevaproj"));
    window->miNewProjectClick();
    ASSERT_EQ(fake.messages.size(), 1);
    EXPECT_TRUE(fake.messages.at(0).startsWith(QStringLiteral("The list of project groups could not be saved: ")))
        << fake.messages.at(0).toStdString();
    window->close();
    ASSERT_EQ(fake.messages.size(), 2);
    // The closing-time message uses a period rather than the colon of the earlier one.
    EXPECT_TRUE(fake.messages.at(1).startsWith(QStringLiteral("The list of project groups could not be saved.")))
        << fake.messages.at(1).toStdString();
    EXPECT_EQ(log, (QStringList{"A:startClosing", "A:destroyed"}));
    EXPECT_TRUE(QFileInfo(home.config(QStringLiteral("usersettings.ini"))).isFile());
    EXPECT_FALSE(window->isVisible());
    // Closing still finishes after the failure: the views close, the user settings are written,
    // the window hides and no override cursor is left set.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindow, BroughtToFrontFromMinimised)
{
    auto window = start();
    window->showMinimized();
    ASSERT_TRUE(window->isMinimized());
    // Restores a minimised window and makes it visible.
    window->bringToFront();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());

    // A second start that comes while the window closes does not show it again.
    window->close();
    // Once closing has begun, bringToFront must not show the window again.
    window->bringToFront();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindow, CommandsThatArriveAfterClosingDoNothing)
{
    // Between the closing sequence and the end of the event loop a queued shortcut or drop may
    // still arrive; the handler and the views are gone by then.
    auto window = start();
    window->close();
    const QString list = home.personalStorage() + QStringLiteral("/projects.qevaproj");
    // New group, Save, Close all and Next window, each triggered after close, must do nothing: no
    // message, and no list file written.
    for (const int id : {3, 6, 14, 12})
        window->getMainMenuController()->getMenuItem(id)->trigger();
    EXPECT_TRUE(fake.messages.isEmpty()) << fake.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(list));
}

TEST_F(MainWindow, NumbersAreWrittenWithAPointWhateverTheUserLocale)
{
    // A user whose locale writes "1,5": after the window's first creation step every default
    // number conversion writes "1.5" again.
    const auto restore = qScopeGuard([] {
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_NUMERIC, "C");
    });
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Confirms that the German default really writes a comma before the window is made.
    ASSERT_EQ(QLocale().toString(1.5), QStringLiteral("1,5"));
    auto window = start();
    // After construction, both Qt's default locale and the C runtime's numeric locale write a
    // point.
    EXPECT_EQ(QLocale().toString(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(QString::fromLatin1(std::setlocale(LC_NUMERIC, nullptr)), QStringLiteral("C"));
    char text[16];
    // snprintf follows the C LC_NUMERIC locale, so this checks the C runtime side separately from
    // QLocale.
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
}
