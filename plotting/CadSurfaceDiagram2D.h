// The surface diagram composer: triangulation, clipped filled contours, axes, titles and colour legend.
#pragma once

#include "plotting/CadAxes2D.h"
#include "plotting/CadCanvas.h"
#include "plotting/CadDiagramSettings.h"
#include "plotting/CadMesh.h"
#include "plotting/Scaling.h"
#include "plotting/Triangle.h"

#include <memory>
#include <vector>

class IniFile;

// The input points as added.
class TTrianglePointList {
public:
    void AddPoint(double x, double y, double Value) { FPoints.push_back({x, y, Value}); }
    void Clear() { FPoints.clear(); }
    int Count() const { return int(FPoints.size()); }
    struct Point {
        double x, y, value;
    };
    const Point* Points(int i) const { return i >= 0 && i < Count() ? &FPoints[size_t(i)] : nullptr; }

private:
    std::vector<Point> FPoints;
};

// A polyline of (x, height) points; kept for its settings (nothing adds points to it).
using TCadOffsetContour = TCadPolyLine;

class TCadSurfaceDiagram2D {
public:
    TCadSurfaceDiagram2D();
    TCadSurfaceDiagram2D(const TCadSurfaceDiagram2D&) = delete;
    TCadSurfaceDiagram2D& operator=(const TCadSurfaceDiagram2D&) = delete;

    TCadCanvas* CadCanvas() const { return FCadCanvas; }
    void SetCadCanvas(TCadCanvas* canvas);

    TCadAxesRecord& Axes() { return FAxes; }
    TCadDiagramRecord& Diagram() { return FDiagram; }
    TCadMeshRecord& Mesh() { return FMesh; }
    void SetAxes(const TCadAxesRecord& r) { FAxes.Assign(r); }
    void SetDiagram(const TCadDiagramRecord& r) { FDiagram.Assign(r); }
    void SetMesh(const TCadMeshRecord& r) { FMesh.Assign(r); }
    TCadAxes2D& Axes2D() { return FAxes2D; }
    TScaling& Scaling() { return FScaling; }
    TIsoLines* IsoLines() { return FCadMesh.IsoLines(); }
    TCadMesh& CadMesh() { return FCadMesh; }
    TTriangle& Triangle() { return FTriangle; }
    TCadOffsetContour& OffsetContour() { return FOffsetContour; }
    const TTrianglePointList& Points() const { return FTempPointList; }
    std::shared_ptr<TCadLayer> NotationLayer() const { return FNotationLayer.lock(); }
    std::shared_ptr<TCadLayer> TitleLayer() const { return FTitleLayer.lock(); }

    void AddPoint(double x, double y, double Value);
    void Clear();
    void Execute();
    void SaveSettings(IniFile& ini) const;
    void LoadSettings(const IniFile& ini);

    void TriangulateSurface();
    void SyncAxes();
    void BuildContours();
    void AutoScaleX();
    void DrawAxes();
    void DrawTitles();
    void DrawLegend();

private:
    void AddLayers();
    void AxesValueChanged();
    void AxesAutoXChanged();
    void AxesAutoYChanged();
    void DiagramValueChanged();
    void ShowTrianglesChanged();
    void RedrawNotation();
    void RedrawTitles();
    void Remesh();

    TCadCanvas* FCadCanvas = nullptr;
    TTriangle FTriangle;
    TCadMesh FCadMesh;
    TScaling FScaling;
    TCadAxes2D FAxes2D;
    std::weak_ptr<TCadLayer> FNotationLayer;
    std::weak_ptr<TCadLayer> FTitleLayer;
    TCadAxesRecord FAxes;
    TCadDiagramRecord FDiagram;
    bool FDirty = true;
    TCadMeshRecord FMesh;
    TCadOffsetContour FOffsetContour;
    TTrianglePointList FTempPointList;
};
