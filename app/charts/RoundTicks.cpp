#include "app/charts/RoundTicks.h"

#include <QString>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

void apply(QValueAxis* axis, int intervals)
{
    const double min = axis->min();
    const double max = axis->max();
    const double span = max - min;
    if (!(span > 0) || !std::isfinite(span))
        return;
    const double round = RoundTicks::step(span, intervals);
    // The axis adds the step up from its first tick. A step of tenths is no binary fraction, and
    // those sums could land a hair below 0, which prints as "-0.0". The step used is the nearest
    // binary fraction fine enough for every tick on the axis: all its multiples there, and their
    // sums, are exact, so the tick at 0 is 0; the printed labels do not change.
    const double largest = std::max(std::fabs(min), std::fabs(max)) + round;
    const int bits = 49 - std::ilogb(largest);
    const double exact = std::ldexp(std::nearbyint(std::ldexp(round, bits)), -bits);
    // A span too narrow for its distance from 0 has no such step: the axis keeps its evenly spread
    // ticks rather than step by 0 or by a step far from the round one.
    if (!(exact > 0) || std::fabs(exact - round) > round * 1e-6) {
        axis->setTickType(QValueAxis::TicksFixed);
        axis->setLabelFormat(QString());
        return;
    }
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0.0);
    axis->setTickInterval(exact);
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(round) + 1e-9)));
    axis->setLabelFormat(QStringLiteral("%.") + QString::number(decimals) + QLatin1Char('f'));
}

} // namespace

namespace RoundTicks {

double step(double span, int intervals)
{
    const double raw = span / std::max(1, intervals);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double mantissa = raw / power;
    const double round = mantissa <= 1.0 + 1e-9 ? 1.0 : mantissa <= 2.0 + 1e-9 ? 2.0 : mantissa <= 5.0 + 1e-9 ? 5.0 : 10.0;
    return round * power;
}

void keep(QValueAxis* axis, int intervals)
{
    if (!axis)
        return;
    // On each end as it changes, before the chart lays the axis out for its new range: a step
    // left from a narrow range would put millions of ticks on a wide one.
    QObject::connect(axis, &QValueAxis::minChanged, axis, [axis, intervals] { apply(axis, intervals); });
    QObject::connect(axis, &QValueAxis::maxChanged, axis, [axis, intervals] { apply(axis, intervals); });
    apply(axis, intervals);
}

} // namespace RoundTicks
