/*
 * Plots the IP decay curves of one task measurement, with one line series per channel and a
 * checkable channel list whose rows match the series by index. The constructor builds the
 * controls, fills the measure box with the task's distinct measure ids and clears the plot. A
 * measure chosen from the list, or typed and confirmed with Enter, goes through
 * cboMeasurementIDChange to clearPlot and then DrawAllIPForMeasurement. That draw fills the series
 * of the measure's channels, enables and ticks their rows, and sets the axes. DrawIP shows a
 * single data point's channel. Mouse zoom and scroll write the new left-axis limits back into the
 * boxes.
 */
#include "app/charts/UserAxisBox.h"
#include "app/charts/ViewIPCurveToolFrame.h"

#include "app/charts/ChartPalette.h"
#include "app/charts/KxChartView.h"
#include "common/FloatText.h"
#include "common/KXException.h"
#include "common/UserPrompter.h"
#include "core/model/IPDecayCurve.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalTask.h"
#include "core/model/MM_Dataset.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QGridLayout>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <set>

namespace {
const QString Instructions = QStringLiteral(
    "-Use left mouse button to zoom    -Use right mouse button for options           -Use middle mouse button to move "
    "around in chart ");
}

TViewIPCurveTool::TViewIPCurveTool(const TWindowBaseParams& params, std::shared_ptr<TInternalProject> project,
                                   std::shared_ptr<TInternalTask> task)
    : TWindowToolBaseFrame(params), _project(std::move(project)), _task(std::move(task))
{
    // Nothing is built when either pointer is missing, so the other methods can use both without
    // checks.
    if (!_project || !_task)
        throw KXException(QStringLiteral("No task to show IP decay curves of"));
    buildControls();
    fillMeasureList();
    clearPlot();
}

// Every user action runs through this, so an exception in a handler is shown as an error message
// and does not leave the event loop.
void TViewIPCurveTool::guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        prompter().showMessage(QString::fromStdString(e.what()), MessageKind::Error);
    }
}

void TViewIPCurveTool::buildControls()
{
    auto* layout = new QHBoxLayout(this);
    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("Panel1"));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);

    auto* channels = new QGroupBox(QStringLiteral("Channels to display"), left);
    auto* channelsLayout = new QVBoxLayout(channels);
    channelsLayout->addWidget(new QLabel(QStringLiteral("Channels"), channels));
    cbxChannels = new QListWidget(channels);
    cbxChannels->setObjectName(QStringLiteral("cbxChannels"));
    // Row i - 1 belongs to channel i and to series[i - 1]; later loops depend on this matching
    // order.
    for (int i = 1; i <= ChannelCount; ++i) {
        auto* item = new QListWidgetItem(QString::number(i), cbxChannels);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
    }
    channelsLayout->addWidget(cbxChannels);
    leftLayout->addWidget(channels);

    cboMeasurementID = new QComboBox(left);
    cboMeasurementID->setObjectName(QStringLiteral("cboMeasurementID"));
    cboMeasurementID->setEditable(true);
    // A typed measure id is something to show, never a new item of the list. Enter is taken here
    // (the box itself would report it twice): list choices come through `activated`, typed text
    // through eventFilter.
    cboMeasurementID->setInsertPolicy(QComboBox::NoInsert);
    // Both the box and its line edit are filtered, because a key press can reach either one.
    cboMeasurementID->installEventFilter(this);
    cboMeasurementID->lineEdit()->installEventFilter(this);
    cboMeasurementID->setToolTip(QStringLiteral("Select measurement ID"));
    leftLayout->addWidget(cboMeasurementID);

    btnReset = new QPushButton(QStringLiteral("&Reset plot"), left);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    leftLayout->addWidget(btnReset);

    const TUserAxisBox axis = makeUserAxisBox(QStringLiteral("Y-axis Axis"), left);
    QGroupBox* axisBox = axis.box;
    lblMaxY = axis.lblMax;
    lblMinY = axis.lblMin;
    edtMaxY = axis.edtMax;
    edtMinY = axis.edtMin;
    cbYAxisUserDefined = axis.userDefined;
    leftLayout->addWidget(axisBox);
    leftLayout->addStretch(1);
    left->setFixedWidth(170);
    layout->addWidget(left);

    chtIPCurve = new QChart();
    chtIPCurve->setObjectName(QStringLiteral("chtIPCurve"));
    axisBottom = new QValueAxis(chtIPCurve);
    axisBottom->setTitleText(QStringLiteral("Time (ms)"));
    axisLeft = new QValueAxis(chtIPCurve);
    axisLeft->setTitleText(QStringLiteral("IP values (mV/V)"));
    chtIPCurve->addAxis(axisBottom, Qt::AlignBottom);
    chtIPCurve->addAxis(axisLeft, Qt::AlignLeft);
    for (int i = 0; i < ChannelCount; ++i) {
        // The chart owns each series; all of them are added once and are later only refilled,
        // shown or hidden.
        series[static_cast<size_t>(i)] = new QLineSeries(chtIPCurve);
        QLineSeries* s = series[static_cast<size_t>(i)];
        s->setName(QStringLiteral("Channel %1").arg(i + 1));
        chtIPCurve->addSeries(s);
        // The chart's own colours repeat after five series; each channel needs its own.
        s->setColor(ChartPalette::channel(i + 1));
        s->attachAxis(axisBottom);
        s->attachAxis(axisLeft);
    }
    chtIPCurve->legend()->setAlignment(Qt::AlignRight);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    // Said above the chart when the measurement has no IP values (a resistivity-only task), so
    // the empty axes do not look like a view that failed.
    lblNoIP = new QLabel(QStringLiteral("This measurement has no IP values to plot."), right);
    lblNoIP->setObjectName(QStringLiteral("lblNoIP"));
    lblNoIP->setAlignment(Qt::AlignCenter);
    lblNoIP->setVisible(false);
    rightLayout->addWidget(lblNoIP);
    chartView = new TKxChartView(chtIPCurve, right);
    chartView->setObjectName(QStringLiteral("chartView"));
    rightLayout->addWidget(chartView, 1);
    auto* instructions = new QLabel(QStringLiteral("<b>Instructions:</b> ") + Instructions.toHtmlEscaped(), right);
    instructions->setWordWrap(true);
    rightLayout->addWidget(instructions);
    layout->addWidget(right, 1);

    pmChartPopup = new QMenu(this);
    pmChartPopup->setObjectName(QStringLiteral("pmChartPopup"));
    miCopyToClipboard = pmChartPopup->addAction(QStringLiteral("Copy to clipboard"));
    miCopyToClipboard->setObjectName(QStringLiteral("miCopyToClipboard"));
    miSaveAsPNG = pmChartPopup->addAction(QStringLiteral("Save as PNG"));
    miSaveAsPNG->setObjectName(QStringLiteral("miSaveAsPNG"));
    // The view opens this menu when the right button is released over the chart.
    chartView->setPopup(pmChartPopup);

    connect(miCopyToClipboard, &QAction::triggered, this, [this] { guarded([this] { miCopyToClipboardClick(); }); });
    connect(miSaveAsPNG, &QAction::triggered, this, [this] { guarded([this] { miSaveAsPNGClick(); }); });
    connect(cbxChannels, &QListWidget::itemChanged, this, [this] { guarded([this] { cbxChannelsClick(); }); });
    connect(cboMeasurementID, &QComboBox::activated, this, [this] { guarded([this] { cboMeasurementIDChange(); }); });
    connect(cbYAxisUserDefined, &QCheckBox::toggled, this, [this] { guarded([this] { cbYAxisUserDefinedClick(); }); });
    connect(btnReset, &QPushButton::clicked, this, [this] { guarded([this] { btnResetClick(); }); });
    // This handler is not guarded and writes the shown range into the boxes, even while "User
    // defined" is ticked.
    connect(chartView, &TKxChartView::userChangedRange, this, [this] { showLeftLimits(); });
}

bool TViewIPCurveTool::eventFilter(QObject* watched, QEvent* event)
{
    // Only Return and Enter are taken; every other key goes on to the base filter.
    if ((watched == cboMeasurementID || watched == cboMeasurementID->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            guarded([this] { cboMeasurementIDChange(); });
            // Returning true keeps the combo box from also acting on the same key.
            return true;
        }
    }
    return TWindowToolBaseFrame::eventFilter(watched, event);
}

void TViewIPCurveTool::fillMeasureList()
{
    // The set removes ids repeated over many rows and orders them by their text.
    const std::shared_ptr<TTaskDataset> data = _task->getDataset();
    std::set<QString> ids;
    if (data)
        for (const int id : data->MeasID)
            ids.insert(IPDecayCurve::measureIdText(id));
    _measures.clear();
    for (const QString& id : ids)
        _measures << id;
    // Refilling sends no signals, and index -1 leaves no measure selected until the user picks
    // one.
    const QSignalBlocker block(cboMeasurementID);
    cboMeasurementID->clear();
    cboMeasurementID->addItems(_measures);
    cboMeasurementID->setCurrentIndex(-1);
}

void TViewIPCurveTool::clearPlot()
{
    setCaption(_project->name() + QStringLiteral(" Task: ") + QString::number(_task->taskid()) +
               QStringLiteral(" IP decay"));
    // Blocking itemChanged keeps the unticking here from calling cbxChannelsClick once for each
    // row.
    const QSignalBlocker block(cbxChannels);
    for (int i = 0; i < ChannelCount; ++i) {
        series[static_cast<size_t>(i)]->clear();
        series[static_cast<size_t>(i)]->setVisible(false);
        QListWidgetItem* item = cbxChannels->item(i);
        item->setCheckState(Qt::Unchecked);
        // Rows stay disabled until a draw finds data for their channel.
        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
    // An empty range is widened to -1 to 1 by setAxisRange, so the empty axes still show.
    TKxChartView::setAxisRange(axisBottom, 0, 0);
    TKxChartView::setAxisRange(axisLeft, 0, 0);
}

void TViewIPCurveTool::DrawAllIPForMeasurement(int MeasureID)
{
    const std::shared_ptr<TTaskDataset> data = _task->getDataset();
    // The title is set before the dataset check, so it names the measure even when there is
    // nothing to draw.
    chtIPCurve->setTitle(QStringLiteral("IP decay curves for ") + _project->name() + QLatin1Char(' ') + _task->name() +
                         QStringLiteral(" Measure ID: ") + QString::number(MeasureID));
    lblNoIP->setVisible(false);
    if (!data)
        return;
    // The window list is read once per draw, not once per window and channel, and only when the
    // task has IP values: a resistivity task has no list, and reading it would report an error
    // where there is only nothing to plot.
    const std::vector<double> windows = data->number_of_ip_values() > 0 ? _task->getTimeWindows() : std::vector<double>{};
    // Both axes start at 0 and grow with the points, so they always include 0.
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool drawn = false;
    bool anyValue = false;
    const QSignalBlocker block(cbxChannels);
    // If one channel appears in several rows of the measure, each later row replaces the earlier
    // points, so the last row wins.
    for (int row = 0; row < data->number_of_datapoints(); ++row) {
        if (data->MeasID[static_cast<size_t>(row)] != MeasureID)
            continue;
        const int i = data->Channel[static_cast<size_t>(row)] - 1;
        // A channel without a series has no curve.
        if (i < 0 || i >= ChannelCount)
            continue;
        const QList<QPointF> points = IPDecayCurve::decayPoints(*data, row, windows);
        // If every matched row yields no points, as in a task with no IP values, the notice is
        // shown.
        anyValue = anyValue || !points.isEmpty();
        for (const QPointF& p : points) {
            xMax = std::max(xMax, p.x());
            xMin = std::min(xMin, p.x());
            yMax = std::max(yMax, p.y());
            yMin = std::min(yMin, p.y());
        }
        QLineSeries* s = series[static_cast<size_t>(i)];
        s->replace(points);
        s->setVisible(true);
        QListWidgetItem* item = cbxChannels->item(i);
        item->setFlags(item->flags() | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Checked);
        drawn = true;
    }
    lblNoIP->setVisible(!anyValue);
    // Rows matched but without points give a 0 to 0 range, which setAxisRange widens to -1 to 1.
    if (drawn) {
        TKxChartView::setAxisRange(axisBottom, xMin, xMax);
        TKxChartView::setAxisRange(axisLeft, yMin, yMax);
    }
    // Without user limits the boxes only show the drawn range; with them, applyAxisSettings reads
    // the boxes and overrides the left axis.
    if (!cbYAxisUserDefined->isChecked()) {
        edtMaxY->setText(TKxChartView::limitText(yMax));
        edtMinY->setText(TKxChartView::limitText(yMin));
    } else {
        applyAxisSettings();
    }
}

void TViewIPCurveTool::DrawIP(int DPID)
{
    const std::shared_ptr<TTaskDataset> data = _task->getDataset();
    if (!data)
        return;
    const int row = data->getIndexOfDataPointID(DPID);
    const int measure = data->MeasID[static_cast<size_t>(row)];
    const int channel = data->Channel[static_cast<size_t>(row)];
    {
        const QSignalBlocker block(cboMeasurementID);
        // findText gives -1 for an id not in the list, and that clears the shown selection; the
        // blocker keeps the change silent.
        cboMeasurementID->setCurrentIndex(cboMeasurementID->findText(IPDecayCurve::measureIdText(measure)));
    }
    DrawAllIPForMeasurement(measure);
    // The other channels of the measure stay filled but hidden and unticked, so ticking one shows
    // it again.
    const QSignalBlocker block(cbxChannels);
    for (int i = 0; i < ChannelCount; ++i) {
        const bool on = i + 1 == channel;
        cbxChannels->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        series[static_cast<size_t>(i)]->setVisible(on);
    }
}

void TViewIPCurveTool::DrawIP()
{
    // An empty list leaves the plot as it is.
    if (cboMeasurementID->count() == 0)
        return;
    cboMeasurementID->setCurrentIndex(0);
    // The handler is called directly, because a set index does not emit activated.
    cboMeasurementIDChange();
}

void TViewIPCurveTool::cboMeasurementIDChange()
{
    const QString text = cboMeasurementID->currentText();
    // Empty text, such as no selection after fillMeasureList, leaves the current plot as it is.
    if (text.isEmpty())
        return;
    // Base 10 whatever the leading zeros: "000012" is measure 12.
    const int id = strToInt(text);
    // A measure of the list typed without its leading zeros shows as the list writes it.
    const int index = cboMeasurementID->findText(IPDecayCurve::measureIdText(id));
    if (index >= 0 && index != cboMeasurementID->currentIndex()) {
        const QSignalBlocker block(cboMeasurementID);
        cboMeasurementID->setCurrentIndex(index);
    }
    // Clearing first removes the series and ticks left from the previous measure, because the draw
    // touches only the channels it finds.
    clearPlot();
    DrawAllIPForMeasurement(id);
}

void TViewIPCurveTool::cbxChannelsClick()
{
    // Disabled rows were unticked by clearPlot, so their empty series stay hidden.
    for (int i = 0; i < ChannelCount; ++i)
        series[static_cast<size_t>(i)]->setVisible(cbxChannels->item(i)->checkState() == Qt::Checked);
}

void TViewIPCurveTool::cbYAxisUserDefinedClick()
{
    setUserAxisLimitsEnabled(lblMaxY, lblMinY, edtMaxY, edtMinY, cbYAxisUserDefined->isChecked());
}

void TViewIPCurveTool::autoScale(QValueAxis* axis, qreal (QPointF::*coordinate)() const)
{
    // The first point seeds both ends, so unlike DrawAllIPForMeasurement the range need not
    // include 0: y values 2, 5 and 3 give 2 to 5. With no visible points the range is 0 to 0,
    // which is then widened to -1 to 1.
    double lo = 0, hi = 0;
    bool any = false;
    for (QLineSeries* s : series) {
        if (!s->isVisible())
            continue;
        for (const QPointF& p : s->points()) {
            const double v = (p.*coordinate)();
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
    }
    TKxChartView::setAxisRange(axis, lo, hi);
}

void TViewIPCurveTool::autoScaleLeft()
{
    // The member pointer chooses which coordinate of each point is scanned.
    autoScale(axisLeft, &QPointF::y);
}

void TViewIPCurveTool::autoScaleBottom()
{
    autoScale(axisBottom, &QPointF::x);
}

void TViewIPCurveTool::applyAxisSettings()
{
    if (cbYAxisUserDefined->isChecked()) {
        // Both limits are read before either is applied: a word in one box changes nothing.
        const double lo = strToFloat(edtMinY->text());
        const double hi = strToFloat(edtMaxY->text());
        TKxChartView::setAxisRange(axisLeft, lo, hi);
    } else {
        autoScaleLeft();
    }
    // The time axis is always fitted to the visible series, user limits or not.
    autoScaleBottom();
}

void TViewIPCurveTool::showLeftLimits()
{
    // This reads the axis after the view has changed its range with the mouse.
    edtMaxY->setText(TKxChartView::limitText(axisLeft->max()));
    edtMinY->setText(TKxChartView::limitText(axisLeft->min()));
}

void TViewIPCurveTool::miCopyToClipboardClick()
{
    chartView->copyChartToClipboard();
}

void TViewIPCurveTool::miSaveAsPNGClick()
{
    // The filter is written as a description and a pattern separated by "|", and it is passed on
    // to the save prompt.
    chartView->saveChartAsPng(QStringLiteral("Portable Network Graphics File|*.png"));
}
