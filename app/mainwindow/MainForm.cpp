/*
 * Builds and tears down the main window. The constructor places the explorer tree and the tab host
 * side by side in a splitter, then runs FormCreate, whose fixed order sets paths and user
 * settings, the status bar, menus, explorer roots and the project and instrument handlers, and
 * then loads their list files. User commands go through runCommand, which refuses re-entry and
 * holds back a close until the running command ends. FormClose runs once: each step reports its
 * own failure and the rest still run, views go before the handlers, the lists and user settings
 * are written, and the temporary folder is removed last. Dropped files are filtered by extension
 * and handed to the project handler together with the explorer node under the drop point.
 */
#include "app/mainwindow/MainForm.h"

#include "app/explorer/ProjectExplorerCommands.h"
#include "app/explorer/ProjectExplorerTree.h"
#include "framework/DockableWindow.h"
#include "framework/DockableWindowControl.h"
#include "common/AppPaths.h"
#include "core/model/GlobalVariables.h"
#include "common/IniFile.h"
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/UserPrompter.h"
#include "common/UtilitySoftwareConstants.h"
#include "core/ui/MM_StatusBarController.h"
#include "instrument/InstrumentHandler.h"
#include "instrument/InstrumentsFile.h"
#include "instrument/InstrumentComponents.h"

#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QLocale>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include <clocale>

namespace {

const QString ProjectListFileName = QStringLiteral("projects.qevaproj");
// readUserSettings and writeUserSettings both use these section names, so a key read at start is
// written back to the same place at closing.
const QString UserSettingsSection = QStringLiteral("UserSettings");
const QString RecentSection = QStringLiteral("RecentlyOpenedProjects");
const QString AddressSection = QStringLiteral("IP address");
const QString DirectorySection = QStringLiteral("Directory");

// A KXException supplies its own message text; any other exception's what() is taken as local
// 8-bit text.
QString errorText(const std::exception& e)
{
    if (const auto* kx = dynamic_cast<const KXException*>(&e))
        return kx->message();
    return QString::fromLocal8Bit(e.what());
}

// One step of the closing sequence: a failure is shown and the sequence goes on, so the program
// always closes and every list that can be written is written.
void closingStep(const QString& failure, const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        prompter().showMessage(failure + QStringLiteral("\n") + errorText(e), MessageKind::Error);
    } catch (...) {
        prompter().showMessage(failure, MessageKind::Error);
    }
}

} // namespace

TfBrontavaneUtilitySoftwareMain::TfBrontavaneUtilitySoftwareMain()
{
    setWindowTitle(QStringLiteral("Brontavane KX Toolbox"));
    resize(1033, 750);
    tvProjectExplorer = new QTreeWidget;
    tvProjectExplorer->setHeaderHidden(true);
    tvProjectExplorer->setIndentation(20);
    tvProjectExplorer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvProjectExplorer->setExpandsOnDoubleClick(false);
    Splitter1 = new QSplitter(Qt::Horizontal);
    Splitter1->setOpaqueResize(true);
    Splitter1->addWidget(tvProjectExplorer);
    setCentralWidget(Splitter1);
    // The slot runs through guarded, so an exception from the handler is shown to the user and
    // does not leave the Qt signal.
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { guarded([this] { Splitter1Moved(); }); });
    // FormCreate needs Splitter1, because createTabHost adds the tab host to it as its second
    // widget.
    FormCreate();
}

TfBrontavaneUtilitySoftwareMain::~TfBrontavaneUtilitySoftwareMain()
{
    // A window destroyed without closing (tests, an aborted start) still closes its views before
    // the model they show goes.
    try {
        // This check uses closed because FormClose has already closed the pages; here they are
        // closed last first, as in closeAllPages.
        if (dockableWindowController && !closed) {
            for (int i = dockableWindowController->count() - 1; i >= 0; --i)
                dockableWindowController->closePage(i);
        }
        if (dockableWindowController)
            dockableWindowController->releaseFloatingWindows();
    } catch (...) {
        // A view that fails while closing must not stop the window from going.
    }
    // The project handler goes before the other members, while the window and its views still
    // exist.
    projectHandler.reset();
    // The global status bar controller is cleared only if it is this window's own, so no global
    // pointer is left to the controller destroyed with this window.
    if (StatusBarController() == statusBarController.get())
        setStatusBarController(nullptr);
}

void TfBrontavaneUtilitySoftwareMain::guarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        prompter().showMessage(errorText(e), MessageKind::Error);
    } catch (...) {
        prompter().showMessage(QStringLiteral("Unexpected error"), MessageKind::Error);
    }
}

void TfBrontavaneUtilitySoftwareMain::runCommand(const std::function<void()>& command)
{
    // After the closing sequence the handler is gone; a command that still arrives does nothing.
    if (runningCommands > 0 || closed)
        return;
    ++runningCommands;
    guarded(command);
    --runningCommands;
    // closeEvent sets this flag when the user closed the window during a command. The zero-delay
    // timer closes the window once control is back in the event loop, with no command still on the
    // stack.
    if (closeAfterCommand) {
        closeAfterCommand = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

// ---- creation -------------------------------------------------------------------------------

void TfBrontavaneUtilitySoftwareMain::FormCreate()
{
    // The order matters. AppSettings is made in initPaths and used by readUserSettings.
    // createTabHost must come before createMenus, which hands the tab popup to the tab host. The
    // menus make the popups that createMenuControllers wraps. The explorer roots must exist before
    // the handlers' callbacks mirror nodes into them.
    initFormatSettings();
    createTabHost();
    initPaths();
    readUserSettings();
    setAcceptDrops(true);
    statusBarController = std::make_unique<TStatusBarControllerClass>(statusBar());
    // The status bar controller is registered before the first setStatus, so that call already
    // shows text.
    setStatusBarController(statusBarController.get());
    setStatus(QStringLiteral("Program initializing.."));
    createMenus();
    createMenuControllers();
    buildExplorerRoots();
    createProjectHandler();
    createInstrumentHandler();
    initWindowBaseParams();
    projectExplorerCommands = new TProjectExplorer(*this);
    // The lists are loaded only once both handlers and the explorer roots exist, so the rebuild
    // callbacks can fill the tree at once.
    loadListFiles();
    initWindowSize();
    setStatus(QStringLiteral("Program ready.."));
}

void TfBrontavaneUtilitySoftwareMain::initFormatSettings()
{
    // Numbers are written and read with "." whatever the user's locale; dates use the fixed
    // "yyyy-MM-dd hh:mm:ss" patterns at each use.
    std::setlocale(LC_NUMERIC, "C");
    // Both the C runtime and Qt's default locale are set, so std and QLocale number formatting
    // agree.
    QLocale::setDefault(QLocale::c());
}

void TfBrontavaneUtilitySoftwareMain::createTabHost()
{
    dockableWindowController = new TDockableWindowControl;
    Splitter1->addWidget(dockableWindowController);
    Splitter1->setStretchFactor(1, 1);
    // At this point width() is still 1033 from the constructor's resize, so the sizes become {250,
    // 783}. The stretch factor lets only the tab host grow when the window is resized.
    Splitter1->setSizes({250, width() - 250});
}

void TfBrontavaneUtilitySoftwareMain::initPaths()
{
    const QString config = AppPaths::configFolder();
    ErrorLogFileName = config + QStringLiteral("/errorlog.txt");
    userSettingsPath = config + QStringLiteral("/usersettings.ini");
    // removeTempFolder deletes this folder at closing. setTemporaryFolder can point it elsewhere.
    tempFolder = AppPaths::runtimeFolder() + QStringLiteral("/qeva");

    const QString documents = AppPaths::documentsFolder();
    const QString shared = AppPaths::sharedDocumentsFolder();
    ProjectDownloadDirectory = AddTrailingPathDelimiter(documents) + QStringLiteral("BrontavaneKX/");
    ProtocolsFolderName = QStringLiteral("Protocols");
    SpreadsAndProtocolsDirectory = AddTrailingPathDelimiter(shared) + QStringLiteral("BrontavaneKX/") + ProtocolsFolderName;
    // The protocol manager and converter start in the same folder as spreads and protocols.
    ProtocolManagerDirectory = SpreadsAndProtocolsDirectory;
    ConverterOutputDirectory = SpreadsAndProtocolsDirectory;
    // AppSettings is made here because readUserSettings, listFileName and every storage lookup use
    // it.
    AppSettings = std::make_unique<TApplicationSettins>();
    AppSettings->assignFolders(documents, shared);

    // Every array kind and the IP data are exported, negative values are not.
    exportDialogState = TExportDialogState{};
    exportDialogState.AllArrays = true;
    exportDialogState.NestedArrays = true;
    exportDialogState.ReciprocalNested = true;
    exportDialogState.DipoleDipole = true;
    exportDialogState.PoleDipole = true;
    exportDialogState.PolePole = true;
    exportDialogState.Gamma = true;
    exportDialogState.AcceptNegative = false;
    exportDialogState.IncludeIPdata = true;
    exportDialogState.sumIP = 0;
    exportDialogState.exportType = 0;
}

void TfBrontavaneUtilitySoftwareMain::readUserSettings()
{
    try {
        // If the application settings file cannot be read, its defaults are used and the start
        // goes on with a warning.
        AppSettings->readSettingsFile();
    } catch (const std::exception& e) {
        AppSettings->setDefaults();
        prompter().showMessage(QStringLiteral("The settings file %1 could not be read:\n%2\n"
                                              "The default settings are used; the file is left as it is.")
                                   .arg(AppSettings->settingsFilePath(), errorText(e)),
                               MessageKind::Warning);
    }

    // The defaults are set before the file is opened, so they remain in force when the file cannot
    // be read.
    LastUsedDirectory = AppPaths::homeFolder();
    OpenLastProjectOnStart = false;
    recentProjects = {};
    std::unique_ptr<IniFile> ini;
    try {
        ini = std::make_unique<IniFile>(userSettingsPath);
    } catch (const std::exception& e) {
        // If the file cannot be opened, the flag is cleared, and writeUserSettings then leaves the
        // file untouched at closing.
        userSettingsReadable = false;
        prompter().showMessage(QStringLiteral("The user settings file %1 could not be read:\n%2\n"
                                              "The default settings are used; the file is left as it is.")
                                   .arg(userSettingsPath, errorText(e)),
                               MessageKind::Warning);
        return;
    }
    // Each read passes the current value as its default, so a missing key keeps the value set in
    // initPaths or above.
    LastUsedDirectory = ini->readString(UserSettingsSection, QStringLiteral("Last used directory"), LastUsedDirectory);
    OpenLastProjectOnStart = ini->readBool(UserSettingsSection, QStringLiteral("Open last opened project on start"), false);
    // Each key in the recent section is a project name and its value is the path. Both lists grow
    // together, so index i of each refers to the same project.
    for (const QString& key : ini->readSection(RecentSection)) {
        recentProjects.name << key;
        recentProjects.path << ini->readString(RecentSection, key);
    }
    // Nine address keys are read, BrontavaneKX1 to BrontavaneKX9; for example, i = 0 reads
    // "BrontavaneKX1". An entry is unchanged when its key is missing.
    for (int i = 0; i < 9; ++i)
        InstrumentIPList[i] = ini->readString(AddressSection, QStringLiteral("BrontavaneKX%1").arg(i + 1), InstrumentIPList[i]);
    SpreadsAndProtocolsDirectory =
        ini->readString(DirectorySection, QStringLiteral("Spreads and Protocols"), SpreadsAndProtocolsDirectory);
    UpdateDirectory = ini->readString(DirectorySection, QStringLiteral("Update"), UpdateDirectory);
}

void TfBrontavaneUtilitySoftwareMain::createMenuControllers()
{
    // The main menu's controller is made with the menus; the explorer's popups get theirs here.
    rootPopupController = std::make_unique<TMenuController>(pmRootPopup);
    projectPopupController = std::make_unique<TMenuController>(pmProjectPopup);
    projectGroupPopupController = std::make_unique<TMenuController>(pmProjectGroupPopup);
    projectGroupRootPopupController = std::make_unique<TMenuController>(pmProjectGroupRootPopup);
    taskPopupController = std::make_unique<TMenuController>(pmTaskPopup);
    processedDataPopupController = std::make_unique<TMenuController>(pmProcessedDataPopup);
    instrumentRootPopupController = std::make_unique<TMenuController>(pmInstrumentRootPopup);
    instrumentPopupController = std::make_unique<TMenuController>(pmInstrumentPopup);
}

void TfBrontavaneUtilitySoftwareMain::buildExplorerRoots()
{
    // The tree has one fixed root with two fixed children. The handlers' callbacks later mirror
    // their nodes below the groups node and the instruments node.
    QTreeWidgetItem* root = makeFixedNode(nodeRoot);
    tvProjectExplorer->addTopLevelItem(root);
    projectGroupsNode = makeFixedNode(nodeProjectGroupsRoot);
    root->addChild(projectGroupsNode);
    instrumentsNode = makeFixedNode(nodeInstrumentsRoot);
    root->addChild(instrumentsNode);
    root->setExpanded(true);
}

QString TfBrontavaneUtilitySoftwareMain::listFileName() const
{
    const QString storage = AppSettings->StorageCurrentPath();
    // With no storage folder the name is empty, and every caller tests for that before touching
    // the file.
    return storage.isEmpty() ? QString() : AddTrailingPathDelimiter(storage) + ProjectListFileName;
}

void TfBrontavaneUtilitySoftwareMain::createProjectHandler()
{
    // The handler is given the list file name of the current storage folder, which is the file it
    // writes back at closing.
    projectHandler = std::make_unique<TProjectHandler>(AppSettings->StorageCurrentPath(), listFileName());
    // Every change is written at once: a killed program loses no group or project.
    projectHandler->setSaveOnChange(true);
    projectHandler->onTreeRebuilt = [this] {
        // reset() on a unique_ptr clears the pointer before deleting the handler, so a rebuild
        // signalled while the handler is being built or destroyed finds it null and does nothing.
        if (!projectHandler)
            return;
        mirrorProjectGroups(projectGroupsNode, projectHandler->projectGroupNodes());
        // The groups are always in sight, so a new or dropped-on group can be seen.
        projectGroupsNode->setExpanded(true);
    };
    // The model keeps which groups and projects are open across rebuilds.
    auto remember = [this](QTreeWidgetItem* item, bool expanded) {
        const TProjectTreeNodeData* data = nodeDataOf(item);
        // Only project group and project nodes are passed to the model; the fixed root nodes have
        // no expanded state there.
        if (projectHandler && data && (data->nodeKind == nodeProjectGroup || data->nodeKind == nodeProject))
            projectHandler->setNodeExpanded(*data, expanded);
    };
    connect(tvProjectExplorer, &QTreeWidget::itemExpanded, this, [remember](QTreeWidgetItem* item) { remember(item, true); });
    connect(tvProjectExplorer, &QTreeWidget::itemCollapsed, this,
            [remember](QTreeWidgetItem* item) { remember(item, false); });
}

void TfBrontavaneUtilitySoftwareMain::createInstrumentHandler()
{
    // The SSH and SFTP components are made before the handler, which gets raw pointers to them.
    sshComponent = makeSshComponent();
    sftpComponent = makeSftpComponent();
    instrumentHandler = std::make_unique<TInstrumentHandler>(sftpComponent.get(), sshComponent.get());
    instrumentHandler->onNodesChanged = [this] {
        // The same null check as for the project handler covers calls made during construction or
        // reset.
        if (instrumentHandler)
            mirrorProjectGroups(instrumentsNode, instrumentHandler->instrumentNodes());
    };
    // Every change is written at once: a killed program loses no instrument.
    instrumentHandler->onListChanged = [this] { saveInstrumentList(); };
}

void TfBrontavaneUtilitySoftwareMain::saveInstrumentList()
{
    const QString storage = AppSettings->StorageCurrentPath();
    // Nothing to keep and no list to update: no empty list file is made.
    if (instrumentHandler && !storage.isEmpty() &&
        (!instrumentHandler->Instruments().empty() || QFileInfo::exists(instrumentListFileName())))
        instrumentHandler->save(storage, InstrumentListFileName);
}

QString TfBrontavaneUtilitySoftwareMain::instrumentListFileName() const
{
    const QString storage = AppSettings->StorageCurrentPath();
    return storage.isEmpty() ? QString() : AddTrailingPathDelimiter(storage) + InstrumentListFileName;
}

void TfBrontavaneUtilitySoftwareMain::initWindowBaseParams()
{
    windowBaseParams.statusbarController = statusBarController.get();
    windowBaseParams.projectHandler = projectHandler.get();
    // These are raw pointers into members owned here. FormClose nulls projectHandler in this
    // struct before resetting the handler.
    windowBaseParams.mainMenuController = mainMenuController.get();
}

void TfBrontavaneUtilitySoftwareMain::checkStorageFolder()
{
    const QString storage = AppSettings->StorageCurrentPath();
    if (storage.isEmpty()) {
        prompter().showMessage(QStringLiteral("No valid folder is chosen for the project data. Project groups can "
                                              "neither be loaded nor saved until one is chosen under File > Settings."),
                               MessageKind::Warning);
        return;
    }
    // The nearest folder that exists must take the lists and new project groups.
    QFileInfo info(QDir::cleanPath(storage));
    // The loop climbs to the parent until a folder exists, and stops at the filesystem root, where
    // a path equals its own parent. For example, for /data/a/b with only /data present, /data is
    // checked for writability.
    while (!info.exists() && info.absoluteFilePath() != info.absolutePath())
        info = QFileInfo(info.absolutePath());
    if (!info.isDir() || !info.isWritable()) {
        prompter().showMessage(QStringLiteral("The folder for the project data %1 cannot be written to. Project "
                                              "groups cannot be saved there; choose another location under File > "
                                              "Settings.")
                                   .arg(QDir::toNativeSeparators(QDir::cleanPath(storage))),
                               MessageKind::Warning);
    }
}

void TfBrontavaneUtilitySoftwareMain::loadListFiles()
{
    checkStorageFolder();
    const QString list = listFileName();
    // Each list is loaded only when its file exists, and inside guarded, so a damaged file is
    // reported and the window still comes up.
    if (!list.isEmpty() && QFileInfo(list).isFile()) {
        setStatus(QStringLiteral("Loading projectdata.."));
        guarded([&] { projectHandler->LoadProjectGroups(list); });
        setStatus(QString());
    }
    const QString instruments = instrumentListFileName();
    if (!instruments.isEmpty() && QFileInfo::exists(instruments)) {
        setStatus(QStringLiteral("Loading instrumentdata.."));
        guarded([&] { instrumentHandler->load(instruments); });
        setStatus(QString());
    }
}

void TfBrontavaneUtilitySoftwareMain::initWindowSize()
{
    setMinimumSize(600, 400);
    // The height becomes 620 in place of the constructor's 750, and the width stays 1033. The
    // window is then centred on the primary screen's free area, if there is one.
    resize(width(), 620);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = frameGeometry();
        area.moveCenter(screen->availableGeometry().center());
        move(area.topLeft());
    }
}

void TfBrontavaneUtilitySoftwareMain::setStatus(const QString& text)
{
    if (statusBarController)
        statusBarController->statusBarShowText(text);
}

ProgressService* TfBrontavaneUtilitySoftwareMain::statusService() const
{
    return statusBarController.get();
}

QString TfBrontavaneUtilitySoftwareMain::statusText() const
{
    if (!statusBarController)
        return {};
    // Panel 2 is read here; with no controller or no such panel the text is empty.
    const QLabel* message = statusBarController->panel(2);
    return message ? message->text() : QString();
}

void TfBrontavaneUtilitySoftwareMain::bringToFront()
{
    // A second start while this copy is closing finds the window on its way out: it stays closed.
    if (closed)
        return;
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

// ---- closing --------------------------------------------------------------------------------

void TfBrontavaneUtilitySoftwareMain::closeEvent(QCloseEvent* event)
{
    // A close that arrives during a command is refused and remembered. runCommand closes the
    // window when the command returns.
    if (runningCommands > 0) {
        // The model a running command works on stays until it ends; then the window closes.
        closeAfterCommand = true;
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    // The signal is sent only after FormClose has run and the close was accepted.
    emit formClosed();
}

void TfBrontavaneUtilitySoftwareMain::FormClose()
{
    // closed makes a second call do nothing. It also stops runCommand and bringToFront after
    // closing.
    if (closed)
        return;
    closed = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The scope guard puts the cursor back even if something after this line throws.
    const auto restoreCursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    closingStep(QStringLiteral("The status bar could not be updated."), [this] { setStatus(QStringLiteral("Closing program..")); });
    closingStep(QStringLiteral("Not every window could be closed."), [this] { closeAllPages(); });
    // Floating views go before the model they show.
    closingStep(QStringLiteral("Not every window could be closed."),
                [this] { dockableWindowController->releaseFloatingWindows(); });
    closingStep(QStringLiteral("The list of project groups could not be saved."), [this] {
        // The handler writes the list it read (its own file), whatever the settings say now.
        if (projectHandler)
            projectHandler->save();
    });
    // The shared pointer is cleared before reset, so nothing that holds windowBaseParams reaches
    // the deleted handler.
    windowBaseParams.projectHandler = nullptr;
    projectHandler.reset();
    // The instrument list is written while the handler still exists, and only then is the handler
    // freed.
    closingStep(QStringLiteral("The list of instruments could not be saved."), [this] { saveInstrumentList(); });
    instrumentHandler.reset();
    closingStep(QStringLiteral("The user settings could not be saved to %1.").arg(userSettingsPath),
                [this] { writeUserSettings(); });
    recentProjects = {};
    // The temporary folder is removed last, after every view that might use it is gone.
    closingStep(QStringLiteral("Temporary files could not be removed."), [this] { removeTempFolder(); });
}

void TfBrontavaneUtilitySoftwareMain::writeUserSettings()
{
    if (!userSettingsReadable)
        return; // it could not be read at start: keep whatever it holds
    IniFile ini(userSettingsPath);
    ini.writeString(UserSettingsSection, QStringLiteral("Last used directory"), LastUsedDirectory);
    ini.writeBool(UserSettingsSection, QStringLiteral("Open last opened project on start"), OpenLastProjectOnStart);
    // The section is erased before rewriting, so projects dropped from the recent list do not stay
    // in the file. path.value(i) gives an empty path if the path list is shorter.
    ini.eraseSection(RecentSection);
    for (int i = 0; i < recentProjects.name.size(); ++i)
        ini.writeString(RecentSection, recentProjects.name.at(i), recentProjects.path.value(i));
    ini.writeString(UserSettingsSection, QStringLiteral("Date"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    for (int i = 0; i < 9; ++i)
        ini.writeString(AddressSection, QStringLiteral("BrontavaneKX%1").arg(i + 1), InstrumentIPList[i]);
    ini.writeString(DirectorySection, QStringLiteral("Spreads and Protocols"), SpreadsAndProtocolsDirectory);
    ini.writeString(DirectorySection, QStringLiteral("Update"), UpdateDirectory);
    // It may hold the instrument passwords: only the user may read it.
    ini.updateFile(FileAccess::OwnerOnly);
}

void TfBrontavaneUtilitySoftwareMain::removeTempFolder()
{
    // Only a folder that exists is deleted, and a failure is logged without a message to the user.
    if (QFileInfo::exists(tempFolder) && !DeleteFolderTree(tempFolder))
        LogErrorQuiet(QStringLiteral("Unable to remove temporary files"), ErrorCode::TempFilesNotRemoved);
}

void TfBrontavaneUtilitySoftwareMain::setTemporaryFolder(const QString& folder)
{
    tempFolder = folder;
}

// ---- dropped files --------------------------------------------------------------------------

void TfBrontavaneUtilitySoftwareMain::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drop with URLs is accepted here; addDroppedFiles sorts them, so refused files are
    // reported rather than silently ignored.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfBrontavaneUtilitySoftwareMain::dropEvent(QDropEvent* event)
{
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        files << (url.isLocalFile() ? url.toLocalFile() : url.toString());
    event->acceptProposedAction();
    const QPoint globalPos = mapToGlobal(event->position().toPoint());
    // Capturing by reference is enough because runCommand runs the command before returning. The
    // drop point is turned into global coordinates first, so the explorer can map it back.
    runCommand([&] { addDroppedFiles(files, globalPos); });
}

void TfBrontavaneUtilitySoftwareMain::addDroppedFiles(const QStringList& files, const QPoint& globalPos)
{
    QStringList accepted;
    QStringList refused;
    for (const QString& file : files) {
        const QFileInfo info(file);
        const QString extension = QLatin1Char('.') + info.suffix();
        // The extension match is case-sensitive, so "data.DB" is refused unless ".DB" itself is in
        // the list.
        if (info.isFile() && DataFileExtensions().contains(extension, Qt::CaseSensitive))
            accepted << info.absoluteFilePath();
        else
            refused << QDir::toNativeSeparators(file);
    }
    if (!refused.isEmpty()) {
        prompter().showMessage(QStringLiteral("These files cannot be added to a project group:\n%1\n\nOnly database "
                                              "files (.db), project files (.QEVA, .brontavane) and text files (.txt) "
                                              "can be added.")
                                   .arg(refused.join(QLatin1Char('\n'))),
                               MessageKind::Warning);
    }
    // With nothing accepted, the handler is never called, even when some files were refused.
    if (accepted.isEmpty())
        return;
    // The node under the drop point; a drop beside the explorer (on the tab area) names none.
    const QPoint point = tvProjectExplorer->viewport()->mapFromGlobal(globalPos);
    // nodeDataAt gives null when no explorer item is under the point, and the handler receives
    // that null node.
    const TProjectTreeNodeData* node = nodeDataAt(tvProjectExplorer, point);
    bool handled = false;
    // Taking a snapshot of the project objects before adding lets revealNewProject find the
    // project the drop created and show it.
    const std::set<const void*> before = projectObjects(projectGroupsNode);
    projectHandler->addFiles(TStringArray(accepted.begin(), accepted.end()), node, handled);
    revealNewProject(projectGroupsNode, before);
}
