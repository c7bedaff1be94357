// The picture control of the pseudosection view: a QImage the raster device paints into, shown
// unscaled at the top left; resizes are gathered into one re-render after the events settle.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

class TPseudoSectionImage : public QWidget {
    Q_OBJECT
public:
    explicit TPseudoSectionImage(QWidget* parent = nullptr);

    QImage& bitmap() { return _bitmap; }
    const QImage& bitmap() const { return _bitmap; }
    // Gives the bitmap the control's size now (opaque black where it is new) and announces it.
    void takeControlSize();
    // True while a resize waits for its re-render.
    bool resizePending() const { return _resizeTimer.isActive(); }

signals:
    // The bitmap has the control's size; the owner renders into it.
    void bitmapResized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage _bitmap;
    QTimer _resizeTimer;
};
