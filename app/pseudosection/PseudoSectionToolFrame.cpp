/*
 * Shows a task's apparent resistivity, and when it has IP values its apparent chargeability, as a
 * contoured pseudosection beside a panel of tabs that edit the shown diagram. Two surface diagrams
 * share one canvas and one rendering device, and _currentDiagram names the one shown. Each handler
 * changes controls or stored options, reapplies the colour scale and calls redraw, which executes
 * the diagram and renders it into Image32. Per quantity, the panel's choices live in a
 * TLocalDiagramSettings record: storeOptions copies the controls into it before a switch, and
 * showOptions copies it back. Statistics per IP window are computed on first use and kept;
 * settings files are read in the constructor and written by startClosing.
 */
#include "app/pseudosection/PseudoSectionToolFrame.h"

#include "app/pseudosection/PseudoSectionImage.h"
#include "app/pseudosection/PseudoSectionSettingsForm.h"
#include "common/AtomicFile.h"
#include "common/FloatText.h"
#include "common/IniFile.h"
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/UserPrompter.h"
#include "core/model/IPStatistics.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalTask.h"
#include "core/model/MM_Dataset.h"
#include "core/ui/MM_CommonUi.h"

#include <QAction>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace PseudoSection;

namespace {

// Creates a line edit owned by parent and gives it the object name; named() does the same for any
// other widget type.
QLineEdit* edit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// True only when both tick distances are finite and above zero. A settings file giving, say, a
// zero or NaN X interval makes this false, and the constructor then falls back to automatic
// limits.
bool validTicks(TCadSurfaceDiagram2D& diagram)
{
    const double x = diagram.Axes().TickDistanceX(), y = diagram.Axes().TickDistanceY();
    return std::isfinite(x) && x > 0 && std::isfinite(y) && y > 0;
}

} // namespace

// Everything is built and drawn here: the arguments are checked, the controls and rendering device
// are set up, both diagrams are filled from the dataset, and the controls are connected last. A
// KXException thrown before the diagrams are ready propagates to the caller, so no frame is made.
TPseudoSectionToolBaseFrame::TPseudoSectionToolBaseFrame(const TWindowBaseParams& params,
                                                         std::shared_ptr<TInternalProject> Project,
                                                         std::shared_ptr<TInternalTask> Task)
    : TWindowToolBaseFrame(params), _project(std::move(Project)), _task(std::move(Task))
{
    if (!_project || !_task)
        throw KXException(QStringLiteral("No task to show"));
    // A borehole log has no positions along a line to contour over: nothing but an empty frame
    // could be drawn.
    if (_task->isBHData())
        throw KXException(QStringLiteral("Pseudosections are drawn for surface tasks only; \"%1\" is a borehole task.")
                              .arg(_task->name()));
    // Default hook for the chart settings dialog, which runs it modally. miChartSettingsClick
    // calls through this member, so it can be replaced with anything that returns a dialog result.
    execSettingsDialog = [](QDialog& dialog) { return dialog.exec(); };
    resize(803, 557);
    buildControls();

    // The device draws the shared canvas into Image32's bitmap. Margins, outlines, point size and
    // antialiasing are fixed here; AntialiasCheck later toggles only the antialiasing.
    CadG32Device.SetCadCanvas(&CadCanvas);
    CadG32Device.SetAutoSize(true);
    CadG32Device.SetAutoCenter(true);
    CadG32Device.SetDrawBackground(true);
    CadG32Device.SetMarginX(40);
    CadG32Device.SetMarginY(40);
    CadG32Device.SetSolidOutlines(false);
    CadG32Device.SetPointSize(2);
    CadG32Device.SetAntialias(true);
    // takeControlSize runs before the bitmap is handed to the device, so the device is given the
    // bitmap after that resize.
    Image32->takeControlSize();
    CadG32Device.SetImage(&Image32->bitmap());
    // Each finished render repaints the widget; the destructor clears this callback.
    CadG32Device.OnRendered = [this] { Image32->update(); };
    // Both diagrams draw onto the same CadCanvas and start from the same view defaults;
    // per-quantity titles, legends and limits are set below.
    for (TCadSurfaceDiagram2D* d : {&CadSurfaceDiagram2DResistivity, &CadSurfaceDiagram2DChargeability}) {
        d->SetCadCanvas(&CadCanvas);
        applyViewDefaults(*d);
        // The triangulation's warning is gathered and shown once the picture is drawn.
        d->Triangle().OnMessage = [this](const QString& text) { _pendingMessage = text; };
    }

    setCaptionAndHint();
    _dataset = _task->getDataset();
    if (!_dataset)
        throw KXException(QStringLiteral("The task has no data"));
    // One statistics slot per IP window, plus slot 0 for the summed IP; with 5 windows that is 6
    // slots.
    initStats(ipWindowCount() + 1);

    // q is 0 for resistivity and 1 for chargeability, matching the indices settingsFile() reads. A
    // name that cannot be made is warned about and stays empty, which makes loading and saving
    // that quantity's settings do nothing.
    for (int q = 0; q < 2; ++q) {
        const QString quantity = q == 0 ? Resistivity : Chargeability;
        try {
            _settingsFile[q] = settingsFileName(*_project, *_task, quantity);
        } catch (const KXException& e) {
            prompter().showMessage(e.message(), MessageKind::Warning);
        }
    }
    // Returns true only when a settings file was read and has usable tick intervals. Any
    // KXException from reading is reported and counts as false, so the defaults and automatic
    // limits are used.
    const auto load = [this](TCadSurfaceDiagram2D& diagram, const QString& quantity) {
        try {
            return loadSettingsFile(diagram, quantity);
        } catch (const KXException& e) {
            prompter().showMessage(QStringLiteral("The pseudosection settings could not be read (%1). The default "
                                                  "settings are used.")
                                       .arg(e.message()),
                                   MessageKind::Warning);
        }
        return false;
    };

    const QString subTitle = subtitle(_task->taskArrayCode());
    TCadSurfaceDiagram2D& res = CadSurfaceDiagram2DResistivity;
    res.Mesh().SetDuplicateProcessing(tdMean);
    res.Diagram().SetLegendSize(1);
    res.Diagram().SetTitle(_task->name());
    res.Diagram().SetSubTitle(subTitle);
    res.Diagram().SetLegendLabel(QStringLiteral("Apparent Resistivity [ohmm]"));
    // These defaults are set before the file is read, so a settings file can override them: two
    // significant digits and ValueScalingOption 1, the logarithmic scale.
    _resistivityOptions.SignificantDigits = 2;
    _resistivityOptions.ValueScalingOption = 1;
    bool loaded = load(res, Resistivity);
    // _currentDiagram must be set before showOptions, applyColourScale and fillInfoTabs, which
    // read or write the shown diagram.
    _currentDiagram = &res;
    loadResistivityPoints();
    // The record is copied into the controls before the colour scale is built, because
    // applyColourScale reads the bounds and scaling from the controls, not from the record.
    showOptions(Resistivity);
    // Automatic axis limits come from the point statistics gathered just above, so the points must
    // be loaded first.
    if (!loaded)
        setAutoLimits(res.Axes(), _resistivityStats, _task->taskElectrodeSpaceing().X);
    applyColourScale(res, Resistivity);
    // The section is drawn once, when both diagrams are ready (loading the chargeability points
    // clears the shared canvas, so a drawing made here would be made again below).
    fillInfoTabs();
    updateBoundsControls();

    // A chargeability diagram is prepared only when the task has IP and at least one window;
    // otherwise the chargeability button is disabled and that diagram keeps the view defaults.
    if (_task->hasIP() && ipWindowCount() > 0) {
        TCadSurfaceDiagram2D& ch = CadSurfaceDiagram2DChargeability;
        ch.Mesh().SetDuplicateProcessing(tdMean);
        ch.Diagram().SetLegendSize(1);
        ch.Diagram().SetTitle(_task->name());
        _chargeabilityOptions.SignificantDigits = 2;
        // BoundsOption 1 selects the standard-deviation bounds by default; a settings file may
        // change it.
        _chargeabilityOptions.BoundsOption = 1;
        ch.Diagram().SetSubTitle(subTitle);
        ch.Diagram().SetLegendLabel(QStringLiteral("Apparent Chargeability [mV/V]"));
        // The window spinner's upper bound becomes the actual window count, e.g. 5 windows allow 1
        // to 5.
        spnIPWindowIndex->setMaximum(ipWindowCount());
        loaded = load(ch, Chargeability);
        try {
            // Window 0 is the summed IP. The colour scale below uses the controls as they stand;
            // since this diagram is not _currentDiagram, its bounds are not written into the
            // min/max edits.
            loadChargeabilityPoints(ch, 0);
            if (!loaded)
                setAutoLimits(ch.Axes(), _chargeabilityStats[0], _task->taskElectrodeSpaceing().X);
            applyColourScale(ch, Chargeability);
        } catch (const KXException& e) {
            // The resistivity section stays usable when the IP values cannot be summed.
            prompter().showMessage(QStringLiteral("The chargeability cannot be shown: %1").arg(e.message()),
                                   MessageKind::Warning);
            rdoPlotIP->setEnabled(false);
        }
    } else {
        rdoPlotIP->setEnabled(false);
    }
    redraw();
    // Signals are connected only after all the setup above, so setting controls during
    // construction runs no handler.
    connectControls();
}

TPseudoSectionToolBaseFrame::~TPseudoSectionToolBaseFrame()
{
    // The settings were written by the closing step; the triangulation must not call back into a
    // view that is going.
    for (TCadSurfaceDiagram2D* d : {&CadSurfaceDiagram2DResistivity, &CadSurfaceDiagram2DChargeability})
        d->Triangle().OnMessage = nullptr;
    CadG32Device.OnRendered = nullptr;
}

// ---- building --------------------------------------------------------------------------------

void TPseudoSectionToolBaseFrame::buildControls()
{
    // Left to right, the frame holds the picture column, the property panel and the narrow expand
    // strip.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Said above the picture, so that a section with nothing to contour does not look like a view
    // that failed to draw.
    auto* picture = new QVBoxLayout;
    picture->setContentsMargins(0, 0, 0, 0);
    picture->setSpacing(0);
    lblNothingToContour = named(new QLabel(this), "lblNothingToContour");
    lblNothingToContour->setAlignment(Qt::AlignCenter);
    lblNothingToContour->setWordWrap(true);
    lblNothingToContour->setMargin(6);
    lblNothingToContour->setVisible(false);
    picture->addWidget(lblNothingToContour);
    Image32 = named(new TPseudoSectionImage(this), "Image32");
    // The context menu is raised by connectControls from customContextMenuRequested.
    Image32->setContextMenuPolicy(Qt::CustomContextMenu);
    Image32->resize(528, 557);
    picture->addWidget(Image32, 1);
    layout->addLayout(picture, 1);

    PropertyPanel = named(new QWidget(this), "PropertyPanel");
    PropertyPanel->setFixedWidth(257);
    auto* panel = new QVBoxLayout(PropertyPanel);
    panel->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(PropertyPanel);

    BottomPanel = named(new QGroupBox(QStringLiteral("Plot values"), PropertyPanel), "BottomPanel");
    auto* plot = new QGridLayout(BottomPanel);
    rdoPlotResistivity = named(new QRadioButton(QStringLiteral("Plot apparent resistivity"), BottomPanel), "rdoPlotResistivity");
    rdoPlotIP = named(new QRadioButton(QStringLiteral("Plot apparent chargeability"), BottomPanel), "rdoPlotIP");
    rdoPlotResistivity->setChecked(true);
    // The group makes the two quantity buttons mutually exclusive; the constructor may later
    // disable rdoPlotIP.
    _quantityGroup = new QButtonGroup(this);
    _quantityGroup->addButton(rdoPlotResistivity);
    _quantityGroup->addButton(rdoPlotIP);
    // Sum IP starts checked and the window spinner disabled; OnUserChangedDiagramType enables them
    // only while chargeability is shown.
    cbSumIP = named(new QCheckBox(QStringLiteral("Sum IP"), BottomPanel), "cbSumIP");
    cbSumIP->setChecked(true);
    cbSumIP->setEnabled(false);
    lblIPWindows = named(new QLabel(QStringLiteral("IP window:"), BottomPanel), "lblIPWindows");
    lblIPWindows->setEnabled(false);
    spnIPWindowIndex = named(new QSpinBox(BottomPanel), "spnIPWindowIndex");
    // Range 1 to 100 until the constructor sets the maximum to the task's window count.
    spnIPWindowIndex->setRange(1, 100);
    spnIPWindowIndex->setValue(1);
    spnIPWindowIndex->setEnabled(false);
    plot->addWidget(rdoPlotResistivity, 0, 0, 1, 3);
    plot->addWidget(rdoPlotIP, 1, 0, 1, 3);
    plot->addWidget(cbSumIP, 2, 0);
    plot->addWidget(lblIPWindows, 2, 1);
    plot->addWidget(spnIPWindowIndex, 2, 2);
    panel->addWidget(BottomPanel);

    PropertyPages = named(new QTabWidget(PropertyPanel), "PropertyPages");
    panel->addWidget(PropertyPages, 1);

    // "Basic info", with the direction controls hidden.
    auto* basic = new QWidget;
    auto* b = new QGridLayout(basic);
    txtTitle = edit(basic, "txtTitle");
    txtSubtitle = edit(basic, "txtSubtitle");
    btnUpdateBasicInfo = named(new QPushButton(QStringLiteral("Update"), basic), "btnUpdateBasicInfo");
    b->addWidget(new QLabel(QStringLiteral("Title:")), 0, 0);
    b->addWidget(txtTitle, 1, 0, 1, 2);
    b->addWidget(new QLabel(QStringLiteral("Subtitle:")), 2, 0);
    b->addWidget(txtSubtitle, 3, 0, 1, 2);
    // The direction controls are hidden, yet fillInfoTabs fills them and applyInfoTabs reads them
    // back, so their values still pass between the axes and the tabs.
    auto* directions = new QWidget(basic);
    auto* d = new QGridLayout(directions);
    cboDirectionLeft = named(new QComboBox(directions), "cboDirectionLeft");
    cboDirectionRight = named(new QComboBox(directions), "cboDirectionRight");
    cboDirectionLeft->addItems(directionItems());
    cboDirectionRight->addItems(directionItems());
    txtDirectionTextSize = edit(directions, "txtDirectionTextSize");
    cbDirectionsVisible = named(new QCheckBox(QStringLiteral("Visible"), directions), "cbDirectionsVisible");
    d->addWidget(new QLabel(QStringLiteral("Directions:")), 0, 0);
    d->addWidget(new QLabel(QStringLiteral(" Cardinal")), 0, 1);
    d->addWidget(new QLabel(QStringLiteral("Left")), 1, 0);
    d->addWidget(cboDirectionLeft, 1, 1);
    d->addWidget(new QLabel(QStringLiteral("Right")), 2, 0);
    d->addWidget(cboDirectionRight, 2, 1);
    d->addWidget(new QLabel(QStringLiteral("Size")), 3, 0);
    d->addWidget(txtDirectionTextSize, 3, 1);
    d->addWidget(cbDirectionsVisible, 4, 1);
    directions->hide();
    b->addWidget(directions, 4, 0, 1, 2);
    b->addWidget(btnUpdateBasicInfo, 5, 1);
    b->setRowStretch(6, 1);
    PropertyPages->addTab(basic, QStringLiteral("Basic info"));

    // "Geometrical limits".
    auto* limits = new QWidget;
    auto* g = new QGridLayout(limits);
    XMinEdit = edit(limits, "XMinEdit");
    XMaxEdit = edit(limits, "XMaxEdit");
    YMinEdit = edit(limits, "YMinEdit");
    YMaxEdit = edit(limits, "YMaxEdit");
    // Toggling an Auto box recomputes and shows the limits for that axis (see applyAutoLimits).
    AutoXCheck = named(new QCheckBox(QStringLiteral("Auto"), limits), "AutoXCheck");
    AutoYCheck = named(new QCheckBox(QStringLiteral("Auto"), limits), "AutoYCheck");
    txtLabelIntervalX = edit(limits, "txtLabelIntervalX");
    txtLabelIntervalY = edit(limits, "txtLabelIntervalY");
    txtVerticalExaggeration = edit(limits, "txtVerticalExaggeration");
    txtGeometricalLabelSize = edit(limits, "txtGeometricalLabelSize");
    btnUpdateGeometricalLimits = named(new QPushButton(QStringLiteral("Update"), limits), "btnUpdateGeometricalLimits");
    g->addWidget(new QLabel(QStringLiteral("Min")), 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Max")), 0, 2);
    g->addWidget(new QLabel(QStringLiteral("X limits")), 1, 0);
    g->addWidget(XMinEdit, 1, 1);
    g->addWidget(XMaxEdit, 1, 2);
    g->addWidget(AutoXCheck, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Y limits")), 2, 0);
    g->addWidget(YMinEdit, 2, 1);
    g->addWidget(YMaxEdit, 2, 2);
    g->addWidget(AutoYCheck, 2, 3);
    g->addWidget(new QLabel(QStringLiteral("Label interval")), 3, 0, 1, 4);
    g->addWidget(txtLabelIntervalX, 4, 1);
    g->addWidget(txtLabelIntervalY, 4, 2);
    g->addWidget(new QLabel(QStringLiteral("Vertical exaggeration")), 5, 0, 1, 2);
    g->addWidget(txtVerticalExaggeration, 5, 2);
    g->addWidget(new QLabel(QStringLiteral("Label size")), 6, 0, 1, 2);
    g->addWidget(txtGeometricalLabelSize, 6, 2);
    g->addWidget(btnUpdateGeometricalLimits, 7, 2);
    g->setRowStretch(8, 1);
    PropertyPages->addTab(limits, QStringLiteral("Geometrical limits"));

    // "Values".
    auto* values = new QWidget;
    auto* v = new QVBoxLayout(values);
    auto* scaling = new QGroupBox(QStringLiteral("Value scaling"), values);
    auto* s = new QVBoxLayout(scaling);
    rbLinear = named(new QRadioButton(QStringLiteral("Linear scale"), scaling), "rbLinear");
    rbLogarithmic = named(new QRadioButton(QStringLiteral("Logarithmic scale"), scaling), "rbLogarithmic");
    // The logarithmic scale and max/min bounds are the initial choice; showOptions replaces both
    // from the option record.
    rbLogarithmic->setChecked(true);
    s->addWidget(rbLinear);
    s->addWidget(rbLogarithmic);
    v->addWidget(scaling);
    auto* bounds = new QGroupBox(QStringLiteral("Choosing bounds"), values);
    auto* bl = new QGridLayout(bounds);
    rbMaxMin = named(new QRadioButton(QStringLiteral("From max/min data"), bounds), "rbMaxMin");
    rbStdDev = named(new QRadioButton(QStringLiteral("From +/- standard dev."), bounds), "rbStdDev");
    rbMaxMinUserDef = named(new QRadioButton(QStringLiteral("User defined"), bounds), "rbMaxMinUserDef");
    rbMaxMin->setChecked(true);
    spnNoOfStdDev = named(new QSpinBox(bounds), "spnNoOfStdDev");
    spnNoOfStdDev->setRange(1, 10);
    spnNoOfStdDev->setValue(1);
    edtMinVal = edit(bounds, "edtMinVal");
    edtMaxVal = edit(bounds, "edtMaxVal");
    // The user-defined min/max edits are enabled only while that bounds choice is checked, which
    // updateBoundsControls maintains.
    edtMinVal->setEnabled(false);
    edtMaxVal->setEnabled(false);
    UpdateButton = named(new QPushButton(QStringLiteral("Update"), bounds), "UpdateButton");
    bl->addWidget(rbMaxMin, 0, 0, 1, 3);
    bl->addWidget(rbStdDev, 1, 0, 1, 3);
    bl->addWidget(spnNoOfStdDev, 2, 0);
    bl->addWidget(new QLabel(QStringLiteral("Std. deviations from mean")), 2, 1, 1, 2);
    bl->addWidget(rbMaxMinUserDef, 3, 0, 1, 3);
    bl->addWidget(new QLabel(QStringLiteral("Min")), 4, 0);
    bl->addWidget(edtMinVal, 4, 1, 1, 2);
    bl->addWidget(new QLabel(QStringLiteral("Max")), 5, 0);
    bl->addWidget(edtMaxVal, 5, 1, 1, 2);
    bl->addWidget(UpdateButton, 6, 2);
    v->addWidget(bounds);
    auto* legend = new QGroupBox(QStringLiteral("Legend"), values);
    auto* lg = new QHBoxLayout(legend);
    spnLegendDecimals = named(new QSpinBox(legend), "spnLegendDecimals");
    spnLegendDecimals->setRange(1, 10);
    spnLegendDecimals->setValue(2);
    lg->addWidget(new QLabel(QStringLiteral("Number of significant digits:")));
    lg->addWidget(spnLegendDecimals);
    v->addWidget(legend);
    v->addStretch(1);
    PropertyPages->addTab(values, QStringLiteral("Values"));

    // "Mesh".
    auto* mesh = new QWidget;
    auto* m = new QGridLayout(mesh);
    AntialiasCheck = named(new QCheckBox(QStringLiteral("Antialias"), mesh), "AntialiasCheck");
    AntialiasCheck->setChecked(true);
    DuplicateProcessingCombo = named(new QComboBox(mesh), "DuplicateProcessingCombo");
    // The item order matches the rules array in DuplicateProcessingComboChange: index 0 Ignore, 1
    // Mean, 2 Replace. Mean is preselected, like the diagrams' own duplicate rule.
    DuplicateProcessingCombo->addItems({QStringLiteral("Ignore"), QStringLiteral("Mean"), QStringLiteral("Replace")});
    DuplicateProcessingCombo->setCurrentIndex(1);
    m->addWidget(AntialiasCheck, 0, 0, 1, 2);
    m->addWidget(new QLabel(QStringLiteral("Duplicate processing")), 1, 0);
    m->addWidget(DuplicateProcessingCombo, 1, 1);
    m->setRowStretch(2, 1);
    PropertyPages->addTab(mesh, QStringLiteral("Mesh"));
    // The panel is as wide as its four tab captions (and its widest page) need, so none of them
    // hides behind the tab bar's scroll arrows; 257 pixels is the least.
    PropertyPages->tabBar()->setUsesScrollButtons(false);
    // Margin added to each width: twice the style's frame width plus 8. For example, a tab bar
    // hint of 230 with a frame width of 1 gives 240, below 257, so the panel stays 257 wide.
    const int frame = 2 * PropertyPages->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8;
    int needed = PropertyPages->tabBar()->sizeHint().width() + frame;
    for (int i = 0; i < PropertyPages->count(); ++i)
        needed = std::max(needed, PropertyPages->widget(i)->minimumSizeHint().width() + frame);
    PropertyPanel->setFixedWidth(std::max(257, needed));

    HideButton = named(new QPushButton(QStringLiteral("<<"), PropertyPanel), "HideButton");
    HideButton->hide();

    ExpandPanel = named(new QWidget(this), "ExpandPanel");
    ExpandPanel->setFixedWidth(18);
    auto* e = new QVBoxLayout(ExpandPanel);
    e->setContentsMargins(0, 0, 0, 0);
    ExpandButton = named(new QPushButton(QStringLiteral(">"), ExpandPanel), "ExpandButton");
    ExpandButton->setFixedWidth(18);
    e->addWidget(ExpandButton);
    e->addStretch(1);
    layout->addWidget(ExpandPanel);

    // Popped up at the clicked position of Image32 on its context-menu request.
    pmChartMenu = named(new QMenu(this), "pmChartMenu");
    miChartSettings = named(pmChartMenu->addAction(QStringLiteral("Chart settings")), "miChartSettings");
    miChartSettings->setVisible(false);
    miExportAsPNG = named(pmChartMenu->addAction(QStringLiteral("Export as PNG")), "miExportAsPNG");
    miCopyToClipboard = named(pmChartMenu->addAction(QStringLiteral("Copy to clipboard")), "miCopyToClipboard");
}

// Every handler runs inside guarded(), so a KXException or std::exception thrown while handling a
// signal becomes an error message instead of leaving the slot.
void TPseudoSectionToolBaseFrame::connectControls()
{
    // on() connects any signal to a parameterless member handler and drops the signal's arguments.
    const auto on = [this](auto* sender, auto signal, void (TPseudoSectionToolBaseFrame::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    // A radio button that is clicked again while checked changes nothing: only the one that
    // becomes checked switches the quantity.
    for (QRadioButton* r : {rdoPlotResistivity, rdoPlotIP})
        connect(r, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                guarded([this] { OnUserChangedDiagramType(); });
        });
    for (QRadioButton* r : {rbLinear, rbLogarithmic})
        connect(r, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                guarded([this] { scalingClick(); });
        });
    on(cbSumIP, &QCheckBox::toggled, &TPseudoSectionToolBaseFrame::cbSumIPClick);
    on(spnIPWindowIndex, &QSpinBox::valueChanged, &TPseudoSectionToolBaseFrame::spnIPWindowIndexChange);
    // These toggles are not filtered by state: each switch runs updateBoundsControls twice, once
    // for the button unchecked and once for the one checked, and each run only sets enabled
    // states.
    for (QRadioButton* r : {rbMaxMin, rbStdDev, rbMaxMinUserDef})
        on(r, &QRadioButton::toggled, &TPseudoSectionToolBaseFrame::updateBoundsControls);
    on(spnNoOfStdDev, &QSpinBox::valueChanged, &TPseudoSectionToolBaseFrame::updateBoundsControls);
    on(UpdateButton, &QPushButton::clicked, &TPseudoSectionToolBaseFrame::UpdateButtonClick);
    // Changing the number of significant digits rebuilds the iso levels and redraws, like the
    // Update button.
    on(spnLegendDecimals, &QSpinBox::valueChanged, &TPseudoSectionToolBaseFrame::UpdateButtonClick);
    on(btnUpdateBasicInfo, &QPushButton::clicked, &TPseudoSectionToolBaseFrame::btnUpdateInfoClick);
    // Both Update buttons apply every info tab, not only the page they sit on.
    on(btnUpdateGeometricalLimits, &QPushButton::clicked, &TPseudoSectionToolBaseFrame::btnUpdateInfoClick);
    on(AutoXCheck, &QCheckBox::toggled, &TPseudoSectionToolBaseFrame::_AutoXCheckClick);
    on(AutoYCheck, &QCheckBox::toggled, &TPseudoSectionToolBaseFrame::_AutoYCheckClick);
    on(AntialiasCheck, &QCheckBox::toggled, &TPseudoSectionToolBaseFrame::AntialiasCheckClick);
    on(DuplicateProcessingCombo, &QComboBox::currentIndexChanged, &TPseudoSectionToolBaseFrame::DuplicateProcessingComboChange);
    on(ExpandButton, &QPushButton::clicked, &TPseudoSectionToolBaseFrame::ExpandButtonClick);
    on(HideButton, &QPushButton::clicked, &TPseudoSectionToolBaseFrame::HideButtonClick);
    on(miExportAsPNG, &QAction::triggered, &TPseudoSectionToolBaseFrame::miExportAsPNGClick);
    on(miCopyToClipboard, &QAction::triggered, &TPseudoSectionToolBaseFrame::miCopyToClipboardClick);
    on(miChartSettings, &QAction::triggered, &TPseudoSectionToolBaseFrame::miChartSettingsClick);
    // A resized bitmap is announced to the device, which then fits the drawing to its extent and
    // renders again.
    connect(Image32, &TPseudoSectionImage::bitmapResized, this, [this] {
        guarded([this] {
            CadG32Device.BitmapResized();
            CadG32Device.ZoomExtent();
            CadG32Device.Render();
        });
    });
    connect(Image32, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmChartMenu->popup(Image32->mapToGlobal(pos)); });
}

// Sets every view, label, legend and mesh property the two diagrams share, before their
// quantity-specific values. The axis limits start reversed, min 1e300 above max -1e300;
// setAutoLimits or a loaded settings file replaces them for each diagram the constructor prepares.
void TPseudoSectionToolBaseFrame::applyViewDefaults(TCadSurfaceDiagram2D& diagram)
{
    TCadAxesRecord& a = diagram.Axes();
    a.SetAutoX(false);
    a.SetAutoY(false);
    a.SetMinX(1e300);
    a.SetMaxX(-1e300);
    a.SetMinY(1e300);
    a.SetMaxY(-1e300);
    a.SetTickDistanceX(10);
    a.SetTickDistanceY(1);
    a.SetTickSize(1);
    a.SetTickLabelDistance(2);
    a.SetTickLabelSize(3);
    a.SetTickLabelFormat(QStringLiteral("%g"));
    a.SetTicksTop(true);
    a.SetTicksBottom(false);
    a.SetTicksLeft(true);
    a.SetTicksRight(true);
    a.SetLabelX(QStringLiteral(" "));
    a.SetLabelY(QStringLiteral(" "));
    a.SetLabelUnitX(QStringLiteral("Distance [m]"));
    a.SetLabelUnitY(QStringLiteral("Focus depth [m]"));
    a.SetLabelSize(3);
    a.SetLabelUnitSize(3);
    a.SetLabelDistance(2);
    a.SetLabelDistanceX(8);
    a.SetLabelDistanceY(3);
    a.SetLabelUnitSpacing(0.5);
    a.SetLabelXVisible(true);
    a.SetLabelYVisible(true);
    a.SetLabelXJustify(tjRight);
    a.SetLabelYJustify(tjLeft);
    a.SetLabelXPosition(0);
    a.SetLabelYPosition(1);
    a.SetLabelUnitXVisible(true);
    a.SetLabelUnitYVisible(true);
    TCadDiagramRecord& g = diagram.Diagram();
    g.SetShowTriangles(false);
    g.SetTitle(QStringLiteral("Title"));
    g.SetTitleSize(5);
    g.SetSubTitle(QStringLiteral("Subtitle"));
    g.SetSubTitleSize(3.5);
    g.SetTitleSpacing(2);
    g.SetTitleDistance(15);
    g.SetShowLegend(true);
    g.SetLegendDistance(12);
    g.SetLegendHeight(5);
    g.SetLegendTextHeight(3);
    g.SetLegendTextDistance(1);
    g.SetLegendFormat(QStringLiteral("%g"));
    g.SetScaleX(2000);
    g.SetVerticalExaggeration(1);
    g.SetAutoScale(true);
    g.SetLegendSize(2);
    g.SetLegendLabel(QStringLiteral("LegendLabel"));
    g.SetLegendLabelDistance(2);
    g.SetLegendLabelPos(1);
    g.SetLegendLabelSize(2.5);
    TCadMeshRecord& m = diagram.Mesh();
    m.SetAutoLimits(true);
    m.SetMaxValue(1);
    m.SetMinValue(-1);
    m.SetMeshType(mtFilled);
    m.SetClipSurface(false);
    m.SetClipSurfaceType(scRemoveCrossing);
    m.SetAlignWithSurface(false);
    m.SetTriangleImplementation(tiInternal);
    m.SetDuplicateProcessing(tdMean);
}

void TPseudoSectionToolBaseFrame::setCaptionAndHint()
{
    // E.g. task 7 of a project named Line1 gives the caption "Line1 Task: 7 Pseudosection".
    setCaption(_project->name() + QStringLiteral(" Task: ") + QString::number(_task->taskid()) +
               QStringLiteral(" Pseudosection"));
    setHint(QStringLiteral("Pseudosection tip"));
}

// Resets all statistics and the per-window computed flags. count is clamped to 1 .. MaxIPWindows +
// 1, so slot 0 for the summed IP always exists; a count of 0 gives one slot.
void TPseudoSectionToolBaseFrame::initStats(int count)
{
    count = std::clamp(count, 1, MaxIPWindows + 1);
    _resistivityStats = TDiagramData{};
    _chargeabilityStats.assign(size_t(count), TDiagramData{});
    _chargeabilityStatsIsAssigned.assign(size_t(count), false);
}

// A KXException is shown with its message, any other std::exception with what() decoded from the
// local 8-bit encoding. Exceptions of other types are not caught here.
void TPseudoSectionToolBaseFrame::guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const KXException& e) {
        prompter().showMessage(e.message(), MessageKind::Error);
    } catch (const std::exception& e) {
        prompter().showMessage(QString::fromLocal8Bit(e.what()), MessageKind::Error);
    }
}

// ---- state -----------------------------------------------------------------------------------

int TPseudoSectionToolBaseFrame::ipWindowCount() const
{
    // 0 without a dataset; otherwise the dataset's count clamped to 0 .. MaxIPWindows, which keeps
    // every window index within the vectors sized by initStats.
    return _dataset ? std::clamp(_dataset->number_of_ip_values(), 0, MaxIPWindows) : 0;
}

// 0 stands for the summed IP. Otherwise the spinner value is clamped to 1 .. window count: with 5
// windows a value of 8 gives 5, and with no windows the result is 1.
int TPseudoSectionToolBaseFrame::chosenIPWindow() const
{
    if (cbSumIP->isChecked())
        return 0;
    return std::clamp(spnIPWindowIndex->value(), 1, std::max(1, ipWindowCount()));
}

// Null for an index outside the statistics vector, e.g. -1 or one past the last window.
const TDiagramData* TPseudoSectionToolBaseFrame::chargeabilityStats(int w) const
{
    return w >= 0 && size_t(w) < _chargeabilityStats.size() ? &_chargeabilityStats[size_t(w)] : nullptr;
}

// False both for an index out of range and for a window whose statistics were not computed yet.
bool TPseudoSectionToolBaseFrame::chargeabilityStatsIsAssigned(int w) const
{
    return w >= 0 && size_t(w) < _chargeabilityStatsIsAssigned.size() && _chargeabilityStatsIsAssigned[size_t(w)];
}

// Any quantity other than the two known names gets an empty file name, which loadSettingsFile and
// saveSettingsFile treat as nothing to do.
QString TPseudoSectionToolBaseFrame::settingsFile(const QString& quantity) const
{
    if (quantity == Resistivity)
        return _settingsFile[0];
    if (quantity == Chargeability)
        return _settingsFile[1];
    return {};
}

// Every quantity except Chargeability, including an empty one, maps to the resistivity options.
TLocalDiagramSettings& TPseudoSectionToolBaseFrame::optionsOf(const QString& quantity)
{
    return quantity == Chargeability ? _chargeabilityOptions : _resistivityOptions;
}

// Empty when neither quantity button is checked; storeOptions and showOptions then do nothing.
QString TPseudoSectionToolBaseFrame::currentQuantity() const
{
    if (rdoPlotResistivity->isChecked())
        return Resistivity;
    if (rdoPlotIP->isChecked())
        return Chargeability;
    return {};
}

// Returns a copy. For chargeability it uses the window the controls name; an index without a slot
// yields default-constructed statistics.
TDiagramData TPseudoSectionToolBaseFrame::currentStats() const
{
    if (rdoPlotResistivity->isChecked())
        return _resistivityStats;
    const TDiagramData* stats = chargeabilityStats(chosenIPWindow());
    return stats ? *stats : TDiagramData{};
}

// ---- points and statistics -------------------------------------------------------------------

void TPseudoSectionToolBaseFrame::loadResistivityPoints()
{
    // n is the smallest of the reported point count and the lengths of Rho and FocusPoint, so no
    // index runs past either vector; e.g. 120 points with 118 values use 118.
    const TTaskDataset& data = *_dataset;
    const int n = std::min<int>(data.number_of_datapoints(), int(std::min(data.Rho.size(), data.FocusPoint.size())));
    const std::vector<double> values(data.Rho.begin(), data.Rho.begin() + n);
    // Value statistics come from the values alone; the position bounds are widened point by point
    // below.
    computeStatistics(values, _resistivityStats);
    TCadSurfaceDiagram2D& diagram = CadSurfaceDiagram2DResistivity;
    diagram.Clear();
    TDiagramData& s = _resistivityStats;
    for (int i = 0; i < n; ++i) {
        // Depth is negated so deeper focus points plot lower: Z = 12.5 is drawn at y = -12.5. The
        // bounds use the unrounded coordinates, while AddPoint gets them through
        // RoundToDecimals(5, ...).
        const double x = data.FocusPoint[size_t(i)].X, y = -data.FocusPoint[size_t(i)].Z;
        diagram.AddPoint(RoundToDecimals(5, x), RoundToDecimals(5, y), values[size_t(i)]);
        s.xMin = std::min(s.xMin, x);
        s.xMax = std::max(s.xMax, x);
        s.yMin = std::min(s.yMin, y);
        s.yMax = std::max(s.yMax, y);
    }
}

// Values of one window for every point, or the summed IP when w is 0. The sum runs over windows 1
// to ipWindowCount() with the task's window lengths and is kept in _summarisedIP; nothing in this
// file clears _summarisedIPReady, so it is computed once per frame. A negative point count gives
// an empty vector.
std::vector<double> TPseudoSectionToolBaseFrame::chargeabilityValues(int w)
{
    const TTaskDataset& data = *_dataset;
    const int n = data.number_of_datapoints();
    if (w == 0) {
        if (!_summarisedIPReady) {
            // The window lengths are read once for every point (not once per point).
            const std::vector<double> lengths = _task->getTimeWindows();
            std::vector<double> values(size_t(std::max(n, 0)));
            for (int i = 0; i < n; ++i)
                values[size_t(i)] = SummarisedIP(data, i, 1, ipWindowCount(), lengths);
            _summarisedIP = std::move(values);
            _summarisedIPReady = true;
        }
        return _summarisedIP;
    }
    std::vector<double> values(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        values[size_t(i)] = data.IP.window(i, w);
    return values;
}

// Does nothing without IP windows. w is clamped to 0 .. window count (9 with 5 windows becomes 5).
// A window's statistics are computed only the first time it is loaded, while its points are
// re-added on every call.
void TPseudoSectionToolBaseFrame::loadChargeabilityPoints(TCadSurfaceDiagram2D& diagram, int w)
{
    if (ipWindowCount() == 0)
        return;
    w = std::clamp(w, 0, ipWindowCount());
    const std::vector<double> values = chargeabilityValues(w);
    TDiagramData& s = _chargeabilityStats[size_t(w)];
    if (!_chargeabilityStatsIsAssigned[size_t(w)]) {
        computeStatistics(values, s);
        _chargeabilityStatsIsAssigned[size_t(w)] = true;
    }
    // Clearing first keeps the points of a previously loaded window from mixing with this one.
    diagram.Clear();
    const TTaskDataset& data = *_dataset;
    // The count is also limited by FocusPoint, since the values have one entry per reported data
    // point.
    const int n = std::min<int>(int(values.size()), int(data.FocusPoint.size()));
    for (int i = 0; i < n; ++i) {
        const double x = data.FocusPoint[size_t(i)].X, y = -data.FocusPoint[size_t(i)].Z;
        diagram.AddPoint(RoundToDecimals(5, x), RoundToDecimals(5, y), values[size_t(i)]);
        s.xMin = std::min(s.xMin, x);
        s.xMax = std::max(s.xMax, x);
        s.yMin = std::min(s.yMin, y);
        s.yMax = std::max(s.yMax, y);
    }
    // Only the chargeability diagram records its loaded window; applyColourScale compares it with
    // chosenIPWindow() to decide whether to reload.
    if (&diagram == &CadSurfaceDiagram2DChargeability)
        _chargeabilityWindowLoaded = w;
}

// ---- colour scale ----------------------------------------------------------------------------

void TPseudoSectionToolBaseFrame::applyColourScale(TCadSurfaceDiagram2D& diagram, const QString& quantity)
{
    // Builds LevelCount iso levels from the chosen bounds and sets them, with the band palette, on
    // the diagram. Max/min uses the data range; standard deviation uses mean ± n·deviation, e.g.
    // mean 100, deviation 20 and n = 2 give 60 to 140, with the geometric pair on the logarithmic
    // scale; user defined reads the two edits.
    const int digits = spnLegendDecimals->value();
    TDiagramData stats;
    if (quantity == Chargeability) {
        if (ipWindowCount() == 0)
            return;
        const int w = chosenIPWindow();
        // The diagram must hold the window the controls name (a quantity switch may have chosen
        // another one than the last loaded).
        if (!chargeabilityStatsIsAssigned(w) ||
            (&diagram == &CadSurfaceDiagram2DChargeability && _chargeabilityWindowLoaded != w))
            loadChargeabilityPoints(diagram, w);
        // After the reload above, the slot for w is assigned; w is in range because chosenIPWindow
        // clamps it to the window count.
        stats = _chargeabilityStats[size_t(w)];
    } else if (quantity == Resistivity) {
        stats = _resistivityStats;
    } else {
        return;
    }

    double min = stats.Min, max = stats.Max;
    if (rbMaxMin->isChecked()) {
        if (currentQuantity() == Chargeability)
            min = 0;
    } else if (rbStdDev->isChecked()) {
        const int n = spnNoOfStdDev->value();
        if (rbLinear->isChecked()) {
            min = stats.Mean - n * stats.StdDev;
            max = stats.Mean + n * stats.StdDev;
        } else {
            min = stats.GeometricMean - n * stats.GeometricStdDev;
            max = stats.GeometricMean + n * stats.GeometricStdDev;
        }
    } else if (rbMaxMinUserDef->isChecked()) {
        const auto userMin = tryStrToFloat(edtMinVal->text());
        // The max edit is parsed only when the min edit parses. A bound that does not parse keeps
        // the data's value, and either failure gives one warning; e.g. a min of "abc" leaves both
        // bounds at the data range.
        const auto userMax = userMin ? tryStrToFloat(edtMaxVal->text()) : std::nullopt;
        if (userMin)
            min = *userMin;
        if (userMax)
            max = *userMax;
        if (!userMin || !userMax)
            prompter().showMessage(QStringLiteral("Value user defined min/max must be numeric"), MessageKind::Warning);
    }
    // Only the diagram shown puts its bounds into the edits (the other one is prepared unseen).
    if (&diagram == _currentDiagram) {
        edtMinVal->setText(floatToStr(min));
        edtMaxVal->setText(floatToStr(max));
    }

    // The last argument asks for logarithmic levels whenever the linear button is not checked.
    const auto levels = isoLevels(min, max, digits, !rbLinear->isChecked());
    diagram.Mesh().SetTriangleImplementation(tiInternal);
    TIsoLines* iso = diagram.IsoLines();
    iso->SetSize(LevelCount);
    iso->SetAutoUpdate(false);
    for (int i = 0; i < LevelCount; ++i)
        iso->SetIsoValue(i, levels[size_t(i)]);
    diagram.Mesh().SetClipSurface(false);
    diagram.Mesh().SetClipSurfaceType(scRemoveCrossing);
    // Palette entries start at index 1: band j takes entry j + 1, fully opaque.
    for (int j = 0; j < int(BandColours.size()); ++j) {
        const auto& c = BandColours[size_t(j)];
        CadG32Device.SetPaletteColor(j + 1, qRgba(c[0], c[1], c[2], 255));
    }
}

// ---- showing ---------------------------------------------------------------------------------

void TPseudoSectionToolBaseFrame::redraw()
{
    // Nothing is drawn before a diagram is current.
    if (!_currentDiagram)
        return;
    _currentDiagram->Execute();
    // The note is computed after Execute so it sees the new triangulation's element count; an
    // empty note hides the label.
    const QString note = nothingToContourNote(_currentDiagram->Triangle().MeshElementCount(), currentStats());
    lblNothingToContour->setText(note);
    lblNothingToContour->setVisible(!note.isEmpty());
    CadG32Device.ZoomExtent();
    CadG32Device.Render();
    // Shown after Render, so a triangulation warning raised during Execute appears once the
    // picture is on screen.
    showPendingMessage();
}

void TPseudoSectionToolBaseFrame::showPendingMessage()
{
    if (_pendingMessage.isEmpty())
        return;
    // The text is taken out before it is shown, so each warning is shown at most once.
    const QString text = std::exchange(_pendingMessage, QString());
    prompter().showMessage(text, MessageKind::Warning);
}

// Order matters: the diagram becomes current and is executed, the info tab edits (still holding
// the previous diagram's values) are written into it and then read back, and the colour scale and
// drawing follow. Title, limits and intervals edited on the tabs therefore carry over to the newly
// shown quantity.
void TPseudoSectionToolBaseFrame::showDiagram(TCadSurfaceDiagram2D& diagram, const QString& quantity)
{
    _currentDiagram = &diagram;
    diagram.Execute();
    try {
        applyInfoTabs();
    } catch (const KXException& e) {
        // The new quantity is shown all the same; the tabs then show its own settings.
        prompter().showMessage(e.message(), MessageKind::Warning);
    }
    fillInfoTabs();
    applyColourScale(diagram, quantity);
    redraw();
}

// Loads window w into the diagram and redraws it with the colour scale of the shown quantity.
void TPseudoSectionToolBaseFrame::showIPWindow(TCadSurfaceDiagram2D& diagram, int w)
{
    loadChargeabilityPoints(diagram, w);
    applyColourScale(diagram, currentQuantity());
    redraw();
}

// The options of the quantity being left are stored before the new one's are shown, because
// showOptions overwrites the same controls; switching to chargeability stores the resistivity
// scaling and bounds first.
void TPseudoSectionToolBaseFrame::OnUserChangedDiagramType()
{
    const bool resistivity = rdoPlotResistivity->isChecked();
    cbSumIP->setEnabled(!resistivity);
    storeOptions(resistivity ? Chargeability : Resistivity);
    const QString quantity = resistivity ? Resistivity : Chargeability;
    showOptions(quantity);
    showDiagram(resistivity ? CadSurfaceDiagram2DResistivity : CadSurfaceDiagram2DChargeability, quantity);
    // The window spinner is usable only for chargeability with summing off.
    const bool window = !cbSumIP->isChecked() && !resistivity;
    spnIPWindowIndex->setEnabled(window);
    lblIPWindows->setEnabled(window);
}

// Switching Sum IP reloads the chargeability diagram with window 0 or the spinner's window and
// shows it. Without IP windows only the enabled states change.
void TPseudoSectionToolBaseFrame::cbSumIPClick()
{
    const bool sum = cbSumIP->isChecked();
    spnIPWindowIndex->setEnabled(!sum);
    lblIPWindows->setEnabled(!sum);
    if (ipWindowCount() == 0)
        return;
    loadChargeabilityPoints(CadSurfaceDiagram2DChargeability, sum ? 0 : spnIPWindowIndex->value());
    showDiagram(CadSurfaceDiagram2DChargeability, Chargeability);
}

void TPseudoSectionToolBaseFrame::spnIPWindowIndexChange()
{
    // Values outside 1 .. window count are ignored. showOptions sets the spinner with its signals
    // blocked, so that path does not reach here.
    const int w = spnIPWindowIndex->value();
    if (w >= 1 && w <= ipWindowCount())
        showIPWindow(CadSurfaceDiagram2DChargeability, w);
}

// The other scaling button also toggles, but only the one becoming checked reaches here.
void TPseudoSectionToolBaseFrame::scalingClick()
{
    applyColourScale(*_currentDiagram, currentQuantity());
    redraw();
}

void TPseudoSectionToolBaseFrame::UpdateButtonClick()
{
    applyColourScale(*_currentDiagram, currentQuantity());
    redraw();
}

void TPseudoSectionToolBaseFrame::btnUpdateInfoClick()
{
    // checkLimitOrder may throw before anything is written; guarded() then reports it and no
    // redraw happens.
    applyInfoTabs();
    redraw();
}

// Copies the controls into the record of the given quantity; only the chargeability record keeps
// the Sum IP and window choices. BoundsOption is 0 for max/min, 1 for standard deviation and 2 for
// user defined, the codes showOptions reads back.
void TPseudoSectionToolBaseFrame::storeOptions(const QString& quantity)
{
    if (quantity != Resistivity && quantity != Chargeability)
        return;
    TLocalDiagramSettings& o = optionsOf(quantity);
    if (quantity == Chargeability) {
        o.DoSumIP = cbSumIP->isChecked();
        o.IPWindowIndex = spnIPWindowIndex->value();
    }
    o.NoOfStdDev = spnNoOfStdDev->value();
    if (rbLinear->isChecked())
        o.ValueScalingOption = 0;
    else if (rbLogarithmic->isChecked())
        o.ValueScalingOption = 1;
    if (rbMaxMin->isChecked()) {
        o.BoundsOption = 0;
    } else if (rbStdDev->isChecked()) {
        o.BoundsOption = 1;
    } else if (rbMaxMinUserDef->isChecked()) {
        o.BoundsOption = 2;
        // A bound that is no number keeps the value stored before.
        o.UserDefMin = tryStrToFloat(edtMinVal->text()).value_or(o.UserDefMin);
        o.UserDefMax = tryStrToFloat(edtMaxVal->text()).value_or(o.UserDefMax);
    }
    o.SignificantDigits = spnLegendDecimals->value();
}

// Copies a record into the controls with their signals blocked, so no redraw or reload runs
// midway. The bounds buttons are not blocked: their only handler is updateBoundsControls, which
// runs at the end anyway.
void TPseudoSectionToolBaseFrame::showOptions(const QString& quantity)
{
    if (quantity != Resistivity && quantity != Chargeability)
        return;
    const TLocalDiagramSettings& o = optionsOf(quantity);
    const QSignalBlocker b1(cbSumIP), b2(spnIPWindowIndex), b3(spnNoOfStdDev), b4(rbLinear), b5(rbLogarithmic),
        b6(spnLegendDecimals);
    if (quantity == Chargeability) {
        cbSumIP->setChecked(o.DoSumIP);
        spnIPWindowIndex->setValue(o.IPWindowIndex);
    }
    spnNoOfStdDev->setValue(o.NoOfStdDev);
    // Any ValueScalingOption other than 0 shows the logarithmic scale.
    if (o.ValueScalingOption == 0)
        rbLinear->setChecked(true);
    else
        rbLogarithmic->setChecked(true);
    // Unknown BoundsOption codes fall back to max/min.
    switch (o.BoundsOption) {
    case 1:
        rbStdDev->setChecked(true);
        break;
    case 2:
        rbMaxMinUserDef->setChecked(true);
        edtMinVal->setText(floatToStr(o.UserDefMin));
        edtMaxVal->setText(floatToStr(o.UserDefMax));
        UpdateButton->setEnabled(true);
        break;
    default:
        rbMaxMin->setChecked(true);
        break;
    }
    spnLegendDecimals->setValue(o.SignificantDigits);
    updateBoundsControls();
}

void TPseudoSectionToolBaseFrame::updateBoundsControls()
{
    // The user bounds edits follow the user-defined button, and the deviation spinner follows the
    // standard-deviation button.
    const bool user = rbMaxMinUserDef->isChecked();
    edtMinVal->setEnabled(user);
    edtMaxVal->setEnabled(user);
    spnNoOfStdDev->setEnabled(rbStdDev->isChecked());
}

// ---- info tabs -------------------------------------------------------------------------------

void TPseudoSectionToolBaseFrame::fillInfoTabs()
{
    // Copies the shown diagram's title, axis labels, limits, tick intervals, exaggeration and
    // label size into the edits, numbers through floatToStr.
    TCadSurfaceDiagram2D& d = *_currentDiagram;
    TCadAxesRecord& a = d.Axes();
    txtTitle->setText(d.Diagram().Title());
    txtSubtitle->setText(d.Diagram().SubTitle());
    cbDirectionsVisible->setChecked(a.LabelXVisible());
    // A label missing from the combo's items leaves that combo's selection as it was.
    cboDirectionLeft->setCurrentText(a.LabelX());
    cboDirectionRight->setCurrentText(a.LabelY());
    txtDirectionTextSize->setText(floatToStr(a.LabelSize()));
    AutoXCheck->setChecked(a.AutoX());
    AutoYCheck->setChecked(a.AutoY());
    XMaxEdit->setText(floatToStr(a.MaxX()));
    XMinEdit->setText(floatToStr(a.MinX()));
    YMaxEdit->setText(floatToStr(a.MaxY()));
    YMinEdit->setText(floatToStr(a.MinY()));
    txtLabelIntervalX->setText(floatToStr(a.TickDistanceX()));
    txtLabelIntervalY->setText(floatToStr(a.TickDistanceY()));
    txtVerticalExaggeration->setText(floatToStr(d.Diagram().VerticalExaggeration()));
    txtGeometricalLabelSize->setText(floatToStr(a.TickLabelSize()));
}

void TPseudoSectionToolBaseFrame::applyInfoTabs()
{
    // Reads every info tab edit back into the shown diagram, the same fields fillInfoTabs writes.
    TCadSurfaceDiagram2D& d = *_currentDiagram;
    TCadAxesRecord& a = d.Axes();
    const auto number = [](const QLineEdit* e) { return strToFloat(e->text()); };
    // Reversed limits are refused before anything is written.
    checkLimitOrder('X', XMinEdit->text(), XMaxEdit->text());
    checkLimitOrder('Y', YMinEdit->text(), YMaxEdit->text());
    d.Diagram().SetTitle(txtTitle->text());
    d.Diagram().SetSubTitle(txtSubtitle->text());
    a.SetLabelXVisible(cbDirectionsVisible->isChecked());
    a.SetLabelYVisible(cbDirectionsVisible->isChecked());
    // Left shows LabelX and Right LabelY, so they go back the same way (never swapped).
    a.SetLabelX(cboDirectionLeft->currentText());
    a.SetLabelY(cboDirectionRight->currentText());
    a.SetLabelSize(number(txtDirectionTextSize));
    a.SetMinX(number(XMinEdit));
    a.SetMinY(number(YMinEdit));
    a.SetMaxX(number(XMaxEdit));
    a.SetMaxY(number(YMaxEdit));
    // Tick intervals pass through checkedInterval before they are set.
    a.SetTickDistanceX(checkedInterval(number(txtLabelIntervalX)));
    a.SetTickDistanceY(checkedInterval(number(txtLabelIntervalY)));
    d.Diagram().SetVerticalExaggeration(number(txtVerticalExaggeration));
    a.SetTickLabelSize(number(txtGeometricalLabelSize));
}

// With the box checked the limits follow the data; either way the edits show the axis' limits.
void TPseudoSectionToolBaseFrame::applyAutoLimits(const QCheckBox* automaticBox, QLineEdit* minEdit, QLineEdit* maxEdit,
                                                   double (TCadAxesRecord::*minimum)() const,
                                                   double (TCadAxesRecord::*maximum)() const)
{
    // minimum and maximum are member-function pointers to the axis getters, so one method serves
    // both X and Y.
    TCadSurfaceDiagram2D& d = *_currentDiagram;
    const bool automatic = automaticBox->isChecked();
    // Automatic limits come from the shown quantity's statistics and the task's electrode spacing
    // in X.
    if (automatic)
        setAutoLimits(d.Axes(), currentStats(), _task->taskElectrodeSpaceing().X);
    minEdit->setEnabled(!automatic);
    maxEdit->setEnabled(!automatic);
    maxEdit->setText(floatToStr((d.Axes().*maximum)()));
    minEdit->setText(floatToStr((d.Axes().*minimum)()));
}

void TPseudoSectionToolBaseFrame::_AutoXCheckClick()
{
    applyAutoLimits(AutoXCheck, XMinEdit, XMaxEdit, &TCadAxesRecord::MinX, &TCadAxesRecord::MaxX);
}

void TPseudoSectionToolBaseFrame::_AutoYCheckClick()
{
    applyAutoLimits(AutoYCheck, YMinEdit, YMaxEdit, &TCadAxesRecord::MinY, &TCadAxesRecord::MaxY);
}

// ---- mesh, panel, picture --------------------------------------------------------------------

void TPseudoSectionToolBaseFrame::AntialiasCheckClick()
{
    // Only the device's antialiasing changes; the diagrams stay as they are and the section is
    // redrawn.
    CadG32Device.SetAntialias(AntialiasCheck->isChecked());
    redraw();
}

void TPseudoSectionToolBaseFrame::DuplicateProcessingComboChange()
{
    // Applied to the shown diagram only; the other diagram keeps its own rule. An index outside 0
    // to 2, e.g. -1 for an empty combo, changes nothing but still redraws.
    static constexpr TCadMeshDuplicateProcessing rules[] = {tdIgnore, tdMean, tdReplace};
    const int i = DuplicateProcessingCombo->currentIndex();
    if (i >= 0 && i < 3)
        _currentDiagram->Mesh().SetDuplicateProcessing(rules[i]);
    redraw();
}

void TPseudoSectionToolBaseFrame::ExpandButtonClick()
{
    // The button toggles the panel and reads "<" while the panel is hidden and ">" while it is
    // shown.
    if (PropertyPanel->isVisible()) {
        PropertyPanel->hide();
        ExpandButton->setText(QStringLiteral("<"));
    } else {
        PropertyPanel->show();
        ExpandButton->setText(QStringLiteral(">"));
    }
    FrameResize();
}

void TPseudoSectionToolBaseFrame::HideButtonClick()
{
    PropertyPanel->hide();
    ExpandPanel->show();
    FrameResize();
}

void TPseudoSectionToolBaseFrame::FrameResize()
{
    // The layout gives the picture its new size first; the picture then renders once.
    if (layout())
        layout()->activate();
    Image32->takeControlSize();
}

QImage TPseudoSectionToolBaseFrame::croppedPicture()
{
    // CropToContent trims the rendered bitmap; a null result is refused, so neither the export nor
    // the clipboard receives an empty image.
    const QImage picture = CropToContent(Image32->bitmap());
    if (picture.isNull())
        throw KXException(QStringLiteral("The picture is empty: there is nothing to export."));
    return picture;
}

void TPseudoSectionToolBaseFrame::miExportAsPNGClick()
{
    // The dialog knows the extension; an existing file under the final name is replaced only
    // when the user says so.
    const QString file = askSaveFilePath(QStringLiteral("Export as PNG"), QString(),
                                         QStringLiteral("Portable Network Graphics File|*.png"), QStringLiteral("png"));
    if (file.isEmpty())
        return;
    const QImage picture = croppedPicture();
    // The PNG is encoded in memory first, so a failed encoding throws before any file is touched;
    // writeFileAtomically then writes the bytes under the chosen name.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        throw KXException(QStringLiteral("The picture could not be converted to PNG."));
    writeFileAtomically(file, bytes);
}

void TPseudoSectionToolBaseFrame::miCopyToClipboardClick()
{
    // An empty picture throws from croppedPicture, and guarded() reports it.
    QGuiApplication::clipboard()->setImage(croppedPicture());
}

void TPseudoSectionToolBaseFrame::miChartSettingsClick()
{
    // The dialog edits the shown diagram; the section is redrawn only when the dialog is accepted.
    TfrmPseudoSectionSettings dialog(this, *_currentDiagram, _task);
    if (execSettingsDialog(dialog) == QDialog::Accepted)
        redraw();
}

// ---- settings files --------------------------------------------------------------------------

bool TPseudoSectionToolBaseFrame::loadSettingsFile(TCadSurfaceDiagram2D& diagram, const QString& quantity)
{
    // Returns false, keeping the defaults, when the name is empty, no file exists or the local
    // settings cannot be read. Otherwise the diagram's settings are loaded and the result says
    // whether its tick intervals are usable; on false the loaded values stay and the constructor
    // calls setAutoLimits.
    const QString file = settingsFile(quantity);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return false;
    const IniFile ini(file);
    if (!readLocalSettings(ini, quantity, optionsOf(quantity)))
        return false;
    diagram.LoadSettings(ini);
    // A file without usable label intervals gets the automatic limits.
    return validTicks(diagram);
}

void TPseudoSectionToolBaseFrame::saveSettingsFile(TCadSurfaceDiagram2D& diagram, const QString& quantity)
{
    const QString file = settingsFile(quantity);
    if (file.isEmpty())
        return;
    // The diagram's settings and the local options go into the same ini file, which updateFile
    // writes out.
    IniFile ini(file);
    diagram.SaveSettings(ini);
    writeLocalSettings(ini, quantity, optionsOf(quantity));
    ini.updateFile();
}

void TPseudoSectionToolBaseFrame::startClosing()
{
    // Runs once: later calls return at once, so the settings are saved a single time.
    if (_closed)
        return;
    _closed = true;
    // The shown quantity's controls are stored first so its saved record holds the latest edits;
    // the other quantity's record was stored when it was left.
    storeOptions(currentQuantity());
    const std::pair<TCadSurfaceDiagram2D*, QString> files[] = {{&CadSurfaceDiagram2DResistivity, Resistivity},
                                                               {&CadSurfaceDiagram2DChargeability, Chargeability}};
    // Each file is saved in its own try, so a failure on resistivity still lets chargeability be
    // saved. The message takes a KXException's message or any other exception's what().
    for (const auto& [diagram, quantity] : files) {
        try {
            saveSettingsFile(*diagram, quantity);
        } catch (const std::exception& e) {
            const QString reason = dynamic_cast<const KXException*>(&e) ? static_cast<const KXException&>(e).message()
                                                                         : QString::fromLocal8Bit(e.what());
            prompter().showMessage(QStringLiteral("The %1 settings of the pseudosection could not be saved: %2")
                                       .arg(quantity.toLower(), reason),
                                   MessageKind::Error);
        }
    }
}
