// The project download window: lists the projects of an instrument and copies the ticked ones, with
// their raw data when asked, into a folder or a project group.
#pragma once

#include "instrument/ui/InstrumentTransferDialog.h"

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
    void hookComponentEvents();

    std::shared_ptr<TInternalInstrument> _instrument;
    TProjectHandler* _projectHandler = nullptr;
    QStringList _log;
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
