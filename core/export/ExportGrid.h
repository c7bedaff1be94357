// The grid lines of a Res3Dinv file along one axis: from the smallest electrode coordinate in half spacings.
#pragma once

#include <QString>

// Grid line k lies at first + k x step, k = 0 .. count - 1; the last one does not exceed the largest
// coordinate. The count is a whole number that always equals the positions listed.
struct TGridAxis {
    int count = 1;
    double first = 0.0;
    double step = 0.0; // half the electrode spacing
    double position(int k) const { return first + k * step; }
};

// The grid of one axis ("X" or "Y" in messages). A spacing of 0 (a line survey) gives one grid line
// when the electrodes span no extent on that axis. Raises KXException with a message for the user
// when no sound grid exists: a spacing of 0 (or not a number) with electrodes spread along the axis,
// or more grid lines than any survey has (a wrong spacing or far electrodes).
TGridAxis res3dinvGridAxis(double smallest, double largest, double spacing, const QString& axisName);

// Most grid lines one axis may have.
constexpr int MaxGridLines = 100000;
