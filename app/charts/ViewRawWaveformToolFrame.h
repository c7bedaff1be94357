// Full-waveform view: the raw recording of one measurement of a task (receivers in mV or the
// transmitter voltage in V, the transmitter current in mA on a right axis), with averaging, zoom,
// a user-defined potential axis, PNG, clipboard and a TAB-separated text export.
#pragma once

#include "framework/WindowToolBase.h"
#include "core/waveform/WaveformFiles.h"
#include "core/waveform/WaveformPlotData.h"

#include <QList>
#include <QPointF>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class KXBin;
class QAction;
class QCheckBox;
class QChart;
class QComboBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QValueAxis;
class TInternalProject;
class TInternalTask;
class TKxChartView;

class TViewRawWaveformTool : public TWindowToolBaseFrame {
    Q_OBJECT
public:
    // Lists the task's measurements in the project's raw-data folder, loads the calibration and
    // shows the first one. Raises KXException "Sorry, could not find any full waveform data for
    // this task!" when the task has no measurement there, and the calibration's ConvertException
    // (naming the file and key) when the instrument's settings file holds a value that is no
    // number. When only the first measurement fails to open, its message and that text are shown
    // and the view stays usable with the others.
    TViewRawWaveformTool(const TWindowBaseParams& params, std::shared_ptr<TInternalProject> project,
                         std::shared_ptr<TInternalTask> task);
    ~TViewRawWaveformTool() override;

    static constexpr int SeriesCount = 15;
    static constexpr int PlotReceivers = 0;
    static constexpr int PlotTxVoltage = 12;

    // Shows measurement MeasureID of the task (in the raw-data folder itself) with only receiver
    // channel Channel (from 1) checked.
    void setMeasureID(int DPID, int MeasureID, int Channel);

    // Reads a measurement into a fresh reader and makes it the shown one; on failure (after the
    // file side's message) nothing of the view changes and false is returned.
    bool openMeasurement(const QString& stem);
    void plotWaveform(bool resetZoom);
    void resetAxes();

    // Handlers; each does nothing when no measurement is open.
    void cbxFilenameListChange();
    void cbxChannelsClick();
    void rbnInputVoltageClick();
    void rbnOutputVoltageClick();
    void chbAverageDataClick();
    void sedAverageNoOfSamplesChange();
    void cbYAxisUserDefinedClick();
    void btnResetPlotClick();
    void chartRangeChangedByUser();
    void miShowInfoClick();
    void miCopyToClipboardClick();
    void miSaveToPNGClick();
    void miExportToTXTClick();
    // Writes the text export of the open measurement; raises FileIOException.
    void writeWaveformTxt(const QString& fileName);

    // State, for tests and the benchmark.
    bool BinInitiated() const { return static_cast<bool>(tbr); }
    const KXBin* reader() const { return tbr.get(); }
    const QString& currentFileName() const { return CurrentFileName; }
    int measureId() const { return MeasureId; }
    const std::vector<TMeasurementEntry>& measurements() const { return RawDataFilePath; }
    const QString& rawDataDirectory() const { return RawDataDirectory; }
    int plotType() const { return PlotType; }
    // The full point list series i draws (before thinning for the screen).
    const QList<QPointF>& fullPoints(int i) const { return _full[static_cast<size_t>(i)].points; }

    QComboBox* cbxFilenameList = nullptr;
    QListWidget* cbxChannels = nullptr;
    QRadioButton* rbnOutputVoltage = nullptr;
    QRadioButton* rbnInputVoltage = nullptr;
    QCheckBox* chbAverageData = nullptr;
    QSpinBox* sedAverageNoOfSamples = nullptr;
    QPushButton* btnResetPlot = nullptr;
    QLabel* lblMaxY = nullptr;
    QLabel* lblMinY = nullptr;
    QLineEdit* edtMaxY = nullptr;
    QLineEdit* edtMinY = nullptr;
    QCheckBox* cbYAxisUserDefined = nullptr;
    QLabel* lblInfoAndInstruction = nullptr;
    QLabel* lblInstructions = nullptr;
    QChart* chtRawDataCurve = nullptr;
    TKxChartView* chartView = nullptr;
    std::array<QLineSeries*, SeriesCount> series{};
    QValueAxis* axisBottom = nullptr;
    QValueAxis* axisLeft = nullptr;
    QValueAxis* axisRight = nullptr;
    QMenu* pmChartPopup = nullptr;
    QAction* miShowInfo = nullptr;
    QAction* miCopyToClipboard = nullptr;
    QAction* miSaveToPNG = nullptr;
    QAction* miExportToTXT = nullptr;

private:
    struct FullSeries {
        bool valid = false;
        int groupSize = 0;
        QList<QPointF> points;
        TValueRange range;
    };

    void buildControls();
    void locateRawData();
    void fillChannelList();
    void fillWaveformSeries(int plotType, int groupSize, bool resetZoom);
    // Puts each visible series' points, thinned for the current bottom range, into the chart.
    void showVisiblePoints();
    void showLeftLimits();
    void guarded(const std::function<void()>& handler);

    std::shared_ptr<TInternalProject> _project;
    std::shared_ptr<TInternalTask> _task;
    QString CurrentFileName;
    int MeasureId = 0;
    int PlotType = PlotReceivers;
    std::array<bool, 12> ShowChannel{};
    std::vector<TMeasurementEntry> RawDataFilePath;
    QString RawDataDirectory;
    TMeasuringCycle MeasuringCycle;
    std::unique_ptr<KXBin> tbr;
    std::array<FullSeries, SeriesCount> _full;
    double AxesLeftMin = 0, AxesLeftMax = 0, AxesRightMin = 0, AxesRightMax = 0, AxesBottomMin = 0, AxesBottomMax = 0;
    int _thinnedForWidth = 0;
    bool _showing = false; // guards the bottom axis' range signal while points are replaced
};
