#include "app/charts/ContactTestLayout.h"

#include "common/FloatText.h"
#include "core/database/ElectrodeContactTestData.h"
#include "core/export/ContactTestExport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ContactTestLayout {

AxisChoice axisChoice(const TPosition& d, int numberOfDimensions)
{
    AxisChoice c;
    const bool x = d.X == 1.0, y = d.Y == 1.0, z = d.Z == 1.0;
    switch (numberOfDimensions) {
    case 1:
        if (x) {
            c.items << QStringLiteral("X");
            c.flags.X = 1;
        } else if (y) {
            c.items << QStringLiteral("Y");
            c.flags.Y = 1;
        } else if (z) {
            c.items << QStringLiteral("Z");
            c.flags.Z = 1;
        }
        break;
    case 2:
        if (x && y) {
            c.items << QStringLiteral("X + Y");
            c.flags = {1, 1, 0};
        } else if (x && z) {
            c.items << QStringLiteral("X + Z");
            c.flags = {1, 0, 1};
        } else if (y && z) {
            c.items << QStringLiteral("Y + Z");
            c.flags = {0, 1, 1};
        }
        break;
    case 3:
        c.items << QStringLiteral("X + Y") << QStringLiteral("X + Z") << QStringLiteral("Y + Z");
        c.enabled = true;
        c.flags = {1, 1, 0};
        break;
    default:
        break;
    }
    return c;
}

TPosition flagsOfPair(int item)
{
    switch (item) {
    case 1:
        return {1, 0, 1};
    case 2:
        return {0, 1, 1};
    default:
        return {1, 1, 0};
    }
}

QStringList plottedAxes(const TPosition& flags)
{
    QStringList axes;
    if (flags.X == 1.0)
        axes << QStringLiteral("X");
    if (flags.Y == 1.0)
        axes << QStringLiteral("Y");
    if (flags.Z == 1.0)
        axes << QStringLiteral("Z");
    return axes;
}

double coordinate(const TPosition& p, const QString& axis)
{
    if (axis == QLatin1String("Y"))
        return p.Y;
    if (axis == QLatin1String("Z"))
        return p.Z;
    return p.X;
}

namespace {
std::vector<double> distinctSorted(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}
int indexIn(const std::vector<double>& v, double x)
{
    const auto it = std::lower_bound(v.begin(), v.end(), x);
    return it != v.end() && *it == x ? static_cast<int>(it - v.begin()) : -1;
}
} // namespace

int TowerGrid::rowOf(double position) const
{
    return indexIn(rows, position);
}

int TowerGrid::columnOf(double position) const
{
    return indexIn(columns, position);
}

TowerGrid towerGrid(const TElectrodeContactTestData& data, const TPosition& flags)
{
    TowerGrid g;
    const QStringList axes = plottedAxes(flags);
    if (axes.size() != 2)
        return g;
    std::vector<double> across, deep;
    for (int i = 0; i < data.nDataValues(); ++i) {
        const TPosition p = data.getElectrodePosition(i);
        across.push_back(coordinate(p, axes[0]));
        deep.push_back(coordinate(p, axes[1]));
    }
    g.columns = distinctSorted(across);
    g.rows = distinctSorted(deep);
    g.value.assign(g.rows.size(), std::vector<double>(g.columns.size(), std::numeric_limits<double>::quiet_NaN()));
    for (int i = 0; i < data.nDataValues(); ++i) {
        const int r = g.rowOf(deep[static_cast<size_t>(i)]);
        const int c = g.columnOf(across[static_cast<size_t>(i)]);
        if (r >= 0 && c >= 0)
            g.value[static_cast<size_t>(r)][static_cast<size_t>(c)] = data.getResistanceValue(i);
    }
    return g;
}

QString title(const QString& project, const QString& task, double mean, double variationCoefficient)
{
    return project + QStringLiteral(" - ") + task + QStringLiteral("  (mean = ") +
           floatToStr(ContactTestExport::roundedSignificant(mean, 3)) + QStringLiteral("ohm, var.coef. = ") +
           floatToStr(ContactTestExport::roundedSignificant(variationCoefficient, 3)) + QStringLiteral("%)");
}

} // namespace ContactTestLayout
