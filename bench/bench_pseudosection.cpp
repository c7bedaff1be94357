// Pseudosection view of IP tasks of 5,000, 20,000 and 50,000 points offscreen, in a 1600 x 1000
// window: the time from the command to the first painted pseudosection with the task's data already
// loaded, each redraw after a resize, a full redraw (triangulation to picture) and its two halves
// (composing the drawing, painting it), the view's work against the data load of the same task in
// the same run, and the triangulation of the view's points alone with its growth from 5,000 to
// 50,000 points (the exponent k of time ~ n^k). Prints "name: value" lines.
#include "bench/OffscreenBench.h"
#include "app/pseudosection/PseudoSectionImage.h"
#include "app/pseudosection/PseudoSectionToolFrame.h"
#include "framework/DockableWindow.h"
#include "framework/DockableWindowControl.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalTask.h"
#include "plotting/Triangle.h"
#include "tests/fixtures/SurveyFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLocale>
#include <QMainWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// The points, and whether the values vary smoothly over the section (as the ground's do) or jump
// from point to point as the generator writes them (the worst case: many bands in every triangle).
constexpr struct {
    int points;
    bool smooth;
} Cases[] = {{5000, true}, {20000, true}, {50000, true}, {20000, false}};
constexpr int Windows = 10;
constexpr int Repeats = 3;
constexpr int Resizes = 8;

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

std::shared_ptr<TInternalProject> openProject(const QString& path)
{
    return std::make_shared<TInternalProject>(QString(), QString(), path, QStringLiteral("Bench"), true, false);
}

std::shared_ptr<TInternalTask> ipLine(const TInternalProject& project)
{
    for (const auto& t : project.tasks())
        if (t->taskid() == kxfix::IpLineTaskId)
            return t;
    return nullptr;
}

// The triangulation alone of the points the diagram holds, as its redraw feeds them.
double triangulationSeconds(const TCadSurfaceDiagram2D& diagram, double exaggeration, int& points)
{
    TTriangle triangle;
    const TTrianglePointList& list = diagram.Points();
    for (int i = 0; i < list.Count(); ++i)
        triangle.AddPoint(list.Points(i)->x, list.Points(i)->y * exaggeration, list.Points(i)->value);
    points = triangle.PointCount();
    const auto start = std::chrono::steady_clock::now();
    triangle.Execute();
    return seconds(std::chrono::steady_clock::now() - start);
}

void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

struct Host {
    Host()
    {
        tabs = new TDockableWindowControl(&window);
        window.setCentralWidget(tabs);
        window.resize(1600, 1000);
        window.show();
        settle();
    }
    QMainWindow window;
    TDockableWindowControl* tabs = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    kxbench::useOffscreenPlatformUnlessSet();
    QApplication app(argc, argv);
    kxbench::useFixedFormatsAndFont();
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    struct Sample {
        double n = 1;
        double seconds = 1;
    } growth[2];
    double fullRedraw[2] = {1, 1};
    // Settings files go into the project's folder; the view must find none so that it computes
    // its limits as a first opening does.
    for (const auto& c : Cases) {
        const int points = c.points;
        const QString name = QStringLiteral("points_%1%2").arg(points).arg(c.smooth ? "" : "_scattered");
        kxfix::SurveyOptions options;
        options.ipPoints = points;
        options.ipChannels = 8;
        options.ipWindows = Windows;
        options.keepExpectedPoints = false;
        const QString dir = folder.path() + QLatin1Char('/') + name;
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/ip.db");
        kxfix::makeSurveyDatabase(path, options);
        // A multi-level line: every focus point its own place below the surface (the generator
        // repeats a few hundred places).
        const QString positions = QStringLiteral("UPDATE DP_ABMN SET FocusX = (ID % 400) * 2.5 + ((ID * 7919) % 97) / 97.0, "
                                                 "FocusZ = 1 + (ID / 400) * 1.25 + ((ID * 104729) % 89) / 178.0;");
        const QString values = QStringLiteral(
            "UPDATE DPV SET DataValue = (SELECT 30 + 0.4 * FocusX + 4 * FocusZ + ((ID * 31) % 7) FROM "
            "DP_ABMN WHERE DP_ABMN.ID = DPV.DPID) WHERE DatatypeID = 2 AND DPID >= 0;"
            "UPDATE DPV SET DataValue = (SELECT (8 + 0.01 * FocusX + 0.2 * FocusZ) / 1000 FROM "
            "DP_ABMN WHERE DP_ABMN.ID = DPV.DPID) * (1 - 0.05 * SeqNum) WHERE DatatypeID = 3 AND "
            "SeqNum >= 1 AND DPID >= 0;");
        kxfix::execSql(path, c.smooth ? positions + values : positions);
        {
            auto project = openProject(path); // warm-up: helper views, file cache
            ipLine(*project)->getDataset();
        }
        double load = 1e300, first = 1e300, resize = 1e300, full = 1e300, compose = 1e300, paint = 1e300;
        double triangulation = 1e300;
        int triangulated = 0;
        for (int r = 0; r < Repeats; ++r) {
            auto project = openProject(path);
            const auto task = ipLine(*project);
            auto start = std::chrono::steady_clock::now();
            task->getDataset();
            load = std::min(load, seconds(std::chrono::steady_clock::now() - start));

            Host host;
            start = std::chrono::steady_clock::now();
            auto* view = new TPseudoSectionToolBaseFrame(TWindowBaseParams{}, project, task);
            host.tabs->addPage(new TfDockableWindow(view, host.tabs));
            settle();
            first = std::min(first, seconds(std::chrono::steady_clock::now() - start));

            int renders = 0;
            view->CadG32Device.OnRendered = [&] { ++renders; };
            double total = 0;
            int counted = 0;
            for (int k = 0; k < Resizes; ++k) {
                host.window.resize(k % 2 ? QSize(1600, 1000) : QSize(1580, 985));
                const int before = renders;
                start = std::chrono::steady_clock::now();
                settle();
                if (renders > before) {
                    total += seconds(std::chrono::steady_clock::now() - start);
                    ++counted;
                }
            }
            if (counted > 0)
                resize = std::min(resize, total / counted);
            start = std::chrono::steady_clock::now();
            view->redraw();
            full = std::min(full, seconds(std::chrono::steady_clock::now() - start));
            TCadSurfaceDiagram2D* diagram = view->currentDiagram();
            start = std::chrono::steady_clock::now();
            diagram->Execute();
            compose = std::min(compose, seconds(std::chrono::steady_clock::now() - start));
            start = std::chrono::steady_clock::now();
            view->CadG32Device.ZoomExtent();
            view->CadG32Device.Render();
            paint = std::min(paint, seconds(std::chrono::steady_clock::now() - start));
            triangulation = std::min(
                triangulation, triangulationSeconds(*diagram, diagram->Scaling().VerticalExaggeration(), triangulated));
            if (r == Repeats - 1) {
                std::printf("%s_picture: %dx%d\n", qPrintable(name), view->Image32->bitmap().width(),
                            view->Image32->bitmap().height());
                int elements = 0;
                for (int l = 0; l < view->CadCanvas.LayerCount(); ++l)
                    elements += view->CadCanvas.Layers(l)->Count();
                std::printf("%s_drawing_elements: %d\n", qPrintable(name), elements);
            }
            host.tabs->closePage(0);
            for (const QString& ini : QDir(dir).entryList({QStringLiteral("*.ini")}, QDir::Files))
                QFile::remove(dir + QLatin1Char('/') + ini);
        }
        std::printf("%s_load_s: %.4f\n", qPrintable(name), load);
        std::printf("%s_first_picture_s: %.4f\n", qPrintable(name), first);
        std::printf("%s_resize_redraw_s: %.4f\n", qPrintable(name), resize);
        std::printf("%s_full_redraw_s: %.4f\n", qPrintable(name), full);
        std::printf("%s_compose_s: %.4f\n", qPrintable(name), compose);
        std::printf("%s_paint_s: %.4f\n", qPrintable(name), paint);
        std::printf("%s_view_over_load: %.3f\n", qPrintable(name), first / load);
        std::printf("%s_triangulated_points: %d\n", qPrintable(name), triangulated);
        std::printf("%s_triangulation_s: %.4f\n", qPrintable(name), triangulation);
        if (c.smooth && (points == 5000 || points == 50000)) {
            growth[points == 5000 ? 0 : 1] = {double(triangulated), triangulation};
            fullRedraw[points == 5000 ? 0 : 1] = full;
        }
    }
    // time ~ n^k between the smallest and the largest smooth task.
    const auto exponent = [&](double t0, double t1) { return std::log(t1 / t0) / std::log(growth[1].n / growth[0].n); };
    std::printf("triangulation_growth_exponent_5k_50k: %.3f\n", exponent(growth[0].seconds, growth[1].seconds));
    std::printf("full_redraw_growth_exponent_5k_50k: %.3f\n", exponent(fullRedraw[0], fullRedraw[1]));
    std::printf("full_redraw_50k_s: %.4f (goal 0.25)\n", fullRedraw[1]);
    return 0;
}
