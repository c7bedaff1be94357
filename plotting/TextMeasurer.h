// Text size for the display list: measured through this interface so model code needs no GUI.
#pragma once

#include <QString>
#include <memory>

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Width and height, in the measurer's own units, of the string drawn at font size 24.
    // Only the ratio width/height is used by the canvas.
    virtual double textWidth(const QString& text) const = 0;
    virtual double textHeight(const QString& text) const = 0;
};

// Width = 0.5 x height per character: for tests and headless use.
class FixedRatioTextMeasurer : public TextMeasurer {
public:
    explicit FixedRatioTextMeasurer(double charWidthRatio = 0.5) : _ratio(charWidthRatio) {}
    double textWidth(const QString& text) const override { return 24.0 * _ratio * text.size(); }
    double textHeight(const QString&) const override { return 24.0; }

private:
    double _ratio;
};

// The measurer a canvas gets when none is given: the Qt one (the picture's font) while a
// QGuiApplication exists, else the fixed-ratio one.
std::shared_ptr<const TextMeasurer> defaultTextMeasurer();
