#include "plotting/CadG32Device.h"

#include "plotting/QtTextMeasurer.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <limits>

namespace {

// Nearest integer, halves to even (the default floating-point rounding mode).
int N(double v)
{
    const double r = std::nearbyint(v);
    if (!(r > double(std::numeric_limits<int>::min()) && r < double(std::numeric_limits<int>::max())))
        return r > 0 ? std::numeric_limits<int>::max() / 2 : std::numeric_limits<int>::min() / 2;
    return int(r);
}

QRgb opaque(int r, int g, int b)
{
    return qRgba(r, g, b, 255);
}

} // namespace

TCadG32Colors::TCadG32Colors()
{
    for (int i = 1; i <= 256; ++i)
        FColors[size_t(i)] = opaque(0, 0, 0);
    for (int i = 1; i <= 10; ++i)
        FColors[size_t(i)] = opaque(25 * i, 25 * i, 25 * i);
    FColors[11] = opaque(0, 255, 0);
    FColors[12] = opaque(255, 255, 0);
    FColors[13] = opaque(0, 0, 255);
    FColors[14] = opaque(255, 0, 255);
    FColors[15] = opaque(0, 255, 255);
    FColors[18] = opaque(255, 255, 255);
}

TCadG32Device::TCadG32Device()
{
    AddLayer();
}

TCadG32Layer* TCadG32Device::AddLayer()
{
    FLayers.push_back(std::make_unique<TCadG32Layer>());
    return FLayers.back().get();
}

void TCadG32Device::SetImage(QImage* image)
{
    FImage32 = image;
    BitmapResized();
}

void TCadG32Device::BitmapResized()
{
    if (FImage32) {
        FImageWidth = FImage32->width();
        FImageHeight = FImage32->height();
    }
    UpdateScaleFactor();
}

void TCadG32Device::SetImageSize(int width, int height)
{
    FImageWidth = width;
    FImageHeight = height;
    UpdateScaleFactor();
}

void TCadG32Device::SetMarginX(int m)
{
    FMarginX = m;
    UpdateScaleFactor();
}

void TCadG32Device::SetMarginY(int m)
{
    FMarginY = m;
    UpdateScaleFactor();
}

void TCadG32Device::SetPaletteColor(int index, QRgb color)
{
    if (index >= 1 && index <= 255)
        FWinColors.SetColor(index, color);
}

void TCadG32Device::SetWindow(const TCadPoint& minPoint, const TCadPoint& maxPoint)
{
    FWindowMin = TCadPoint(minPoint.X(), minPoint.Y());
    FWindowMax = TCadPoint(maxPoint.X(), maxPoint.Y());
    UpdateScaleFactor();
}

void TCadG32Device::ZoomExtent()
{
    if (FCadCanvas)
        SetWindow(FCadCanvas->ModelMin(), FCadCanvas->ModelMax());
}

void TCadG32Device::UpdateScaleFactor()
{
    const double dx = FWindowMax.X() - FWindowMin.X();
    const double dy = FWindowMax.Y() - FWindowMin.Y();
    const int w = FImageWidth - 2 * FMarginX;
    const int h = FImageHeight - 2 * FMarginY;
    if (h == 0 || dy == 0)
        return;
    double s = (dx / dy > double(w) / double(h)) ? double(w) / dx : double(h) / dy;
    if (!std::isfinite(s))
        s = 0; // a failing division gives scale 0
    FScaleFactor = s;
    TCadPoint newMin, newMax; // (0, 0) unless S2W can map
    S2W(FMarginX, FImageHeight - FMarginY, newMin);
    S2W(FImageWidth - FMarginX, FMarginY, newMax);
    FWindowMin = newMin;
    FWindowMax = newMax;
}

void TCadG32Device::S2W(int sx, int sy, TCadPoint& p) const
{
    const double s = FScaleFactor;
    if (!(s > 0))
        return;
    p.SetX((sx - FMarginX) / s + FWindowMin.X());
    p.SetY((FImageHeight - FMarginY - sy - 1) / s + FWindowMin.Y());
}

void TCadG32Device::W2S(const TCadPoint& p, int& sx, int& sy) const
{
    const double s = FScaleFactor;
    double mdx = 0, mdy = 0, wdx = 0, wdy = 0;
    if (FCadCanvas) {
        mdx = FCadCanvas->ModelMax().X() - FCadCanvas->ModelMin().X();
        mdy = FCadCanvas->ModelMax().Y() - FCadCanvas->ModelMin().Y();
        wdx = FWindowMax.X() - FWindowMin.X();
        wdy = FWindowMax.Y() - FWindowMin.Y();
    }
    // A model of zero height counts as wider than high (as the division to infinity gives).
    const bool wide = mdy == 0 ? mdx > 0 : mdx / mdy > 1;
    if (FAutoCenter && wide) {
        sx = N((p.X() - FWindowMin.X()) * s) + FMarginX;
        sy = FImageHeight - FMarginY - N((wdy / 2 - mdy / 2) * s) - N((p.Y() - FWindowMin.Y()) * s) - 1;
    } else if (FAutoCenter) {
        sx = N((wdx / 2 - mdx / 2) * s) + FMarginX + N((p.X() - FWindowMin.X()) * s);
        sy = FImageHeight - FMarginY - N((p.Y() - FWindowMin.Y()) * s) - 1;
    } else {
        sx = N((p.X() - FWindowMin.X()) * s) + FMarginX;
        sy = FImageHeight - FMarginY - N((p.Y() - FWindowMin.Y()) * s) - 1;
    }
}

int TCadG32Device::L2S(double length) const
{
    return N(length * FScaleFactor);
}

void TCadG32Device::Render()
{
    if (FImage32)
        RenderToImage(*FImage32);
}

void TCadG32Device::RenderToImage(QImage& image)
{
    FImageWidth = image.width();
    FImageHeight = image.height();
    UpdateScaleFactor();
    if (image.isNull())
        return;
    if (FDrawBackground)
        image.fill(0xFFFFFFFFu);
    if (FCadCanvas) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        // Pixel (x, y) is the square around (x + 0.5, y + 0.5).
        const auto px = [this](const TCadPoint& p) {
            int sx = 0, sy = 0;
            W2S(p, sx, sy);
            return QPointF(sx + 0.5, sy + 0.5);
        };
        QRgb penColor = 0;
        bool penSet = false;
        const auto setLinePen = [&](QRgb c) {
            if (!penSet || penColor != c) {
                painter.setPen(QPen(QColor::fromRgba(c), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
                penColor = c;
                penSet = true;
            }
        };
        // Changing a hint makes the raster engine recompute its state: set it only when it changes.
        bool antialiasSet = false;
        bool antialias = false;
        const auto setAntialias = [&](bool on) {
            if (!antialiasSet || antialias != on) {
                painter.setRenderHint(QPainter::Antialiasing, on);
                antialias = on;
                antialiasSet = true;
            }
        };
        QRgb brushColor = 0;
        bool brushSet = false;
        int fontPixels = -1;
        QFont font;
        for (int li = FCadCanvas->LayerCount() - 1; li >= 0; --li) {
            const TCadLayer* layer = FCadCanvas->Layers(li);
            if (!layer->Visible())
                continue;
            const QRgb layerColor = FWinColors.Color(layer->Color());
            for (int ei = 0; ei < layer->Count(); ++ei) {
                const TCadElement* e = layer->Elements(ei);
                const QRgb color = e->ColorByLayer() ? layerColor : FWinColors.Color(e->Color());
                if (const auto* solid = dynamic_cast<const TCadSolid*>(e)) {
                    setAntialias(FAntialias);
                    setLinePen(color);
                    if (FSolidOutlines) {
                        if (brushSet) {
                            painter.setBrush(Qt::NoBrush);
                            brushSet = false;
                        }
                    } else if (!brushSet || brushColor != color) {
                        painter.setBrush(QColor::fromRgba(color));
                        brushColor = color;
                        brushSet = true;
                    }
                    QPointF pts[4];
                    const int n = solid->IsSolid3() ? 3 : 4;
                    for (int i = 0; i < n; ++i)
                        pts[i] = px(*solid->Points(i));
                    painter.drawConvexPolygon(pts, n);
                    continue;
                }
                setAntialias(true);
                if (const auto* point = dynamic_cast<const TCadPoint*>(e)) {
                    setLinePen(color);
                    const QPointF c = px(*point);
                    painter.drawLine(QPointF(c.x(), c.y() - FPointSize), QPointF(c.x(), c.y() + FPointSize));
                    painter.drawLine(QPointF(c.x() - FPointSize, c.y()), QPointF(c.x() + FPointSize, c.y()));
                } else if (const auto* line = dynamic_cast<const TCadSimpleLine*>(e)) {
                    setLinePen(color);
                    painter.drawLine(px(line->StartPoint()), px(line->EndPoint()));
                } else if (const auto* poly = dynamic_cast<const TCadPolyLine*>(e)) {
                    if (poly->Count() < 2)
                        continue;
                    setLinePen(color);
                    QPolygonF pl;
                    for (int i = 0; i < poly->Count(); ++i)
                        pl << px(*poly->Points(i));
                    painter.drawPolyline(pl);
                } else if (const auto* text = dynamic_cast<const TCadText*>(e)) {
                    // The size is in points (96 dots per inch); a text smaller than one point is not drawn.
                    const int points = L2S(text->Height());
                    if (points <= 0 || text->TextString().isEmpty())
                        continue;
                    const int pixels = N(points * 96.0 / 72.0);
                    if (pixels != fontPixels) {
                        font = plotFont(pixels);
                        painter.setFont(font);
                        fontPixels = pixels;
                    }
                    setLinePen(color);
                    int sx = 0, sy = 0;
                    W2S(text->Position(), sx, sy);
                    // Anchored at the top-left corner of the text cell.
                    painter.drawText(QPointF(sx, sy + painter.fontMetrics().ascent()), text->TextString());
                }
                // Polygons and unknown elements are not painted.
            }
        }
    }
    if (OnRendered)
        OnRendered();
}
