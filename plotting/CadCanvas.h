// The display list: named layers of drawing elements in model units, the drawing state and the extents.
#pragma once

#include "plotting/TextMeasurer.h"

#include <QString>
#include <array>
#include <memory>
#include <vector>

enum TCadTextJustify { tjLeft, tjRight, tjCenter, tjTop, tjBottom };

// Colour index meaning "paint in the layer's colour".
inline constexpr int kColorByLayer = 256;

class TCadElement {
public:
    virtual ~TCadElement() = default;
    int Color() const { return FColor; }
    void SetColor(int c) { FColor = c; }
    bool ColorByLayer() const { return FColor == kColorByLayer; }

protected:
    int FColor = kColorByLayer;
};

class TCadVector : public TCadElement {
public:
    TCadVector() = default;
    TCadVector(double x, double y) : FX(x), FY(y) {}
    double X() const { return FX; }
    double Y() const { return FY; }
    void SetX(double v) { FX = v; }
    void SetY(double v) { FY = v; }
    void Assign(const TCadVector& v)
    {
        FX = v.FX;
        FY = v.FY;
    }
    double CrossProduct(const TCadVector& v) const { return FX * v.FY - v.FX * FY; }

protected:
    double FX = 0;
    double FY = 0;
};

class TCadPoint : public TCadVector {
public:
    using TCadVector::TCadVector;
};

class TCadLine : public TCadElement {};

class TCadSimpleLine : public TCadLine {
public:
    TCadPoint* StartPoint() { return &FStartPoint; }
    TCadPoint* EndPoint() { return &FEndPoint; }
    const TCadPoint& StartPoint() const { return FStartPoint; }
    const TCadPoint& EndPoint() const { return FEndPoint; }

private:
    TCadPoint FStartPoint;
    TCadPoint FEndPoint;
};

class TCadPolyLine : public TCadLine {
public:
    int Count() const { return int(FPoints.size()); }
    // Null when i is out of range.
    const TCadPoint* Points(int i) const { return i >= 0 && i < Count() ? &FPoints[size_t(i)] : nullptr; }
    void Add(const TCadPoint& p) { FPoints.push_back(p); }

private:
    std::vector<TCadPoint> FPoints;
};

// A closed polygon; kept for completeness of the element kinds (nothing creates or paints one).
class TCadPolygon : public TCadElement {
public:
    int Count() const { return int(FPoints.size()); }
    const TCadPoint* Points(int i) const { return i >= 0 && i < Count() ? &FPoints[size_t(i)] : nullptr; }
    void Add(const TCadPoint& p) { FPoints.push_back(p); }

private:
    std::vector<TCadPoint> FPoints;
};

// A filled three- or four-corner area; always four corners (a three-corner one repeats the third).
class TCadSolid : public TCadElement {
public:
    int Count() const { return 4; }
    TCadPoint* Points(int i) { return i >= 0 && i < 4 ? &FPoints[size_t(i)] : nullptr; }
    const TCadPoint* Points(int i) const { return i >= 0 && i < 4 ? &FPoints[size_t(i)] : nullptr; }
    bool IsSolid3() const { return FPoints[2].X() == FPoints[3].X() && FPoints[2].Y() == FPoints[3].Y(); }

private:
    std::array<TCadPoint, 4> FPoints;
};

class TCadText : public TCadElement {
public:
    // A text's colour starts at 0 (TextOut always sets it).
    TCadText() { FColor = 0; }
    TCadPoint* Position() { return &FPosition; }
    const TCadPoint& Position() const { return FPosition; }
    const QString& TextString() const { return FTextString; }
    void SetTextString(const QString& s) { FTextString = s; }
    double Height() const { return FHeight; }
    void SetHeight(double h) { FHeight = h; }
    double RotationAngle() const { return FRotationAngle; }
    void SetRotationAngle(double a) { FRotationAngle = a; }

private:
    TCadPoint FPosition;
    QString FTextString;
    double FHeight = 5;
    double FRotationAngle = 0;
};

class TCadLayer {
public:
    void Add(std::unique_ptr<TCadElement> element)
    {
        FElements.push_back(element.get());
        FOwned.push_back(std::move(element));
    }
    // A new solid at the end of the layer. Solids come by the hundred thousand (one per band
    // piece), so they live in blocks the layer owns instead of one heap allocation each; the
    // blocks also keep them close together for the painter.
    TCadSolid* AddSolid()
    {
        if (FSolidBlocks.empty() || FSolidsInLastBlock == SolidBlockSize) {
            FSolidBlocks.push_back(std::make_unique<TCadSolid[]>(SolidBlockSize));
            FSolidsInLastBlock = 0;
        }
        TCadSolid* solid = &FSolidBlocks.back()[FSolidsInLastBlock++];
        FElements.push_back(solid);
        return solid;
    }
    void Clear()
    {
        FElements.clear();
        FOwned.clear();
        FSolidBlocks.clear();
        FSolidsInLastBlock = 0;
    }
    int Count() const { return int(FElements.size()); }
    // Null when i is out of range.
    TCadElement* Elements(int i) const { return i >= 0 && i < Count() ? FElements[size_t(i)] : nullptr; }

    const QString& Name() const { return FLayerName; }
    void SetName(const QString& n) { FLayerName = n; }
    int Color() const { return FColor; }
    void SetColor(int c) { FColor = c; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }

private:
    static constexpr size_t SolidBlockSize = 256;
    // The elements in drawing order; each is owned either by FOwned or by a solid block.
    std::vector<TCadElement*> FElements;
    std::vector<std::unique_ptr<TCadElement>> FOwned;
    std::vector<std::unique_ptr<TCadSolid[]>> FSolidBlocks;
    size_t FSolidsInLastBlock = 0;
    QString FLayerName = QStringLiteral("CADCANVAS");
    int FColor = 1;
    bool FVisible = true;
};

// The canvas owns its layers; other objects keep std::weak_ptr references, so a layer freed by
// Clear or DeleteLayer is never reached through a stale pointer.
class TCadCanvas {
public:
    explicit TCadCanvas(std::shared_ptr<const TextMeasurer> measurer = nullptr);
    TCadCanvas(const TCadCanvas&) = delete;
    TCadCanvas& operator=(const TCadCanvas&) = delete;

    void Clear();

    std::shared_ptr<TCadLayer> AddLayer(const QString& name);
    int GetLayerIndex(const QString& name) const;
    int LayerCount() const { return int(FLayers.size()); }
    TCadLayer* Layers(int i) const { return i >= 0 && i < LayerCount() ? FLayers[size_t(i)].get() : nullptr; }
    std::shared_ptr<TCadLayer> LayerRef(int i) const
    {
        return i >= 0 && i < LayerCount() ? FLayers[size_t(i)] : nullptr;
    }
    // A layer of this canvas becomes current; anything else makes layer 0 current.
    void SetCurrentLayer(const TCadLayer* layer);
    TCadLayer* CurrentLayer() const { return FCurrentLayer; }
    // Deleting the current layer leaves no current layer: drawing does nothing until one is set.
    void DeleteLayer(const TCadLayer* layer);
    void DeleteLayerIndex(int idx);

    void ResetMaxMin();
    const TCadPoint& ModelMax() const { return FModelMax; }
    const TCadPoint& ModelMin() const { return FModelMin; }

    int CurrentColor() const { return FCurrentColor; }
    void SetCurrentColor(int c) { FCurrentColor = c; }
    double TextHeight() const { return FTextHeight; }
    void SetTextHeight(double h) { FTextHeight = h; }
    double TextRotation() const { return FTextRotation; }
    void SetTextRotation(double r) { FTextRotation = r; }
    double TextTweakFactor() const { return FTextTweakFactor; }
    void SetTextTweakFactor(double f) { FTextTweakFactor = f; }
    TCadTextJustify TextJustifyX() const { return FTextJustifyX; }
    TCadTextJustify TextJustifyY() const { return FTextJustifyY; }
    void SetTextJustifyX(TCadTextJustify j) { FTextJustifyX = j; }
    void SetTextJustifyY(TCadTextJustify j) { FTextJustifyY = j; }
    void ResetTextJustify();
    const TCadPoint& PenPosition() const { return FStartPoint; }

    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void BeginPolyLine();
    void AddPoint(double x, double y);
    void EndPolyLine();
    void Solid3(double x1, double y1, double x2, double y2, double x3, double y3);
    void Solid4(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
    void TextOut(double x, double y, const QString& text);
    double TextSizeX(const QString& text) const;
    double TextSizeY(const QString& text) const;

    const TextMeasurer& Measurer() const { return *FMeasurer; }

private:
    void Grow(double x, double y);
    void Store(std::unique_ptr<TCadElement> element);

    std::vector<std::shared_ptr<TCadLayer>> FLayers;
    TCadLayer* FCurrentLayer = nullptr;
    std::unique_ptr<TCadPolyLine> FCurrentPolyLine;
    int FCurrentColor = kColorByLayer;
    TCadPoint FStartPoint;
    TCadPoint FModelMax;
    TCadPoint FModelMin;
    double FTextHeight = 5;
    double FTextRotation = 0;
    double FTextTweakFactor = 0.6;
    TCadTextJustify FTextJustifyX = tjLeft;
    TCadTextJustify FTextJustifyY = tjTop;
    std::shared_ptr<const TextMeasurer> FMeasurer;
};
