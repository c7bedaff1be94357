// Project summary view: one row per task of a project with its time, spacing, data count and mode.
#pragma once

#include "framework/WindowToolBase.h"

#include <memory>

class QTableWidget;
class TInternalProject;
class TMenuController;

class TProjectSummaryFrame : public TWindowToolBaseFrame {
    Q_OBJECT
public:
    // popupController: accepted for the explorer's sake; the grid has no popup menu. The project's
    // summary is read from the database on first use (the project keeps it); a failure raises.
    TProjectSummaryFrame(const TWindowBaseParams& params, std::shared_ptr<TInternalProject> project,
                         TMenuController* popupController);

    static constexpr int ColumnCount = 8;
    // Widths of the columns but "Name", whose width is what the grid has left less NameMargin.
    static constexpr int ColumnWidths[ColumnCount] = {25, 0, 140, 60, 60, 60, 80, 80};
    static constexpr int NameMargin = 37;
    static constexpr int MinimumNameWidth = 64;

    QTableWidget* gridTasks = nullptr;

    // Has no effect: the grid has no popup menu.
    void gridTasksContextPopup() {}

protected:
    // The grid's resizes size the "Name" column.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initView();
    void initGridColumns();
    void fillGrid();
    void sizeNameColumn();

    std::shared_ptr<TInternalProject> _project;
};
