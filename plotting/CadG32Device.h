// The raster device: paints a display list into a 32-bit image through a model window and a palette.
#pragma once

#include "plotting/CadCanvas.h"

#include <QImage>
#include <QRgb>
#include <array>
#include <functional>
#include <memory>
#include <vector>

// The palette: entries 1..256 of 32-bit colours (0xAARRGGBB).
class TCadG32Colors {
public:
    TCadG32Colors();
    // Opaque black outside 1..256.
    QRgb Color(int index) const { return index >= 1 && index <= 256 ? FColors[size_t(index)] : 0xFF000000u; }
    void SetColor(int index, QRgb c)
    {
        if (index >= 1 && index <= 256)
            FColors[size_t(index)] = c;
    }

private:
    std::array<QRgb, 257> FColors{};
};

// Inert per-device layer record (nothing painted depends on it).
struct TCadG32Layer {
    QRgb FColor = 0xFFFF0000u;
};

class TCadG32Device {
public:
    TCadG32Device();
    TCadG32Device(const TCadG32Device&) = delete;
    TCadG32Device& operator=(const TCadG32Device&) = delete;

    TCadCanvas* CadCanvas() const { return FCadCanvas; }
    void SetCadCanvas(TCadCanvas* canvas) { FCadCanvas = canvas; }
    // The image painted into (not owned); its size is the device's image size. The widget that
    // shows it calls BitmapResized after resizing it and repaints itself from OnRendered.
    QImage* Image() const { return FImage32; }
    void SetImage(QImage* image);
    void BitmapResized();
    std::function<void()> OnRendered;

    double ScaleFactor() const { return FScaleFactor; }
    void SetScaleFactor(double s) { FScaleFactor = s; }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v) { FAutoSize = v; }
    bool AutoCenter() const { return FAutoCenter; }
    void SetAutoCenter(bool v) { FAutoCenter = v; }
    bool DrawBackground() const { return FDrawBackground; }
    void SetDrawBackground(bool v) { FDrawBackground = v; }
    const QString& FileName() const { return FWMFFileName; }
    void SetFileName(const QString& f) { FWMFFileName = f; }
    int MarginX() const { return FMarginX; }
    int MarginY() const { return FMarginY; }
    void SetMarginX(int m);
    void SetMarginY(int m);
    bool SolidOutlines() const { return FSolidOutlines; }
    void SetSolidOutlines(bool v) { FSolidOutlines = v; }
    int PointSize() const { return FPointSize; }
    void SetPointSize(int v) { FPointSize = v; }
    bool Antialias() const { return FAntialias; }
    void SetAntialias(bool v) { FAntialias = v; }

    const TCadPoint& WindowMin() const { return FWindowMin; }
    const TCadPoint& WindowMax() const { return FWindowMax; }
    int ImageWidth() const { return FImageWidth; }
    int ImageHeight() const { return FImageHeight; }
    // The image size used by the mappings (normally taken from the linked image).
    void SetImageSize(int width, int height);

    void SetWindow(const TCadPoint& minPoint, const TCadPoint& maxPoint);
    void ZoomExtent();
    void Render();
    void RenderToImage(QImage& image);
    void SetPaletteColor(int index, QRgb color);
    QRgb PaletteColor(int index) const { return FWinColors.Color(index); }
    void UpdateScaleFactor();

    void W2S(const TCadPoint& p, int& sx, int& sy) const;
    void S2W(int sx, int sy, TCadPoint& p) const;
    int L2S(double length) const;
    TCadG32Layer* AddLayer();

private:
    TCadCanvas* FCadCanvas = nullptr;
    TCadPoint FWindowMin{0, 0};
    TCadPoint FWindowMax{100, 100};
    TCadG32Colors FWinColors;
    double FScaleFactor = 20;
    bool FAutoSize = true;
    bool FDrawBackground = false;
    std::vector<std::unique_ptr<TCadG32Layer>> FLayers;
    QString FWMFFileName = QStringLiteral("noname.wmf");
    bool FSolidOutlines = false;
    int FPointSize = 2;
    int FImageWidth = 100;
    int FImageHeight = 100;
    int FMarginX = 3;
    int FMarginY = 3;
    QImage* FImage32 = nullptr;
    bool FAutoCenter = true;
    bool FAntialias = true;
};
