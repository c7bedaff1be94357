// Point sets shared by the plotting tests: random clouds, grids and a pseudosection-like layout.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace plottest {

struct Pt {
    double x, y, v;
};

inline std::vector<Pt> randomPoints(int n, double width, double height, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> ux(0, width), uy(0, height);
    std::vector<Pt> pts;
    for (int i = 0; i < n; ++i) {
        const double x = ux(rng), y = uy(rng);
        pts.push_back({x, y, x + 2 * y});
    }
    return pts;
}

inline std::vector<Pt> gridPoints(int nx, int ny, double spacing)
{
    std::vector<Pt> pts;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            pts.push_back({i * spacing, -j * spacing, double(i + j)});
    return pts;
}

// The analytic resistivity-like field of the pseudosection tests (ohm m; y is minus depth).
inline double fieldValue(double x, double y)
{
    return 100.0 * (1.0 + 0.8 * std::sin(x / 25.0)) * std::exp(y / 30.0) + 20.0 + 0.2 * x;
}

// The measuring points of a Wenner-Schlumberger line: `electrodes` electrodes `a` metres apart,
// levels s = 1..levels (A at i, M at i + s, N at i + s + 1, B at i + 2s + 1), plotted at the
// midpoint and a pseudo-depth proportional to the array length.
inline std::vector<Pt> wennerSchlumberger(int electrodes, int levels, double a)
{
    std::vector<Pt> pts;
    for (int s = 1; s <= levels; ++s)
        for (int i = 0; i + 2 * s + 1 < electrodes; ++i) {
            const double x = (i + s + 0.5) * a;
            const double y = -std::round(0.19 * (2 * s + 1) * a * 1e5) / 1e5;
            pts.push_back({x, y, fieldValue(x, y)});
        }
    return pts;
}

// Seven points of which (3, -3), (4, -3), (4, 0) and (5, -2) lie on one circle: exactly, while the
// circle computed from three of them in doubles leaves the fourth just outside. Which two
// triangles the four make then depends on the order they come in.
inline std::vector<Pt> pointOnACircleRoundedOutside()
{
    std::vector<Pt> pts;
    for (const auto& [x, y] : {std::pair{4.0, -3.0}, {0.0, -3.0}, {0.0, -4.0}, {3.0, -3.0}, {4.0, 0.0}, {5.0, -2.0},
                               {7.0, 0.0}})
        pts.push_back({x, y, fieldValue(x, y)});
    return pts;
}

} // namespace plottest
