// The export options dialog: which data points, arrays and IP windows to export, in which format, to which file.
#pragma once

#include "core/model/MM_Dataset.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class TInternalTask;
class TProjectHandler;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The dialog's choices, kept by the main window and by each table view between exports.
struct TExportDialogState {
    bool AllArrays = false;
    bool NestedArrays = false;
    bool ReciprocalNested = false;
    bool DipoleDipole = false;
    bool PoleDipole = false;
    bool PolePole = false;
    bool Gamma = false;
    bool AcceptNegative = false;
    bool IncludeIPdata = false;
    int sumIP = 0;      // 0 "Export all", 1 "Sum IP windows", 2 "Export individual time window"
    int exportType = 0; // 0 text, 1 USF, 2 Res2Dinv, 3 Res3Dinv, 4 VLTLOG (the export format values)
};

// What the dialog knows of the task it exports.
struct TExportDialogTask {
    QString name;
    bool isBHData = false;
    std::shared_ptr<TTaskDataset> dataset; // the dialog writes its choices into this dataset's filter
    int ipWindowCount = 0;                 // the task's IP windows (its window list less the delay)
    int arrayCode = 0;                     // the task's electrode array (not every format writes every one)
    QString projectFolder;                 // where the save dialog opens while no export chose a folder
};

// Runs the export once the user has chosen the file (the project handler's exportToFile):
// the task, the file path, the project name and the format value (0..4).
using TExportToFile = std::function<void(const QString& filePath, const QString& projectName, int exportFormat)>;

class TExportForm : public QDialog {
    Q_OBJECT
public:
    TExportForm(QWidget* owner, TExportToFile exportToFile, const QString& projectName, TExportDialogTask task);
    // The dialog of a task of the project handler (loads the task's dataset when it is not loaded;
    // raises what the load raises). Export hands the file to the handler's exportToFile.
    TExportForm(QWidget* owner, TProjectHandler& projectHandler, const QString& projectName,
                const std::shared_ptr<TInternalTask>& task, const QString& projectFolder);

    void setState(const TExportDialogState& state);
    TExportDialogState getState() const;

    // The controls, for the windows that embed the dialog and for tests.
    QCheckBox* cbAllArrays = nullptr;
    QCheckBox* cbNestedArrays = nullptr;
    QCheckBox* cbReciprocalNested = nullptr;
    QCheckBox* cbDipoleDipole = nullptr;
    QCheckBox* cbPoleDipole = nullptr;
    QCheckBox* cbPolePole = nullptr;
    QCheckBox* cbGamma = nullptr;
    QCheckBox* cbAcceptNegative = nullptr;
    QCheckBox* cbIncludeIPData = nullptr;
    QCheckBox* cbPadBHData = nullptr;
    QLabel* lblFiltered = nullptr;
    QRadioButton* rbExportAllWindows = nullptr;
    QRadioButton* rbSumIPWindows = nullptr;
    QSpinBox* spnStartWindow = nullptr;
    QLabel* Label1 = nullptr;
    QSpinBox* spnEndWindow = nullptr;
    QRadioButton* rbExportIndividualIPWindow = nullptr;
    QSpinBox* spnSingleWindow = nullptr;
    QRadioButton* rbTXT = nullptr;
    QRadioButton* rbUSF = nullptr;
    QRadioButton* rb2Dinv = nullptr;
    QRadioButton* rb3Dinv = nullptr;
    QRadioButton* rbVLTLOG = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnExportClick();

protected:
    void showEvent(QShowEvent* event) override;
    // Every way of closing (Export, Cancel, the close box) ends here.
    void done(int result) override;

private:
    void buildControls();
    void cbAllArraysClick(bool checked);
    void cbArrayBoxClick();
    void FormActivate();
    void updateExportCount();
    void enableIPControls(bool enabled);
    void enableWindowSpins();
    void applyFilterChoices();
    // The sign, array and IP choices; withExportOnly adds the padding switch and the sum windows.
    void writeFilterChoices(bool withExportOnly);
    void resetFilterSignAndArrays();
    std::vector<QCheckBox*> arrayBoxes() const;

    TExportToFile _exportToFile;
    QString _projectName;
    TExportDialogTask _task;
    TExportDialogState _state;
    bool _activated = false;
};
