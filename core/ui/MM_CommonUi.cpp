#include "core/ui/MM_CommonUi.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

bool BringProcessWindowToFront(const QString& windowClassName)
{
    const QByteArray name = windowClassName.toUtf8();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || name != w->metaObject()->className())
            continue;
        if (w->isMinimized())
            w->showNormal();
        w->raise();
        w->activateWindow();
        return true;
    }
    return false;
}

QImage CropToContent(const QImage& picture)
{
    if (picture.isNull())
        return {};
    const QImage image = picture.depth() == 32 ? picture : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    constexpr QRgb white = 0xFFFFFFFFu;
    const int w = image.width();
    const int h = image.height();
    int left = w;
    int right = -1;
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (row[x] == white)
                continue;
            if (top < 0)
                top = y;
            bottom = y;
            left = std::min(left, x);
            right = std::max(right, x);
            // Pixels up to the current right bound cannot widen the rectangle.
            x = std::max(x, right);
        }
    }
    if (top < 0)
        return {};
    return image.copy(left, top, right - left + 1, bottom - top + 1);
}
