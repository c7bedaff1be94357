/*
 * Shows one task's dataset as a read-only grid, with a side panel of check boxes that hide columns
 * by data type and a context menu for culling, restoring, export and opening other views. The
 * constructor runs in a fixed order: check the project and task, build the widgets, load the
 * dataset, create the model, connect the boxes, set the starting box states, then register the
 * view. Culling writes active flags into the dataset's filter, and every other open view of the
 * same dataset is refreshed through a file-level registry. Ctrl+H, Ctrl+S and Ctrl+A are taken
 * from window shortcuts and turned into grid signals that drive the same handlers as the menu.
 */
#include "app/table/ViewInTableToolFrame.h"

#include "app/pseudosection/PseudoSectionToolFrame.h"
#include "app/table/ViewInTableModel.h"
#include "framework/DockableWindow.h"
#include "framework/DockableWindowControl.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalTask.h"
#include "common/KXException.h"
#include "core/model/MM_ProjectHandler.h"
#include "common/ProgressService.h"
#include "common/UserPrompter.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The keys the grid handles itself, and what they do.
enum class GridKey { None, Cull, Restore, SelectAll };

// Maps a key event to a grid action. Only Control on its own counts, so Ctrl+H gives Cull, while
// Ctrl+Shift+H or a plain H gives None.
GridKey gridKeyOf(const QKeyEvent* e)
{
    // Removing the keypad flag keeps it from spoiling the exact comparison below when the key
    // event carries that flag.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    // The comparison is exact, so any extra Shift, Alt or Meta returns None and leaves the key to
    // normal handling.
    if (mods != Qt::ControlModifier)
        return GridKey::None;
    switch (e->key()) {
    case Qt::Key_H: return GridKey::Cull;
    case Qt::Key_S: return GridKey::Restore;
    case Qt::Key_A: return GridKey::SelectAll;
    default: return GridKey::None;
    }
}

// Columns are sized from this many rows (and the header), not from every row of a large task.
constexpr int ColumnSizingRows = 200;

// The open table views: culling in one of them shows at once in the others of the same task.
std::vector<TViewInTableTool*>& openTableViews()
{
    // A function-local static is created on first use and shared by every view. It holds
    // non-owning pointers: the constructor adds an entry as its last step and the destructor
    // removes it.
    static std::vector<TViewInTableTool*> views;
    return views;
}

} // namespace

// ---- the grid ---------------------------------------------------------------------------------

TDataValuesGrid::TDataValuesGrid(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("gridDataValues"));
    // setSelectedPointsActive reads only the rows of the selection ranges, so selecting whole rows
    // matches what culling acts on.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(true);
    setAlternatingRowColors(false);
    // With this policy the grid emits customContextMenuRequested. buildControls connects that
    // signal so the menu state is refreshed and pmGridPopup is shown.
    setContextMenuPolicy(Qt::CustomContextMenu);
    QFont gridFont(QStringLiteral("Liberation Sans"));
    gridFont.setPixelSize(13);
    setFont(gridFont);
    QPalette p = palette();
    // The selection colour 15387318 (BGR) is light steel blue; the text stays readable on it.
    p.setColor(QPalette::Highlight, QColor(0xB6, 0xCA, 0xEA));
    p.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xB6, 0xCA, 0xEA));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    setPalette(p);
    horizontalHeader()->setDefaultSectionSize(64);
    horizontalHeader()->setSectionsClickable(true);
    // resizeColumnsToContents in fillTable honours this limit, so a task with many thousands of
    // points is not measured row by row.
    horizontalHeader()->setResizeContentsPrecision(ColumnSizingRows);
    verticalHeader()->setDefaultSectionSize(17);
    verticalHeader()->setMinimumSectionSize(12);
    // The rows carry no numbers. Their height is 17 px and they cannot be shrunk below 12 px.
    verticalHeader()->hide();
}

bool TDataValuesGrid::event(QEvent* event)
{
    // Claiming the keys here keeps them away from every shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride &&
        gridKeyOf(static_cast<QKeyEvent*>(event)) != GridKey::None) {
        // Accepting the ShortcutOverride makes Qt send the same key to this widget as an ordinary
        // KeyPress, where keyPressEvent turns it into a signal.
        event->accept();
        return true;
    }
    // All other events, including Control combinations not listed in gridKeyOf, take the normal
    // path, so window shortcuts on other keys still fire.
    return QTableView::event(event);
}

void TDataValuesGrid::keyPressEvent(QKeyEvent* event)
{
    // Each handled key emits exactly one signal and is accepted. Without this, Ctrl+A would run
    // QTableView's own select-all instead of going through selectAllRequested.
    switch (gridKeyOf(event)) {
    case GridKey::Cull: emit cullRequested(); break;
    case GridKey::Restore: emit restoreRequested(); break;
    case GridKey::SelectAll: emit selectAllRequested(); break;
    // The early return lets the base class decide whether unhandled keys are accepted.
    case GridKey::None: QTableView::keyPressEvent(event); return;
    }
    event->accept();
}

// ---- the view ---------------------------------------------------------------------------------

TViewInTableTool::TViewInTableTool(const TWindowBaseParams& params, std::shared_ptr<TInternalProject> project,
                                   int taskID, TDockableWindowControl* DockableWindowController,
                                   const TExportDialogState& exportDialogState)
    : TWindowToolBaseFrame(params),
      _project(std::move(project)),
      _taskIndex(taskID),
      _dockableWindowController(DockableWindowController),
      _windowBaseParams(params)
{
    // These checks run before any widget is built. A throw here, or in any later step, leaves
    // nothing in openTableViews, because registration comes last.
    if (!_project)
        throw KXException(QStringLiteral("No project to show"));
    const TInternalTaskArray& tasks = _project->tasks();
    // Both bounds are checked. With 3 tasks, taskID 3 throws with the message "List index out of
    // bounds (3)".
    if (taskID < 0 || taskID >= static_cast<int>(tasks.size()))
        throw KXException(QStringLiteral("List index out of bounds (%1)").arg(taskID));
    _task = tasks[static_cast<size_t>(taskID)];
    // miExportVisibleClick runs the dialog through this member rather than calling exec() itself,
    // so assigning another callable changes how the dialog is run.
    execExportDialog = [](TExportForm& form) { return form.exec(); };

    // The order is required. buildControls creates the grid and boxes, initTable sets _dataset,
    // and fillTable and every later step dereference _dataset and _model.
    buildControls();
    initTable();
    fillTable();
    // This state seeds the export dialog and is updated after each export.
    _exportDialogState = exportDialogState;

    // The boxes' handlers run on these programmatic changes too, as on the user's clicks.
    connectBoxes();
    // Every box starts checked (see addBox), so this always toggles, and its handler hides the IP
    // delay window column for every task.
    cbIpDelayWindow->setChecked(false);
    updateFilteredLabel();
    // Without IP data, the IP and IP delta boxes are disabled and cleared, which hides the IP and
    // Vip columns through their toggled handlers.
    if (!_dataset->hasIP) {
        cbIPdelta->setEnabled(false);
        cbIPdelta->setChecked(false);
        cbIpDelayWindow->setEnabled(false);
        cbIP->setEnabled(false);
        cbIP->setChecked(false);
    }
    // For isBHData, electrode X/Y, focus X/Y and channel are cleared while the Z boxes stay
    // checked, so cbElectrodeCoords and cbFocusCoords stay checked. Otherwise the log temperature
    // box is cleared and disabled.
    if (_dataset->isBHData) {
        cbElectrodesX->setChecked(false);
        cbElectrodesY->setChecked(false);
        cbFocusX->setChecked(false);
        cbFocusY->setChecked(false);
        cbChannel->setChecked(false);
    } else {
        cbLTemp->setChecked(false);
        cbLTemp->setEnabled(false);
    }
    // Brings the hidden columns in line with the final state of all boxes.
    applyColumnVisibility();
    // Registering last means a constructor that throws never leaves a pointer in the list.
    openTableViews().push_back(this);
}

TViewInTableTool::~TViewInTableTool()
{
    std::vector<TViewInTableTool*>& views = openTableViews();
    // Erase-remove drops every entry equal to this, so no other view sends flag changes to a
    // destroyed frame.
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    // The grid lets go of the model before the model (a child of this frame) goes.
    gridDataValues->setModel(nullptr);
}

// Each box starts checked and sits in its own row, indented by indent pixels. The parent's layout
// must be a QVBoxLayout, because the cast is unchecked.
QCheckBox* TViewInTableTool::addBox(QWidget* parent, const QString& objectName, const QString& caption, int indent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(objectName);
    box->setChecked(true);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(indent, 0, 0, 0);
    row->addWidget(box);
    static_cast<QVBoxLayout*>(parent->layout())->addLayout(row);
    return box;
}

void TViewInTableTool::buildControls()
{
    // The layout runs left to right: the grid with the filtered-count bar below it, a narrow
    // column holding the show/hide button, then the fixed-width "Show data" group.
    auto* mainLayout = new QHBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    gridDataValues = new TDataValuesGrid(this);
    left->addWidget(gridDataValues, 1);
    auto* bottom = new QFrame(this);
    bottom->setFrameShape(QFrame::StyledPanel);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(6, 3, 6, 3);
    lblFiltered = new QLabel(QStringLiteral("Filtered datapoints: "), bottom);
    lblFiltered->setObjectName(QStringLiteral("lblFiltered"));
    bottomLayout->addWidget(lblFiltered);
    bottomLayout->addStretch(1);
    left->addWidget(bottom);
    mainLayout->addLayout(left, 1);

    // The show/hide button stays visible while the "Show data" box is hidden.
    _showDataColumn = new QWidget(this);
    auto* buttonColumn = new QVBoxLayout(_showDataColumn);
    buttonColumn->setContentsMargins(2, 2, 2, 2);
    btnShowHide = new QPushButton(QStringLiteral(">"), _showDataColumn);
    btnShowHide->setObjectName(QStringLiteral("btnShowHide"));
    btnShowHide->setFixedSize(20, 20);
    buttonColumn->addWidget(btnShowHide);
    buttonColumn->addStretch(1);
    mainLayout->addWidget(_showDataColumn);

    grpShowData = new QGroupBox(QStringLiteral("Show data"), this);
    grpShowData->setObjectName(QStringLiteral("grpShowData"));
    grpShowData->setFixedWidth(179);
    auto* groupLayout = new QVBoxLayout(grpShowData);
    groupLayout->setContentsMargins(2, 2, 2, 2);
    scrollShowData = new QScrollArea(grpShowData);
    // The boxes widget is handed to the scroll area only after every box is added (see below), and
    // it follows the area's width. The list scrolls when the window is too short.
    scrollShowData->setWidgetResizable(true);
    scrollShowData->setFrameShape(QFrame::NoFrame);
    auto* boxes = new QWidget(scrollShowData);
    auto* boxLayout = new QVBoxLayout(boxes);
    boxLayout->setContentsMargins(4, 2, 4, 2);
    boxLayout->setSpacing(1);
    cbTime = addBox(boxes, QStringLiteral("cbTime"), QStringLiteral("Time"));
    cbMeasureID = addBox(boxes, QStringLiteral("cbMeasureID"), QStringLiteral("Measure ID"));
    cbDatapointID = addBox(boxes, QStringLiteral("cbDatapointID"), QStringLiteral("Datapoint ID"));
    cbChannel = addBox(boxes, QStringLiteral("cbChannel"), QStringLiteral("Channel"));
    cbElectrodeCoords = addBox(boxes, QStringLiteral("cbElectrodeCoords"), QStringLiteral("Electrode coords"));
    // The X, Y and Z of a point share one row, so that every box shows at the default window size.
    const auto axisRow = [boxes, boxLayout](const QString& prefix, QCheckBox*& x, QCheckBox*& y, QCheckBox*& z) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(16, 0, 0, 0);
        for (auto [box, axis] : {std::pair<QCheckBox**, const char*>{&x, "X"}, {&y, "Y"}, {&z, "Z"}}) {
            *box = new QCheckBox(QString::fromLatin1(axis), boxes);
            (*box)->setObjectName(prefix + QLatin1String(axis));
            (*box)->setChecked(true);
            row->addWidget(*box);
        }
        row->addStretch(1);
        boxLayout->addLayout(row);
    };
    // Each axis row is added right after its parent box, so it shows beneath that box.
    axisRow(QStringLiteral("cbElectrodes"), cbElectrodesX, cbElectrodesY, cbElectrodesZ);
    cbFocusCoords = addBox(boxes, QStringLiteral("cbFocusCoords"), QStringLiteral("Focus coords"));
    axisRow(QStringLiteral("cbFocus"), cbFocusX, cbFocusY, cbFocusZ);
    cbNote = addBox(boxes, QStringLiteral("cbNote"), QStringLiteral("Note"));
    cbCurrent = addBox(boxes, QStringLiteral("cbCurrent"), QStringLiteral("I (mA)"));
    cbVoltageOut = addBox(boxes, QStringLiteral("cbVoltageOut"), QStringLiteral("Uout (V)"));
    cbVoltageIn = addBox(boxes, QStringLiteral("cbVoltageIn"), QStringLiteral("U (V)"));
    cbResistance = addBox(boxes, QStringLiteral("cbResistance"), QStringLiteral("R (\u03A9)"));
    cbVariance = addBox(boxes, QStringLiteral("cbVariance"), QStringLiteral("Variance"));
    cbAppResistance = addBox(boxes, QStringLiteral("cbAppResistance"), QStringLiteral("Rho a (\u03A9m)"));
    cbCycles = addBox(boxes, QStringLiteral("cbCycles"), QStringLiteral("Cycles"));
    cbIpDelayWindow = addBox(boxes, QStringLiteral("cbIpDelayWindow"), QStringLiteral("IP delay window"));
    cbIP = addBox(boxes, QStringLiteral("cbIP"), QStringLiteral("IP (mV/V)"));
    cbIPdelta = addBox(boxes, QStringLiteral("cbIPdelta"), QStringLiteral("IP \u0394 U (mV)"));
    cbPInt = addBox(boxes, QStringLiteral("cbPInt"), QStringLiteral("P int (V)"));
    cbPExt = addBox(boxes, QStringLiteral("cbPExt"), QStringLiteral("P ext (V)"));
    cbTemp = addBox(boxes, QStringLiteral("cbTemp"), QStringLiteral("Temp int (C)"));
    cbLTemp = addBox(boxes, QStringLiteral("cbLTemp"), QStringLiteral("Temp log (C)"));
    cbLongLat = addBox(boxes, QStringLiteral("cbLongLat"), QStringLiteral("Longitude/Latitude"));
    boxLayout->addStretch(1);
    scrollShowData->setWidget(boxes);
    groupLayout->addWidget(scrollShowData);
    mainLayout->addWidget(grpShowData);

    pmGridPopup = new QMenu(this);
    pmGridPopup->setObjectName(QStringLiteral("pmGridPopup"));
    // Returns the new action so the caller can store it. An empty key sequence leaves the item
    // without a shortcut.
    auto addItem = [this](const QString& name, const QString& caption, const QKeySequence& keys) {
        QAction* a = pmGridPopup->addAction(caption);
        a->setObjectName(name);
        // Shown in the menu only: the grid handles the keys itself (see TDataValuesGrid).
        if (!keys.isEmpty()) {
            a->setShortcut(keys);
            a->setShortcutContext(Qt::WidgetShortcut);
        }
        return a;
    };
    miHidedatapoints = addItem(QStringLiteral("miHidedatapoints"), QStringLiteral("Filter datapoint(s)"),
                               QKeySequence(Qt::CTRL | Qt::Key_H));
    miShowdatapoints = addItem(QStringLiteral("miShowdatapoints"), QStringLiteral("Show datapoint(s)"),
                               QKeySequence(Qt::CTRL | Qt::Key_S));
    miSelectAll = addItem(QStringLiteral("miSelectAll"), QStringLiteral("Select all"), QKeySequence(Qt::CTRL | Qt::Key_A));
    miExportVisible = addItem(QStringLiteral("miExportVisible"), QStringLiteral("Export visible"), {});
    miViewPseudoSection = addItem(QStringLiteral("miViewPseudoSection"), QStringLiteral("View pseudo section"), {});
    miViewWaveform = addItem(QStringLiteral("miViewWaveform"), QStringLiteral("View full waveform for selected"), {});
    miViewIPCurve =
        addItem(QStringLiteral("miViewIPCurve"), QStringLiteral("View IP decay curve for selected datapoint"), {});
    miViewIPDecayForMeasureID = addItem(QStringLiteral("miViewIPDecayForMeasureID"),
                                        QStringLiteral("View IP decay curve for selected measurement"), {});
    // The pseudo-section item starts hidden, but its trigger is still connected below.
    miViewPseudoSection->setVisible(false);
    // The three view handlers are called through member-function pointers, each inside its own try
    // block. A std::exception from any of them becomes an error message.
    for (auto [action, handler] : {std::pair{miViewWaveform, &TViewInTableTool::miViewWaveformClick},
                                   std::pair{miViewIPCurve, &TViewInTableTool::miViewIPCurveClick},
                                   std::pair{miViewIPDecayForMeasureID, &TViewInTableTool::miViewIPDecayForMeasureIDClick}})
        connect(action, &QAction::triggered, this, [this, handler] {
            try {
                (this->*handler)();
            } catch (const std::exception& e) {
                prompter().showMessage(QString::fromStdString(e.what()), MessageKind::Error);
            }
        });

    connect(miHidedatapoints, &QAction::triggered, this, [this] { miHidedatapointsClick(); });
    connect(miShowdatapoints, &QAction::triggered, this, [this] { miShowdatapointsClick(); });
    connect(miSelectAll, &QAction::triggered, this, [this] { miSelectAllClick(); });
    connect(miExportVisible, &QAction::triggered, this, [this] {
        // No exception may leave through the event loop: a failed export is reported here.
        try {
            miExportVisibleClick();
        } catch (const std::exception& e) {
            prompter().showMessage(QString::fromStdString(e.what()), MessageKind::Error);
        }
    });
    connect(miViewPseudoSection, &QAction::triggered, this, [this] {
        try {
            miViewPseudoSectionClick();
        } catch (const std::exception& e) {
            // A KXException shows its own message(). Any other exception shows what() decoded in
            // the local 8-bit encoding, while the other handlers decode it as UTF-8.
            const auto* kx = dynamic_cast<const KXException*>(&e);
            prompter().showMessage(kx ? kx->message() : QString::fromLocal8Bit(e.what()), MessageKind::Error);
        }
    });
    // The grid's key signals go to the same handlers as the menu items, so Ctrl+H and "Filter
    // datapoint(s)" behave the same.
    connect(gridDataValues, &TDataValuesGrid::cullRequested, this, [this] { miHidedatapointsClick(); });
    connect(gridDataValues, &TDataValuesGrid::restoreRequested, this, [this] { miShowdatapointsClick(); });
    connect(gridDataValues, &TDataValuesGrid::selectAllRequested, this, [this] { miSelectAllClick(); });
    connect(gridDataValues, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Enabled states are refreshed first, then the menu opens at the click point, mapped from
        // viewport coordinates to screen coordinates.
        gridDataValuesContextPopup();
        pmGridPopup->popup(gridDataValues->viewport()->mapToGlobal(pos));
    });
    connect(btnShowHide, &QPushButton::clicked, this, [this] { btnShowHideClick(); });
}

void TViewInTableTool::connectBoxes()
{
    // Plain boxes only re-apply column visibility. The two group boxes pass their state down to
    // their axis boxes, and the axis boxes can clear their group box. Unchecking cbElectrodeCoords
    // toggles X, Y and Z, and each toggle runs electrodeAxisClick. That finds the group already
    // unchecked, so nothing is re-toggled.
    const auto visual = [this] { applyColumnVisibility(); };
    for (QCheckBox* box : {cbTime, cbMeasureID, cbDatapointID, cbChannel, cbNote, cbCurrent, cbVoltageOut, cbVoltageIn,
                           cbResistance, cbVariance, cbAppResistance, cbCycles, cbIpDelayWindow, cbIP, cbIPdelta, cbPInt,
                           cbPExt, cbTemp, cbLTemp, cbLongLat})
        connect(box, &QCheckBox::toggled, this, visual);
    connect(cbElectrodeCoords, &QCheckBox::toggled, this, [this] { cbElectrodeCoordsClick(); });
    connect(cbFocusCoords, &QCheckBox::toggled, this, [this] { cbFocusCoordsClick(); });
    for (QCheckBox* box : {cbElectrodesX, cbElectrodesY, cbElectrodesZ})
        connect(box, &QCheckBox::toggled, this, [this] { electrodeAxisClick(); });
    for (QCheckBox* box : {cbFocusX, cbFocusY, cbFocusZ})
        connect(box, &QCheckBox::toggled, this, [this] { focusAxisClick(); });

    // Clicking a header sorts the grid by that column (the filter's order stays as it is).
    QHeaderView* header = gridDataValues->horizontalHeader();
    // Section -1 means no column is sorted at the start, so the grid first shows the filter's
    // order, matching the model's meaning of sort(-1).
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
    // A click flips the indicator (ascending first, then alternating on the same column).
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int section, Qt::SortOrder order) { _model->sort(section, order); });
}

void TViewInTableTool::initTable()
{
    // The caption is the project name and the task number counted from 1; project "P" with task
    // index 0 gives "P Task:1 Table".
    setCaption(_project->name() + QStringLiteral(" Task:") + QString::number(_taskIndex + 1) + QStringLiteral(" ") +
               QStringLiteral("Table"));
    setHint(_task->name());
    _dataset = _task->getDataset();
    // A null dataset throws here, so fillTable and the constructor's later steps never run without
    // data.
    if (!_dataset)
        throw KXException(QStringLiteral("The data of task ") + _task->name() + QStringLiteral(" could not be loaded"));
    // Negative values are shown too: the positive-only switch of the task's filter goes off.
    _dataset->filter.appendDisableDatatypes({PositiveOnlyFlag});
}

void TViewInTableTool::fillTable()
{
    TTaskDataset& d = *_dataset;
    // The disabled data types are pushed into the filter before the enabled ones are read, so the
    // positive-only switch added in initTable takes effect.
    d.initDisabledDatatypesToFilter(d.filter);
    const TIntegerArray types = d.filter.getEnableDatatypes();

    ProgressService* progress = _windowBaseParams.statusbarController;
    // Without a status bar controller no progress is shown, and progressId stays -1 unused.
    const int progressId =
        progress ? progress->progressBarInitProcess(static_cast<int>(types.size()), QStringLiteral("Loading to table ..."))
                 : -1;
    // The grid reads the dataset itself, so filling is taking the columns and the row order;
    // the progress still moves per data type as the user is used to.
    if (!_model) {
        // The model is created once and owned by this frame. Later calls only refill it, so the
        // grid keeps the same model and selection model.
        _model = new TDatasetTableModel(_dataset, this);
        _model->fill();
        gridDataValues->setModel(_model);
    } else {
        _model->fill();
    }
    if (progress) {
        // Each enabled type moves the bar by 1, except IP and Vip, which move it by 2.
        for (int type : types)
            progress->progessBarStepProcess(progressId, type == DataType::IP || type == DataType::Vip ? 2 : 1);
    }
    // Sizing to contents comes first, because fitHeaderTitles only widens sections that are
    // narrower than their title needs.
    gridDataValues->resizeColumnsToContents();
    fitHeaderTitles();
    if (progress)
        progress->statusBarShowText(QStringLiteral("Done"));
}

// The width needed is the title width plus the arrow room (mark size plus two margins) plus two
// margins. A 40 px title with margin 4 and mark size 8 needs 40 + 16 + 8 = 64 px. Wider sections
// are left as they are.
void TViewInTableTool::fitHeaderTitles()
{
    // The sort arrow is drawn at the end of the sorted column's title: each column keeps room for
    // its whole title beside the arrow.
    QHeaderView* header = gridDataValues->horizontalHeader();
    const QStyle* style = header->style();
    const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int arrow = style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + 2 * margin;
    const QFontMetrics metrics = header->fontMetrics();
    for (int c = 0; c < header->count(); ++c) {
        const QString title = _model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const int needed = metrics.horizontalAdvance(title) + arrow + 2 * margin;
        if (header->sectionSize(c) < needed)
            header->resizeSection(c, needed);
    }
}

int TViewInTableTool::columnOfDatatype(int dataType, int window) const
{
    // Returns -1 before the model exists, just as for a type the grid has no column for.
    return _model ? _model->columnOf(dataType, window) : -1;
}

// Maps a box to the data types whose columns it hides. Each electrode axis covers all four
// electrodes A, B, M and N, and Longitude/Latitude covers two types. cbElectrodeCoords and
// cbFocusCoords, like any unknown box, return an empty list, because they act only through their
// axis boxes.
std::vector<int> TViewInTableTool::datatypesOfBox(const QCheckBox* box) const
{
    using namespace DataType;
    if (box == cbTime) return {Time};
    if (box == cbMeasureID) return {MeasID};
    if (box == cbDatapointID) return {DPID};
    if (box == cbChannel) return {Channel};
    if (box == cbElectrodesX) return {AX, BX, MX, NX};
    if (box == cbElectrodesY) return {AY, BY, MY, NY};
    if (box == cbElectrodesZ) return {AZ, BZ, MZ, NZ};
    if (box == cbFocusX) return {FX};
    if (box == cbFocusY) return {FY};
    if (box == cbFocusZ) return {FZ};
    if (box == cbNote) return {Note};
    if (box == cbCurrent) return {Current};
    if (box == cbVoltageOut) return {Vout};
    if (box == cbVoltageIn) return {Vr};
    if (box == cbResistance) return {R};
    if (box == cbVariance) return {VarCoef};
    if (box == cbAppResistance) return {Rho};
    if (box == cbCycles) return {Cycles};
    if (box == cbIpDelayWindow) return {IPDelayWindow};
    if (box == cbIP) return {IP};
    if (box == cbIPdelta) return {Vip};
    if (box == cbPInt) return {Pint};
    if (box == cbPExt) return {Pext};
    if (box == cbTemp) return {Temp};
    if (box == cbLTemp) return {LTemp};
    if (box == cbLongLat) return {Latitude, Longitude};
    return {};
}

void TViewInTableTool::applyColumnVisibility()
{
    // The boxes connected in connectBoxes can toggle before the model exists, and nothing is
    // hidden then.
    if (!_model)
        return;
    // Each column is hidden by the data type it shows, so a task without current or transmitter
    // voltage columns still hides exactly the columns of the cleared boxes.
    std::vector<bool> shown(DataType::Count, true);
    for (QCheckBox* box : {cbTime, cbMeasureID, cbDatapointID, cbChannel, cbElectrodesX, cbElectrodesY, cbElectrodesZ,
                           cbFocusX, cbFocusY, cbFocusZ, cbNote, cbCurrent, cbVoltageOut, cbVoltageIn, cbResistance,
                           cbVariance, cbAppResistance, cbCycles, cbIpDelayWindow, cbIP, cbIPdelta, cbPInt, cbPExt,
                           cbTemp, cbLTemp, cbLongLat})
        for (int type : datatypesOfBox(box))
            shown[static_cast<size_t>(type)] = box->isChecked();
    const std::vector<TTableColumn>& columns = _model->columns();
    // Each column's dataType must be below DataType::Count to index the flags.
    for (size_t c = 0; c < columns.size(); ++c)
        gridDataValues->setColumnHidden(static_cast<int>(c), !shown[static_cast<size_t>(columns[c].dataType)]);
}

void TViewInTableTool::cbElectrodeCoordsClick()
{
    // Copies the group box's state to its three axis boxes. Each setChecked that changes a box
    // fires electrodeAxisClick.
    const bool on = cbElectrodeCoords->isChecked();
    for (QCheckBox* box : {cbElectrodesX, cbElectrodesY, cbElectrodesZ})
        box->setChecked(on);
    applyColumnVisibility();
}

void TViewInTableTool::cbFocusCoordsClick()
{
    const bool on = cbFocusCoords->isChecked();
    for (QCheckBox* box : {cbFocusX, cbFocusY, cbFocusZ})
        box->setChecked(on);
    applyColumnVisibility();
}

void TViewInTableTool::electrodeAxisClick()
{
    // The group box is cleared only when all three axes are off. Checking an axis again does not
    // re-check the group: with X, Y and Z all cleared the group goes off, and re-checking Y leaves
    // it off.
    if (cbElectrodeCoords->isChecked() && !cbElectrodesX->isChecked() && !cbElectrodesY->isChecked() &&
        !cbElectrodesZ->isChecked())
        cbElectrodeCoords->setChecked(false);
    applyColumnVisibility();
}

void TViewInTableTool::focusAxisClick()
{
    // Uses the same rule as for the electrodes: the focus group goes off only when X, Y and Z are
    // all cleared.
    if (cbFocusCoords->isChecked() && !cbFocusX->isChecked() && !cbFocusY->isChecked() && !cbFocusZ->isChecked())
        cbFocusCoords->setChecked(false);
    applyColumnVisibility();
}

void TViewInTableTool::btnShowHideClick()
{
    // The arrow text shows the direction the panel will move on the next click: ">" while the
    // group is shown, "<" while it is hidden.
    if (grpShowData->isVisible()) {
        grpShowData->hide();
        btnShowHide->setText(QStringLiteral("<"));
    } else {
        grpShowData->show();
        btnShowHide->setText(QStringLiteral(">"));
    }
}

void TViewInTableTool::updateFilteredLabel()
{
    // The hidden count is the total minus the unfiltered points. With 500 points, 480 of them
    // unfiltered, the label reads "Filtered datapoints: 20 of 500".
    const int n = _dataset->number_of_datapoints();
    lblFiltered->setText(QStringLiteral("Filtered datapoints: ") +
                         QString::number(n - _dataset->getNumberOfUnfilteredDataPoints()) + QStringLiteral(" of ") +
                         QString::number(n));
}

void TViewInTableTool::setSelectedPointsActive(bool active)
{
    QItemSelectionModel* selection = gridDataValues->selectionModel();
    // Grid rows are mapped to dataset rows through the model, so on a sorted grid the right points
    // still change.
    if (!selection || !_model)
        return;
    if (!selection->hasSelection()) {
        // With nothing selected, the user is told and no flag or label changes.
        prompter().showMessage(QStringLiteral("No data point is selected. Select the rows to filter or show first."));
        return;
    }
    // Exactly the selected rows, range by range: rows between two selected blocks are left alone.
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& range : selection->selection())
        ranges.emplace_back(range.top(), range.bottom());
    // Ranges are sorted by top, and lastDone clips overlaps so each row is set and reported once.
    // For example, (2,5) then (4,8) become (2,5) and (6,8). A range lying inside an earlier one
    // ends with top greater than bottom and is skipped.
    std::sort(ranges.begin(), ranges.end());
    int lastDone = -1;
    for (auto [top, bottom] : ranges) {
        top = std::max(top, lastDone + 1);
        for (int row = top; row <= bottom; ++row) {
            const int point = _model->datasetRow(row);
            if (point >= 0)
                _dataset->filter.setPointIsActive(point, active);
        }
        if (top <= bottom)
            _model->rowsStateChanged(top, bottom);
        lastDone = std::max(lastDone, bottom);
    }
    // The label is updated from the filter that was just changed, before the other views are told.
    updateFilteredLabel();
    // The filter is the task's: every other view of it shows the new flags too.
    for (TViewInTableTool* other : openTableViews())
        if (other != this && other->_dataset == _dataset)
            other->activeFlagsChanged();
}

void TViewInTableTool::activeFlagsChanged()
{
    if (_model)
        _model->rowsStateChanged(0, _model->rowCount() - 1);
    updateFilteredLabel();
}

void TViewInTableTool::miHidedatapointsClick()
{
    setSelectedPointsActive(false);
}

void TViewInTableTool::miShowdatapointsClick()
{
    setSelectedPointsActive(true);
}

void TViewInTableTool::miSelectAllClick()
{
    // Selects every grid row, so a following cull or restore covers all shown points.
    gridDataValues->selectAll();
}

void TViewInTableTool::gridDataValuesContextPopup()
{
    // The full-waveform view needs the project's raw data.
    miViewWaveform->setEnabled(_project && _project->hasRawData());
}

void TViewInTableTool::miExportVisibleClick()
{
    TProjectHandler* handler = _windowBaseParams.projectHandler;
    // The exception is caught by the lambda connected in buildControls and shown as an error.
    if (!handler)
        throw KXException(QStringLiteral("No project handler to export with"));
    // The dialog works on the task's own dataset: its filter, with this view's culling, decides
    // which points the file gets.
    TExportForm form(this, *handler, _project->name(), _task, _project->getPath());
    form.setState(_exportDialogState);
    // However the dialog closes (or fails), its choices stay this view's for the next export.
    struct KeepState {
        TExportForm& form;
        TExportDialogState& state;
        // The form is declared before keep, so keep is destroyed first while the form still
        // exists. Its destructor runs on a normal return and during unwinding from
        // execExportDialog alike.
        ~KeepState() { state = form.getState(); }
    } keep{form, _exportDialogState};
    execExportDialog(form);
}

void TViewInTableTool::miViewPseudoSectionClick()
{
    // Without a controller there is nowhere to dock the new view, so nothing happens.
    if (!_dockableWindowController)
        return;
    // The frame is held by the unique_ptr until it is handed to the host window, which is then
    // added as a page of the controller. Exceptions reach the handler connected in buildControls.
    auto frame = std::make_unique<TPseudoSectionToolBaseFrame>(_windowBaseParams, _project, _task);
    auto* host = new TfDockableWindow(frame.release(), _dockableWindowController);
    _dockableWindowController->addPage(host);
}
