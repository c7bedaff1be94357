// IP decay curve view: the chargeability of every IP window over the window's mid time for one
// measurement of a task, one line per receiver channel.
#pragma once

#include "framework/WindowToolBase.h"

#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QChart;
class QLineSeries;
class QValueAxis;
class TInternalProject;
class TInternalTask;
class TKxChartView;

class TViewIPCurveTool : public TWindowToolBaseFrame {
    Q_OBJECT
public:
    // Lists the task's measure ids (the dataset is loaded on first use; a failure raises) and
    // starts with an empty plot.
    TViewIPCurveTool(const TWindowBaseParams& params, std::shared_ptr<TInternalProject> project,
                     std::shared_ptr<TInternalTask> task);

    static constexpr int ChannelCount = 12;

    // The measurement of a data point with only its channel shown; an unknown id raises KXException.
    void DrawIP(int DPID);
    // The first measurement of the box, as if the user had chosen it.
    void DrawIP();
    // The curves of every channel of a measurement.
    void DrawAllIPForMeasurement(int MeasureID);

    // Handlers (also reached from the controls).
    void cboMeasurementIDChange();
    void cbxChannelsClick();
    void cbYAxisUserDefinedClick();
    void applyAxisSettings();
    void btnResetClick() { applyAxisSettings(); }
    void miCopyToClipboardClick();
    void miSaveAsPNGClick();

    const QStringList& measures() const { return _measures; }

    QChart* chtIPCurve = nullptr;
    TKxChartView* chartView = nullptr;
    std::array<QLineSeries*, ChannelCount> series{};
    QValueAxis* axisBottom = nullptr;
    QValueAxis* axisLeft = nullptr;
    QListWidget* cbxChannels = nullptr;
    QComboBox* cboMeasurementID = nullptr;
    QPushButton* btnReset = nullptr;
    QLabel* lblMaxY = nullptr;
    QLabel* lblMinY = nullptr;
    QLabel* lblNoIP = nullptr; // shown instead of silent empty axes
    QLineEdit* edtMaxY = nullptr;
    QLineEdit* edtMinY = nullptr;
    QCheckBox* cbYAxisUserDefined = nullptr;
    QMenu* pmChartPopup = nullptr;
    QAction* miCopyToClipboard = nullptr;
    QAction* miSaveAsPNG = nullptr;

protected:
    // Enter in the measurement box shows the typed measurement, once.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void fillMeasureList();
    void clearPlot();
    // The axes to the extremes of the visible curves (never without span).
    void autoScale(QValueAxis* axis, qreal (QPointF::*coordinate)() const);
    void autoScaleLeft();
    void autoScaleBottom();
    void showLeftLimits();
    // Runs a handler; what it raises is reported, never passed to the event loop.
    void guarded(const std::function<void()>& handler);

    std::shared_ptr<TInternalProject> _project;
    std::shared_ptr<TInternalTask> _task;
    QStringList _measures;
};
