// The project download window: lists the projects of an instrument and copies the ticked ones, with
// their raw data when asked, into a folder or a project group.
#pragma once

#include "instrument/ui/InstrumentTransferDialog.h"

#include <QElapsedTimer>
#include <QStringList>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeWidget;
class QWidget;
class TInternalInstrument;
class TInternalProjectGroup;
class TProjectHandler;
struct TProjectInfo;

class TfrmDataTransferKX : public TInstrumentTransferDialog {
    Q_OBJECT
public:
    explicit TfrmDataTransferKX(QWidget* owner = nullptr);

    // Before the window is shown: the handler that takes projects into groups, and the instrument
    // (may be none) whose address and serial number the window uses.
    void initData(TProjectHandler* projectHandler, std::shared_ptr<TInternalInstrument> instrument);
    // What showing the window does once: the client, the download folder, the log, the group target.
    void FormShow();

    void btnListProjectsClick();
    void btnGetProjectsClick();
    void btnSetProjectDirectoryClick();
    void cbIncludeRawClick();
    // Copies the ticked projects; BatchMode asks for no project file names.
    void getProjects(bool BatchMode);

    // The window's log, line by line (what Memo1 shows).
    const QStringList& logLines() const { return _log; }

    // How long a transfer waits for an instrument that sends nothing before its file fails, from
    // the next listing or download on (the client's own default until set).
    void setIdleTimeout(int milliseconds) { _idleTimeoutMs = milliseconds; }
    // What "Stop" does: the running listing or download ends within a heartbeat; what arrived
    // whole stays, and no project that is not complete is marked or registered.
    void btnStopClick();

    QTreeWidget* lvwProjectList = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QWidget* pnlInstrumentInteraction = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* lblCurrentIP = nullptr;
    QCheckBox* cbIncludeRaw = nullptr;
    QPushButton* btnListProjects = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QRadioButton* rbTargetProjectgroup = nullptr;
    QComboBox* cmbProjectGroup = nullptr;
    QRadioButton* rbTargetFolder = nullptr;
    QLineEdit* edtProjectPathPC = nullptr;
    QPushButton* btnSetProjectDirectory = nullptr;
    QPushButton* btnGetProjects = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnStop = nullptr; // enabled only while a listing or download runs
    QCheckBox* chbBatchMode = nullptr;
    QCheckBox* CheckBox_ReportError = nullptr;
    QCheckBox* CheckBox_VerboseError = nullptr;
    QCheckBox* CheckBox_ThrowException = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void initTargetControls();
    void disableControls();
    void enableControls();
    void setControlsEnabled(bool enabled);
    void writeProjectInfoFile(const QString& folderName, const QString& fileName);
    bool readProjectInfo(const QString& path, TProjectInfo& info);
    // A ticked project that is to be downloaded: its folder on the instrument, its project file on
    // the PC and its name.
    struct AcceptedProject {
        QString remoteFolder;
        QString fileName;
        QString name;
    };
    // One accepted project, registered in `group` when there is one; false when it was skipped or
    // failed (said in the log).
    bool getProject(const QString& tempFolder, const AcceptedProject& project,
                    const std::shared_ptr<TInternalProjectGroup>& group);
    // The question asked when the project's folder exists, in words that say what is there.
    QString existingFolderQuestion(const AcceptedProject& project, const QString& folderName,
                                   const std::shared_ptr<TInternalProjectGroup>& group) const;
    void addLogLine(const QString& line);
    void replaceLogLine(int fromEnd, const QString& line);
    // A line put before the last `beforeEnd` lines (those the transfer events overwrite).
    void insertLogLine(int beforeEnd, const QString& line);
    void clearLog();
    // Memo1 is brought up to the log: the lines changed or added since it last was.
    void flushLog();
    // The file progress line goes when the file ended, also when it failed.
    void clearFileProgress();
    // Paints the window and takes the user's input when the last time is long enough ago: called
    // from every loop of a listing or download that may run long.
    void keepAnswering();
    // A raw file that did not arrive, told in the log (at most a screenful per project).
    void rawFileFailed(const QString& name, const QString& reason);
    void tellMoreRawFailures();
    // Starts or ends a listing or download: the controls, "Stop", the timer.
    void beginTransfer();
    void endTransfer();
    // Why the rest of the run is not done ("" while it may go on): the user stopped it, or the
    // instrument stopped answering (each further file would wait for the idle time-out again).
    QString runEndedReason() const;
    void noteTransferFailure();
    void hookComponentEvents();

    std::shared_ptr<TInternalInstrument> _instrument;
    TProjectHandler* _projectHandler = nullptr;
    QStringList _log;
    qsizetype _shownLines = 0;  // lines of _log that Memo1 shows
    qsizetype _changedFrom = 0; // the first line that changed since Memo1 last showed the log
    // The last lines of the log the transfer events rewrite, which the instrument's notices go
    // above: the progress line while projects are listed, the project's two lines while it arrives.
    int _eventLines = 2;
    QElapsedTimer _sinceEvents;  // since the window last processed its events
    bool _instrumentSilent = false;
    bool _answersRefused = false; // the link was given up after an answer that broke the protocol
    int _idleTimeoutMs = -1;
    int _rawFailuresTold = 0;   // of the current project
    int _rawFailuresMore = 0;   // beyond those
    bool _shown = false;
};

// Every character equal to `find` replaced by `replacement` while fewer than `limit` replacements
// were made (0: 32000).
QString ReplaceLimited(const QString& text, QChar find, QChar replacement, int limit);
// The last component of an instrument path: one trailing "/" dropped, then the text after the last "/".
QString LastPathComponent(const QString& path);
// The folder name of a downloaded project: trimmed project name, "_", trimmed serial number, "_",
// the session's start time with ":" as "-" and blanks as "_", made one safe path component.
QString DownloadedProjectFolderName(const QString& projectName, const QString& serial, const QString& sessionTime);
