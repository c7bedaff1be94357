// The main window's menus: the main menu, the tab popup and the window commands.
#include "app/mainwindow/ChangeSettingsWindow.h"
#include "app/mainwindow/KX_About.h"
#include "app/mainwindow/MainForm.h"
#include "app/explorer/ProjectExplorerCommands.h"
#include "framework/DockableWindow.h"
#include "framework/DockableWindowControl.h"
#include "core/model/GlobalVariables.h"
#include "common/UserPrompter.h"
#include "instrument/InstrumentHandler.h"
#include "protocols/ui/RIP_ConvertADRtoXMLForm.h"
#include "protocols/ui/RIP_ConvertORGtoXMLForm.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSplitter>
#include <QTreeWidget>

// The controller wraps the menu bar, and each entry is registered with a numeric id. Id 10 is then
// used by miProjectExplorerClick and Splitter1Moved, and id 11 by changeEvent.
void TfBrontavaneUtilitySoftwareMain::createMenus()
{
    mainMenuController = std::make_unique<TMenuController>(menuBar());
    TMenuController& c = *mainMenuController;
    // The helper adds an action with an optional shortcut. When a handler is given, the handler
    // runs through runCommand, so every menu command is guarded and never re-entered. With a null
    // handler, the action is left unconnected.
    auto command = [this](QMenu* menu, const QString& caption, void (TfBrontavaneUtilitySoftwareMain::*handler)(),
                          const QKeySequence& shortcut = {}) {
        QAction* action = menu->addAction(caption);
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
        if (handler)
            connect(action, &QAction::triggered, this, [this, handler] { runCommand([this, handler] { (this->*handler)(); }); });
        return action;
    };

    QMenu* miFile = menuBar()->addMenu(QStringLiteral("File"));
    c.initMenuItem(miFile->menuAction(), 0);
    c.initMenuItem(command(miFile, QStringLiteral("New Projectgroup"), &TfBrontavaneUtilitySoftwareMain::miNewProjectClick,
                           QKeySequence(Qt::CTRL | Qt::Key_N)),
                   3);
    command(miFile, QStringLiteral("Settings"), &TfBrontavaneUtilitySoftwareMain::miEditSettingsClick);
    miFile->addSeparator();
    c.initMenuItem(command(miFile, QStringLiteral("Save"), &TfBrontavaneUtilitySoftwareMain::miSaveClick,
                           QKeySequence(Qt::CTRL | Qt::Key_S)),
                   6);
    miFile->addSeparator();
    // "Exit" is no command of its own: closing waits for a running command by itself.
    QAction* miExit = command(miFile, QStringLiteral("Exit"), nullptr, QKeySequence(Qt::CTRL | Qt::Key_E));
    // Exit goes through guarded rather than runCommand, because runCommand would drop it while a
    // command runs. closeEvent then defers the close instead.
    connect(miExit, &QAction::triggered, this, [this] { guarded([this] { miExitClick(); }); });
    c.initMenuItem(miExit, 8);

    // The tools: the converters of the older system's files; the filter maker's entry is hidden.
    QMenu* miTools = menuBar()->addMenu(QStringLiteral("Tools"));
    c.initMenuItem(miTools->menuAction(), 16);
    QAction* miFilterMaker = command(miTools, QStringLiteral("Filter Maker"), &TfBrontavaneUtilitySoftwareMain::miFilterMakerClick);
    // The entry is hidden but still made and registered, like Import data and the Maintenance menu
    // below.
    miFilterMaker->setVisible(false);
    c.initMenuItem(miFilterMaker, 17);
    QMenu* miSpreadandProtocol = miTools->addMenu(QStringLiteral("Spread and Protocol"));
    c.initMenuItem(command(miSpreadandProtocol, QStringLiteral("Convert ADR to XML Spread File"),
                           &TfBrontavaneUtilitySoftwareMain::miConvertADRtoXMLSpreadFileClick),
                   19);
    c.initMenuItem(command(miSpreadandProtocol, QStringLiteral("Convert ORG to XML Spread File"),
                           &TfBrontavaneUtilitySoftwareMain::miConvertORGtoXMLSpreadFileClick),
                   20);
    c.initMenuItem(command(miSpreadandProtocol, QStringLiteral("Create Spread and Protocol File"),
                           &TfBrontavaneUtilitySoftwareMain::miCreateSpreadAndProtocolFilesClick),
                   21);
    QAction* importData = command(miTools, QStringLiteral("Import data from Brontavane KX"),
                                  &TfBrontavaneUtilitySoftwareMain::miImportdatafromBrontavaneKXClick);
    importData->setVisible(false);
    c.initMenuItem(importData, 24);

    QMenu* miWindow = menuBar()->addMenu(QStringLiteral("Window"));
    c.initMenuItem(miWindow->menuAction(), 1);
    QMenu* miView = miWindow->addMenu(QStringLiteral("View"));
    c.initMenuItem(miView->menuAction(), 9);
    miProjectExplorer = command(miView, QStringLiteral("Project Explorer"), &TfBrontavaneUtilitySoftwareMain::miProjectExplorerClick);
    miProjectExplorer->setCheckable(true);
    miProjectExplorer->setChecked(true);
    c.initMenuItem(miProjectExplorer, 10);
    miFullScreen = command(miView, QStringLiteral("Fullscreen"), &TfBrontavaneUtilitySoftwareMain::miFullScreenClick);
    miFullScreen->setCheckable(true);
    c.initMenuItem(miFullScreen, 11);
    c.initMenuItem(command(miWindow, QStringLiteral("Next Window"), &TfBrontavaneUtilitySoftwareMain::miNextWindowClick,
                           QKeySequence(Qt::CTRL | Qt::Key_W)),
                   12);
    c.initMenuItem(command(miWindow, QStringLiteral("Previous Window"), &TfBrontavaneUtilitySoftwareMain::miPreviousWindowClick,
                           QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W)),
                   13);
    c.initMenuItem(command(miWindow, QStringLiteral("Close all"), &TfBrontavaneUtilitySoftwareMain::miCloseAllClick), 14);

    QMenu* miMaintenance = menuBar()->addMenu(QStringLiteral("Maintenance"));
    // Hiding the menu's own action hides the whole Maintenance menu.
    miMaintenance->menuAction()->setVisible(false);
    c.initMenuItem(miMaintenance->menuAction(), 22);
    QAction* update = command(miMaintenance, QStringLiteral("Update Instrument Software"),
                              &TfBrontavaneUtilitySoftwareMain::miUpdateInstrumentSoftwareClick);
    update->setVisible(false);
    c.initMenuItem(update, 23);

    QMenu* miHelp = menuBar()->addMenu(QStringLiteral("Help"));
    c.initMenuItem(miHelp->menuAction(), 2);
    c.initMenuItem(command(miHelp, QStringLiteral("About"), &TfBrontavaneUtilitySoftwareMain::miAboutClick), 15);

    // The explorer's popups; their items come with the explorer's commands.
    pmTaskPopup = new QMenu(this);
    pmProjectPopup = new QMenu(this);
    pmProjectGroupPopup = new QMenu(this);
    pmProjectGroupRootPopup = new QMenu(this);
    pmInstrumentRootPopup = new QMenu(this);
    pmInstrumentPopup = new QMenu(this);
    pmRootPopup = new QMenu(this);
    pmProcessedDataPopup = new QMenu(this);

    pmWindowTabPopup = new QMenu(this);
    command(pmWindowTabPopup, QStringLiteral("Close tab"), &TfBrontavaneUtilitySoftwareMain::miWindowTabCloseWindowClick);
    command(pmWindowTabPopup, QStringLiteral("Close all"), &TfBrontavaneUtilitySoftwareMain::miWindowTabCloseAllWindowsClick);
    command(pmWindowTabPopup, QStringLiteral("Close all other tabs"),
            &TfBrontavaneUtilitySoftwareMain::miWindowTabCloseOtherWindowsClick);
    command(pmWindowTabPopup, QStringLiteral("Popup tab"), &TfBrontavaneUtilitySoftwareMain::miWindowTabPopupWindowClick);
    // This needs the tab host from createTabHost. The tab host's getMenuTag then gives the tab
    // index that the tab popup commands work on.
    dockableWindowController->setTabPopupMenu(pmWindowTabPopup);
}

// ---- main menu --------------------------------------------------------------------------------

void TfBrontavaneUtilitySoftwareMain::miNewProjectClick()
{
    projectHandler->createNewProjectGroup();
}

void TfBrontavaneUtilitySoftwareMain::miEditSettingsClick()
{
    // The old storage choice is saved before the dialog runs, so the Else branch can put it back.
    const int oldStorage = AppSettings->Storage();
    const QString oldOtherPath = AppSettings->StorageOtherPath();
    TfrmSettings dialog(this);
    // execSettingsDialog, when set, takes the place of exec; otherwise the dialog runs modally.
    const int result = execSettingsDialog ? execSettingsDialog(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return;
    const int open = dockableWindowController->windowCount();
    // With no window open, the question is skipped.
    if (open == 0 || prompter().askYesNoWarning(QStringLiteral("Windows or tabs already opened will be closed. Continue?"),
                                         QStringLiteral("Warning")) == PromptAnswer::Yes) {
        closeAllPages();
        // Floating views are freed now, before the model they show is rebuilt.
        dockableWindowController->releaseFloatingWindows();
        // The model is rebuilt only after every page and floating view is gone.
        projectHandler->hardReset();
        // The instruments of the new folder's list, which the old list must never overwrite.
        instrumentHandler->replaceList(instrumentListFileName());
        checkStorageFolder();
    } else {
        // The lists stay where they were read from: the old storage choice is put back, so
        // nothing is ever written into the newly chosen folder under the old list's name.
        AppSettings->setStorage(oldStorage);
        AppSettings->setStorageOtherPath(oldOtherPath);
        AppSettings->saveSettings();
    }
}

void TfBrontavaneUtilitySoftwareMain::miSaveClick()
{
    // The status text changes only when save reports success.
    if (projectHandler->save())
        setStatus(QStringLiteral("Project saved.."));
}

void TfBrontavaneUtilitySoftwareMain::miExitClick()
{
    close();
}

namespace {

// A converter window exists once: a shown one comes to the front, else a new one opens beside the
// main window.
template <class Window>
void showConverterWindow(QWidget* owner)
{
    // Only a visible child counts. Because closed windows delete themselves, a hidden one is never
    // reused.
    for (Window* shown : owner->findChildren<Window*>())
        if (shown->isVisible()) {
            shown->raise();
            shown->activateWindow();
            return;
        }
    // The new window is non-modal and owned by the main window, and it deletes itself when closed.
    auto* window = new Window(owner);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setModal(false);
    window->show();
}

} // namespace

void TfBrontavaneUtilitySoftwareMain::miConvertADRtoXMLSpreadFileClick()
{
    showConverterWindow<TfrmConvertADRtoXML>(this);
}

void TfBrontavaneUtilitySoftwareMain::miConvertORGtoXMLSpreadFileClick()
{
    showConverterWindow<TfrmConvertORGtoXML>(this);
}

void TfBrontavaneUtilitySoftwareMain::miCreateSpreadAndProtocolFilesClick()
{
    prompter().showMessage(QStringLiteral("This function is not yet implemented in this software.\n"
                                          "Please use Brontavane VLT4000/VLT1000 Utilities or a\n"
                                          "spreadsheet / text editor to create ADR and ORG files\n"
                                          "for now. Then use the conversion functions in this software\n"
                                          "to create XML files for use by Brontavane KX."));
}

void TfBrontavaneUtilitySoftwareMain::miAboutClick()
{
    // The box is shown without blocking and deletes itself when closed.
    auto* box = new TfrmAboutBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

// ---- window commands --------------------------------------------------------------------------

void TfBrontavaneUtilitySoftwareMain::miProjectExplorerClick()
{
    QList<int> sizes = Splitter1->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // Below 2 pixels the explorer counts as hidden and is opened at 200; otherwise it is collapsed
    // to 0. For example, sizes {0, 1000} become {200, 800}, and {250, 783} become {0, 1033}.
    if (sizes.value(0) < 2) {
        Splitter1->setSizes({200, std::max(total - 200, 0)});
        mainMenuController->setCheckedItemState(10, true);
    } else {
        Splitter1->setSizes({0, total});
        mainMenuController->setCheckedItemState(10, false);
    }
}

void TfBrontavaneUtilitySoftwareMain::Splitter1Moved()
{
    // The same 2-pixel threshold as miProjectExplorerClick keeps the check mark in step when the
    // user drags the splitter.
    mainMenuController->setCheckedItemState(10, Splitter1->sizes().value(0) >= 2);
}

void TfBrontavaneUtilitySoftwareMain::miFullScreenClick()
{
    // A maximised or minimised window returns to normal; any other state is maximised.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))
        showNormal();
    else
        showMaximized();
}

void TfBrontavaneUtilitySoftwareMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The check mark follows the real window state, and is updated only once the main menu
    // controller exists.
    if (event->type() == QEvent::WindowStateChange && mainMenuController)
        mainMenuController->setCheckedItemState(11, isMaximized());
}

void TfBrontavaneUtilitySoftwareMain::miNextWindowClick()
{
    dockableWindowController->SelectNextPage(true, false);
}

void TfBrontavaneUtilitySoftwareMain::miPreviousWindowClick()
{
    dockableWindowController->SelectNextPage(false, false);
}

void TfBrontavaneUtilitySoftwareMain::miCloseAllClick()
{
    closeAllPages();
}

void TfBrontavaneUtilitySoftwareMain::closeAllPages()
{
    // Pages are closed last first, so closing one does not move the indexes still to be closed.
    for (int i = dockableWindowController->count() - 1; i >= 0; --i)
        dockableWindowController->closePage(i);
}

void TfBrontavaneUtilitySoftwareMain::closeOtherPages(int n)
{
    const int c = dockableWindowController->count();
    if (n < 0 || n >= c)
        return;
    // The pages after n are closed one by one at index n + 1, and then the pages before n at index
    // 0. For example, with 5 tabs and n = 2, index 3 is closed twice, then index 0 twice, which
    // leaves the old tab 2 alone at index 0.
    for (int i = 0; i < c - n - 1; ++i)
        dockableWindowController->closePage(n + 1);
    for (int i = 0; i < n; ++i)
        dockableWindowController->closePage(0);
}

// ---- tab popup ----------------------------------------------------------------------------------

void TfBrontavaneUtilitySoftwareMain::miWindowTabCloseWindowClick()
{
    dockableWindowController->closePage(dockableWindowController->getMenuTag());
}

void TfBrontavaneUtilitySoftwareMain::miWindowTabCloseAllWindowsClick()
{
    closeAllPages();
}

void TfBrontavaneUtilitySoftwareMain::miWindowTabCloseOtherWindowsClick()
{
    // The window is disabled while the tabs close, and the scope guard enables it again even if
    // closing throws.
    setEnabled(false);
    const auto enable = qScopeGuard([this] { setEnabled(true); });
    closeOtherPages(dockableWindowController->getMenuTag());
}

void TfBrontavaneUtilitySoftwareMain::miWindowTabPopupWindowClick()
{
    dockableWindowController->popupWindow(dockableWindowController->getMenuTag());
}

void TfBrontavaneUtilitySoftwareMain::miImportdatafromBrontavaneKXClick()
{
    // A null argument is passed here, and no explorer node is given.
    projectExplorerCommands->openProjectDownloadWindow(nullptr);
}

void TfBrontavaneUtilitySoftwareMain::miUpdateInstrumentSoftwareClick()
{
    projectExplorerCommands->openUpdateWindow(nullptr, false);
}
