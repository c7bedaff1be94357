// Shared set-up of the pseudosection tests: a generated survey whose focus points lie below the
// surface (positive depths, as the instrument writes them), opened views docked in a shown window,
// and the band colour a pixel shows.
#pragma once

#include "app/pseudosection/PseudoSectionModel.h"
#include "app/pseudosection/PseudoSectionImage.h"
#include "app/pseudosection/PseudoSectionToolFrame.h"
#include "tests/app/TableViewSupport.h"

#include <QApplication>
#include <QImage>
#include <QRgb>

#include <cmath>

namespace pseudotest {

// The fixture writes focus depths as negative numbers; the instrument writes positive depths.
inline const char* const PositiveDepths = "UPDATE DP_ABMN SET FocusZ = -FocusZ WHERE FocusZ < 0;";

inline kxfix::SurveyOptions survey(int ipPoints = 96, int ipWindows = 3)
{
    kxfix::SurveyOptions o;
    o.ipPoints = ipPoints;
    o.ipChannels = 8;
    o.ipWindows = ipWindows;
    o.resPoints = 24;
    o.resChannels = 4;
    o.boreholeMeasures = 4;
    o.gridPoints = 6;
    return o;
}

// A survey with positive depths, then `sql`, opened as the project "Survey".
struct PseudoProject : SurveyProject {
    explicit PseudoProject(const kxfix::SurveyOptions& options = survey(), const QString& sql = {})
        : SurveyProject(options)
    {
        kxfix::execSql(database.path, QString::fromLatin1(PositiveDepths) + sql);
        reopen();
    }
    // A new project object on the same files, as after restarting the program.
    void reopen()
    {
        project = std::make_shared<TInternalProject>(QString(), QString(), database.path, QStringLiteral("Survey"), true,
                                                     false);
    }
    std::shared_ptr<TInternalTask> task(int id) const { return project->tasks()[size_t(indexOf(id))]; }
};

// Views docked in a shown window of 1200 x 800, as the main window docks them.
struct PseudoWindow : ViewWindow {
    PseudoWindow()
    {
        window.resize(1200, 800);
        window.show();
    }
    TPseudoSectionToolBaseFrame* open(const PseudoProject& p, int taskId)
    {
        auto* view = dock(new TPseudoSectionToolBaseFrame(TWindowBaseParams{}, p.project, p.task(taskId)));
        settle();
        return view;
    }
    // Closes the last page the way the tab host does (closing step, then freed).
    void closeLast() { tabs->closePage(tabs->count() - 1); }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
};

// The band (0..13) of a pixel's colour, -1 when it is none of the band colours.
inline int bandOfPixel(QRgb c)
{
    int best = -1;
    double bestD = 1e300;
    for (int j = 0; j < 14; ++j) {
        const auto& b = PseudoSection::BandColours[size_t(j)];
        const double d = std::pow(qRed(c) - b[0], 2) + std::pow(qGreen(c) - b[1], 2) + std::pow(qBlue(c) - b[2], 2);
        if (d < bestD) {
            bestD = d;
            best = j;
        }
    }
    return bestD < 30 * 30 ? best : -1;
}

// The band a value falls in under the diagram's 13 levels.
inline int bandOfValue(TCadSurfaceDiagram2D& diagram, double v)
{
    int j = 0;
    while (j < 13 && v > diagram.IsoLines()->GetIsoValue(j))
        ++j;
    return j;
}

} // namespace pseudotest
