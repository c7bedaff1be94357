/*
 * Shows one task's full waveform recordings. It lists the measurements found in the project's
 * raw-data folder, opens one into a reader and plots either its receiver channels or its
 * transmitter voltage, with the transmitter current always on the right axis. Opening reads
 * everything into fresh objects before the view takes them over. Plotting computes each series'
 * full points once per measurement and group size, keeps them in _full, and shows a
 * min/max-thinned copy fitted to the visible time range and plot width. _showing stops re-thinning
 * while the code sets axis ranges itself, and the Axes* fields hold the ranges that resetAxes
 * returns to.
 */
#include "app/charts/UserAxisBox.h"
#include "app/charts/ViewRawWaveformToolFrame.h"

#include "app/charts/ChartPalette.h"
#include "app/charts/KxChartView.h"
#include "app/charts/RoundTicks.h"
#include "common/AtomicFile.h"
#include "common/FloatText.h"
#include "common/KXException.h"
#include "common/PathSafety.h"
#include "common/UserPrompter.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalTask.h"
#include "core/waveform/AnalyzeFullWaveformData.h"
#include "core/waveform/CalibrationADConverters.h"
#include "core/waveform/QEVA_BIN.h"
#include "core/waveform/WaveformTextExport.h"
#include "plotting/SeriesDecimation.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>

namespace {

// Shown HTML-escaped below the chart, after a bold "Instructions:" prefix.
const QString Instructions = QStringLiteral(
    "-Use left mouse button to zoom    -Use right mouse button for options           -Use middle mouse button to move "
    "around in chart ");
const QString NothingOpen = QStringLiteral("No full waveform measurement is open.");
// Used both as the exception that stops the view from opening and as the message when the first
// measurement cannot be shown.
const QString NoWaveformData = QStringLiteral("Sorry, could not find any full waveform data for this task!");

// The file part of a stem: the measurement's base name.
QString baseNameOf(const QString& stem)
{
    // Takes the last path component only, so a stem with folders yields the name shown in the
    // measurement box.
    return QFileInfo(stem).fileName();
}

} // namespace

TViewRawWaveformTool::TViewRawWaveformTool(const TWindowBaseParams& params, std::shared_ptr<TInternalProject> project,
                                           std::shared_ptr<TInternalTask> task)
    : TWindowToolBaseFrame(params), _project(std::move(project)), _task(std::move(task))
{
    // Both are needed before any control is built, since the caption and the measurement list read
    // from them.
    if (!_project || !_task)
        throw KXException(QStringLiteral("No task to show full waveform data of"));
    buildControls();
    setCaption(_project->name() + QStringLiteral(" Task: ") + QString::number(_task->taskid()) +
               QStringLiteral(" full waveform data"));
    // Must follow buildControls because it fills the measurement box; what it raises ends the
    // construction.
    locateRawData();
}

TViewRawWaveformTool::~TViewRawWaveformTool() = default;

// Only std::exception and its subclasses become an error message; anything else thrown by the
// handler still propagates.
void TViewRawWaveformTool::guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        prompter().showMessage(QString::fromStdString(e.what()), MessageKind::Error);
    }
}

void TViewRawWaveformTool::buildControls()
{
    // The layout is a row of the control column and the chart, with the info label below it across
    // the full width.
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout();
    layout->addLayout(body, 1);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    cbxFilenameList = new QComboBox(left);
    cbxFilenameList->setObjectName(QStringLiteral("cbxFilenameList"));
    cbxFilenameList->setToolTip(QStringLiteral("Click here and then  use arrow keys to scroll between raw data files."));
    cbxFilenameList->setPlaceholderText(QStringLiteral("Select measurement"));
    leftLayout->addWidget(cbxFilenameList);

    auto* channels = new QGroupBox(QStringLiteral("Channels to display"), left);
    auto* channelsLayout = new QVBoxLayout(channels);
    channelsLayout->addWidget(new QLabel(QStringLiteral("Channel"), channels));
    cbxChannels = new QListWidget(channels);
    cbxChannels->setObjectName(QStringLiteral("cbxChannels"));
    channelsLayout->addWidget(cbxChannels);
    rbnInputVoltage = new QRadioButton(QStringLiteral("Input Voltage"), channels);
    rbnInputVoltage->setObjectName(QStringLiteral("rbnInputVoltage"));
    rbnInputVoltage->setChecked(true);
    // Both voltage choices stay disabled until openMeasurement enables them for an opened
    // recording.
    rbnInputVoltage->setEnabled(false);
    rbnOutputVoltage = new QRadioButton(QStringLiteral("Output Voltage"), channels);
    rbnOutputVoltage->setObjectName(QStringLiteral("rbnOutputVoltage"));
    rbnOutputVoltage->setEnabled(false);
    channelsLayout->addWidget(rbnInputVoltage);
    channelsLayout->addWidget(rbnOutputVoltage);
    auto* average = new QHBoxLayout();
    chbAverageData = new QCheckBox(QStringLiteral("Average"), channels);
    chbAverageData->setObjectName(QStringLiteral("chbAverageData"));
    sedAverageNoOfSamples = new QSpinBox(channels);
    sedAverageNoOfSamples->setObjectName(QStringLiteral("sedAverageNoOfSamples"));
    // The count is used as the group size only while "Average" is checked; otherwise plotWaveform
    // passes 1.
    sedAverageNoOfSamples->setRange(1, 256);
    sedAverageNoOfSamples->setValue(20);
    average->addWidget(chbAverageData);
    average->addWidget(sedAverageNoOfSamples);
    channelsLayout->addLayout(average);
    leftLayout->addWidget(channels, 1);

    btnResetPlot = new QPushButton(QStringLiteral("Reset Plot"), left);
    btnResetPlot->setObjectName(QStringLiteral("btnResetPlot"));
    leftLayout->addWidget(btnResetPlot);

    const TUserAxisBox axis = makeUserAxisBox(QStringLiteral("Potential Axis"), left);
    QGroupBox* axisBox = axis.box;
    lblMaxY = axis.lblMax;
    lblMinY = axis.lblMin;
    edtMaxY = axis.edtMax;
    edtMinY = axis.edtMin;
    cbYAxisUserDefined = axis.userDefined;
    leftLayout->addWidget(axisBox);
    left->setFixedWidth(180);
    body->addWidget(left);

    chtRawDataCurve = new QChart();
    chtRawDataCurve->setObjectName(QStringLiteral("chtRawDataCurve"));
    axisBottom = new QValueAxis(chtRawDataCurve);
    axisBottom->setTitleText(QStringLiteral("Time[ms]"));
    axisLeft = new QValueAxis(chtRawDataCurve);
    axisLeft->setTitleText(QStringLiteral("Potential[mV]"));
    axisRight = new QValueAxis(chtRawDataCurve);
    axisRight->setTitleText(QStringLiteral("Current[mA]"));
    chtRawDataCurve->addAxis(axisBottom, Qt::AlignBottom);
    chtRawDataCurve->addAxis(axisLeft, Qt::AlignLeft);
    chtRawDataCurve->addAxis(axisRight, Qt::AlignRight);
    // The limits are 1.1 times the values shown, so ticks spread evenly between them would fall on
    // odd values (and print "-0.0" for a tick a little below 0): the value axes tick at round values.
    RoundTicks::keep(axisLeft);
    RoundTicks::keep(axisRight);
    // The two axes tick apart now: the grid is the potential axis' alone.
    axisRight->setGridLineVisible(false);
    // Series 0 the current, 1 the transmitter voltage, 2 to 13 the receiver channels 1 to 12, 14
    // never filled: each in its own colour.
    const auto colourOf = [](int i) {
        // Index 0 gets the current colour, 1 the voltage colour, and i from 2 gets channel(i - 1),
        // so series 2 is drawn in channel 1's colour.
        return i == 0 ? ChartPalette::txCurrent() : i == 1 ? ChartPalette::txVoltage() : ChartPalette::channel(i - 1);
    };
    // Every series is created hidden; only series 0 uses the right (current) axis, and all the
    // others share the left one.
    for (int i = 0; i < SeriesCount; ++i) {
        auto* s = new QLineSeries(chtRawDataCurve);
        series[static_cast<size_t>(i)] = s;
        s->setName(i == 0 ? QStringLiteral("Tx Current") : i == 1 ? QStringLiteral("Tx Voltage")
                                                                   : QStringLiteral("Channel %1").arg(i - 1));
        chtRawDataCurve->addSeries(s);
        s->attachAxis(axisBottom);
        s->attachAxis(i == 0 ? axisRight : axisLeft);
        s->setColor(colourOf(i));
        s->setVisible(false);
    }
    chtRawDataCurve->legend()->setAlignment(Qt::AlignRight);
    // The chart with the mouse instructions at its lower edge, as in the IP decay view; the
    // instruction text's runs of spaces are folded by the rich text, so it wraps cleanly.
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    chartView = new TKxChartView(chtRawDataCurve, right);
    chartView->setObjectName(QStringLiteral("chartView"));
    rightLayout->addWidget(chartView, 1);
    lblInstructions = new QLabel(QStringLiteral("<b>Instructions:</b> ") + Instructions.toHtmlEscaped(), right);
    lblInstructions->setObjectName(QStringLiteral("lblInstructions"));
    lblInstructions->setTextFormat(Qt::RichText);
    lblInstructions->setWordWrap(true);
    rightLayout->addWidget(lblInstructions);
    body->addWidget(right, 1);

    lblInfoAndInstruction = new QLabel(
        QStringLiteral("Use arrow keys or list box to select data point / file in order to plot full waveform data. "),
        this);
    lblInfoAndInstruction->setObjectName(QStringLiteral("lblInfoAndInstruction"));
    lblInfoAndInstruction->setAlignment(Qt::AlignCenter);
    lblInfoAndInstruction->setWordWrap(true);
    layout->addWidget(lblInfoAndInstruction);

    pmChartPopup = new QMenu(this);
    pmChartPopup->setObjectName(QStringLiteral("pmChartPopup"));
    // Builds a popup action whose trigger calls the given member function through guarded, so a
    // failing menu command is reported as a message.
    auto add = [this](const QString& name, const QString& caption, void (TViewRawWaveformTool::*handler)()) {
        QAction* a = pmChartPopup->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
        return a;
    };
    miShowInfo = add(QStringLiteral("miShowInfo"), QStringLiteral("Show info"), &TViewRawWaveformTool::miShowInfoClick);
    miCopyToClipboard = add(QStringLiteral("miCopyToClipboard"), QStringLiteral("Copy to clipboard"),
                            &TViewRawWaveformTool::miCopyToClipboardClick);
    miSaveToPNG = add(QStringLiteral("miSaveToPNG"), QStringLiteral("Save to PNG"), &TViewRawWaveformTool::miSaveToPNGClick);
    miExportToTXT =
        add(QStringLiteral("miExportToTXT"), QStringLiteral("Export to txt"), &TViewRawWaveformTool::miExportToTXTClick);
    chartView->setPopup(pmChartPopup);

    // activated fires only for a choice made by the user, so the code's own setCurrentIndex calls
    // never reopen a measurement.
    connect(cbxFilenameList, &QComboBox::activated, this, [this] { guarded([this] { cbxFilenameListChange(); }); });
    connect(cbxChannels, &QListWidget::itemChanged, this, [this] { guarded([this] { cbxChannelsClick(); }); });
    // Switching between the radio buttons toggles both; reacting only to the one turned on gives a
    // single replot.
    connect(rbnInputVoltage, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            guarded([this] { rbnInputVoltageClick(); });
    });
    connect(rbnOutputVoltage, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            guarded([this] { rbnOutputVoltageClick(); });
    });
    connect(chbAverageData, &QCheckBox::toggled, this, [this] { guarded([this] { chbAverageDataClick(); }); });
    connect(sedAverageNoOfSamples, &QSpinBox::valueChanged, this,
            [this] { guarded([this] { sedAverageNoOfSamplesChange(); }); });
    connect(cbYAxisUserDefined, &QCheckBox::toggled, this, [this] { guarded([this] { cbYAxisUserDefinedClick(); }); });
    connect(btnResetPlot, &QPushButton::clicked, this, [this] { guarded([this] { btnResetPlotClick(); }); });
    // This reaction is not wrapped in guarded.
    connect(chartView, &TKxChartView::userChangedRange, this, [this] { chartRangeChangedByUser(); });
    // A zoom or scroll shows a new part of the recording: thin it anew for that part.
    connect(axisBottom, &QValueAxis::rangeChanged, this, [this] {
        // While _showing is set, the code is changing ranges itself and calls showVisiblePoints
        // afterwards, so three axis updates do not each re-thin every series.
        if (!_showing)
            showVisiblePoints();
    });
    // The thinning depends on the plot's width in pixels.
    connect(chtRawDataCurve, &QChart::plotAreaChanged, this, [this](const QRectF& area) {
        // Compares the whole-pixel width against the width the points were last thinned for, so a
        // resize that keeps that width does no work.
        if (!_showing && static_cast<int>(area.width()) != _thinnedForWidth)
            showVisiblePoints();
    });
}

// ---- measurements ---------------------------------------------------------------------------

void TViewRawWaveformTool::locateRawData()
{
    RawDataDirectory = _project->getRawdataPath();
    // Each entry of the list carries a stem (the path without extension) and the base name shown
    // in the box.
    RawDataFilePath = WaveformFiles::buildMeasurementList(RawDataDirectory, _task->taskid());
    // Without a recording of the task there is nothing this view could ever show: the view is not
    // made, and the command that opened it says so once.
    if (RawDataFilePath.empty())
        throw KXException(NoWaveformData);
    {
        // The blocker keeps the filling of the box from emitting any signal.
        const QSignalBlocker block(cbxFilenameList);
        cbxFilenameList->clear();
        for (const TMeasurementEntry& e : RawDataFilePath)
            cbxFilenameList->addItem(e.baseName);
    }
    // A value of the instrument's settings file that is no number ends the opening with that error
    // (it names the file and key): converting with other factors than the instrument's would make
    // every volt shown and exported wrong without a word.
    loadChannelCalibration(RawDataDirectory);
    // Calibration is loaded before the first measurement is opened.
    bool shown = false;
    // A KXException from opening the first entry is reported and the view still opens; any other
    // exception leaves the constructor.
    cbxFilenameList->setCurrentIndex(0);
    try {
        shown = openMeasurement(RawDataFilePath.front().stem);
    } catch (const KXException& e) {
        prompter().showMessage(e.message(), MessageKind::Error);
    }
    // The other measurements of the box can still be chosen.
    if (shown)
        plotWaveform(true);
    else
        prompter().showMessage(NoWaveformData);
}

// Returns false, with the view's state unchanged, when the cycle file, the raw files or the
// measure id cannot be read.
bool TViewRawWaveformTool::openMeasurement(const QString& stem)
{
    // Everything is read into fresh objects first; the view takes them over only when all of it
    // succeeded, so a failed open leaves the shown measurement, its reader and its export intact.
    TMeasuringCycle cycle;
    // The cycle description is the stem's ".txt" file.
    if (!WaveformFiles::readMeasuringCycleFile(stem + QStringLiteral(".txt"), cycle))
        return false;
    auto bin = std::make_unique<KXBin>();
    if (!WaveformFiles::readRawFiles(stem, *bin))
        return false;
    // The measure id is parsed from the base name; without one the measurement is refused with a
    // message.
    const std::optional<int> id = WaveformFiles::measureIdOf(baseNameOf(stem));
    if (!id) {
        prompter().showMessage(QStringLiteral("ERROR: Could not read the measure ID from ") + baseNameOf(stem),
                               MessageKind::Error);
        return false;
    }
    // Channel index 0 is receiver channel 1; it counts as used when the reader has no such
    // channel, or when the task lists channel 1 as used for this id.
    const bool channel1Used = !bin->IsChannelThere(0) || _task->isChannelUsed(1, *id);
    WaveformFiles::applyCycleRanges(cycle);
    _project->getMeasureRangeFromDatabase(*id);

    tbr = std::move(bin);
    MeasuringCycle = std::move(cycle);
    MeasureId = *id;
    CurrentFileName = stem;
    // The cached points belong to the previous reader, so all are marked invalid and the next plot
    // recomputes them.
    for (FullSeries& f : _full)
        f = FullSeries{};
    // An unused channel 1 is hidden in the reader itself.
    if (!channel1Used)
        tbr->SetChannelVisible(0, false);

    rbnInputVoltage->setEnabled(true);
    const bool hasTx = tbr->nbrTXChannels() > 0;
    rbnOutputVoltage->setEnabled(hasTx);
    // Without transmitter channels only input voltage can be plotted; if this check changes the
    // state it emits toggled, which replots through rbnInputVoltageClick.
    if (!hasTx)
        rbnInputVoltage->setChecked(true);
    fillChannelList();
    return true;
}

void TViewRawWaveformTool::fillChannelList()
{
    // The blocker keeps itemChanged from replotting while the list is half built.
    const QSignalBlocker block(cbxChannels);
    cbxChannels->clear();
    // Each present channel gets a checked item labelled one-based ("Ch 1" for index 0), with its
    // zero-based index stored under Qt::UserRole; absent channels stay hidden in ShowChannel.
    for (int c = 0; c < 12; ++c) {
        ShowChannel[static_cast<size_t>(c)] = false;
        if (!tbr->IsChannelThere(c))
            continue;
        auto* item = new QListWidgetItem(QStringLiteral("Ch ") + QString::number(c + 1), cbxChannels);
        item->setData(Qt::UserRole, c);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Checked);
        ShowChannel[static_cast<size_t>(c)] = true;
    }
}

// ---- plotting -------------------------------------------------------------------------------

void TViewRawWaveformTool::plotWaveform(bool resetZoom)
{
    // Nothing is plotted before a measurement has been opened.
    if (!tbr)
        return;
    PlotType = rbnOutputVoltage->isChecked() ? PlotTxVoltage : PlotReceivers;
    chtRawDataCurve->setTitle(baseNameOf(CurrentFileName));
    // The series names are restored on every plot.
    for (int i = 2; i < SeriesCount; ++i)
        series[static_cast<size_t>(i)]->setName(QStringLiteral("Channel %1").arg(i - 1));
    series[1]->setName(QStringLiteral("Tx Voltage"));
    series[0]->setName(QStringLiteral("Tx Current"));
    // Receiver channels are in mV, transmitter voltage in V.
    axisLeft->setTitleText(PlotType == PlotReceivers ? QStringLiteral("Potential[mV]") : QStringLiteral("Potential[V]"));
    axisRight->setTitleText(QStringLiteral("Current[mA]"));
    cbxChannels->setEnabled(PlotType == PlotReceivers);
    // ShowChannel is rebuilt from the check marks; channels without an item stay false.
    ShowChannel.fill(false);
    for (int j = 0; j < cbxChannels->count(); ++j) {
        const QListWidgetItem* item = cbxChannels->item(j);
        ShowChannel[static_cast<size_t>(item->data(Qt::UserRole).toInt())] = item->checkState() == Qt::Checked;
    }
    // A group size of 1 means no averaging.
    fillWaveformSeries(PlotType, chbAverageData->isChecked() ? sedAverageNoOfSamples->value() : 1, resetZoom);
    showLeftLimits();
}

void TViewRawWaveformTool::fillWaveformSeries(int plotType, int groupSize, bool resetZoom)
{
    // Each series' points are computed once per measurement (and group size) and kept, so a
    // channel click or a change of the plot type only shows or hides what is there.
    auto ensure = [this](int i, int n, const std::function<QList<QPointF>(TValueRange&)>& make) -> FullSeries& {
        FullSeries& f = _full[static_cast<size_t>(i)];
        if (!f.valid || f.groupSize != n) {
            f = FullSeries{};
            f.points = make(f.range);
            f.groupSize = n;
            f.valid = true;
        }
        return f;
    };
    // left gathers the value range of the visible left-axis series, current that of the current
    // series.
    TValueRange left;
    TValueRange current;
    for (int c = 0; c < 12; ++c) {
        QLineSeries* s = series[static_cast<size_t>(c + 2)];
        const bool on = plotType == PlotReceivers && tbr->IsChannelThere(c) && ShowChannel[static_cast<size_t>(c)];
        if (on)
            left.widen(ensure(c + 2, groupSize, [&](TValueRange& r) {
                           return WaveformPlot::receiverPoints(*tbr, c, groupSize, r);
                       }).range);
        s->setVisible(on);
    }
    // Series 14 is never filled, so it is always hidden.
    series[14]->setVisible(false);
    const bool tx = plotType == PlotTxVoltage;
    if (tx)
        left.widen(ensure(1, 1, [&](TValueRange& r) { return WaveformPlot::txVoltagePoints(*tbr, r); }).range);
    series[1]->setVisible(tx);
    // The current series is computed and shown for both plot types.
    current.widen(ensure(0, 1, [&](TValueRange& r) { return WaveformPlot::txCurrentPoints(*tbr, r); }).range);
    series[0]->setVisible(true);
    series[0]->setColor(ChartPalette::txCurrent());

    const TAxisLimits l = WaveformPlot::leftAxisLimits(left);
    const TAxisLimits r = WaveformPlot::rightAxisLimits(current);
    double xMin = 0, xMax = 0;
    bool any = false;
    // The time range runs from the first point's x to the last point's x over visible, valid,
    // non-empty series, so it takes each series' points as ordered by time; with no such series it
    // is 0 to 0.
    for (int i = 0; i < SeriesCount; ++i) {
        const FullSeries& f = _full[static_cast<size_t>(i)];
        if (!series[static_cast<size_t>(i)]->isVisible() || !f.valid || f.points.isEmpty())
            continue;
        xMin = any ? std::min(xMin, f.points.front().x()) : f.points.front().x();
        xMax = any ? std::max(xMax, f.points.back().x()) : f.points.back().x();
        any = true;
    }
    // Even without resetZoom the axes are set to the data's extremes; resetZoom only decides
    // whether these ranges become the new reset targets.
    _showing = true;
    TKxChartView::setAxisRange(axisLeft, l.min, l.max);
    TKxChartView::setAxisRange(axisRight, r.min, r.max);
    TKxChartView::setAxisRange(axisBottom, xMin, xMax);
    _showing = false;
    // These stored ranges are what resetAxes and "Reset Plot" return to.
    if (resetZoom) {
        AxesLeftMin = axisLeft->min();
        AxesLeftMax = axisLeft->max();
        AxesRightMin = axisRight->min();
        AxesRightMax = axisRight->max();
        AxesBottomMin = axisBottom->min();
        AxesBottomMax = axisBottom->max();
    }
    showVisiblePoints();
}

void TViewRawWaveformTool::showVisiblePoints()
{
    // The thinning is given at least 100 pixels, while _thinnedForWidth keeps the true width that
    // plotAreaChanged compares against.
    const int width = std::max(100, static_cast<int>(chtRawDataCurve->plotArea().width()));
    _thinnedForWidth = static_cast<int>(chtRawDataCurve->plotArea().width());
    _showing = true;
    for (int i = 0; i < SeriesCount; ++i) {
        QLineSeries* s = series[static_cast<size_t>(i)];
        const FullSeries& f = _full[static_cast<size_t>(i)];
        // Visible series get the envelope of their cached points within the current time range in
        // one replace; hidden series are emptied so they hold no points.
        if (s->isVisible() && f.valid)
            s->replace(SeriesDecimation::minMaxEnvelope(f.points, axisBottom->min(), axisBottom->max(), width));
        else if (s->count() > 0)
            s->clear();
    }
    _showing = false;
}

void TViewRawWaveformTool::showLeftLimits()
{
    edtMaxY->setText(TKxChartView::limitText(axisLeft->max()));
    edtMinY->setText(TKxChartView::limitText(axisLeft->min()));
}

void TViewRawWaveformTool::resetAxes()
{
    if (!tbr)
        return;
    // Without user-defined limits the left axis returns to the stored range.
    double lo = AxesLeftMin;
    double hi = AxesLeftMax;
    if (cbYAxisUserDefined->isChecked()) {
        // Both boxes are read before anything changes: a word in one leaves the axes as they were.
        lo = strToFloat(edtMinY->text());
        hi = strToFloat(edtMaxY->text());
    }
    // All three ranges are set with re-thinning held off, then the points are thinned once for the
    // final time range.
    _showing = true;
    TKxChartView::setAxisRange(axisLeft, lo, hi);
    TKxChartView::setAxisRange(axisRight, AxesRightMin, AxesRightMax);
    TKxChartView::setAxisRange(axisBottom, AxesBottomMin, AxesBottomMax);
    _showing = false;
    showVisiblePoints();
}

// ---- handlers -------------------------------------------------------------------------------

void TViewRawWaveformTool::cbxFilenameListChange()
{
    // A current index of -1 or one past the list does nothing.
    const int index = cbxFilenameList->currentIndex();
    if (index < 0 || index >= static_cast<int>(RawDataFilePath.size()))
        return;
    bool opened = false;
    try {
        opened = openMeasurement(RawDataFilePath[static_cast<size_t>(index)].stem);
    } catch (...) {
        opened = false;
        // The box goes back to the measurement still shown before the error is reported.
        const QSignalBlocker block(cbxFilenameList);
        cbxFilenameList->setCurrentIndex(cbxFilenameList->findText(baseNameOf(CurrentFileName)));
        throw;
    }
    // A refused measurement leaves the old one shown and puts the box back without firing its
    // signal.
    if (!opened) {
        const QSignalBlocker block(cbxFilenameList);
        cbxFilenameList->setCurrentIndex(cbxFilenameList->findText(baseNameOf(CurrentFileName)));
        return;
    }
    // resetAxes after the plot applies user-defined left limits when they are checked.
    plotWaveform(true);
    resetAxes();
}

void TViewRawWaveformTool::cbxChannelsClick()
{
    // Replots the same measurement; the axes are refitted to the data but the reset targets stay
    // those stored when the measurement was opened.
    plotWaveform(false);
}

void TViewRawWaveformTool::rbnInputVoltageClick()
{
    plotWaveform(false);
}

void TViewRawWaveformTool::rbnOutputVoltageClick()
{
    plotWaveform(false);
}

void TViewRawWaveformTool::chbAverageDataClick()
{
    plotWaveform(false);
}

void TViewRawWaveformTool::sedAverageNoOfSamplesChange()
{
    // A new sample count matters only while averaging is on.
    if (chbAverageData->isChecked())
        plotWaveform(false);
}

void TViewRawWaveformTool::cbYAxisUserDefinedClick()
{
    // Enables or disables the limit boxes and their labels to match the check box.
    setUserAxisLimitsEnabled(lblMaxY, lblMinY, edtMaxY, edtMinY, cbYAxisUserDefined->isChecked());
}

void TViewRawWaveformTool::btnResetPlotClick()
{
    // resetAxes also ignores a closed view; the limit boxes are then refreshed to the new left
    // range.
    if (!tbr)
        return;
    resetAxes();
    showLeftLimits();
}

// A zoom or scroll by the user updates the limit boxes and enables "Reset Plot".
void TViewRawWaveformTool::chartRangeChangedByUser()
{
    showLeftLimits();
    btnResetPlot->setEnabled(true);
}

void TViewRawWaveformTool::miShowInfoClick()
{
    if (!tbr) {
        prompter().showMessage(NothingOpen);
        return;
    }
    // MeasureId is the id of the measurement currently shown.
    prompter().showMessage(_project->getMeasurementInformation(MeasureId));
}

void TViewRawWaveformTool::miCopyToClipboardClick()
{
    chartView->copyChartToClipboard();
}

void TViewRawWaveformTool::miSaveToPNGClick()
{
    chartView->saveChartAsPng(QStringLiteral("Portable Network Graphics File|*.png"));
}

void TViewRawWaveformTool::miExportToTXTClick()
{
    if (!tbr) {
        prompter().showMessage(NothingOpen);
        return;
    }
    // The names come from the database and the disk: the proposal is one path component.
    const QString proposed = PathSafety::toSafeComponent(_project->name() + QLatin1Char('_') + _task->name() +
                                                         QStringLiteral("_RawData_") + baseNameOf(CurrentFileName) +
                                                         QStringLiteral(".txt"));
    // The dialog opens in the project's folder, beside (not in) its raw-data folder.
    const QString projectFolder = _project->getPath();
    // When the project path is not an existing folder, the dialog gets the bare file name.
    const QString suggested = QFileInfo(projectFolder).isDir() ? QDir(projectFolder).filePath(proposed) : proposed;
    const QString fileName = TKxChartView::askSaveFile({}, suggested, QStringLiteral("Raw data samples as textfile|*.txt"),
                                                       QStringLiteral("txt"));
    // An empty name means the dialog was cancelled.
    if (fileName.isEmpty())
        return;
    // The chosen folder is compared with the raw-data folder, and a match is refused with a
    // message.
    if (WaveformFiles::isRawDataFolder(QFileInfo(fileName).absolutePath(), RawDataDirectory)) {
        prompter().showMessage(QStringLiteral("ERROR: It is not permitted to save this file in the raw data directory!\n\r(") +
                                   RawDataDirectory + QLatin1Char(')'),
                               MessageKind::Error);
        return;
    }
    writeWaveformTxt(fileName);
}

void TViewRawWaveformTool::writeWaveformTxt(const QString& fileName)
{
    if (!tbr)
        return;
    // The text is built in memory and written atomically; fromRawData does not copy, which holds
    // here because text outlives the call.
    const std::string text = WaveformTextExport::waveformText(*tbr);
    writeFileAtomically(fileName, QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
    // The analysis into FullWaveformData runs after the text file has been written.
    AnalyzeFullWaveform(*tbr, FullWaveformData);
}

void TViewRawWaveformTool::setMeasureID(int DPID, int MeasureID, int Channel)
{
    // The stem is the raw-data folder, a '/' and the base name built from the task id and measure
    // id.
    const QString base = WaveformFiles::measurementBaseName(_task->taskid(), MeasureID);
    QString folder = RawDataDirectory;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // A measurement that cannot be opened leaves the view as it was; DPID is used only in the
    // title.
    if (!openMeasurement(folder + base))
        return;
    {
        const QSignalBlocker block(cbxFilenameList);
        // The box follows the opened measurement without firing cbxFilenameListChange.
        cbxFilenameList->setCurrentIndex(cbxFilenameList->findText(base));
    }
    {
        // Only the item whose one-based number equals Channel stays checked: Channel 3 checks the
        // item with index 2, and a number with no item unchecks all.
        const QSignalBlocker block(cbxChannels);
        for (int j = 0; j < cbxChannels->count(); ++j) {
            QListWidgetItem* item = cbxChannels->item(j);
            item->setCheckState(item->data(Qt::UserRole).toInt() + 1 == Channel ? Qt::Checked : Qt::Unchecked);
        }
    }
    // The zoom is reset to this measurement, so "Reset Plot" returns to it.
    plotWaveform(true);
    // Set after plotWaveform, which titles the chart with the base name; the task id is padded to
    // 4 digits and the measure id to 6, so task 7 and measure 42 read "0007" and "000042".
    chtRawDataCurve->setTitle(QStringLiteral("Full waveform for Task: ") +
                              QStringLiteral("%1").arg(_task->taskid(), 4, 10, QLatin1Char('0')) +
                              QStringLiteral(", Measure ID: ") + QStringLiteral("%1").arg(MeasureID, 6, 10, QLatin1Char('0')) +
                              QStringLiteral(", Datapoint ID: ") + QString::number(DPID));
}
