// Table view of a 100,000-point task with 10 IP windows, offscreen, with the status bar reporting the
// progress as in the program: the time from the command (the view is made, which loads the task's
// data) to the first painted rows, against the data load alone and against the floor of reading every
// row the load needs once, in the same run; and the heap the view adds against the heap of the loaded
// dataset. Prints "name: value" lines.
#include "bench/OffscreenBench.h"
#include "app/table/ViewInTableModel.h"
#include "app/table/ViewInTableToolFrame.h"
#include "framework/DockableWindow.h"
#include "framework/DockableWindowControl.h"
#include "bench/ReadEveryRow.h"
#include "common/ProgressService.h"
#include "core/ui/MM_StatusBarController.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalTask.h"
#include "common/UserPrompter.h"
#include "tests/fixtures/SurveyFixture.h"

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QMainWindow>
#include <QPixmap>
#include <QProgressBar>
#include <QStatusBar>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>

namespace {

constexpr int Points = 100000;
constexpr int Windows = 10;
constexpr int Repeats = 3;

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

std::shared_ptr<TInternalProject> openProject(const QString& path)
{
    return std::make_shared<TInternalProject>(QString(), QString(), path, QStringLiteral("Bench"), true, false);
}

int ipLineIndex(const TInternalProject& project)
{
    for (size_t i = 0; i < project.tasks().size(); ++i)
        if (project.tasks()[i]->taskid() == kxfix::IpLineTaskId)
            return static_cast<int>(i);
    return -1;
}

// A main window stand-in: a tab host in a shown top-level window, with the status-bar service that
// the load and the view report their progress to (every report lets pending events run).
struct Host {
    Host()
    {
        tabs = new TDockableWindowControl(&window);
        window.setCentralWidget(tabs);
        statusBar = std::make_unique<TStatusBarControllerClass>(window.statusBar());
        setStatusBarController(statusBar.get());
        window.resize(1200, 700);
        window.show();
        QCoreApplication::processEvents();
    }
    ~Host() { setStatusBarController(nullptr); }
    QMainWindow window;
    TDockableWindowControl* tabs = nullptr;
    std::unique_ptr<TStatusBarControllerClass> statusBar;
};

// The command: make the view, dock it, let it be shown and paint it once. Returns the painted rows.
int openAndPaint(Host& host, const std::shared_ptr<TInternalProject>& project, int index, TViewInTableTool** made)
{
    TWindowBaseParams params;
    params.statusbarController = host.statusBar.get();
    auto* view = new TViewInTableTool(params, project, index, host.tabs, TExportDialogState{});
    auto* dock = new TfDockableWindow(view, host.tabs);
    host.tabs->addPage(dock);
    QCoreApplication::processEvents();
    const QPixmap picture = view->grab();
    *made = view;
    const int rowHeight = std::max(1, view->gridDataValues->rowHeight(0));
    return picture.isNull() ? 0 : std::min(view->model()->rowCount(), view->gridDataValues->viewport()->height() / rowHeight);
}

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
    kxfix::SurveyOptions options;
    options.ipPoints = Points;
    options.earthModel = true; // a realistic survey: every geometry once, values of a simple earth
    options.ipChannels = 8;
    options.ipWindows = Windows;
    options.keepExpectedPoints = false;
    const QString path = folder.path() + QStringLiteral("/ip.db");
    const auto made = std::chrono::steady_clock::now();
    kxfix::makeSurveyDatabase(path, options);
    std::printf("generate_s: %.3f\n", seconds(std::chrono::steady_clock::now() - made));

    // Warm-up: the first load makes the database's helper views and fills the file cache.
    {
        auto project = openProject(path);
        project->tasks()[static_cast<size_t>(ipLineIndex(*project))]->getDataset();
    }

    double load = 1e300, command = 1e300, viewOnly = 1e300, floor = 1e300;
    int paintedRows = 0, rows = 0, columns = 0;
    for (int r = 0; r < Repeats; ++r) {
        {
            auto project = openProject(path);
            const auto task = project->tasks()[static_cast<size_t>(ipLineIndex(*project))];
            Host host;
            const auto start = std::chrono::steady_clock::now();
            const auto dataset = task->getDataset();
            load = std::min(load, seconds(std::chrono::steady_clock::now() - start));
            rows = dataset->number_of_datapoints();
        }
        floor = std::min(floor, bench::readEveryRowSeconds(path));
        {
            auto project = openProject(path);
            Host host;
            TViewInTableTool* view = nullptr;
            const auto start = std::chrono::steady_clock::now();
            paintedRows = openAndPaint(host, project, ipLineIndex(*project), &view);
            command = std::min(command, seconds(std::chrono::steady_clock::now() - start));
            columns = view->model()->columnCount();
        }
        {
            // The view alone, on a dataset the task has already loaded.
            auto project = openProject(path);
            const int index = ipLineIndex(*project);
            project->tasks()[static_cast<size_t>(index)]->getDataset();
            Host host;
            TViewInTableTool* view = nullptr;
            const auto start = std::chrono::steady_clock::now();
            openAndPaint(host, project, index, &view);
            viewOnly = std::min(viewOnly, seconds(std::chrono::steady_clock::now() - start));
        }
    }
    std::printf("rows: %d\n", rows);
    std::printf("columns: %d\n", columns);
    std::printf("painted_rows: %d\n", paintedRows);
    std::printf("floor_s: %.3f\n", floor);
    std::printf("load_s: %.3f\n", load);
    std::printf("open_view_to_first_paint_s: %.3f\n", command);
    std::printf("view_only_to_first_paint_s: %.3f\n", viewOnly);
    std::printf("load_over_floor: %.2f\n", load / floor);
    std::printf("open_view_over_load: %.2f\n", command / load);
    std::printf("open_view_over_floor: %.2f\n", command / floor);

    // Memory: the heap the loaded dataset holds, then what the shown and painted view adds to it.
    {
        auto project = openProject(path);
        const int index = ipLineIndex(*project);
        Host host;
        malloc_trim(0);
        const size_t before = heapInUse();
        const auto dataset = project->tasks()[static_cast<size_t>(index)]->getDataset();
        malloc_trim(0);
        const size_t afterLoad = heapInUse();
        TViewInTableTool* view = nullptr;
        openAndPaint(host, project, index, &view);
        QCoreApplication::processEvents();
        malloc_trim(0);
        const size_t afterView = heapInUse();
        const size_t datasetBytes = afterLoad - before;
        const size_t viewBytes = afterView > afterLoad ? afterView - afterLoad : 0;
        std::printf("dataset_bytes: %zu\n", datasetBytes);
        std::printf("view_bytes: %zu\n", viewBytes);
        std::printf("view_over_dataset: %.3f\n", double(viewBytes) / double(datasetBytes));
    }
    return 0;
}
