// Pseudosection view: one task's apparent resistivity or chargeability contoured over the focus
// points, with its colour scale, limits and titles kept per task and quantity in the project folder.
#pragma once

#include "app/pseudosection/PseudoSectionModel.h"
#include "framework/WindowToolBase.h"
#include "plotting/CadCanvas.h"
#include "plotting/CadG32Device.h"
#include "plotting/CadSurfaceDiagram2D.h"

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TInternalProject;
class TInternalTask;
class TPseudoSectionImage;
class TTaskDataset;

class TPseudoSectionToolBaseFrame : public TWindowToolBaseFrame {
    Q_OBJECT
public:
    // Builds the whole view: reads both settings files, loads the points and draws the resistivity
    // section. A borehole task, or a failure to read the task's data, raises KXException (nothing
    // is left behind); a settings file that cannot be read is reported and the defaults apply.
    TPseudoSectionToolBaseFrame(const TWindowBaseParams& params, std::shared_ptr<TInternalProject> Project,
                                std::shared_ptr<TInternalTask> Task);
    ~TPseudoSectionToolBaseFrame() override;

    // Stores the options of the quantity shown and writes both settings files; every failure is
    // reported, never raised. Runs once (a second call does nothing).
    void startClosing() override;

    // Runs the settings dialog modally; tests replace it to drive the dialog.
    std::function<int(QDialog&)> execSettingsDialog;

    // ---- controls (for the wiring and for tests) ----
    TPseudoSectionImage* Image32 = nullptr;
    QLabel* lblNothingToContour = nullptr; // shown above a section whose points span no area
    QWidget* PropertyPanel = nullptr;
    QGroupBox* BottomPanel = nullptr;
    QRadioButton* rdoPlotResistivity = nullptr;
    QRadioButton* rdoPlotIP = nullptr;
    QCheckBox* cbSumIP = nullptr;
    QLabel* lblIPWindows = nullptr;
    QSpinBox* spnIPWindowIndex = nullptr;
    QTabWidget* PropertyPages = nullptr;
    QLineEdit* txtTitle = nullptr;
    QLineEdit* txtSubtitle = nullptr;
    QPushButton* btnUpdateBasicInfo = nullptr;
    QComboBox* cboDirectionLeft = nullptr;
    QComboBox* cboDirectionRight = nullptr;
    QLineEdit* txtDirectionTextSize = nullptr;
    QCheckBox* cbDirectionsVisible = nullptr;
    QLineEdit* XMinEdit = nullptr;
    QLineEdit* XMaxEdit = nullptr;
    QLineEdit* YMinEdit = nullptr;
    QLineEdit* YMaxEdit = nullptr;
    QCheckBox* AutoXCheck = nullptr;
    QCheckBox* AutoYCheck = nullptr;
    QLineEdit* txtLabelIntervalX = nullptr;
    QLineEdit* txtLabelIntervalY = nullptr;
    QLineEdit* txtVerticalExaggeration = nullptr;
    QLineEdit* txtGeometricalLabelSize = nullptr;
    QPushButton* btnUpdateGeometricalLimits = nullptr;
    QRadioButton* rbLinear = nullptr;
    QRadioButton* rbLogarithmic = nullptr;
    QRadioButton* rbMaxMin = nullptr;
    QRadioButton* rbStdDev = nullptr;
    QSpinBox* spnNoOfStdDev = nullptr;
    QRadioButton* rbMaxMinUserDef = nullptr;
    QLineEdit* edtMinVal = nullptr;
    QLineEdit* edtMaxVal = nullptr;
    QPushButton* UpdateButton = nullptr;
    QSpinBox* spnLegendDecimals = nullptr;
    QCheckBox* AntialiasCheck = nullptr;
    QComboBox* DuplicateProcessingCombo = nullptr;
    QWidget* ExpandPanel = nullptr;
    QPushButton* ExpandButton = nullptr;
    QPushButton* HideButton = nullptr;
    QMenu* pmChartMenu = nullptr;
    QAction* miChartSettings = nullptr;
    QAction* miExportAsPNG = nullptr;
    QAction* miCopyToClipboard = nullptr;

    // ---- the engine ----
    TCadCanvas CadCanvas;
    TCadG32Device CadG32Device;
    TCadSurfaceDiagram2D CadSurfaceDiagram2DResistivity;
    TCadSurfaceDiagram2D CadSurfaceDiagram2DChargeability;

    // ---- state ----
    TCadSurfaceDiagram2D* currentDiagram() const { return _currentDiagram; }
    const TDiagramData& resistivityStats() const { return _resistivityStats; }
    // Window w (0: the summed IP); nullptr for a window the task does not have.
    const TDiagramData* chargeabilityStats(int w) const;
    bool chargeabilityStatsIsAssigned(int w) const;
    const TLocalDiagramSettings& resistivityOptions() const { return _resistivityOptions; }
    const TLocalDiagramSettings& chargeabilityOptions() const { return _chargeabilityOptions; }
    // The settings file of a quantity ("" when it could not be named).
    QString settingsFile(const QString& quantity) const;

    // ---- handlers and operations ----
    void OnUserChangedDiagramType();
    void cbSumIPClick();
    void spnIPWindowIndexChange();
    void scalingClick();
    void UpdateButtonClick();
    void btnUpdateInfoClick();
    void _AutoXCheckClick();
    void _AutoYCheckClick();
    void applyAutoLimits(const QCheckBox* automaticBox, QLineEdit* minEdit, QLineEdit* maxEdit,
                         double (TCadAxesRecord::*minimum)() const, double (TCadAxesRecord::*maximum)() const);
    void AntialiasCheckClick();
    void DuplicateProcessingComboChange();
    void ExpandButtonClick();
    void HideButtonClick();
    void FrameResize();
    void miExportAsPNGClick();
    void miCopyToClipboardClick();
    void miChartSettingsClick();

    void redraw();
    QString currentQuantity() const;
    TDiagramData currentStats() const;
    void loadResistivityPoints();
    void loadChargeabilityPoints(TCadSurfaceDiagram2D& diagram, int w);
    void applyColourScale(TCadSurfaceDiagram2D& diagram, const QString& quantity);
    void showDiagram(TCadSurfaceDiagram2D& diagram, const QString& quantity);
    void showIPWindow(TCadSurfaceDiagram2D& diagram, int w);
    void storeOptions(const QString& quantity);
    void showOptions(const QString& quantity);
    void updateBoundsControls();
    void fillInfoTabs();
    // Raises, writing nothing, when an axis' "Min" is not below its "Max"; otherwise raises at the
    // first field whose text is not a number (or a label interval not above 0), the fields before
    // it staying written.
    void applyInfoTabs();
    // True when the file was read (it exists and is of version "1.0").
    bool loadSettingsFile(TCadSurfaceDiagram2D& diagram, const QString& quantity);
    void saveSettingsFile(TCadSurfaceDiagram2D& diagram, const QString& quantity);

private:
    void buildControls();
    void connectControls();
    void applyViewDefaults(TCadSurfaceDiagram2D& diagram);
    void setCaptionAndHint();
    void initStats(int count);
    // Runs a handler; what it raises is shown, never passed to the event loop.
    void guarded(const std::function<void()>& handler);
    TLocalDiagramSettings& optionsOf(const QString& quantity);
    int ipWindowCount() const;
    int chosenIPWindow() const;
    // The values of window w (0: the summed IP, computed once with the window list read once).
    std::vector<double> chargeabilityValues(int w);
    void showPendingMessage();
    QImage croppedPicture();

    std::shared_ptr<TInternalProject> _project;
    std::shared_ptr<TInternalTask> _task;
    std::shared_ptr<TTaskDataset> _dataset;
    TCadSurfaceDiagram2D* _currentDiagram = nullptr;
    TDiagramData _resistivityStats;
    TLocalDiagramSettings _resistivityOptions;
    std::vector<TDiagramData> _chargeabilityStats;
    std::vector<bool> _chargeabilityStatsIsAssigned;
    TLocalDiagramSettings _chargeabilityOptions;
    // The window whose points the chargeability diagram holds (-1: none yet).
    int _chargeabilityWindowLoaded = -1;
    std::vector<double> _summarisedIP;
    bool _summarisedIPReady = false;
    QString _settingsFile[2];
    QString _pendingMessage;
    bool _closed = false;
    QButtonGroup* _quantityGroup = nullptr;
    QButtonGroup* _scalingGroup = nullptr;
};
