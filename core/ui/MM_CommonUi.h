// The common helpers that need widgets or pictures: raising an own window and cropping a picture.
#pragma once

#include <QImage>
#include <QString>

// Brings the first visible top-level window of this process whose class is `windowClassName`
// (its QMetaObject class name) to the front, restoring it when minimised. True when one was found.
bool BringProcessWindowToFront(const QString& windowClassName);

// The smallest rectangle of `picture` that holds every pixel that is not opaque white
// (0xFFFFFFFF), copied into a new 32-bit image. A picture without such a pixel gives a null image.
QImage CropToContent(const QImage& picture);
