#include "plotting/QtTextMeasurer.h"

#include <QCoreApplication>
#include <QGuiApplication>

QFont plotFont(int pixelSize)
{
    QFont font(QString::fromLatin1(kPlotFontFamily));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize > 0 ? pixelSize : 1);
    return font;
}

// Size 24 in points is 32 pixels at 96 dots per inch.
QtTextMeasurer::QtTextMeasurer() : _font(plotFont(32)), _metrics(_font) {}

double QtTextMeasurer::textWidth(const QString& text) const
{
    return _metrics.horizontalAdvance(text);
}

double QtTextMeasurer::textHeight(const QString&) const
{
    return _metrics.height();
}

std::shared_ptr<const TextMeasurer> defaultTextMeasurer()
{
    // One per canvas (not a static): fonts must not outlive the application object.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::make_shared<const QtTextMeasurer>();
    return std::make_shared<const FixedRatioTextMeasurer>();
}
