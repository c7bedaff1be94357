// Contours of a triangulated point set on a display list: filled bands, iso-lines or triangle edges.
#pragma once

#include "plotting/CadCanvas.h"
#include "plotting/Triangle.h"

#include <memory>
#include <vector>

class TIsoLine {
public:
    double Value() const { return FValue; }
    void SetValue(double v) { FValue = v; }
    int Color() const { return FColor; }
    void SetColor(int c) { FColor = c; }

private:
    double FValue = 0;
    int FColor = kColorByLayer;
};

class TInterval {
public:
    int Color() const { return FColor; }
    void SetColor(int c) { FColor = c; }

private:
    int FColor = kColorByLayer;
};

// The levels 0..Size-1 and the bands 0..Size between them (band j: level j-1 to level j).
class TIsoLines {
public:
    int Size() const { return FSize; }
    void SetSize(int n);
    int IntervalSize() const { return FSize + 1; }
    void Clear();
    double GetIsoValue(int i) const;
    void SetIsoValue(int i, double v);
    int GetIsoColor(int i) const;
    int GetIntervalColor(int j) const;
    double Max() const { return FMax; }
    double Min() const { return FMin; }
    void SetMax(double v);
    void SetMin(double v);
    bool AutoUpdate() const { return FAutoUpdate; }
    void SetAutoUpdate(bool v) { FAutoUpdate = v; }
    void UpdateLevels();
    // Whether value v lies in band j (both bounds inclusive).
    bool InsideInterval(int j, double v) const;

private:
    std::vector<TIsoLine> FIsoLines;
    std::vector<TInterval> FIntervals;
    int FSize = 0;
    double FMax = 1;
    double FMin = -1;
    bool FAutoUpdate = true;
};

enum TMeshType { mtTriangles, mtIsolines, mtFilled };

class TCadMesh {
public:
    TCadMesh();

    TCadCanvas* CadCavnas() const { return FCadCanvas; }
    void SetCadCanvas(TCadCanvas* canvas) { FCadCanvas = canvas; }
    TTriangle* Triangle() const { return FTriangle; }
    void SetTriangle(TTriangle* t) { FTriangle = t; }
    TMeshType MeshType() const { return FMeshType; }
    void SetMeshType(TMeshType t) { FMeshType = t; }
    TIsoLines* IsoLines() { return &FIsoLines; }
    const TIsoLines* IsoLines() const { return &FIsoLines; }
    // References to layers the canvas owns; an expired one means the layer is gone.
    std::shared_ptr<TCadLayer> TriangleLayer() const { return FTriangleLayer.lock(); }
    const std::vector<std::weak_ptr<TCadLayer>>& IntervalLayers() const { return FIntervalLayers; }
    const std::vector<std::weak_ptr<TCadLayer>>& IsoLayers() const { return FIsoLayers; }

    void Execute();
    void Clear();
    void DrawFilledBands();
    void DrawIsoLines();
    void DrawTriangles();
    // The band solids of one triangle onto the band layers made by DrawFilledBands.
    void DrawElementBands(const TTriangleElement& element);

    // The fan fill of a band polygon: n = 3 one solid, n = 4 two, n >= 5 a fan around the first
    // point. With `forceFan`, four points are also filled as a fan.
    struct BandPoint {
        double x, y, v;
    };
    void FillPolygon(const std::vector<BandPoint>& points, bool forceFan = false);

private:
    TCadCanvas* FCadCanvas = nullptr;
    TTriangle* FTriangle = nullptr;
    TMeshType FMeshType = mtTriangles;
    TIsoLines FIsoLines;
    std::weak_ptr<TCadLayer> FTriangleLayer;
    std::vector<std::weak_ptr<TCadLayer>> FIntervalLayers;
    std::vector<std::weak_ptr<TCadLayer>> FIsoLayers;
    bool FDryRun = false;
    // Reused for every element.
    std::vector<std::vector<BandPoint>> FBandLists;
    std::vector<bool> FBandSkipped;
    std::vector<BandPoint> FFanRest;
};
