/*
 * Turns a KXBin's samples into QPointF series for the full-waveform plot and derives axis limits
 * from the extremes gathered while building them. Each point function converts raw A/D values with
 * ConvertADValue, using the channel's current ChannelADRange entry, so cycle ranges must be
 * applied before plotting, and widens the caller's TValueRange with every value. leftAxisLimits
 * and rightAxisLimits then pad that combined range by their factors.
 */
#include "core/waveform/WaveformPlotData.h"

#include "core/waveform/CalibrationADConverters.h"
#include "core/waveform/QEVA_BIN.h"

#include <algorithm>

namespace WaveformPlot {

namespace {

TAxisLimits limits(const TValueRange& range, double wide, double narrow)
{
    double lo = range.min;
    double hi = range.max;
    TAxisLimits a;
    // Padding always grows away from the data: -20 .. -10 on the left axis gives -22 .. -9, and 10
    // .. 20 gives 9 .. 22.
    if (lo < 0 && hi < 0) {
        a = {wide * lo, narrow * hi};
    } else if (lo > 0 && hi > 0) {
        a = {narrow * lo, wide * hi};
    } else if (lo == hi) {
        a = {narrow * lo, wide * lo};
    } else {
        // Nothing plotted on this axis: the seeds give a fixed span around 0.
        if (lo > TValueRange::Seed / 10)
            lo = -500;
        if (hi < -TValueRange::Seed / 10)
            hi = 500;
        a = {wide * lo, wide * hi};
    }
    // A dead channel draws all zeros; an axis without span would show nothing at all.
    if (!(a.max > a.min))
        a = {a.min - 1.0, a.min + 1.0};
    return a;
}

int rangeOf(int channel)
{
    return ChannelADRange[static_cast<size_t>(channel)];
}

} // namespace

QList<QPointF> receiverPoints(const KXBin& bin, int c, int n, TValueRange& range)
{
    QList<QPointF> points;
    // Only receiver channels 0 to 11 are accepted; 12 and 13 are read by the transmitter
    // functions.
    if (n < 1 || c < 0 || c >= 12)
        return points;
    const int rows = bin.nbrValues();
    const int adRange = rangeOf(c);
    points.reserve(rows / n);
    if (n == 1) {
        for (int r = 0; r < rows; ++r) {
            const double y = ConvertADValue(bin.getRXData(r, c), c, adRange) * 1000.0;
            points.append(QPointF(r + 1, y));
            range.widen(y);
        }
        return points;
    }
    // With 10 rows and n = 4 the groups 0-3 and 4-7 give points at x = 4 and 8; rows 8 and 9 are
    // dropped.
    for (int start = 0; start + n <= rows; start += n) {
        double sum = 0.0;
        for (int r = start; r < start + n; ++r)
            sum += ConvertADValue(bin.getRXData(r, c), c, adRange) * 1000.0;
        const double y = sum / n;
        points.append(QPointF(start + n, y));
        range.widen(y);
    }
    return points;
}

QList<QPointF> txVoltagePoints(const KXBin& bin, TValueRange& range)
{
    QList<QPointF> points;
    const int rows = bin.nbrValues();
    const int adRange = rangeOf(12);
    points.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        const double y = ConvertADValue(bin.getTXData(r, 0), 12, adRange);
        points.append(QPointF(r, y));
        range.widen(y);
    }
    return points;
}

QList<QPointF> txCurrentPoints(const KXBin& bin, TValueRange& range)
{
    QList<QPointF> points;
    const int rows = bin.nbrValues();
    const int adRange = rangeOf(13);
    points.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        const double y = ConvertADValue(bin.getTXData(r, 1), 13, adRange) * 1000.0;
        points.append(QPointF(r, y));
        range.widen(y);
    }
    return points;
}

TAxisLimits leftAxisLimits(const TValueRange& range)
{
    return limits(range, 1.1, 0.9);
}

TAxisLimits rightAxisLimits(const TValueRange& range)
{
    return limits(range, 1.05, 0.95);
}

} // namespace WaveformPlot
