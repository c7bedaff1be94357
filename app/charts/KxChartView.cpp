/*
 * Adds mouse handling and picture output to the chart view. A middle-button drag scrolls the
 * chart, a left drag uses the base view's rubber-band zoom, and a right press is swallowed so that
 * the release opens the popup. A middle release after a scroll and every left release emit
 * userChangedRange, so an owning view can refresh its limit boxes. chartImage whitens both
 * backgrounds only for the moment of the grab. saveChartAsPng chains askSaveFile, chartImage and
 * saveImageAsPng, and those static helpers also serve callers that have an image of their own.
 */
#include "app/charts/KxChartView.h"

#include "common/AtomicFile.h"
#include "common/KXException.h"
#include "common/FloatText.h"
#include "common/UserPrompter.h"
#include "core/export/ContactTestExport.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QtCharts/QChart>
#include <QtCharts/QAbstractAxis>
#include <cmath>

TKxChartView::TKxChartView(QChart* chart, QWidget* parent)
    : QChartView(chart, parent)
{
    setRubberBand(QChartView::RectangleRubberBand);
    setRenderHint(QPainter::Antialiasing, false);
}

void TKxChartView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton) {
        // The start point is kept so each move can scroll by the distance from the previous move
        // only.
        _panning = true;
        _panFrom = event->position();
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton) {
        // The base view would zoom out on a right click; here it opens the popup instead.
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void TKxChartView::mouseMoveEvent(QMouseEvent* event)
{
    if (_panning) {
        // _panFrom moves on with each event, so a drag of 30 px in three moves scrolls three times
        // by 10 px rather than by 10, 20 and 30.
        const QPointF d = event->position() - _panFrom;
        _panFrom = event->position();
        chart()->scroll(-d.x(), d.y());
        event->accept();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

void TKxChartView::mouseReleaseEvent(QMouseEvent* event)
{
    // The signal is emitted once, at the end of the drag, and not on every move.
    if (event->button() == Qt::MiddleButton && _panning) {
        _panning = false;
        event->accept();
        emit userChangedRange();
        return;
    }
    if (event->button() == Qt::RightButton) {
        event->accept();
        if (_popup)
            _popup->popup(event->globalPosition().toPoint());
        return;
    }
    QChartView::mouseReleaseEvent(event);
    // This runs after the base view has applied the rubber band, so the axes already hold the
    // zoomed range; a plain left click emits it too.
    if (event->button() == Qt::LeftButton)
        emit userChangedRange();
}

QImage TKxChartView::chartImage()
{
    QChart* c = chart();
    // Both brushes are saved, set to white for the grab and restored in reverse order, so the
    // chart on screen keeps its own background.
    const QBrush background = c->backgroundBrush();
    c->setBackgroundBrush(Qt::white);
    const QBrush outer = backgroundBrush();
    setBackgroundBrush(Qt::white);
    QImage image = grab().toImage();
    setBackgroundBrush(outer);
    c->setBackgroundBrush(background);
    return image;
}

QString TKxChartView::askSaveFile(const QString& caption, const QString& suggested, const QString& filter,
                                  const QString& extension)
{
    // The extension is known to the dialog, and a file that exists under the final name is
    // replaced only when the user says so.
    return askSaveFilePath(caption, suggested, filter, extension);
}

bool TKxChartView::saveImageAsPng(const QImage& image, const QString& fileName)
{
    // The PNG is encoded in memory first, so a null image or a failed encoding reports an error
    // and writes no file.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        prompter().showMessage(QStringLiteral("Could not make the picture for ") + fileName, MessageKind::Error);
        return false;
    }
    try {
        // Only a KXException from the write is turned into a message; anything else passes to the
        // caller.
        writeFileAtomically(fileName, bytes);
    } catch (const KXException& e) {
        prompter().showMessage(e.message(), MessageKind::Error);
        return false;
    }
    return true;
}

void TKxChartView::copyImageToClipboard(const QImage& image)
{
    QGuiApplication::clipboard()->setImage(image);
}

bool TKxChartView::saveChartAsPng(const QString& filter)
{
    // No caption and no suggested name are given; an empty result means the user cancelled, and
    // nothing is saved.
    const QString name = askSaveFile({}, {}, filter, QStringLiteral("png"));
    if (name.isEmpty())
        return false;
    return saveImageAsPng(chartImage(), name);
}

void TKxChartView::copyChartToClipboard()
{
    copyImageToClipboard(chartImage());
}

void TKxChartView::setAxisRange(QAbstractAxis* axis, double min, double max)
{
    if (!axis)
        return;
    // A NaN or infinite end leaves the axis at its current range.
    if (!std::isfinite(min) || !std::isfinite(max))
        return;
    // This also catches a reversed range: min 5 and max 3 become 4 to 6, and 0 and 0 become -1 to
    // 1.
    if (!(max > min)) {
        const double v = min;
        min = v - 1.0;
        max = v + 1.0;
    }
    axis->setRange(min, max);
}

QString TKxChartView::limitText(double value)
{
    // The value is rounded to four significant digits before it is formatted.
    return floatToStr(ContactTestExport::roundedSignificant(value, 4));
}
