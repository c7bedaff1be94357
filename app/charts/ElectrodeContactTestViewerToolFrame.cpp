#include "app/charts/ElectrodeContactTestViewerToolFrame.h"

#include "app/charts/KxChartView.h"
#include "common/AtomicFile.h"
#include "common/FloatText.h"
#include "common/KXException.h"
#include "common/UserPrompter.h"
#include "core/database/ElectrodeContactTestData.h"
#include "core/export/ContactTestExport.h"
#include "core/model/InternalProject.h"
#include "framework/OpenGLComposition.h"
#include "core/model/InternalTask.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QThread>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QValueAxis>
#include <QtDataVisualization/Q3DBars>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DScene>
#include <QtDataVisualization/Q3DTheme>
#include <QtDataVisualization/QBar3DSeries>
#include <QtDataVisualization/QBarDataProxy>
#include <QtDataVisualization/QCategory3DAxis>
#include <QtDataVisualization/QLogValue3DAxisFormatter>
#include <QtDataVisualization/QValue3DAxis>
#include <algorithm>
#include <cmath>

namespace {

const QColor TowerEndColour(0, 64, 128);

// The foot of the bars on a logarithmic axis: the decade below the smallest positive value (so the
// smallest bar still shows), and a 0-ohm entry (an electrode that never passed) sits on the axis
// instead of breaking it.
double logBase(const std::vector<double>& values)
{
    double smallest = 0;
    for (const double v : values)
        if (v > 0 && std::isfinite(v) && (smallest == 0 || v < smallest))
            smallest = v;
    if (smallest == 0)
        return 0.1;
    return std::pow(10.0, std::ceil(std::log10(smallest)) - 1.0);
}

double largest(const std::vector<double>& values, double floor)
{
    double m = floor;
    for (const double v : values)
        if (std::isfinite(v))
            m = std::max(m, v);
    return m;
}

} // namespace

TElectrodeContactTestViewerTool::TElectrodeContactTestViewerTool(const TWindowBaseParams& params,
                                                                 std::shared_ptr<TInternalProject> project, int taskID)
    : TWindowToolBaseFrame(params), _project(std::move(project)), _taskIndex(taskID)
{
    if (!_project || _taskIndex < 0 || _taskIndex >= static_cast<int>(_project->tasks().size()))
        throw KXException(QStringLiteral("No task to show the electrode contact test of"));
    buildControls();
    initContactView();
    updateContactPlot();
}

TElectrodeContactTestViewerTool::~TElectrodeContactTestViewerTool()
{
    // The towers' native window is taken out of the window before its container goes and freed
    // afterwards: destroyed in place, inside a window that composes with OpenGL (one that has
    // shown a map), it leaves that window black for good.
    if (towers) {
        towers->hide();
        towers->setParent(nullptr);
        // Outside an event loop (the program closing) a later deletion never comes: the window
        // goes now, with nothing left to draw.
        if (QThread::currentThread()->loopLevel() == 0)
            delete towers;
        else
            towers->deleteLater();
    }
}

bool TElectrodeContactTestViewerTool::usesOpenGL() const
{
    return towers != nullptr;
}

bool TElectrodeContactTestViewerTool::towersAvailable()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen") &&
           QGuiApplication::platformName() != QLatin1String("minimal");
}

void TElectrodeContactTestViewerTool::guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        prompter().showMessage(QString::fromStdString(e.what()), MessageKind::Error);
    }
}

void TElectrodeContactTestViewerTool::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    lblTowersTitle = new QLabel(this);
    lblTowersTitle->setAlignment(Qt::AlignCenter);
    lblTowersTitle->setVisible(false);
    layout->addWidget(lblTowersTitle);
    // Said above the empty plot, so a task without values does not look like a view that failed.
    lblNoData = new QLabel(QStringLiteral("This task has no electrode contact test values to plot."), this);
    lblNoData->setObjectName(QStringLiteral("lblNoData"));
    lblNoData->setAlignment(Qt::AlignCenter);
    lblNoData->setVisible(false);
    layout->addWidget(lblNoData);
    plotStack = new QStackedWidget(this);
    Chart1 = new QChart();
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->legend()->hide();
    chartView = new TKxChartView(Chart1, plotStack);
    chartView->setObjectName(QStringLiteral("chartView"));
    plotStack->addWidget(chartView);
    lblNoTowers = new QLabel(QStringLiteral("The 3-D view needs an OpenGL display."), plotStack);
    lblNoTowers->setAlignment(Qt::AlignCenter);
    plotStack->addWidget(lblNoTowers);
    layout->addWidget(plotStack, 1);

    auto* bottom = new QHBoxLayout();
    bottom->addWidget(new QLabel(QStringLiteral("Display"), this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    bottom->addWidget(ComboBox1);
    RadioButton1 = new QRadioButton(QStringLiteral("Logarithmic"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Linear"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    bottom->addWidget(RadioButton1);
    bottom->addWidget(RadioButton2);
    lblZoom = new QLabel(QStringLiteral("Zoom"), this);
    bottom->addWidget(lblZoom);
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setRange(0, 200);
    TrackBar1->setTickInterval(25);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setValue(100);
    bottom->addWidget(TrackBar1, 1);
    layout->addLayout(bottom);

    pmElectrodeTestMenu = new QMenu(this);
    pmElectrodeTestMenu->setObjectName(QStringLiteral("pmElectrodeTestMenu"));
    miExportAsTXT = pmElectrodeTestMenu->addAction(QStringLiteral("Export as text"));
    miExportAsTXT->setObjectName(QStringLiteral("miExportAsTXT"));
    miExportAsPNG = pmElectrodeTestMenu->addAction(QStringLiteral("Export as PNG"));
    miExportAsPNG->setObjectName(QStringLiteral("miExportAsPNG"));
    miCopyToClipboard = pmElectrodeTestMenu->addAction(QStringLiteral("Copy to Clipboard (image)"));
    miCopyToClipboard->setObjectName(QStringLiteral("miCopyToClipboard"));
    chartView->setPopup(pmElectrodeTestMenu);
    // The 3-D plot and the note have no popup of their own: the frame's right click opens it.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmElectrodeTestMenu->popup(mapToGlobal(pos)); });

    connect(miExportAsTXT, &QAction::triggered, this, [this] { guarded([this] { miExportAsTXTClick(); }); });
    connect(miExportAsPNG, &QAction::triggered, this, [this] { guarded([this] { miExportAsPNGClick(); }); });
    connect(miCopyToClipboard, &QAction::triggered, this, [this] { guarded([this] { miCopyToClipboardClick(); }); });
    connect(ComboBox1, &QComboBox::activated, this, [this] { guarded([this] { ComboBox1Change(); }); });
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            guarded([this] { RadioButton1Click(); });
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            guarded([this] { RadioButton2Click(); });
    });
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { guarded([this] { TrackBar1Change(); }); });
}

void TElectrodeContactTestViewerTool::initContactView()
{
    const std::shared_ptr<TInternalTask> task = _project->tasks()[static_cast<size_t>(_taskIndex)];
    _taskName = task->name();
    setCaption(_project->name() + QStringLiteral(" Task: ") + QString::number(_taskIndex + 1) +
               QStringLiteral(" Electrode Contact"));
    setHint(_taskName);
    _electrodeData = task->getElectrodeContactTestData();
    Chart1->setTitle(_taskName);
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    _activeDimension = {0, 0, 0};
    if (!_electrodeData)
        return;
    const ContactTestLayout::AxisChoice choice =
        ContactTestLayout::axisChoice(_electrodeData->getDimensions(), _electrodeData->getNumberDimension());
    ComboBox1->addItems(choice.items);
    ComboBox1->setCurrentIndex(choice.items.isEmpty() ? -1 : 0);
    ComboBox1->setEnabled(choice.enabled);
    _activeDimension = choice.flags;
}

void TElectrodeContactTestViewerTool::updateContactPlot()
{
    Chart1->removeAllSeries();
    barSeries = nullptr;
    for (QAbstractAxis* axis : Chart1->axes())
        Chart1->removeAxis(axis), delete axis;
    _showsTowers = false;
    lblTowersTitle->setVisible(false);
    lblNoData->setVisible(false);
    _logarithmic = true;
    {
        const QSignalBlocker b1(RadioButton1);
        const QSignalBlocker b2(RadioButton2);
        const QSignalBlocker b3(TrackBar1);
        RadioButton1->setChecked(true);
        TrackBar1->setValue(100);
    }
    const int dims = _electrodeData ? _electrodeData->getNumberDimension() : 0;
    if (dims == 0 || _electrodeData->nDataValues() == 0) {
        Chart1->setTitle(_taskName);
        plotStack->setCurrentWidget(chartView);
        lblNoData->setVisible(true);
        TrackBar1->setEnabled(false);
        lblZoom->setEnabled(false);
        return;
    }
    if (dims == 1)
        plotContactBars();
    else
        plotContact3D();
    const QString title = ContactTestLayout::title(_project->name(), _taskName,
                                                   static_cast<double>(_electrodeData->averageResistance()),
                                                   static_cast<double>(_electrodeData->variationCoefficient()));
    Chart1->setTitle(title);
    lblTowersTitle->setText(title);
    lblTowersTitle->setVisible(_showsTowers);
}

void TElectrodeContactTestViewerTool::plotContactBars()
{
    plotStack->setCurrentWidget(chartView);
    Chart1->removeAllSeries();
    barSeries = nullptr;
    for (QAbstractAxis* axis : Chart1->axes())
        Chart1->removeAxis(axis), delete axis;
    const QStringList axes = ContactTestLayout::plottedAxes(_activeDimension);
    const QString letter = axes.isEmpty() ? QStringLiteral("X") : axes.front();

    struct Bar {
        double x;
        double r;
    };
    std::vector<Bar> bars;
    std::vector<double> values;
    for (int i = 0; i < _electrodeData->nDataValues(); ++i) {
        bars.push_back({ContactTestLayout::coordinate(_electrodeData->getElectrodePosition(i), letter),
                        _electrodeData->getResistanceValue(i)});
        values.push_back(bars.back().r);
    }
    std::stable_sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.x < b.x; });
    // The bars' width: most of the smallest gap between positions (duplicates share their place).
    double gap = 0;
    for (size_t i = 1; i < bars.size(); ++i) {
        const double d = bars[i].x - bars[i - 1].x;
        if (d > 0 && (gap == 0 || d < gap))
            gap = d;
    }
    const double w = (gap > 0 ? gap : 1.0) * 0.6;
    const double base = _logarithmic ? logBase(values) : std::min(0.0, *std::min_element(values.begin(), values.end()));
    const double top = largest(values, base);

    // The area is filled by the odd-even rule: two outlines over one place would cancel each
    // other. The readings of one position are drawn as one outline as high as the highest, which
    // covers every one of them as its own bar would.
    auto* upper = new QLineSeries();
    auto* lower = new QLineSeries();
    for (size_t i = 0; i < bars.size();) {
        const double x = bars[i].x;
        double r = bars[i].r;
        for (++i; i < bars.size() && bars[i].x == x; ++i)
            r = std::max(r, bars[i].r);
        if (_logarithmic)
            r = std::max(r, base);
        upper->append(x - w / 2, base);
        upper->append(x - w / 2, r);
        upper->append(x + w / 2, r);
        upper->append(x + w / 2, base);
    }
    const double xMin = bars.front().x - w;
    const double xMax = bars.back().x + w;
    lower->append(xMin, base);
    lower->append(xMax, base);
    barSeries = new QAreaSeries(upper, lower);
    upper->setParent(barSeries);
    lower->setParent(barSeries);
    barSeries->setName(QStringLiteral("Resistance"));
    barSeries->setColor(QColor(0, 0, 255));
    barSeries->setBorderColor(TowerEndColour);
    Chart1->addSeries(barSeries);

    auto* bottom = new QValueAxis();
    bottom->setTitleText(QStringLiteral("Electrode Position ") + letter + QStringLiteral(" [m]"));
    Chart1->addAxis(bottom, Qt::AlignBottom);
    barSeries->attachAxis(bottom);
    TKxChartView::setAxisRange(bottom, xMin, xMax);
    bottom->applyNiceNumbers();
    if (_logarithmic) {
        auto* left = new QLogValueAxis();
        left->setTitleText(QStringLiteral("Resistance [Ohm]"));
        left->setLabelFormat(QStringLiteral("%g"));
        Chart1->addAxis(left, Qt::AlignLeft);
        barSeries->attachAxis(left);
        left->setRange(base, std::max(top * 1.5, base * 10));
    } else {
        auto* left = new QValueAxis();
        left->setTitleText(QStringLiteral("Resistance [Ohm]"));
        Chart1->addAxis(left, Qt::AlignLeft);
        barSeries->attachAxis(left);
        TKxChartView::setAxisRange(left, base, top * 1.05);
    }
    TrackBar1->setEnabled(false);
    lblZoom->setEnabled(false);
}

void TElectrodeContactTestViewerTool::plotContact3D()
{
    _showsTowers = true;
    _towerGrid = ContactTestLayout::towerGrid(*_electrodeData, _activeDimension);
    TrackBar1->setEnabled(true);
    lblZoom->setEnabled(true);
    if (!towersAvailable()) {
        plotStack->setCurrentWidget(lblNoTowers);
        return;
    }
    if (!towers) {
        // A view already in a window readies it before the towers' native OpenGL window joins;
        // one still being made is readied by the window it docks into.
        if (window() != this)
            prepareOpenGLComposition(window());
        towers = new Q3DBars();
        QWidget* container = QWidget::createWindowContainer(towers, plotStack);
        container->setObjectName(QStringLiteral("towersContainer"));
        plotStack->addWidget(container);
        towers->setShadowQuality(QAbstract3DGraph::ShadowQualityNone);
        towers->installEventFilter(this);
        towers->scene()->activeCamera()->setCameraPosition(-30.0f, 24.0f);
    }
    plotStack->setCurrentIndex(plotStack->count() - 1);
    for (QBar3DSeries* s : towers->seriesList())
        towers->removeSeries(s), delete s;

    const QStringList axes = ContactTestLayout::plottedAxes(_activeDimension);
    std::vector<double> values;
    for (const auto& row : _towerGrid.value)
        values.insert(values.end(), row.begin(), row.end());
    const double base = _logarithmic ? logBase(values) : 0.0;
    const double top = largest(values, base);

    auto* proxy = new QBarDataProxy();
    auto* array = new QBarDataArray();
    array->reserve(static_cast<qsizetype>(_towerGrid.rows.size()));
    for (const auto& row : _towerGrid.value) {
        auto* dataRow = new QBarDataRow(static_cast<qsizetype>(row.size()));
        for (size_t c = 0; c < row.size(); ++c) {
            double v = std::isfinite(row[c]) ? row[c] : base;
            // A logarithmic axis cannot show 0 or less: such towers stand at the axis' foot.
            if (_logarithmic)
                v = std::max(v, base);
            (*dataRow)[static_cast<qsizetype>(c)].setValue(static_cast<float>(v));
        }
        array->append(dataRow);
    }
    QStringList rowLabels, columnLabels;
    for (const double r : _towerGrid.rows)
        rowLabels << floatToStr(r);
    for (const double c : _towerGrid.columns)
        columnLabels << floatToStr(c);
    proxy->resetArray(array, rowLabels, columnLabels);
    auto* s = new QBar3DSeries(proxy);
    QLinearGradient gradient;
    gradient.setColorAt(0.0, Qt::blue);
    gradient.setColorAt(1.0, TowerEndColour);
    s->setBaseGradient(gradient);
    s->setColorStyle(Q3DTheme::ColorStyleRangeGradient);
    s->setItemLabelFormat(QStringLiteral("@colLabel, @rowLabel: @valueLabel"));
    towers->addSeries(s);
    towers->columnAxis()->setTitle(QStringLiteral("Electrode Position ") + axes.value(0) + QStringLiteral(" [m]"));
    towers->columnAxis()->setTitleVisible(true);
    towers->rowAxis()->setTitle(QStringLiteral("Electrode Position ") + axes.value(1) + QStringLiteral(" [m]"));
    towers->rowAxis()->setTitleVisible(true);
    QValue3DAxis* valueAxis = towers->valueAxis();
    valueAxis->setTitle(QStringLiteral("Resistance [Ohm]"));
    valueAxis->setTitleVisible(true);
    if (_logarithmic) {
        valueAxis->setFormatter(new QLogValue3DAxisFormatter());
        valueAxis->setRange(static_cast<float>(base), static_cast<float>(std::max(top * 1.5, base * 10)));
    } else {
        valueAxis->setFormatter(new QValue3DAxisFormatter());
        valueAxis->setRange(0.0f, static_cast<float>(top > 0 ? top * 1.05 : 1.0));
    }
    towers->scene()->activeCamera()->setZoomLevel(static_cast<float>(std::max(10, TrackBar1->value())));
}

bool TElectrodeContactTestViewerTool::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == towers && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            if (event->type() == QEvent::MouseButtonPress)
                _rightPressedAt = mouse->globalPosition();
            else if ((mouse->globalPosition() - _rightPressedAt).manhattanLength() < 4)
                pmElectrodeTestMenu->popup(mouse->globalPosition().toPoint());
        }
    }
    return TWindowToolBaseFrame::eventFilter(watched, event);
}

void TElectrodeContactTestViewerTool::applyScale()
{
    const int dims = _electrodeData ? _electrodeData->getNumberDimension() : 0;
    if (dims == 0 || _electrodeData->nDataValues() == 0)
        return;
    if (dims == 1)
        plotContactBars();
    else
        plotContact3D();
}

void TElectrodeContactTestViewerTool::ComboBox1Change()
{
    if (_electrodeData && _electrodeData->getNumberDimension() == 3)
        _activeDimension = ContactTestLayout::flagsOfPair(ComboBox1->currentIndex());
    updateContactPlot();
}

void TElectrodeContactTestViewerTool::RadioButton1Click()
{
    _logarithmic = true;
    applyScale();
}

void TElectrodeContactTestViewerTool::RadioButton2Click()
{
    _logarithmic = false;
    applyScale();
}

void TElectrodeContactTestViewerTool::TrackBar1Change()
{
    if (towers)
        towers->scene()->activeCamera()->setZoomLevel(static_cast<float>(std::max(10, TrackBar1->value())));
}

QImage TElectrodeContactTestViewerTool::plotImage()
{
    if (_showsTowers && towers && plotStack->currentWidget() != chartView && plotStack->currentWidget() != lblNoTowers)
        return towers->renderToImage(0, plotStack->size());
    if (_showsTowers)
        return lblNoTowers->grab().toImage();
    return chartView->chartImage();
}

void TElectrodeContactTestViewerTool::miExportAsTXTClick()
{
    const QString fileName = TKxChartView::askSaveFile(
        {}, {}, QStringLiteral("Electrode Test Data in Text File|*.txt"), QStringLiteral("txt"));
    if (fileName.isEmpty())
        return;
    // With no contact test at all only the header is written.
    const TElectrodeContactTestData empty(0);
    const std::string text = ContactTestExport::contactTestText(_electrodeData ? *_electrodeData : empty);
    writeFileAtomically(fileName, QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
}

void TElectrodeContactTestViewerTool::miExportAsPNGClick()
{
    const QString fileName = TKxChartView::askSaveFile({}, {}, QStringLiteral("Portable Network Graphics file|*.png"),
                                                       QStringLiteral("png"));
    if (fileName.isEmpty())
        return;
    TKxChartView::saveImageAsPng(plotImage(), fileName);
}

void TElectrodeContactTestViewerTool::miCopyToClipboardClick()
{
    TKxChartView::copyImageToClipboard(plotImage());
}
