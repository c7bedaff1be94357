#include "instrument/ui/KX_DataTransferForm.h"

#include "common/AtomicFile.h"
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/PathSafety.h"
#include "common/UserPrompter.h"
#include "core/database/MM_DatabaseHandler.h"
#include "core/model/DownloadedProjectFile.h"
#include "core/model/GlobalVariables.h"
#include "core/model/InternalProjectGroup.h"
#include "core/model/MM_ProjectHandler.h"
#include "instrument/InternalInstrument.h"
#include "instrument/KX_Common.h"
#include "instrument/KX_DataTransfer.h"
#include "instrument/link/SftpBatchDownload.h"
#include "instrument/link/SftpWire.h"
#include "instrument/link/SshComponents.h"
#include "instrument/ui/InstrumentLogView.h"
#include "instrument/ui/ProjectDownloadFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <typeinfo>
#include <vector>

namespace {

enum Column { ColName = 0, ColDbSize, ColRawFiles, ColRawSize, ColPath };

// What a row keeps beside its caption: the project's whole (trimmed) name and whether its name file
// passed the bound.
constexpr int NameRole = Qt::UserRole;
constexpr int NameTooLongRole = Qt::UserRole + 1;

// Names longer than this are shown cut in the list and in the log.
constexpr qsizetype ShownNameLength = 100;

// A name from the instrument as a line shows it: control characters, NUL and bytes that are no
// UTF-8 as "\xHH" (a line feed would split the line, a NUL end it), a long name cut.
QString shownName(const QString& name)
{
    const QString shown = sftpwire::shownName(name);
    return shown.size() <= ShownNameLength ? shown : shown.left(ShownNameLength) + QChar(0x2026);
}

QString quotedName(const QString& name) { return QLatin1Char('"') + shownName(name) + QLatin1Char('"'); }


// Failed raw files told one per line for one project; beyond them only their number.
constexpr int MaxRawFailuresShown = 20;

// A log line as Memo1 shows it: one block, its own line breaks kept as breaks inside it, wrapped
// at blanks only.
QString shownLogLine(const QString& line)
{
    QString shown = line;
    shown.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    shown.replace(QLatin1String("\n\r"), QString(QChar::LineSeparator));
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    shown.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return InstrumentLogView::keptWhole(shown);
}

// The projects named in the last line of a download that did not bring every one; beyond them
// only their number.
constexpr int MaxProjectsNamed = 10;

} // namespace

QString ReplaceLimited(const QString& text, QChar find, QChar replacement, int limit)
{
    const int max = limit == 0 ? 32000 : limit;
    QString out = text;
    int done = 0;
    for (QChar& c : out) {
        if (c == find && done < max) {
            c = replacement;
            ++done;
        }
    }
    return out;
}

QString LastPathComponent(const QString& path)
{
    QString p = path;
    if (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

QString DownloadedProjectFolderName(const QString& projectName, const QString& serial, const QString& sessionTime)
{
    const QString time = ReplaceLimited(ReplaceLimited(sessionTime, QLatin1Char(':'), QLatin1Char('-'), 255),
                                        QLatin1Char(' '), QLatin1Char('_'), 255);
    // Every part comes from the instrument: the name is made one component of the target folder.
    return PathSafety::toSafeComponent(TrimBlanks(projectName).toString() + QLatin1Char('_') +
                                       TrimBlanks(serial).toString() + QLatin1Char('_') + time);
}

TfrmDataTransferKX::TfrmDataTransferKX(QWidget* owner) : TInstrumentTransferDialog(owner)
{
    FormCreate();
}

void TfrmDataTransferKX::FormCreate()
{
    setWindowTitle(QStringLiteral("Data Transfer Brontavane KX"));
    setModal(true);
    setSizeGripEnabled(true);
    resize(920, 514);

    lvwProjectList = new QTreeWidget;
    lvwProjectList->setRootIsDecorated(false);
    lvwProjectList->setHeaderLabels({QStringLiteral("Project name"), QStringLiteral("Size data file[kB]"),
                                     QStringLiteral("Raw data files"), QStringLiteral("Size raw data[kB]"),
                                     QStringLiteral("File path")});
    lvwProjectList->setColumnWidth(ColName, 200);
    // 100 wide as designed, or wider where this platform's font needs it to show the header whole.
    for (int c : {ColDbSize, ColRawFiles, ColRawSize})
        lvwProjectList->setColumnWidth(c, std::max(100, lvwProjectList->header()->sectionSizeHint(c)));
    lvwProjectList->header()->setStretchLastSection(true);

    Memo1 = new InstrumentLogView;

    GroupBox2 = new QGroupBox(QStringLiteral("Connection"));
    auto* connection = new QGridLayout(GroupBox2);
    connection->addWidget(new QLabel(QStringLiteral("IP adress:")), 0, 0);
    lblCurrentIP = new QLabel(QStringLiteral("Current Ip"));
    connection->addWidget(lblCurrentIP, 0, 1);
    cbIncludeRaw = new QCheckBox(QStringLiteral("Include full waveform data "));
    connection->addWidget(cbIncludeRaw, 1, 0, 1, 2);
    btnListProjects = new QPushButton(QStringLiteral("List Projects"));
    connection->addWidget(btnListProjects, 2, 0, 1, 2);

    GroupBox4 = new QGroupBox(QStringLiteral("Destination"));
    auto* destination = new QGridLayout(GroupBox4);
    rbTargetProjectgroup = new QRadioButton(QStringLiteral("Projectgroup"));
    cmbProjectGroup = new QComboBox;
    cmbProjectGroup->setEditable(true);
    cmbProjectGroup->setInsertPolicy(QComboBox::NoInsert);
    rbTargetFolder = new QRadioButton(QStringLiteral("Folder"));
    edtProjectPathPC = new QLineEdit;
    btnSetProjectDirectory = new QPushButton(QStringLiteral("..."));
    btnSetProjectDirectory->setFixedWidth(32);
    destination->addWidget(rbTargetProjectgroup, 0, 0);
    destination->addWidget(cmbProjectGroup, 0, 1, 1, 2);
    destination->addWidget(rbTargetFolder, 1, 0);
    destination->addWidget(edtProjectPathPC, 1, 1);
    destination->addWidget(btnSetProjectDirectory, 1, 2);
    auto* label4 = new QLabel(QStringLiteral("A project imported into a project group is shown in the project explorer. "
                                             "A project imported into a folder can be imported later from its project "
                                             "file or its database."));
    label4->setWordWrap(true);
    destination->addWidget(label4, 2, 0, 1, 3);

    auto* download = new QGroupBox(QStringLiteral("Download"));
    auto* downloadLayout = new QVBoxLayout(download);
    btnGetProjects = new QPushButton(QStringLiteral("Get Project(s)"));
    downloadLayout->addWidget(btnGetProjects);
    auto* label3 = new QLabel(QStringLiteral("Including the raw data makes listing and downloading take long; "
                                             "\"Stop\" ends a listing or download that runs."));
    label3->setWordWrap(true);
    downloadLayout->addWidget(label3);

    // Hidden in this window: batch mode and the client's error switches (verbose on, the rest off).
    chbBatchMode = new QCheckBox(QStringLiteral("Batch mode (no path dialog)"), this);
    chbBatchMode->setVisible(false);
    CheckBox_ReportError = new QCheckBox(QStringLiteral("Report Errors"), this);
    CheckBox_VerboseError = new QCheckBox(QStringLiteral("Verbose Errors"), this);
    CheckBox_VerboseError->setChecked(true);
    CheckBox_ThrowException = new QCheckBox(QStringLiteral("Throw Exception"), this);
    for (QCheckBox* box : {CheckBox_ReportError, CheckBox_VerboseError, CheckBox_ThrowException})
        box->setVisible(false);

    pnlInstrumentInteraction = new QWidget;
    auto* side = new QVBoxLayout(pnlInstrumentInteraction);
    side->setContentsMargins(0, 0, 0, 0);
    side->addWidget(GroupBox2);
    side->addWidget(GroupBox4);
    side->addWidget(download);
    side->addStretch();
    pnlInstrumentInteraction->setFixedWidth(300);

    btnClose = new QPushButton(QStringLiteral("Close"));
    btnStop = new QPushButton(QStringLiteral("Stop"));
    btnStop->setEnabled(false);
    auto* left = new QVBoxLayout;
    left->addWidget(lvwProjectList, 3);
    left->addWidget(Memo1, 2);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addWidget(pnlInstrumentInteraction);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnStop);
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] {
        flushLog();
        update();
    });

    connectCommand(btnListProjects, [this] { btnListProjectsClick(); });
    connectCommand(btnGetProjects, [this] { btnGetProjectsClick(); });
    connectCommand(btnSetProjectDirectory, [this] { btnSetProjectDirectoryClick(); });
    connect(btnClose, &QPushButton::clicked, this, &TfrmDataTransferKX::reject);
    connect(btnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });
    connect(cbIncludeRaw, &QCheckBox::clicked, this, [this] { cbIncludeRawClick(); });
    connect(rbTargetFolder, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            initTargetControls();
    });
    connect(rbTargetProjectgroup, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            initTargetControls();
    });
}

void TfrmDataTransferKX::hookComponentEvents()
{
    // The log follows the file being fetched.
    sftpComponent->OnPercentDone = [this](int percent) {
        if (percent < 95)
            replaceLogLine(0, QStringLiteral("Current file %1% done").arg(percent));
        else
            clearFileProgress(); // the file arrived: no progress line stays behind
        keepAnswering();
    };
    // During a transfer the window also takes the user's input, so that "Stop" can be pressed;
    // every other control is disabled then, and closing is refused.
    sftpComponent->OnAbortCheck = [this](bool& abort) {
        keepAnswering();
        abort = stopRequested();
    };
}

void TfrmDataTransferKX::btnStopClick()
{
    if (!isTransferring())
        return;
    requestStop();
    btnStop->setEnabled(false);
}

void TfrmDataTransferKX::keepAnswering()
{
    if (_sinceEvents.isValid() && _sinceEvents.elapsed() < KeepAnsweringMs)
        return;
    _sinceEvents.start();
    flushLog();
    QCoreApplication::processEvents();
}

void TfrmDataTransferKX::beginTransfer()
{
    _instrumentSilent = false;
    _answersRefused = false;
    disableControls();
    btnStop->setEnabled(true);
    setTransferring(true);
    _sinceEvents.start();
    Timer1->start();
}

void TfrmDataTransferKX::endTransfer()
{
    Timer1->stop();
    btnStop->setEnabled(false);
    setTransferring(false);
    flushLog();
}

QString TfrmDataTransferKX::runEndedReason() const
{
    if (stopRequested())
        return QStringLiteral("The download was stopped.");
    if (_instrumentSilent)
        return QStringLiteral("The instrument stopped answering.");
    if (_answersRefused)
        return QStringLiteral("The instrument sent an answer that was refused, and the link to it was given up.");
    return {};
}

void TfrmDataTransferKX::noteTransferFailure()
{
    clearFileProgress();
    if (myKX->KXComm_lastErrorText().contains(SftpBatchDownload::StoppedAnswering))
        _instrumentSilent = true;
    // A peer that breaks the protocol is not asked again, on a new link, for each project left.
    if (sftpComponent->LinkGivenUpForARefusedAnswer())
        _answersRefused = true;
}

void TfrmDataTransferKX::clearFileProgress()
{
    if (!_log.isEmpty() && _log.last().startsWith(QLatin1String("Current file ")))
        replaceLogLine(0, QString());
}

void TfrmDataTransferKX::rawFileFailed(const QString& name, const QString& reason)
{
    clearFileProgress();
    if (reason.contains(SftpBatchDownload::StoppedAnswering))
        _instrumentSilent = true;
    // Files not fetched because the run ends say nothing of their own: the project's line says why.
    if (stopRequested() || _instrumentSilent || _rawFailuresTold >= MaxRawFailuresShown) {
        ++_rawFailuresMore;
        return;
    }
    ++_rawFailuresTold;
    // Before the two lines the transfer events overwrite.
    insertLogLine(2, QStringLiteral("Raw file ") + quotedName(name) + QStringLiteral(" not downloaded: ") + reason);
}

void TfrmDataTransferKX::tellMoreRawFailures()
{
    if (_rawFailuresMore > 0)
        addLogLine((_rawFailuresTold > 0 ? QStringLiteral("... and %1 more raw files could not be downloaded.")
                                         : QStringLiteral("%1 raw files could not be downloaded."))
                       .arg(_rawFailuresMore));
    _rawFailuresTold = 0;
    _rawFailuresMore = 0;
}

void TfrmDataTransferKX::initData(TProjectHandler* projectHandler, std::shared_ptr<TInternalInstrument> instrument)
{
    _projectHandler = projectHandler;
    _instrument = std::move(instrument);
    initTargetControls();
    rbTargetFolder->setChecked(true);
    if (_instrument && _instrument->IsConnected()) {
        lblCurrentIP->setText(_instrument->CurrentIP());
        GroupBox2->setTitle(QStringLiteral("Connection KX instrument: ") + _instrument->SerialNumber());
    }
}

void TfrmDataTransferKX::showEvent(QShowEvent* event)
{
    TInstrumentTransferDialog::showEvent(event);
    if (!_shown)
        FormShow();
}

void TfrmDataTransferKX::FormShow()
{
    _shown = true;
    myKX = std::make_unique<KXClass>(sftpComponent.get(), sshComponent.get());
    myKX->setKXError_reportError(CheckBox_ReportError->isChecked());
    myKX->setKXError_verboseError(CheckBox_VerboseError->isChecked());
    myKX->setKXError_raiseExceptionOnError(CheckBox_ThrowException->isChecked());
    myKX->ProjectListIsupdated = [this](KXClass*, const QString& name, int percent) {
        replaceLogLine(0, name + QStringLiteral("  %1%").arg(percent));
        keepAnswering();
    };
    myKX->DataFileIsupdated = myKX->ProjectListIsupdated;
    myKX->RawDataFileIsupdated = [this](KXClass*, const QString& text, int percent) {
        replaceLogLine(1, text + QStringLiteral("  %1%").arg(percent));
        keepAnswering();
    };
    myKX->LinkNotice = [this](KXClass*, const QString& line) {
        // Above the lines the transfer events rewrite, which would overwrite it.
        insertLogLine(_eventLines, line);
    };
    myKX->RawDataFileFailed = [this](KXClass*, const QString& name, const QString& reason) { rawFileFailed(name, reason); };
    hookComponentEvents();
    edtProjectPathPC->setText(ProjectDownloadDirectory);
    clearLog();
    rbTargetProjectgroup->setChecked(true);
    initTargetControls();
    enableControls();
}

void TfrmDataTransferKX::initTargetControls()
{
    cmbProjectGroup->clear();
    if (_projectHandler)
        for (const auto& group : _projectHandler->ProjectGroups())
            cmbProjectGroup->addItem(group->Name());
    if (cmbProjectGroup->count() > 0)
        cmbProjectGroup->setCurrentIndex(0);
    const bool folder = rbTargetFolder->isChecked();
    edtProjectPathPC->setEnabled(folder);
    btnSetProjectDirectory->setEnabled(folder);
    cmbProjectGroup->setEnabled(rbTargetProjectgroup->isChecked());
}

void TfrmDataTransferKX::setControlsEnabled(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{btnClose, btnListProjects, btnSetProjectDirectory, btnGetProjects,
                                                      lvwProjectList, edtProjectPathPC, pnlInstrumentInteraction,
                                                      cbIncludeRaw, rbTargetFolder, rbTargetProjectgroup})
        w->setEnabled(enabled);
}

void TfrmDataTransferKX::disableControls()
{
    setControlsEnabled(false);
}

void TfrmDataTransferKX::enableControls()
{
    setControlsEnabled(true);
    // The target controls follow the chosen target again.
    const bool folder = rbTargetFolder->isChecked();
    edtProjectPathPC->setEnabled(folder);
    btnSetProjectDirectory->setEnabled(folder);
}

void TfrmDataTransferKX::addLogLine(const QString& line)
{
    _log << line;
    if (!isTransferring())
        flushLog();
}

void TfrmDataTransferKX::replaceLogLine(int fromEnd, const QString& line)
{
    // The last line (0) or the one before it (1); an empty log gets the line instead.
    const qsizetype index = _log.size() - 1 - fromEnd;
    if (index < 0) {
        addLogLine(line);
        return;
    }
    // Every file fires its events: most say what the line says already.
    if (_log[index] == line)
        return;
    _log[index] = line;
    _changedFrom = qMin(_changedFrom, index);
    if (!isTransferring())
        flushLog();
}

void TfrmDataTransferKX::insertLogLine(int beforeEnd, const QString& line)
{
    const qsizetype index = qMax<qsizetype>(0, _log.size() - beforeEnd);
    _log.insert(index, line);
    _changedFrom = qMin(_changedFrom, index);
    if (!isTransferring())
        flushLog();
}

void TfrmDataTransferKX::flushLog()
{
    // Only what changed is edited: rewriting the whole log for each event grows with its length
    // and froze the window during long downloads.
    QTextDocument* document = Memo1->document();
    QTextCursor cursor(document);
    for (qsizetype i = _changedFrom; i < _shownLines; ++i) {
        const QTextBlock block = document->findBlockByNumber(int(i));
        const QString text = shownLogLine(_log[i]);
        if (!block.isValid() || block.text() == text)
            continue;
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.insertText(text);
    }
    if (_shownLines < _log.size()) {
        cursor.movePosition(QTextCursor::End);
        for (qsizetype i = _shownLines; i < _log.size(); ++i) {
            if (i > 0)
                cursor.insertBlock();
            cursor.insertText(shownLogLine(_log[i]));
        }
    }
    _shownLines = _log.size();
    _changedFrom = _shownLines;
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TfrmDataTransferKX::clearLog()
{
    _log.clear();
    Memo1->clear();
    _shownLines = 0;
    _changedFrom = 0;
}

void TfrmDataTransferKX::btnListProjectsClick()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([this] {
        _eventLines = 2;
        endTransfer();
        enableControls();
        QGuiApplication::restoreOverrideCursor();
    });
    clearLog();
    if (!CheckAndSetIPAddress(lblCurrentIP->text(), *myKX))
        return;
    beginTransfer();
    if (_idleTimeoutMs >= 0)
        myKX->setIdleTimeout(_idleTimeoutMs);
    if (!InitInstrumentComm(*myKX, [this](const QString& line) { addLogLine(line); }))
        return;
    // The window is painted, takes "Stop" and moves its log many times a second during transfers.
    sftpComponent->HeartbeatMs = int(KeepAnsweringMs);
    addLogLine(QStringLiteral("Going to read list of projects from Brontavane KX, please wait"));
    // The listing's events rewrite this last line only.
    _eventLines = 1;
    lvwProjectList->clear();
    const int projects = myKX->KXProject_updateProjectList(cbIncludeRaw->isChecked());
    if (stopRequested() || myKX->KXComm_stopped()) {
        // A listing cut short would show projects with too few raw files.
        addLogLine(QStringLiteral("The listing was stopped; list the projects again to download them."));
        return;
    }
    if (myKX->KXProject_listingFailed()) {
        // Why, whatever the error switches are (the user waited for it), once: a refused folder may
        // have said it already.
        if (const QString why = myKX->KXComm_lastErrorText().trimmed(); !why.isEmpty() && !_log.contains(why))
            addLogLine(why);
        addLogLine(QStringLiteral("Failed to read list of projects from Brontavane KX!"));
        return;
    }
    // The projects that could not be read were named in the log as they were met; the last line
    // never says "Finished" over a list with gaps.
    const qsizetype leftOut = myKX->KXProject_leftOut().size();
    const auto tellGaps = [this, leftOut](int rawUnknown) {
        if (leftOut > 0)
            addLogLine(QStringLiteral("Could not read %1 of the projects on Brontavane KX (see above); the others are listed.")
                           .arg(leftOut));
        if (rawUnknown > 0)
            addLogLine(QStringLiteral("Could not count the raw files of %1 listed projects (see above).").arg(rawUnknown));
        return leftOut > 0 || rawUnknown > 0;
    };
    if (projects == 0) {
        tellGaps(0);
        return;
    }
    try {
        int rawUnknown = 0;
        for (int i = 0; i < projects; ++i) {
            const TKXProjdirData record = myKX->KXProject_getProjectListRecord(i);
            // project_name.txt may end in a line break: "Templates" is compared without it.
            const QString name = TrimBlanks(record.ProjectName).toString();
            if (name == QLatin1String("Templates"))
                continue;
            auto* row = new QTreeWidgetItem(lvwProjectList);
            row->setText(ColName, shownName(name));
            row->setData(ColName, NameRole, name);
            row->setData(ColName, NameTooLongRole, record.ProjectNameTooLong);
            row->setCheckState(ColName, Qt::Unchecked);
            row->setText(ColDbSize, QString::number(record.sizeOfDB / 1024));
            if (cbIncludeRaw->isChecked() && !record.RawFilesUnreadable.isEmpty()) {
                // A count of 0 would say the project has no raw data.
                ++rawUnknown;
                row->setText(ColRawFiles, QStringLiteral("could not be read"));
                row->setText(ColRawSize, QStringLiteral("?"));
                row->setToolTip(ColRawFiles, record.RawFilesUnreadable);
            } else if (cbIncludeRaw->isChecked()) {
                row->setText(ColRawFiles, QString::number(record.NDataFiles));
                row->setText(ColRawSize, QString::number(record.totalSizeOfDataFiles / 1024));
            } else {
                row->setText(ColRawFiles, QStringLiteral("?"));
                row->setText(ColRawSize, QStringLiteral("?"));
            }
            row->setText(ColPath, record.pathInKX);
        }
        if (!tellGaps(rawUnknown))
            addLogLine(QStringLiteral("Finished reading list of projects from Brontavane KX"));
    } catch (const std::exception& e) {
        const QString message = dynamic_cast<const KXException*>(&e) ? static_cast<const KXException&>(e).message()
                                                                      : QString::fromLocal8Bit(e.what());
        prompter().showMessage(QString::fromLatin1(typeid(e).name()) + QStringLiteral(" error raised, with message : ") +
                                   message,
                               MessageKind::Error);
        addLogLine(QStringLiteral("Failed to read list of projects from Brontavane KX!"));
    }
}

void TfrmDataTransferKX::btnSetProjectDirectoryClick()
{
    if (!ProjectDownloadDirectory.isEmpty() && !QFileInfo(ProjectDownloadDirectory).isDir() &&
        !QDir().mkpath(ProjectDownloadDirectory))
        ProjectDownloadDirectory = EnsureTrailingBackslash(GetDocumentsFolder());
    const QString chosen = prompter().chooseFolder(QStringLiteral("Directory for project files"), ProjectDownloadDirectory);
    if (chosen.isEmpty())
        return;
    ProjectDownloadDirectory = chosen;
    edtProjectPathPC->setText(chosen);
    edtProjectPathPC->setToolTip(chosen);
}

void TfrmDataTransferKX::cbIncludeRawClick()
{
    if (cbIncludeRaw->isChecked())
        prompter().showMessage(QStringLiteral("Copying the raw data files can take long time even if the network\n\r"
                                              "connection is fast. Consider if you want to do this now!"));
}

void TfrmDataTransferKX::btnGetProjectsClick()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([this] {
        enableControls();
        QGuiApplication::restoreOverrideCursor();
    });
    disableControls();
    if (rbTargetProjectgroup->isChecked() &&
        (!_projectHandler || !_projectHandler->doProjectGroupExist(cmbProjectGroup->currentText()))) {
        prompter().showMessage(QStringLiteral("You must choose an existing projectgroup or import to folder"));
        return;
    }
    getProjects(chbBatchMode->isChecked());
}

bool TfrmDataTransferKX::readProjectInfo(const QString& path, TProjectInfo& info)
{
    try {
        TDatabaseHandler reader(path);
        info = reader.getProjectInfo();
    } catch (const KXException& e) {
        // A download that is no project database at all holds no session either.
        prompter().debugOutput(e.message());
        return false;
    }
    return info.NoOfSessions > 0 && !info.Session.empty();
}

void TfrmDataTransferKX::writeProjectInfoFile(const QString& folderName, const QString& fileName)
{
    ::writeProjectInfoFile(folderName, fileName, _instrument ? _instrument->SerialNumber() : QString());
}

void TfrmDataTransferKX::getProjects(bool BatchMode)
{
    if (!CheckAndSetIPAddress(lblCurrentIP->text(), *myKX))
        return;
    const bool toGroup = rbTargetProjectgroup->isChecked();
    std::shared_ptr<TInternalProjectGroup> group;
    QString target;
    if (toGroup) {
        const int index = cmbProjectGroup->currentIndex();
        if (_projectHandler && index >= 0 && index < static_cast<int>(_projectHandler->ProjectGroups().size()))
            group = _projectHandler->ProjectGroups()[static_cast<size_t>(index)];
        target = group ? group->Path() : QString();
    } else {
        target = edtProjectPathPC->text();
    }
    // The target must be an existing absolute folder: everything is written below it.
    if (target.isEmpty() || !QDir::isAbsolutePath(target) || !QFileInfo(target).isDir()) {
        prompter().showMessage(QStringLiteral("ERROR: Could not change current directory to ") + target,
                               MessageKind::Error);
        return;
    }
    beginTransfer();
    const auto done = qScopeGuard([this] { endTransfer(); });
    if (_idleTimeoutMs >= 0)
        myKX->setIdleTimeout(_idleTimeoutMs);

    // The target stays the same for every row: a project's name chooses only its own file name
    // inside it. With the save dialog the user's choice decides, and the next dialog starts there.
    std::vector<AcceptedProject> accepted;
    int refused = 0;
    QStringList notTransferred; // every project asked for that did not arrive whole
    QString dialogFolder = target;
    for (int r = 0; r < lvwProjectList->topLevelItemCount(); ++r) {
        QTreeWidgetItem* row = lvwProjectList->topLevelItem(r);
        if (row->checkState(ColName) != Qt::Checked)
            continue;
        const QString name = TrimBlanks(row->data(ColName, NameRole).toString()).toString();
        const QString refusal = RefusedProjectNameReason(name, row->data(ColName, NameTooLongRole).toBool());
        if (!refusal.isEmpty()) {
            addLogLine(QStringLiteral("Could not transfer ") + quotedName(name) + QStringLiteral(". ") + refusal);
            ++refused;
            notTransferred << name;
            continue;
        }
        QString fileName = DefaultProjectFileName(target, name);
        if (!BatchMode && !toGroup) {
            // The filter matches the name offered, and the project file the download writes.
            fileName = prompter().saveFile(QStringLiteral("Save Brontavane KX Project"),
                                           DefaultProjectFileName(dialogFolder, name),
                                           QStringLiteral("Brontavane KX Project (*.brontavane)"));
            if (fileName.isEmpty())
                continue;
            dialogFolder = QFileInfo(fileName).absolutePath();
        }
        accepted.push_back({LastPathComponent(row->text(ColPath)), fileName, name});
    }
    if (accepted.empty()) {
        if (refused == 0)
            prompter().showMessage(QStringLiteral("Select the project(s) to transfer by checking the\n\r"
                                                  "corresponding boxes in the project list first!"));
        return;
    }
    // A private folder for this download, removed with what it holds when done.
    QTemporaryDir temp;
    if (!temp.isValid())
        throw KXException(QStringLiteral("No temporary folder could be made for the download: ") + temp.errorString());
    for (const AcceptedProject& project : accepted) {
        if (const QString why = runEndedReason(); !why.isEmpty()) {
            addLogLine(QStringLiteral("Could not transfer ") + quotedName(project.name) + QStringLiteral(". ") + why);
            notTransferred << project.name;
            continue;
        }
        // A project that cannot be written (a full disk, say) is told in the log; the others go on.
        bool arrived = false;
        try {
            arrived = getProject(temp.path(), project, group);
        } catch (const KXException& e) {
            addLogLine(QStringLiteral("Could not transfer ") + quotedName(project.name) + QStringLiteral(". ") +
                       e.message());
        } catch (const std::exception& e) {
            addLogLine(QStringLiteral("Could not transfer ") + quotedName(project.name) + QStringLiteral(". ") +
                       QString::fromLocal8Bit(e.what()));
        }
        if (!arrived)
            notTransferred << project.name;
    }
    // "completed" only when every project asked for arrived whole; otherwise the line names those
    // that did not (each has its own line above that says why).
    if (stopRequested()) {
        addLogLine(QStringLiteral("- Transfer stopped."));
    } else if (notTransferred.isEmpty()) {
        addLogLine(QStringLiteral("- Transfer completed."));
    } else {
        QStringList named;
        for (const QString& name : notTransferred.mid(0, MaxProjectsNamed))
            named << quotedName(name);
        if (notTransferred.size() > MaxProjectsNamed)
            named << QStringLiteral("and %1 more").arg(notTransferred.size() - MaxProjectsNamed);
        addLogLine(QStringLiteral("- Transfer not complete: %1 of %2 projects did not arrive: %3.")
                       .arg(notTransferred.size())
                       .arg(qsizetype(accepted.size()) + refused)
                       .arg(named.join(QStringLiteral(", "))));
    }
    if (_projectHandler)
        _projectHandler->hardReset();
}

QString TfrmDataTransferKX::existingFolderQuestion(const AcceptedProject& project, const QString& folderName,
                                                   const std::shared_ptr<TInternalProjectGroup>& group) const
{
    // The project file is written last: without it pointing at this folder, the folder is what an
    // unfinished download left, not a project.
    const TProjectFileDirResult marker = readProjectFileDirValue(project.fileName);
    const bool complete = marker.status == TProjectFileDirResult::Ok && marker.value == folderName;
    // Yes goes on with that download (the files that arrived are kept), No skips the project and
    // leaves its folder untouched: the question says so rather than "replace".
    if (!complete)
        return QStringLiteral("Directory with an unfinished download of project ") + project.name +
               QStringLiteral(" already exists. Do you wish to complete that download?\n"
                              "Yes keeps the files that arrived and fetches the rest; No skips the project and "
                              "leaves the directory as it is.");
    if (group && group->doProjectExist(project.name))
        return QStringLiteral("Project ") + project.name +
               QStringLiteral(" already exists in this projectgroup. Do you wish to replace it?");
    return QStringLiteral("Directory with project ") + project.name + QStringLiteral(" already exists. Do you wish to replace it?");
}

bool TfrmDataTransferKX::getProject(const QString& tempFolder, const AcceptedProject& project,
                                    const std::shared_ptr<TInternalProjectGroup>& group)
{
    const QString quoted = quotedName(project.name);
    // The transfer events overwrite the last line (files) and the one before it (raw data): each
    // project gets those two lines below a line of its own, so what was said before stays.
    addLogLine(QStringLiteral("Transferring project ") + quoted);
    addLogLine(QString());
    addLogLine(QString());
    _rawFailuresTold = 0;
    _rawFailuresMore = 0;
    const QString tempDb = tempFolder + QStringLiteral("/project.db");
    // The previous project's database must never stand in for this one's.
    QFile::remove(tempDb);
    if (!myKX->KXDATA_downloadFileFromProject(tempFolder, project.remoteFolder, QStringLiteral("project.db")) ||
        !QFileInfo(tempDb).isFile()) {
        // The component's reason (a link or device refused, the link dropped) is what the user needs
        // to know; the window shows it even with the report switch off.
        noteTransferFailure();
        const QString reason = stopRequested() ? runEndedReason() : myKX->KXComm_lastErrorText().trimmed();
        addLogLine(QStringLiteral("Could not transfer ") + quoted +
                   QStringLiteral(". The project database could not be downloaded.") +
                   (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason));
        return false;
    }
    if (const QString why = runEndedReason(); !why.isEmpty()) {
        addLogLine(QStringLiteral("Could not transfer ") + quoted + QStringLiteral(". ") + why);
        return false;
    }
    TProjectInfo info;
    if (!readProjectInfo(tempDb, info)) {
        const QString text = QStringLiteral("Could not transfer ") + quoted + QStringLiteral(". Not enough data in projectfile.");
        prompter().showMessage(text);
        addLogLine(text);
        return false;
    }
    const QString folderName =
        DownloadedProjectFolderName(project.name, info.Session[0].InstrumentSerial, info.Session[0].DateTimeInitiated);
    const QString fileFolder = QFileInfo(project.fileName).absolutePath();
    const QString projectFolder = PathSafety::joinComponent(fileFolder, folderName) + QLatin1Char('/');

    // Both questions come before anything is written: a project kept at a question keeps its files.
    const bool folderExists = QFileInfo::exists(projectFolder);
    if (folderExists && prompter().askYesNo(existingFolderQuestion(project, folderName, group)) != PromptAnswer::Yes) {
        addLogLine(QStringLiteral("Skipped ") + quoted + QStringLiteral(": its folder ") + projectFolder +
                   QStringLiteral(" was left as it is."));
        return false;
    }
    if (group && group->doProjectExist(project.name) &&
        prompter().askYesNo(QStringLiteral("Project with the name ") + project.name +
                            QStringLiteral(" already exists. Do you wish to replace it?")) != PromptAnswer::Yes) {
        addLogLine(QStringLiteral("Skipped ") + quoted + QStringLiteral(": the project group keeps its project of that name."));
        return false;
    }
    if (!folderExists && !QDir().mkpath(projectFolder)) {
        addLogLine(QStringLiteral("Could not transfer ") + quoted + QStringLiteral(". The folder ") + projectFolder +
                   QStringLiteral(" could not be made."));
        return false;
    }
    const QString rawFolder = projectFolder + QStringLiteral("Rawdata");
    // What an earlier, stopped attempt left half-fetched goes; until this download is complete no
    // project file says the folder holds a whole project.
    RemoveLeftoverPartFiles(projectFolder, [this] { keepAnswering(); });
    RemoveLeftoverPartFiles(rawFolder, [this] { keepAnswering(); });
    if (readProjectFileDirValue(project.fileName).value == folderName)
        QFile::remove(project.fileName);
    copyFileAtomically(tempDb, projectFolder + QStringLiteral("project.db"));
    QFile::remove(tempDb);

    bool complete =
        myKX->KXDATA_downloadFileFromProject(projectFolder, project.remoteFolder, QStringLiteral("project_name.txt"));
    if (!complete)
        noteTransferFailure();
    if (cbIncludeRaw->isChecked() && runEndedReason().isEmpty()) {
        QDir().mkpath(rawFolder);
        // The files already here are offered as present; the client fetches again those whose
        // size is not the listed one. Their order does not matter (the client looks each name up),
        // and a folder of many files is read with the window answering.
        QStringList present;
        QDirIterator it(rawFolder, QDir::Files);
        for (qsizetype seen = 1; it.hasNext(); ++seen) {
            it.next();
            const QString name = it.fileName();
            if (name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive) ||
                name.endsWith(QLatin1String(".raw"), Qt::CaseInsensitive))
                present.append(name);
            if (seen % 1024 == 0)
                keepAnswering();
        }
        if (!myKX->KXDATA_downloadNewRawDataFromProject(rawFolder, project.remoteFolder, present)) {
            complete = false;
            noteTransferFailure();
        }
        tellMoreRawFailures();
    } else if (cbIncludeRaw->isChecked()) {
        complete = false;
    }
    if (!complete) {
        const QString why = runEndedReason();
        addLogLine(QStringLiteral("Could not transfer ") + quoted + QStringLiteral(" completely: ") +
                   (why.isEmpty() ? QStringLiteral("not every file could be downloaded.") : why.toLower()) +
                   QStringLiteral(" The files that arrived are in ") + projectFolder);
        return false;
    }
    // Written last: the project file marks the folder as a whole project, and only then is the
    // project registered in the group.
    writeProjectInfoFile(folderName, project.fileName);
    if (group) {
        group->removeProject(project.name);
        _projectHandler->addProjectFromInstrumentToProjectGroup(project.name, projectFolder + QStringLiteral("project.db"),
                                                                folderName, group, cbIncludeRaw->isChecked());
    }
    return true;
}
