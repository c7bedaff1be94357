/*
 * Runs an instrument software update as one call chain. btnUpdateClick asks for consent, locks the
 * controls and starts the repaint timer, then update() picks and checks the package, sets up the
 * link, tries the update login, creates /updates, uploads the package, unpacks it and runs its
 * install script. Every step writes to two logs: the window's, through addLogLine and
 * setProgressLine, and the file beside the package. "Stop" only requests a stop. Each step checks
 * stopRequested() afterwards, and the fail lambda then reports the run as stopped rather than
 * failed.
 */
#include "instrument/ui/KX_UpdateBrontavane.h"

#include "common/AtomicFile.h"
#include "common/Cp1252.h"
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/UserPrompter.h"
#include "core/model/GlobalVariables.h"
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/InstrumentLogin.h"
#include "instrument/InternalInstrument.h"
#include "instrument/KXRemoteSH.h"
#include "instrument/KX_Common.h"
#include "instrument/KX_DataTransfer.h"
#include "instrument/link/SshComponents.h"
#include "instrument/ui/InstrumentLogView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

bool IsValidUpdatePackageName(const QString& fileName)
{
    // Anchored at both ends, so blanks, quotes and "/" cannot appear anywhere. For example
    // "kx-2.1.tar" matches, "a b.tar" fails on the blank, and ".tar" fails because at least one
    // character must come before the suffix.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9._+-]+\\.tar$"));
    return name.match(fileName).hasMatch();
}

namespace {

// Marks the last log line as the upload's progress line: setProgressLine rewrites a last line only
// when it starts with this prefix.
const QString FileProgressStart = QStringLiteral("Current file ");

// The log file beside the package: written anew after every entry, so what happened so far is on
// disk whatever stops the update.
class UpdateLogFile {
public:
    explicit UpdateLogFile(QString path) : _path(std::move(path)) {}
    const QString& path() const { return _path; }
    // One entry; a command's output already ends its lines with CR LF.
    void add(const QString& entry)
    {
        // _text holds every entry so far, and the whole of it is encoded and written on each add.
        // So the file is rewritten in full each time, not appended to.
        _text += entry;
        // An entry already ending in CR LF gets no second one, so command output adds no blank
        // lines.
        if (!entry.endsWith(QStringLiteral("\r\n")))
            _text += QStringLiteral("\r\n");
        writeFileAtomically(_path, Cp1252::encode(_text));
    }

private:
    QString _path;
    QString _text;
};

} // namespace

TfrmUpdateBrontavane::TfrmUpdateBrontavane(QWidget* owner) : TInstrumentTransferDialog(owner)
{
    FormCreate();
}

void TfrmUpdateBrontavane::FormCreate()
{
    setWindowTitle(QStringLiteral("Update Brontavane KX Instrument Software"));
    setSizeGripEnabled(true);
    resize(640, 560);
    // A label breaks its lines at LF alone: a CR behind it would start the next line with a blank.
    lblUpdateInstruction = new QLabel(
        QStringLiteral("Click  <Update> to install a new version of the instrument software in Brontavane KX.\n\n"
                       "Before starting the process do the following:\n\n"
                       "- Make sure all data has been copied from Brontavane KX and backup has been made.\n\n"
                       "- Download the installation package to the computer.\n\n"
                       "- Verify that the power supplies of the computer and Brontavane KX are in good condition and "
                       "stable.\n\n"
                       "- Establish a stable network connection between the computer and Brontavane KX.\n\n"
                       "After a new version has been installed, create a new project before recoring any data."));
    lblUpdateInstruction->setWordWrap(true);
    // Plain text shows "<Update>" as written instead of letting the label read it as markup.
    lblUpdateInstruction->setTextFormat(Qt::PlainText);
    GroupBox2 = new QGroupBox(QStringLiteral("Brontavane KX Network Address"));
    auto* address = new QHBoxLayout(GroupBox2);
    txtIP = new QLineEdit(QStringLiteral("Enter IP address here"));
    address->addWidget(txtIP);
    Memo1 = new InstrumentLogView;
    btnUpdate = new QPushButton(QStringLiteral("Update"));
    btnStop = new QPushButton(QStringLiteral("Stop"));
    // disableButtons turns it on for the run and enableButtons turns it off again.
    btnStop->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnUpdate);
    buttons->addWidget(btnStop);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblUpdateInstruction);
    layout->addWidget(GroupBox2);
    // Stretch factor 1 gives the log all the extra height when the window grows.
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    // Qualified as QWidget::update, because the class's own update() runs the whole instrument
    // update. This only schedules a repaint every 100 ms while a run is busy.
    connect(Timer1, &QTimer::timeout, this, [this] { QWidget::update(); });
    connectCommand(btnUpdate, [this] { btnUpdateClick(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });
    connect(btnClose, &QPushButton::clicked, this, &TfrmUpdateBrontavane::reject);

    // One line follows the upload, up to 100 % when the whole package went.
    sftpComponent->OnPercentDone = [this](int percent) {
        // Consecutive percentages overwrite one line: 40 then 41 leaves a single "Current file 41%
        // done" instead of two lines.
        setProgressLine(FileProgressStart + QStringLiteral("%1% done").arg(percent));
    };
}

void TfrmUpdateBrontavane::initData(TProjectHandler* projectHandler, std::shared_ptr<TInternalInstrument> instrument)
{
    _projectHandler = projectHandler;
    _instrument = std::move(instrument);
    // Without a connected instrument, the field stays editable and keeps its initial text for the
    // user to replace.
    if (_instrument && _instrument->IsConnected()) {
        txtIP->setText(_instrument->CurrentIP());
        txtIP->setEnabled(false);
        GroupBox2->setTitle(_instrument->SerialNumber());
    }
}

void TfrmUpdateBrontavane::showEvent(QShowEvent* event)
{
    TInstrumentTransferDialog::showEvent(event);
    // Guarded by _shown, so showing the window again neither rebuilds the client nor clears the
    // log.
    if (!_shown)
        FormShow();
}

void TfrmUpdateBrontavane::FormShow()
{
    _shown = true;
    myKX = std::make_unique<KXClass>(sftpComponent.get(), sshComponent.get());
    myKX->setKXError_reportError(false);
    myKX->setKXError_verboseError(false);
    myKX->setKXError_raiseExceptionOnError(false);
    // The hostname is read from the field as it stands when the client is built. update() builds
    // the client only when none exists yet.
    myKX->setHostname(TrimBlanks(txtIP->text()).toString());
    // The link's own lines (a file left behind on the instrument, say) go to the log.
    myKX->LinkNotice = [this](KXClass*, const QString& line) { addLogLine(line); };
    _log.clear();
    Memo1->clear();
}

void TfrmUpdateBrontavane::addLogLine(const QString& line)
{
    _log << line;
    Memo1->appendPlainText(InstrumentLogView::keptWhole(line));
}

void TfrmUpdateBrontavane::setProgressLine(const QString& line)
{
    // Only an empty log or a last line that is not a progress line gets a new line. Otherwise that
    // last line is replaced.
    if (_log.isEmpty() || !_log.last().startsWith(FileProgressStart)) {
        addLogLine(line);
        return;
    }
    // The same percentage again leaves the document untouched.
    if (_log.last() == line)
        return;
    _log.last() = line;
    // The last block's text is selected to its end and replaced, so Memo1's last line keeps
    // matching _log's last entry.
    QTextCursor last(Memo1->document()->lastBlock());
    last.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    last.insertText(InstrumentLogView::keptWhole(line));
}

void TfrmUpdateBrontavane::disableButtons()
{
    btnUpdate->setEnabled(false);
    btnClose->setEnabled(false);
    // Read-only rather than disabled: enableButtons then never re-enables a field that initData
    // disabled for a connected instrument.
    txtIP->setReadOnly(true);
    btnStop->setEnabled(true);
}

void TfrmUpdateBrontavane::enableButtons()
{
    btnUpdate->setEnabled(true);
    btnClose->setEnabled(true);
    txtIP->setReadOnly(false);
    btnStop->setEnabled(false);
}

void TfrmUpdateBrontavane::btnStopClick()
{
    // Outside an update, the button does nothing.
    if (!isUpdating())
        return;
    requestStop();
    // Disabled at once, so the request cannot be repeated; enableButtons restores it state-wise
    // when the run ends.
    btnStop->setEnabled(false);
}

bool TfrmUpdateBrontavane::btnUpdateClick()
{
    // The log is cleared on every attempt, so a refused confirmation leaves just the abort line.
    _log.clear();
    Memo1->clear();
    const PromptAnswer proceed = prompter().askYesNoWarning(
        QStringLiteral("This routine will update the instrument software of Brontavane KX.\n\r"
                       "Before starting this process there must be a copy of the new instrument \n\r"
                       "software package on the computer.\n\r"
                       "It is essential to have a reliable power supply of the Brontavane\n\r"
                       "during this operation.\n\r"
                       "Do not turn off the Brontavane or computer before the update\n\r"
                       "process has finished!\n\r"
                       "Do you want to proceed?"));
    if (proceed != PromptAnswer::Yes) {
        prompter().showMessage(QStringLiteral("Update process aborted."));
        addLogLine(QStringLiteral("Update process aborted."));
        return false;
    }
    disableButtons();
    Timer1->start();
    setTransferring(true);
    // Runs on every return from update(), and also when an exception leaves it, so the controls
    // and timer are always restored.
    const auto done = qScopeGuard([this] {
        setTransferring(false);
        Timer1->stop();
        enableButtons();
    });
    return update();
}

bool TfrmUpdateBrontavane::update()
{
    // The client is missing when an update runs before the window was shown.
    if (!myKX)
        FormShow();
    // The package is chosen and its name checked before any login: a refused name costs no
    // connection to the instrument.
    const QString folder = TrimBlanks(UpdateDirectory).toString();
    const QString package =
        prompter().openFile(QStringLiteral("Open"), folder,
                            QStringLiteral("Brontavane KX Application Software Update Package (*.tar)"));
    // A cancelled file dialog gives an empty name.
    if (package.isEmpty()) {
        addLogLine(QStringLiteral("Instrument software update aborted."));
        return false;
    }
    const QFileInfo packageInfo(package);
    // Remembered before the name check, so the next dialog opens in this folder even after a
    // refused name.
    UpdateDirectory = packageInfo.absolutePath();
    const QString packageName = packageInfo.fileName();
    // The name reaches the instrument's shell: only plain names are sent.
    if (!IsValidUpdatePackageName(packageName)) {
        const QString text = QStringLiteral("The update package name \"") + packageName +
                             QStringLiteral("\" is not accepted: it may hold only letters, digits, \".\", \"_\", "
                                            "\"+\" and \"-\" and must end in \".tar\". Nothing was installed.");
        addLogLine(text);
        prompter().showMessage(text, MessageKind::Error);
        return false;
    }
    // "Stop" ends the step that runs; the update says where it stopped and starts nothing more.
    const auto stoppedBefore = [this](const QString& consequence) {
        addLogLine(QStringLiteral("Update process stopped. ") + consequence);
        return false;
    };
    const QString nothingSent = QStringLiteral("Nothing was installed.");
    // A failed setup counts as stopped only when "Stop" was asked for. Otherwise it ends silently
    // here, with whatever the setup itself logged.
    if (!InitInstrumentComm(*myKX, [this](const QString& line) { addLogLine(line); }))
        return stopRequested() ? stoppedBefore(nothingSent) : false;

    // The file sits beside the package and takes its base name: "/home/u/kx-2.1.tar" gives
    // "/home/u/kx-2.1.log".
    UpdateLogFile log(packageInfo.absolutePath() + QLatin1Char('/') + packageInfo.completeBaseName() +
                      QStringLiteral(".log"));
    const auto fail = [&](const QString& what,
                          const QString& consequence = QStringLiteral("The instrument software was not updated completely.")) {
        // Checked first, so a step ended by "Stop" shows no error box and is logged as stopped
        // with the given consequence.
        if (stopRequested()) {
            log.add(QStringLiteral("// Update process stopped. ") + consequence);
            addLogLine(QStringLiteral("A detailed log has been saved as ") + log.path());
            return stoppedBefore(consequence);
        }
        const QString text = QStringLiteral("Update process failed: ") + what;
        log.add(QStringLiteral("// ") + text);
        addLogLine(text);
        addLogLine(QStringLiteral("A detailed log has been saved as ") + log.path());
        prompter().showMessage(text + QStringLiteral("\n\r") + consequence, MessageKind::Error);
        return false;
    };

    // The update logs in with a password of its own. Refused, it is asked for as the root password
    // is; still refused, nothing is sent, and the box and the log say which password it was.
    const QString host = TrimBlanks(txtIP->text()).toString();
    // Only 1 counts as a successful login. The refusal and error text are taken before the link is
    // closed.
    const int login = authenticateUpdate(*sshComponent, host);
    const LinkRefusal refusal = sshComponent->LastRefusal();
    const QString loginError = sshComponent->LastErrorText();
    sshComponent->Disconnect();
    if (stopRequested())
        return fail(QString(), nothingSent);
    if (login != 1 && refusal == LinkRefusal::Password)
        return fail(QStringLiteral("the instrument refused the update password."),
                    QStringLiteral("Nothing was sent to the instrument."));
    // Any other failed login says its own reason and ends the update here: the commands below
    // would only log in again, with a password nobody typed.
    if (login != 1 && refusal == LinkRefusal::HostKey) {
        // This branch shows no message box and writes nothing to the log file.
        addLogLine(QStringLiteral("Update process failed: ") + loginError + QStringLiteral(" Nothing was sent to the instrument."));
        return false;
    }
    if (login != 1)
        return fail(QStringLiteral("could not log in to the instrument: ") + loginError,
                    QStringLiteral("Nothing was sent to the instrument."));

    // Each later command logs in as root with the update password on the address read from the
    // field.
    KXRemoteSHClass remote(sshComponent.get(), host, QStringLiteral("root"), InstrumentLinkSettings::updatePassword());
    remote.setTimeout(30000);
    // The folder may be there already: this command's own failure is no failure of the update.
    const QString mkdirOutput = remote.cmd(QStringLiteral("/bin/mkdir /updates"));
    // The mkdir output is logged whatever it says; only a stop ends the run here.
    if (stopRequested())
        return fail(QString(), nothingSent);

    addLogLine(QStringLiteral("Creating updates directory in Brontavane KX if it does not exist."));
    addLogLine(QStringLiteral("Uploading update package to Brontavane KX. Please wait ..."));

    log.add(QStringLiteral("// Create updates directory in Brontavane KX if it does not exist."));
    log.add(mkdirOutput);
    log.add(QStringLiteral("// Uploading update package to Brontavane KX."));
    // The upload reports its progress through OnPercentDone, set in FormCreate.
    if (!myKX->KXUpgrade_uploadUpgradeArchive(package, true))
        return stopRequested() ? fail(QString(), nothingSent)
                               : fail(QStringLiteral("the package could not be uploaded to ") + KXClass::UpdatesFolder);

    addLogLine(QStringLiteral("Unpacking update package in Brontavane KX."));
    log.add(QStringLiteral("// Unpacking update package in Brontavane KX."));
    // Extracts into /updates, which is where the next command expects kxupdate.sh. The archive
    // path is quoted even though its name already passed the check.
    const QString tar = QStringLiteral("/bin/tar -xv -C /updates -f ") +
                        KXRemoteSHClass::quoteArgument(QStringLiteral("/updates/") + packageName);
    log.add(tar);
    // The command's output goes into the file before its status is checked, so a failure leaves
    // tar's own words on disk.
    log.add(remote.cmd(tar));
    if (remote.lastExitStatus() != 0)
        return fail(QStringLiteral("unpacking the package ended with status %1").arg(remote.lastExitStatus()));

    addLogLine(QStringLiteral("Installing update package in Brontavane KX. Please wait ..."));
    log.add(QStringLiteral("// Installing update package in Brontavane KX. Please wait ..."));
    // The script gets the package's trimmed base name: "kx-2.1.tar" gives "kx-2.1".
    const QString install = QStringLiteral("/bin/sh /updates/kxupdate.sh ") +
                            KXRemoteSHClass::quoteArgument(TrimBlanks(packageInfo.completeBaseName()).toString());
    log.add(install);
    log.add(remote.cmd(install));
    if (remote.lastExitStatus() != 0)
        return fail(QStringLiteral("the installation script ended with status %1").arg(remote.lastExitStatus()));
    log.add(QStringLiteral("// Update process completed."));

    addLogLine(QStringLiteral("Update process completed."));
    addLogLine(QStringLiteral("Please check / verify that the new software version is running in the instrument."));
    addLogLine(QStringLiteral("A detailed log has been saved as ") + log.path());
    prompter().showMessage(QStringLiteral("Update process completed.\n\rPlease check / verify that the new software "
                                          "version is running in the instrument."));
    // The only path that returns true: the upload and both commands ended with status 0.
    return true;
}
