// The main window: project explorer, tab host for tool windows, status bar and menus; its
// creation and closing sequences and the user settings file "usersettings.ini".
#pragma once

#include "framework/MM_MenuController.h"
#include "framework/WindowToolBase.h"
#include "core/model/MM_ProjectHandler.h"
#include "core/ui/ExportDialog.h"

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TDockableWindowControl;
class TStatusBarControllerClass;
class TfrmSettings;
class TProjectExplorer;
class TInstrumentHandler;
class SftpComponent;
class SshComponent;

class TfBrontavaneUtilitySoftwareMain : public QMainWindow {
    Q_OBJECT
public:
    // Runs the whole creation sequence. Files that cannot be read are reported and left alone;
    // the window always comes up.
    TfBrontavaneUtilitySoftwareMain();
    ~TfBrontavaneUtilitySoftwareMain() override;

    // Shows the window normal when minimised, raises and activates it (a second start asks this).
    void bringToFront();

    QTreeWidget* projectExplorer() const { return tvProjectExplorer; }
    QTreeWidgetItem* getProjectGroupsNode() const { return projectGroupsNode; }
    QTreeWidgetItem* getInstrumentsNode() const { return instrumentsNode; }
    TDockableWindowControl* tabHost() const { return dockableWindowController; }
    QSplitter* splitter() const { return Splitter1; }
    TMenuController* getMainMenuController() const { return mainMenuController.get(); }
    QMenu* tabPopupMenu() const { return pmWindowTabPopup; }
    // The main window's export choices, handed to the export dialog and to each new table view.
    TExportDialogState& getExportDialogState() { return exportDialogState; }
    TProjectHandler* getProjectHandler() const { return projectHandler.get(); }
    TInstrumentHandler* getInstrumentHandler() const { return instrumentHandler.get(); }
    // The instrument list file in the storage folder; empty without a storage folder.
    QString instrumentListFileName() const;
    // The explorer's popups, double click and commands.
    TProjectExplorer* explorerCommands() const { return projectExplorerCommands; }
    const TWindowBaseParams& getWindowBaseParams() const { return windowBaseParams; }
    const TProjectHandler::TInternalRecentProjects& getRecentProjects() const { return recentProjects; }
    ProgressService* statusService() const;
    QString statusText() const;
    QString userSettingsFile() const { return userSettingsPath; }
    QString temporaryFolder() const { return tempFolder; }
    // The private temporary folder removed at closing (tests point it elsewhere).
    void setTemporaryFolder(const QString& folder);

    // Shows the settings dialog modally and answers its result; tests replace it to fill the
    // dialog and press its buttons.
    std::function<int(TfrmSettings&)> execSettingsDialog;

    // Main menu commands.
    void miNewProjectClick();
    void miEditSettingsClick();
    void miSaveClick();
    void miExitClick();
    void miConvertADRtoXMLSpreadFileClick();
    void miConvertORGtoXMLSpreadFileClick();
    void miCreateSpreadAndProtocolFilesClick();
    // The filter maker, modal; an open one comes to the front instead.
    void miFilterMakerClick();
    void miImportdatafromBrontavaneKXClick();
    void miUpdateInstrumentSoftwareClick();
    void miProjectExplorerClick();
    void miFullScreenClick();
    void miNextWindowClick();
    void miPreviousWindowClick();
    void miCloseAllClick();
    void miAboutClick();
    // Tab popup commands; the tab is the popup menu's tag.
    void miWindowTabCloseWindowClick();
    void miWindowTabCloseAllWindowsClick();
    void miWindowTabCloseOtherWindowsClick();
    void miWindowTabPopupWindowClick();
    void Splitter1Moved();

    // Closes every docked tab, last first.
    void closeAllPages();
    // Closes every docked tab but the one at index n.
    void closeOtherPages(int n);
    // Runs `command`; an exception is shown as the program's error report instead of leaving the slot.
    static void guarded(const std::function<void()>& command);
    // Runs a user command guarded. Long commands let events run (status bar); a command started
    // from those events while one runs is ignored, and closing the window waits until it ends.
    // Once the window has closed, commands are ignored.
    void runCommand(const std::function<void()>& command);
    bool isCommandRunning() const { return runningCommands > 0; }

signals:
    // The closing sequence has run; the program ends.
    void formClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The explorer's commands work on the popups, their controllers and the handler.
    friend class TProjectExplorer;

    void FormCreate();
    void FormClose();
    void initFormatSettings();
    void createTabHost();
    void initPaths();
    void readUserSettings();
    void writeUserSettings();
    void createMenus();
    void createMenuControllers();
    void buildExplorerRoots();
    void createProjectHandler();
    void createInstrumentHandler();
    void initWindowBaseParams();
    void loadListFiles();
    // Writes the instrument list into the storage folder (raises on failure).
    void saveInstrumentList();
    void initWindowSize();
    void removeTempFolder();
    void checkStorageFolder();
    void setStatus(const QString& text);
    // Drop handling: the files are handed to the project handler with the point relative to the explorer.
    void addDroppedFiles(const QStringList& files, const QPoint& globalPos);
    QString listFileName() const;

    QTreeWidget* tvProjectExplorer = nullptr;
    QSplitter* Splitter1 = nullptr;
    TDockableWindowControl* dockableWindowController = nullptr;
    std::unique_ptr<TStatusBarControllerClass> statusBarController;

    QMenu* pmTaskPopup = nullptr;
    QMenu* pmProjectPopup = nullptr;
    QMenu* pmProjectGroupPopup = nullptr;
    QMenu* pmProjectGroupRootPopup = nullptr;
    QMenu* pmInstrumentRootPopup = nullptr;
    QMenu* pmInstrumentPopup = nullptr;
    QMenu* pmRootPopup = nullptr;
    QMenu* pmProcessedDataPopup = nullptr;
    QMenu* pmWindowTabPopup = nullptr;
    QAction* miProjectExplorer = nullptr;
    QAction* miFullScreen = nullptr;

    std::unique_ptr<TMenuController> mainMenuController;
    std::unique_ptr<TMenuController> rootPopupController;
    std::unique_ptr<TMenuController> projectPopupController;
    std::unique_ptr<TMenuController> projectGroupPopupController;
    std::unique_ptr<TMenuController> projectGroupRootPopupController;
    std::unique_ptr<TMenuController> taskPopupController;
    std::unique_ptr<TMenuController> processedDataPopupController;
    std::unique_ptr<TMenuController> instrumentRootPopupController;
    std::unique_ptr<TMenuController> instrumentPopupController;

    std::unique_ptr<TProjectHandler> projectHandler;
    // The instrument handler's SSH and SFTP components; declared first, so they outlive it.
    std::unique_ptr<SshComponent> sshComponent;
    std::unique_ptr<SftpComponent> sftpComponent;
    std::unique_ptr<TInstrumentHandler> instrumentHandler;
    TProjectExplorer* projectExplorerCommands = nullptr; // a child of this window
    TWindowBaseParams windowBaseParams;
    TProjectHandler::TInternalRecentProjects recentProjects;
    QTreeWidgetItem* projectGroupsNode = nullptr;
    QTreeWidgetItem* instrumentsNode = nullptr;
    TExportDialogState exportDialogState;

    QString userSettingsPath;
    QString tempFolder;
    // A settings file that exists but could not be read is never overwritten.
    bool userSettingsReadable = true;
    bool closed = false;
    int runningCommands = 0;
    bool closeAfterCommand = false;
};
