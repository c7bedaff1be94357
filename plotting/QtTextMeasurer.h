// Text measurement with the font the raster device draws in (QFontMetricsF; needs a QGuiApplication).
#pragma once

#include "plotting/TextMeasurer.h"

#include <QFont>
#include <QFontMetricsF>

// The face every picture is drawn and measured in (metric-compatible with Arial).
inline constexpr const char* kPlotFontFamily = "Liberation Sans";

// A font of the plot family whose em is `pixelSize` pixels.
QFont plotFont(int pixelSize);

class QtTextMeasurer : public TextMeasurer {
public:
    QtTextMeasurer();
    double textWidth(const QString& text) const override;
    double textHeight(const QString& text) const override;

private:
    QFont _font;
    QFontMetricsF _metrics;
};
