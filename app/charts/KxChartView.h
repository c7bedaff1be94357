// The chart view the IP decay, full-waveform and contact test views share: rubber-band zoom with
// the left button, scrolling with the middle button, the view's popup on the right button, and
// the chart as a picture on a white background for PNG files and the clipboard.
#pragma once

#include <QImage>
#include <QString>
#include <QtCharts/QChartView>

class QMenu;
class QAbstractAxis;

class TKxChartView : public QChartView {
    Q_OBJECT
public:
    explicit TKxChartView(QChart* chart, QWidget* parent = nullptr);

    // The popup shown on a right click (not owned; nullptr: none).
    void setPopup(QMenu* menu) { _popup = menu; }
    QMenu* popup() const { return _popup; }

    // The chart at its current size on a white background (the view's own background comes back).
    QImage chartImage();
    // Asks for a PNG file (the filter given, ".png" added when the name has none) and saves
    // chartImage there; a failure is reported. False when nothing was saved.
    bool saveChartAsPng(const QString& filter);
    void copyChartToClipboard();

    // Asks for a file to save through the prompter with the given filter and default extension
    // (added when the chosen name has none); empty when the user cancels.
    static QString askSaveFile(const QString& caption, const QString& suggested, const QString& filter,
                               const QString& extension);
    // Saves an image as PNG, or shows why it could not.
    static bool saveImageAsPng(const QImage& image, const QString& fileName);
    static void copyImageToClipboard(const QImage& image);
    // Sets an axis' range; a range without span (both ends equal) is widened by 1 on each side,
    // so an axis of all-zero values still shows.
    static void setAxisRange(QAbstractAxis* axis, double min, double max);
    // An axis limit for the Min/Max boxes: 4 significant digits in the general form.
    static QString limitText(double value);

signals:
    // The user zoomed or scrolled with the mouse (the axes have their new ranges).
    void userChangedRange();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QMenu* _popup = nullptr;
    bool _panning = false;
    QPointF _panFrom;
};
