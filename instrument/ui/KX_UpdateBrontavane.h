// The software update window: uploads an update package to the instrument, unpacks it and runs its
// installation script, with a log in the window and a log file beside the package.
#pragma once

#include "instrument/ui/InstrumentTransferDialog.h"

#include <QStringList>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TInternalInstrument;
class TProjectHandler;

class TfrmUpdateBrontavane : public TInstrumentTransferDialog {
    Q_OBJECT
public:
    explicit TfrmUpdateBrontavane(QWidget* owner = nullptr);

    // A connected instrument fixes the address (the field is disabled) and names the group box.
    void initData(TProjectHandler* projectHandler, std::shared_ptr<TInternalInstrument> instrument);
    // What showing the window does once: the client on the address shown, the log cleared.
    void FormShow();
    // The update; true only when the upload and every command succeeded.
    bool btnUpdateClick();
    // What "Stop" does: the running step ends within a heartbeat and no later step starts.
    void btnStopClick();

    const QStringList& logLines() const { return _log; }
    bool isUpdating() const { return isTransferring(); }

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* btnUpdate = nullptr;
    QPushButton* btnStop = nullptr; // enabled only while an update runs
    QPushButton* btnClose = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLineEdit* txtIP = nullptr;
    QLabel* lblUpdateInstruction = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void disableButtons();
    void enableButtons();
    void addLogLine(const QString& line);
    // The line of the file being uploaded: the last line while it is one, else a new one.
    void setProgressLine(const QString& line);
    bool update();

    std::shared_ptr<TInternalInstrument> _instrument;
    TProjectHandler* _projectHandler = nullptr;
    QStringList _log;
    bool _shown = false;
};

// True for an update package name the instrument's shell may see: letters, digits, ".", "_", "+"
// and "-", ending in ".tar".
bool IsValidUpdatePackageName(const QString& fileName);
