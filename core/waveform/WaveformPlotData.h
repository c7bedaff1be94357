// The points and axis ranges the full-waveform view draws from a loaded recording.
#pragma once

#include <QList>
#include <QPointF>

class KXBin;

// Extremes of plotted values; the seeds mark "nothing plotted".
struct TValueRange {
    static constexpr double Seed = 1e35;
    double min = Seed;
    double max = -Seed;

    void widen(double v)
    {
        if (!(v >= min))
            min = v;
        if (v > max)
            max = v;
    }
    void widen(const TValueRange& other)
    {
        if (other.min <= other.max) {
            widen(other.min);
            widen(other.max);
        }
    }
    bool empty() const { return min > max; }
};

struct TAxisLimits {
    double min = 0.0;
    double max = 0.0;
};

namespace WaveformPlot {

// Receiver channel c (0-11) in millivolts, averaged over consecutive groups of n rows: a complete
// group adds (index of the row after it, mean); an incomplete last group is dropped. With n = 1 the
// sample of row r lies at x = r + 1. range takes the values' extremes.
QList<QPointF> receiverPoints(const KXBin& bin, int c, int n, TValueRange& range);
// Transmitter voltage in volts at x = r (never averaged).
QList<QPointF> txVoltagePoints(const KXBin& bin, TValueRange& range);
// Transmitter current in milliamperes at x = r (never averaged).
QList<QPointF> txCurrentPoints(const KXBin& bin, TValueRange& range);

// The potential axis from the plotted extremes: both negative 1.1 min .. 0.9 max; both positive
// 0.9 min .. 1.1 max; equal 0.9 min .. 1.1 min; otherwise 1.1 min .. 1.1 max with the seeds of an
// empty range replaced by -500 and 500. A result without span (all values 0) gets -1 .. 1.
TAxisLimits leftAxisLimits(const TValueRange& range);
// The current axis: the same rules with 1.05 and 0.95.
TAxisLimits rightAxisLimits(const TValueRange& range);

} // namespace WaveformPlot
