#include "app/explorer/TreeViewImages.h"

#include <QPainter>
#include <QPixmap>

namespace {

QPixmap blank()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Small drawn glyphs: a folder for the root, a database drum for projects (dashed outline when
// linked), a sheet for tasks (a vertical bore line for borehole tasks), a box with a lamp for
// instruments (green connected, grey not).
QPixmap draw(int index)
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    switch (index) {
    case 1:
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(1, 4, 14, 10);
        p.drawRect(1, 2, 6, 2);
        break;
    case 2:
    case 6:
        if (index == 6)
            p.setPen(QPen(QColor(60, 60, 60), 1, Qt::DashLine));
        p.setBrush(QColor(110, 150, 210));
        p.drawRect(3, 3, 10, 10);
        p.drawEllipse(3, 1, 10, 4);
        p.drawEllipse(3, 11, 10, 4);
        break;
    case 3:
    case 7:
        p.setBrush(Qt::white);
        p.drawRect(3, 1, 10, 14);
        if (index == 7) {
            p.setPen(QPen(QColor(150, 80, 30), 2));
            p.drawLine(8, 3, 8, 13);
        } else {
            p.drawLine(5, 5, 11, 5);
            p.drawLine(5, 8, 11, 8);
            p.drawLine(5, 11, 11, 11);
        }
        break;
    case 4:
    case 5:
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(1, 3, 14, 10);
        p.setBrush(index == 4 ? QColor(40, 180, 60) : QColor(130, 130, 130));
        p.drawEllipse(10, 6, 4, 4);
        break;
    default:
        break;
    }
    return pixmap;
}

} // namespace

QIcon treeViewImage(int imageIndex)
{
    if (imageIndex < 1 || imageIndex > 7)
        return {};
    return QIcon(draw(imageIndex));
}
