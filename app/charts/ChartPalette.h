// The series colours of the chart views: each receiver channel its own colour, the same in the
// full-waveform and the IP decay view, and the transmitter's apart from all of them.
#pragma once

#include <QColor>

namespace ChartPalette {

constexpr int ChannelCount = 12;

// Receiver channel 1 to 12; any other number gets gray.
QColor channel(int number);
QColor txCurrent();
QColor txVoltage();

} // namespace ChartPalette
