// Electrode contact test view: the contact resistance of every electrode of a task's latest
// contact test, as bars over position (electrodes on a line) or 3-D towers over a grid.
#pragma once

#include "app/charts/ContactTestLayout.h"
#include "framework/WindowToolBase.h"
#include "common/RIP_Types.h"

#include <QImage>
#include <functional>
#include <memory>

class QAction;
class QAreaSeries;
class QChart;
class QComboBox;
class QLabel;
class QMenu;
class QRadioButton;
class QSlider;
class QStackedWidget;
class Q3DBars;
class TElectrodeContactTestData;
class TInternalProject;
class TKxChartView;

class TElectrodeContactTestViewerTool : public TWindowToolBaseFrame {
    Q_OBJECT
public:
    // taskID: the task's index in the project's task list. The contact test is read on first use
    // (a failure raises).
    TElectrodeContactTestViewerTool(const TWindowBaseParams& params, std::shared_ptr<TInternalProject> project, int taskID);
    ~TElectrodeContactTestViewerTool() override;
    bool usesOpenGL() const override;

    // Whether 3-D towers can be drawn here: they need OpenGL, which the offscreen platform lacks.
    static bool towersAvailable();

    void updateContactPlot();
    void ComboBox1Change();
    void RadioButton1Click(); // logarithmic
    void RadioButton2Click(); // linear
    void TrackBar1Change();
    void miExportAsTXTClick();
    void miExportAsPNGClick();
    void miCopyToClipboardClick();
    // The plot as a picture on a white background (the 3-D towers rendered off screen).
    QImage plotImage();

    const TPosition& activeDimension() const { return _activeDimension; }
    const ContactTestLayout::TowerGrid& towerGrid() const { return _towerGrid; }
    bool showsTowers() const { return _showsTowers; }
    bool logarithmic() const { return _logarithmic; }
    const std::shared_ptr<TElectrodeContactTestData>& electrodeData() const { return _electrodeData; }

    QComboBox* ComboBox1 = nullptr;
    QRadioButton* RadioButton1 = nullptr; // "Logarithmic"
    QRadioButton* RadioButton2 = nullptr; // "Linear"
    QSlider* TrackBar1 = nullptr;
    QLabel* lblZoom = nullptr;
    QStackedWidget* plotStack = nullptr;
    QChart* Chart1 = nullptr;
    TKxChartView* chartView = nullptr;
    QAreaSeries* barSeries = nullptr;
    Q3DBars* towers = nullptr; // made on first use, only where towersAvailable()
    QLabel* lblNoTowers = nullptr;
    QLabel* lblNoData = nullptr; // shown instead of a silent empty plot
    QLabel* lblTowersTitle = nullptr; // the title above the towers (the chart's own title is 2-D only)
    QMenu* pmElectrodeTestMenu = nullptr;
    QAction* miExportAsTXT = nullptr;
    QAction* miExportAsPNG = nullptr;
    QAction* miCopyToClipboard = nullptr;

protected:
    // A right click without a drag on the towers (a drag rotates them) opens the popup.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void initContactView();
    void plotContactBars();
    void plotContact3D();
    void applyScale();
    void guarded(const std::function<void()>& handler);

    std::shared_ptr<TInternalProject> _project;
    int _taskIndex = -1;
    QString _taskName;
    std::shared_ptr<TElectrodeContactTestData> _electrodeData;
    TPosition _activeDimension;
    ContactTestLayout::TowerGrid _towerGrid;
    bool _showsTowers = false;
    bool _logarithmic = true;
    QPointF _rightPressedAt;
};
