#include "app/charts/ChartPalette.h"

#include <array>

namespace ChartPalette {
namespace {

// Channels 1 to 4 keep the colours they always had (red, blue, green, purple); the others follow
// in colours far enough apart to be told from each other in a legend.
constexpr std::array<std::array<int, 3>, ChannelCount> Channels{{{255, 0, 0},
                                                                 {0, 0, 255},
                                                                 {0, 128, 0},
                                                                 {128, 0, 128},
                                                                 {255, 128, 0},
                                                                 {0, 128, 128},
                                                                 {128, 64, 0},
                                                                 {255, 0, 255},
                                                                 {128, 128, 128},
                                                                 {255, 105, 180},
                                                                 {0, 0, 128},
                                                                 {140, 200, 0}}};

} // namespace

QColor channel(int number)
{
    if (number < 1 || number > ChannelCount)
        return QColor(128, 128, 128);
    const auto& c = Channels[static_cast<size_t>(number - 1)];
    return QColor(c[0], c[1], c[2]);
}

QColor txCurrent()
{
    return QColor(0, 0, 0);
}

QColor txVoltage()
{
    return QColor(0, 170, 255);
}

} // namespace ChartPalette
