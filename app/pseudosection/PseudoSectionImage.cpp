/*
 * Keeps an opaque ARGB image the size of the widget and paints it unscaled at the top left over
 * black. Each resize restarts a zero-interval single-shot timer, so takeControlSize runs once the
 * pending events are done. It then resizes the image, keeps its old pixels, emits bitmapResized
 * and schedules a repaint.
 */
#include "app/pseudosection/PseudoSectionImage.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

TPseudoSectionImage::TPseudoSectionImage(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A drag of the window edge sends many resizes; the picture is rendered once they pause.
    _resizeTimer.setSingleShot(true);
    _resizeTimer.setInterval(0);
    connect(&_resizeTimer, &QTimer::timeout, this, &TPseudoSectionImage::takeControlSize);
}

void TPseudoSectionImage::takeControlSize()
{
    // Stopping the timer lets a direct call also cancel a pending resize.
    _resizeTimer.stop();
    // Clamped to 1x1 so a collapsed widget still gets a valid image.
    const QSize size(std::max(1, width()), std::max(1, height()));
    if (_bitmap.size() != size) {
        QImage next(size, QImage::Format_ARGB32_Premultiplied);
        next.fill(0xFF000000u);
        if (!_bitmap.isNull()) {
            QPainter p(&next);
            p.drawImage(0, 0, _bitmap);
        }
        _bitmap = std::move(next);
    }
    emit bitmapResized();
    update();
}

void TPseudoSectionImage::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(event->rect(), Qt::black);
    p.drawImage(0, 0, _bitmap);
}

void TPseudoSectionImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _resizeTimer.start();
}
