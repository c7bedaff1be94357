#include "core/export/ExportGrid.h"

#include "common/FloatText.h"
#include "common/KXException.h"

#include <cmath>

TGridAxis res3dinvGridAxis(double smallest, double largest, double spacing, const QString& axisName)
{
    TGridAxis axis;
    axis.first = smallest;
    const double extent = largest - smallest;
    if (!std::isfinite(extent) || extent < 0)
        throw KXException(QStringLiteral("Cannot write a Res3Dinv grid: the %1 positions of the electrodes are not known.")
                              .arg(axisName));
    // Coordinates that are the same up to rounding noise of the stored positions.
    const double noise = 1e-9 * std::max(1.0, std::max(std::fabs(smallest), std::fabs(largest)));
    // A spacing so small (subnormal) that half of it is 0 gives no grid either.
    if (!(spacing / 2 > 0) || !std::isfinite(spacing)) {
        if (extent <= noise)
            return axis; // one grid line: a line survey seen along its cross axis
        throw KXException(QStringLiteral("Cannot write a Res3Dinv grid: the %1 electrode spacing of the task is %2, but "
                                         "the electrodes lie from %3 to %4 m along %1.")
                              .arg(axisName, floatToStr(spacing), floatToStr(smallest), floatToStr(largest)));
    }
    axis.step = spacing / 2;
    const double lines = std::floor(extent / axis.step + 1e-6) + 1;
    if (!(lines <= MaxGridLines)) // also a count that is not a number
        throw KXException(QStringLiteral("Cannot write a Res3Dinv grid: %1 grid lines along %2 (electrodes from %3 to "
                                         "%4 m, spacing %5 m). Check the electrode spacing and the electrode positions.")
                              .arg(floatToStr(lines), axisName, floatToStr(smallest), floatToStr(largest),
                                   floatToStr(spacing)));
    axis.count = static_cast<int>(lines);
    return axis;
}
