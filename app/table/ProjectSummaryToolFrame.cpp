/*
 * Shows one row per task of a project in a read-only table that selects whole rows, one at a time,
 * with the "Name" column stretched over whatever width the other columns leave. The constructor
 * builds and styles the grid, then initView sets the caption and columns, then fillGrid reads the
 * project's summary and writes the cells, moving a status-bar progress bar when a status bar
 * service is present. The grid's resize events, caught by eventFilter, size the Name column again,
 * because its width depends on the grid's real width. A missing project or a failed summary read
 * raises out of the constructor.
 */
#include "app/table/ProjectSummaryToolFrame.h"

#include "core/export/ExportText.h"
#include "common/FloatText.h"
#include "core/model/InternalProject.h"
#include "common/KXException.h"
#include "common/ProgressService.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

TProjectSummaryFrame::TProjectSummaryFrame(const TWindowBaseParams& params, std::shared_ptr<TInternalProject> project,
                                           TMenuController* /*popupController*/)
    : TWindowToolBaseFrame(params), _project(std::move(project))
{
    // Checked first because initView and fillGrid both dereference _project.
    if (!_project)
        throw KXException(QStringLiteral("No project to show"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    gridTasks = new QTableWidget(this);
    gridTasks->setObjectName(QStringLiteral("gridTasks"));
    gridTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridTasks->setSelectionMode(QAbstractItemView::SingleSelection);
    gridTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridTasks->setWordWrap(true);
    gridTasks->verticalHeader()->hide();
    gridTasks->verticalHeader()->setDefaultSectionSize(17);
    // Rows grow to fit wrapped names; 17 is only their starting height.
    gridTasks->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    gridTasks->horizontalHeader()->setDefaultSectionSize(64);
    gridTasks->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    QPalette p = gridTasks->palette();
    // Selection colour 15387318 (BGR) with black text.
    p.setColor(QPalette::Highlight, QColor(0xB6, 0xCA, 0xEA));
    // The Inactive group gets the same colour so the selected row looks the same when the grid
    // loses focus.
    p.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xB6, 0xCA, 0xEA));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    gridTasks->setPalette(p);
    layout->addWidget(gridTasks);
    // Routes the grid's own events, its resizes among them, through eventFilter.
    gridTasks->installEventFilter(this);

    // The columns must be set up before fillGrid writes cells into them.
    initView();
    fillGrid();
}

void TProjectSummaryFrame::initView()
{
    setCaption(_project->name() + QStringLiteral(" ") + QStringLiteral("Project summary"));
    setHint(_project->name());
    initGridColumns();
}

void TProjectSummaryFrame::initGridColumns()
{
    gridTasks->setColumnCount(ColumnCount);
    gridTasks->setHorizontalHeaderLabels({QStringLiteral("No"), QStringLiteral("Name"), QStringLiteral("Date & Time"),
                                          QStringLiteral("X spac."), QStringLiteral("Y spac."), QStringLiteral("Z spac."),
                                          QStringLiteral("No of data"), QStringLiteral("Mode")});
    // Column 1 ("Name") is skipped: its entry in ColumnWidths is 0, and sizeNameColumn sets its
    // width.
    for (int c = 0; c < ColumnCount; ++c)
        if (c != 1)
            gridTasks->setColumnWidth(c, ColumnWidths[c]);
    sizeNameColumn();
}

void TProjectSummaryFrame::sizeNameColumn()
{
    // The grid's width is only real once the view has been laid out, so this runs again on resize.
    int others = 0;
    for (int c = 0; c < ColumnCount; ++c)
        if (c != 1)
            others += ColumnWidths[c];
    // Example: the other columns add up to 25+140+60+60+60+80+80 = 505, so an 800-pixel grid gives
    // Name 800-505-37 = 258; a 500-pixel grid would give -42, which is raised to MinimumNameWidth
    // (64).
    gridTasks->setColumnWidth(1, std::max(MinimumNameWidth, gridTasks->width() - others - NameMargin));
}

bool TProjectSummaryFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == gridTasks && event->type() == QEvent::Resize)
        sizeNameColumn();
    // The event is always passed on to the base filter, so handling the resize never consumes it.
    return TWindowToolBaseFrame::eventFilter(watched, event);
}

void TProjectSummaryFrame::fillGrid()
{
    // May be null; every progress call below checks it, so the grid still fills without a status
    // bar.
    ProgressService* progress = statusbarController;
    const int progressId =
        progress ? progress->progressBarInitProcess(100, QStringLiteral("Reading project information from database ..."))
                 : -1;
    TProjectSummary summary;
    try {
        // Whatever this raises is rethrown and leaves through the constructor, with the grid still
        // empty.
        summary = _project->getSummary();
    } catch (...) {
        // The failure is reported by the command that opens the view; the status bar must not
        // go on saying the project is being read.
        if (progress)
            progress->statusBarShowText(QString());
        throw;
    }
    if (progress)
        progress->progressBarShowPercent(progressId, 50, QStringLiteral("Populate grid ..."));

    // The row count comes from taskid; the other summary vectors are read with the same index, so
    // they must be at least as long.
    const int tasks = static_cast<int>(summary.taskid.size());
    gridTasks->setRowCount(tasks);
    if (tasks > 0) {
        // Integer division spreads the remaining 50 % over the rows: 10 tasks step 5 each and
        // reach 100, while 3 tasks step 16 each and stop at 98.
        const int step = 50 / tasks;
        auto cell = [this](int row, int column, const QString& text) {
            auto* item = new QTableWidgetItem(text);
            // Only enabled and selectable, so no cell can be edited even apart from
            // NoEditTriggers.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            gridTasks->setItem(row, column, item);
            return item;
        };
        for (int i = 0; i < tasks; ++i) {
            const auto k = static_cast<size_t>(i);
            // The number column is drawn as the grid's fixed column.
            QTableWidgetItem* no = cell(i, 0, QString::number(summary.taskid[k]));
            no->setBackground(gridTasks->palette().button());
            cell(i, 1, summary.taskName[k]);
            cell(i, 2, ExportText::dateTimeText(summary.taskTime[k]));
            cell(i, 3, floatToStr(summary.taskSpacing[k].X));
            cell(i, 4, floatToStr(summary.taskSpacing[k].Y));
            cell(i, 5, floatToStr(summary.taskSpacing[k].Z));
            cell(i, 6, QString::number(summary.taskNValues[k]));
            cell(i, 7, summary.taskMode[k]);
            // With more than 50 tasks the step is 0 and the bar stays at 50 %.
            if (progress && step > 0)
                progress->progessBarStepProcess(progressId, step);
        }
    }
    if (progress)
        progress->statusBarShowText(QStringLiteral("Showing project summary"));
}
