// The plotting engine: triangulation (against Qhull's Delaunay on the same points), clipping,
// filled contours, rendering, and the whole pseudosection pipeline at 1600 x 1000 pixels.
// Prints "name: value" lines (milliseconds per run, and the ratio to Qhull).
#include "plotting/CadG32Device.h"
#include "plotting/CadMesh.h"
#include "plotting/CadSurfaceDiagram2D.h"
#include "plotting/Delaunay.h"
#include "plotting/Triangle.h"

#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// One measuring point: its position x along the section, its depth y (zero at the top, negative
// below) and the value v that field gives there.
struct Pt {
    double x, y, v;
};

// Always above 20 on the section: the sine factor stays within 0.2 .. 1.8 and exp(y / 40) within
// about 0.08 .. 1 for y in -100 .. 0, so levels can take logarithms. At x = 0, y = 0 it gives 100
// + 20 = 120; at y = -100 about 28.2.
double field(double x, double y)
{
    return 100.0 * (1.0 + 0.8 * std::sin(x / 60.0)) * std::exp(y / 40.0) + 20.0 + 0.05 * x;
}

// Scattered measuring points of a long multi-channel section: 1000 m long, 100 m deep.
const std::vector<Pt>& points(int n)
{
    // One set per point count, built once; std::map keeps each vector in place, so the reference
    // returned stays valid while other counts are added.
    static std::map<int, std::vector<Pt>> cache;
    auto& pts = cache[n];
    if (pts.empty()) {
        // Seeded with n, so the same count yields the same points in every benchmark and every
        // run.
        std::mt19937 rng{uint32_t(n)};
        std::uniform_real_distribution<double> ux(0, 1000), uy(-100, 0);
        for (int i = 0; i < n; ++i) {
            // Coordinates are rounded to multiples of 1e-5, e.g. 123.4567891 becomes 123.45679.
            const double x = std::round(ux(rng) * 1e5) / 1e5, y = std::round(uy(rng) * 1e5) / 1e5;
            pts.push_back({x, y, field(x, y)});
        }
    }
    return pts;
}

// Thirteen levels spaced evenly on a log scale strictly between the lowest and highest value, at
// fractions 1/14 .. 13/14. With lo = 20 and hi = 2000 the first is 20 * 100^(1/14), about 27.8.
// Needs lo > 0, which field ensures.
std::vector<double> levels(const std::vector<Pt>& pts)
{
    double lo = 1e300, hi = -1e300;
    for (const Pt& p : pts) {
        lo = std::min(lo, p.v);
        hi = std::max(hi, p.v);
    }
    std::vector<double> l;
    for (int i = 0; i < 13; ++i)
        l.push_back(std::exp(std::log(lo) + (std::log(hi) - std::log(lo)) * (i + 1) / 14.0));
    return l;
}

void BM_Triangulate(benchmark::State& state)
{
    const auto& pts = points(int(state.range(0)));
    // The second argument is taken as the insertion mode, as listed below the function.
    const auto insertion = TDelaunayInsertion(state.range(1));
    int triangles = 0;
    for (auto _ : state) {
        TDelaunay d;
        d.SetInsertion(insertion);
        for (const Pt& p : pts)
            d.AddPoint(p.x, p.y, p.v);
        d.Execute();
        // Only the last iteration's count is kept and reported as the counter.
        triangles = d.TriangleCount();
        benchmark::DoNotOptimize(triangles);
    }
    state.counters["triangles"] = triangles;
}
// Second argument: 0 spatial order, 1 search in x order, 2 the scan.
BENCHMARK(BM_Triangulate)
    ->Args({10000, 0})
    ->Args({50000, 0})
    ->Args({10000, 1})
    ->Args({50000, 1})
    ->Args({10000, 2})
    ->Unit(benchmark::kMillisecond);

void BM_Qhull(benchmark::State& state)
{
    const auto& pts = points(int(state.range(0)));
    // Qhull takes the points as one flat array of x, y pairs.
    std::vector<coordT> coords;
    for (const Pt& p : pts) {
        coords.push_back(p.x);
        coords.push_back(p.y);
    }
    // Writable array because qh_new_qhull takes a non-const char*. "d" asks for the Delaunay
    // triangulation, "Qt" for triangulated output, "Qbb" scales the lifted coordinate, "Qz" adds a
    // point at infinity.
    char options[] = "qhull d Qt Qbb Qz";
    int count = 0;
    for (auto _ : state) {
        std::vector<coordT> work = coords; // qhull may scale its input
        qhT qhData;
        qhT* qh = &qhData;
        // The qhT lives on the stack and is set up again for each run.
        qh_zero(qh, stderr);
        const int rc = qh_new_qhull(qh, 2, int(pts.size()), work.data(), False, options, nullptr, stderr);
        int triangles = 0;
        if (rc == 0) {
            facetT* facet;
            // FORALLfacets walks the facets through the variables named facet and qh; only lower
            // facets are Delaunay triangles.
            FORALLfacets
            {
                if (!facet->upperdelaunay)
                    ++triangles;
            }
        }
        benchmark::DoNotOptimize(triangles);
        count = triangles;
        // Frees the long memory; qh_memfreeshort then frees the short memory, and the counts of
        // what was left over are not checked.
        qh_freeqhull(qh, !qh_ALL);
        int curlong = 0, totlong = 0;
        qh_memfreeshort(qh, &curlong, &totlong);
    }
    // The full Delaunay triangulation; ours leaves out hull triangles whose circumcircle holds a
    // supertriangle corner, so it has a few less.
    state.counters["triangles"] = count;
}
BENCHMARK(BM_Qhull)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Points merged and meshed (TTriangle::Execute), then clipped to a box inside the data.
void BM_MeshAndClip(benchmark::State& state)
{
    const auto& pts = points(int(state.range(0)));
    // Meshing and clipping are both timed; the mesh is rebuilt from the points in each iteration.
    for (auto _ : state) {
        TTriangle t;
        t.Clear();
        for (const Pt& p : pts)
            t.AddPoint(p.x, p.y, p.v);
        t.Execute();
        // The clip box, x 50 .. 950 and y -90 .. -5, lies inside the 0 .. 1000 by -100 .. 0 range
        // of the points.
        auto& r = t.TriangleClipRect();
        r.SetLeft(50);
        r.SetRight(950);
        r.SetBottom(-90);
        r.SetTop(-5);
        t.Clip();
        benchmark::DoNotOptimize(t.ElementCount());
    }
}
BENCHMARK(BM_MeshAndClip)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The same meshed and clipped points as BM_MeshAndClip, built once before timing, so BM_Contour
// and BM_Render time only the later stages.
struct Meshed {
    TTriangle triangle;
    explicit Meshed(int n)
    {
        triangle.Clear();
        for (const Pt& p : points(n))
            triangle.AddPoint(p.x, p.y, p.v);
        triangle.Execute();
        auto& r = triangle.TriangleClipRect();
        r.SetLeft(50);
        r.SetRight(950);
        r.SetBottom(-90);
        r.SetTop(-5);
        triangle.Clip();
    }
};

void BM_Contour(benchmark::State& state)
{
    const int n = int(state.range(0));
    Meshed m(n);
    const auto l = levels(points(n));
    for (auto _ : state) {
        // A new canvas and mesh each iteration, so every run starts without the previous run's
        // output.
        TCadCanvas canvas(std::make_shared<FixedRatioTextMeasurer>());
        TCadMesh mesh;
        mesh.SetCadCanvas(&canvas);
        mesh.SetTriangle(&m.triangle);
        mesh.SetMeshType(mtFilled);
        mesh.IsoLines()->SetSize(13);
        // The thirteen values come from levels, the same in BM_Contour, BM_Render and BM_Pipeline.
        mesh.IsoLines()->SetAutoUpdate(false);
        for (int i = 0; i < 13; ++i)
            mesh.IsoLines()->SetIsoValue(i, l[size_t(i)]);
        mesh.Execute();
        benchmark::DoNotOptimize(canvas.LayerCount());
    }
}
BENCHMARK(BM_Contour)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_Render(benchmark::State& state)
{
    const int n = int(state.range(0));
    Meshed m(n);
    const auto l = levels(points(n));
    TCadCanvas canvas;
    TCadMesh mesh;
    mesh.SetCadCanvas(&canvas);
    mesh.SetTriangle(&m.triangle);
    mesh.SetMeshType(mtFilled);
    mesh.IsoLines()->SetSize(13);
    mesh.IsoLines()->SetAutoUpdate(false);
    for (int i = 0; i < 13; ++i)
        mesh.IsoLines()->SetIsoValue(i, l[size_t(i)]);
    // Contours are built once here; the loop times zoom and render alone.
    mesh.Execute();
    TCadG32Device device;
    device.SetCadCanvas(&canvas);
    device.SetDrawBackground(true);
    device.SetMarginX(40);
    device.SetMarginY(40);
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    device.SetImage(&image);
    for (auto _ : state) {
        device.ZoomExtent();
        device.Render();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Render)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// What one redraw of the pseudosection view does: compose (triangulate, clip, contour, axes,
// titles, legend), zoom, render 1600 x 1000.
void BM_Pipeline(benchmark::State& state)
{
    const auto& pts = points(int(state.range(0)));
    TCadCanvas canvas;
    TCadG32Device device;
    device.SetCadCanvas(&canvas);
    device.SetDrawBackground(true);
    device.SetMarginX(40);
    device.SetMarginY(40);
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    device.SetImage(&image);
    TCadSurfaceDiagram2D diagram;
    diagram.SetCadCanvas(&canvas);
    diagram.Axes().SetAutoX(false);
    diagram.Axes().SetAutoY(false);
    diagram.Axes().SetMinX(0);
    diagram.Axes().SetMaxX(1000);
    diagram.Axes().SetMinY(-100);
    diagram.Axes().SetMaxY(0);
    diagram.Axes().SetTickDistanceX(100);
    diagram.Axes().SetTickDistanceY(25);
    diagram.Axes().SetTickLabelSize(3);
    diagram.Diagram().SetTitle("Benchmark line");
    diagram.IsoLines()->SetSize(13);
    diagram.IsoLines()->SetAutoUpdate(false);
    const auto l = levels(pts);
    for (int i = 0; i < 13; ++i)
        diagram.IsoLines()->SetIsoValue(i, l[size_t(i)]);
    // The points are added once; each Execute in the loop composes the whole diagram again from
    // them.
    diagram.Clear();
    for (const Pt& p : pts)
        diagram.AddPoint(p.x, p.y, p.v);
    for (auto _ : state) {
        diagram.Execute();
        device.ZoomExtent();
        device.Render();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Pipeline)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Prints each benchmark's milliseconds per run, then the ratios that the goals name.
class LineReporter : public benchmark::BenchmarkReporter {
public:
    // Returning true lets the benchmarks run.
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // A run without iterations has no time to print.
            if (run.iterations == 0)
                continue;
            // Time per iteration in each benchmark's unit, which every benchmark above sets to
            // milliseconds.
            const double ms = run.GetAdjustedRealTime(); // unit set to milliseconds
            // E.g. "BM_Triangulate/10000/0" becomes "BM_Triangulate_10000_0", the key Finalize
            // looks up.
            std::string name = run.benchmark_name();
            for (char& c : name)
                if (c == '/')
                    c = '_';
            times[name] = ms;
            std::printf("%s_ms: %.2f\n", name.c_str(), ms);
            if (const auto t = run.counters.find("triangles"); t != run.counters.end())
                std::printf("%s_triangles: %.0f\n", name.c_str(), t->second.value);
        }
    }
    void Finalize() override
    {
        // Compares the spatial-order triangulation (second argument 0) with Qhull at the same
        // point count; a pair with a result missing, or a Qhull time of zero, prints nothing.
        for (const char* n : {"10000", "50000"}) {
            const auto own = times.find(std::string("BM_Triangulate_") + n + "_0");
            const auto qhull = times.find(std::string("BM_Qhull_") + n);
            if (own != times.end() && qhull != times.end() && qhull->second > 0)
                std::printf("triangulate_vs_qhull_%s_ratio: %.2f\n", n, own->second / qhull->second);
        }
        std::fflush(stdout);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    // An existing platform setting is kept; offscreen is only the default.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the font system for texts
    // The benchmark library's own command-line flags are read here.
    benchmark::Initialize(&argc, argv);
    LineReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
