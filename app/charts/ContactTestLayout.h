// What the contact test view draws for a test: the axis choice by the axes the electrodes spread
// along, the positions of a line of bars, and the grid of 3-D towers.
#pragma once

#include "common/RIP_Types.h"

#include <QStringList>
#include <vector>

class TElectrodeContactTestData;

namespace ContactTestLayout {

// The items of the axis box, whether it is enabled, and the axes first plotted (1.0 each).
struct AxisChoice {
    QStringList items;
    bool enabled = false;
    TPosition flags;
};
// 1 axis: its letter; 2 axes: their pair; 3 axes: "X + Y", "X + Z", "Y + Z" (box enabled, X and Y
// first); 0 axes: nothing.
AxisChoice axisChoice(const TPosition& dimensions, int numberOfDimensions);
// The flags of item 0, 1 or 2 of the three-axis box.
TPosition flagsOfPair(int item);
// The letters of the plotted axes ("X", "Y", "Z"), first the one across, then the one in depth.
QStringList plottedAxes(const TPosition& flags);
// Coordinate `axis` ("X", "Y" or "Z") of a position.
double coordinate(const TPosition& p, const QString& axis);

// The towers over a grid: columns are the distinct positions along the first plotted axis, rows
// those along the second, both ascending; value[row][column] is the resistance of the electrode
// there (the later one of duplicates), or NaN where there is none.
struct TowerGrid {
    std::vector<double> columns;
    std::vector<double> rows;
    std::vector<std::vector<double>> value;
    int rowOf(double position) const;
    int columnOf(double position) const;
};
TowerGrid towerGrid(const TElectrodeContactTestData& data, const TPosition& flags);

// The title: "<project> - <task>  (mean = <m>ohm, var.coef. = <v>%)", both to 3 significant digits.
QString title(const QString& project, const QString& task, double mean, double variationCoefficient);

} // namespace ContactTestLayout
