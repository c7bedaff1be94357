#include "plotting/CadSurfaceDiagram2D.h"

#include "plotting/FloatFormat.h"

#include <algorithm>
#include <cmath>

TCadSurfaceDiagram2D::TCadSurfaceDiagram2D()
{
    FTriangle.SetTriangleImplementation(tiInternal);
    FCadMesh.SetTriangle(&FTriangle);
    FCadMesh.IsoLines()->SetSize(12);
    FAxes2D.SetScaling(&FScaling);
    FAxes.SetOnChangeValue([this](TCadAxesRecord&) { AxesValueChanged(); });
    FAxes.SetOnChangeAutoX([this](TCadAxesRecord&) { AxesAutoXChanged(); });
    FAxes.SetOnChangeAutoY([this](TCadAxesRecord&) { AxesAutoYChanged(); });
    FDiagram.SetOnChangeShowTriangles([this](TCadDiagramRecord&) { ShowTrianglesChanged(); });
    FDiagram.SetOnChangeValue([this](TCadDiagramRecord&) { DiagramValueChanged(); });
    FMesh.SetOnChangeValue([](TCadMeshRecord&) {});
    FDirty = true;
}

void TCadSurfaceDiagram2D::SetCadCanvas(TCadCanvas* canvas)
{
    FCadCanvas = canvas;
    FCadMesh.SetCadCanvas(canvas);
    FAxes2D.SetCadCanvas(canvas);
    if (canvas)
        AddLayers();
}

void TCadSurfaceDiagram2D::AddLayers()
{
    FNotationLayer = FCadCanvas->AddLayer(QStringLiteral("NOTATION"));
    FTitleLayer = FCadCanvas->AddLayer(QStringLiteral("TITLES"));
}

void TCadSurfaceDiagram2D::AddPoint(double x, double y, double Value)
{
    FTempPointList.AddPoint(x, y, Value);
    FDirty = true;
}

void TCadSurfaceDiagram2D::Clear()
{
    FTempPointList.Clear();
    if (FCadCanvas)
        FCadCanvas->Clear();
    FTriangle.Clear();
    FCadMesh.Clear();
    if (FCadCanvas)
        AddLayers();
    FDirty = true;
}

void TCadSurfaceDiagram2D::Execute()
{
    if (!FCadCanvas)
        return;
    FCadCanvas->Clear();
    AddLayers();
    TriangulateSurface();
    BuildContours();
    if (FDiagram.AutoScale())
        AutoScaleX();
    DrawAxes();
    DrawTitles();
    if (FDiagram.ShowLegend())
        DrawLegend();
}

void TCadSurfaceDiagram2D::SaveSettings(IniFile& ini) const
{
    FDiagram.SaveToIni(ini);
    FAxes.SaveToIni(ini);
    FMesh.SaveToIni(ini);
}

void TCadSurfaceDiagram2D::LoadSettings(const IniFile& ini)
{
    FDiagram.ReadFromIni(ini);
    FAxes.ReadFromIni(ini);
    FMesh.ReadFromIni(ini);
}

void TCadSurfaceDiagram2D::TriangulateSurface()
{
    // An outside mesher is never started: tiExternal is stored, and meshing stays internal.
    FTriangle.SetTriangleExecutable(FMesh.TriangleExecutable());
    FTriangle.SetTriangleImplementation(FMesh.TriangleImplementation());
    FTriangle.SetDuplicateProcessing(FMesh.DuplicateProcessing());
    FTriangle.Clear();
    const double ve = FScaling.VerticalExaggeration();
    for (int i = 0; i < FTempPointList.Count(); ++i) {
        const auto* p = FTempPointList.Points(i);
        FTriangle.AddPoint(p->x, p->y * ve, p->value);
    }
    FTriangle.SetClipPolyline(FMesh.ClipSurface());
    static constexpr TTriangleClipProcessing modes[] = {tpClip, tpRemove, tpRemoveCrossing, tpRemoveReverse,
                                                       tpRemoveCrossingReverse};
    const int mode = int(FMesh.ClipSurfaceType());
    FTriangle.SetTriangleClipProcessing(mode >= 0 && mode < 5 ? modes[mode] : tpClip);
    FTriangle.Execute();
    // The offset contour stays empty (nothing supplies one), so no offset is applied.
    SyncAxes();
    TTriangleClipRect& r = FTriangle.TriangleClipRect();
    r.SetLeft(FAxes.MinX());
    r.SetRight(FAxes.MaxX());
    r.SetTop(FAxes.MaxY() * ve);
    r.SetBottom(FAxes.MinY() * ve);
    FTriangle.Clip();
}

void TCadSurfaceDiagram2D::SyncAxes()
{
    FAxes.LockNotify();
    TCadAxes2D& a = FAxes2D;
    a.TickDistanceX = FAxes.TickDistanceX();
    a.TickDistanceY = FAxes.TickDistanceY();
    a.TickSize = FAxes.TickSize();
    a.TickLabelSize = FAxes.TickLabelSize();
    a.TickLabelDistance = FAxes.TickLabelDistance();
    a.TickLabelFormat = FAxes.TickLabelFormat();
    a.TicksTop = FAxes.TicksTop();
    a.TicksBottom = FAxes.TicksBottom();
    a.TicksLeft = FAxes.TicksLeft();
    a.TicksRight = FAxes.TicksRight();
    a.LabelX = FAxes.LabelX();
    a.LabelY = FAxes.LabelY();
    a.LabelUnitX = FAxes.LabelUnitX();
    a.LabelUnitY = FAxes.LabelUnitY();
    a.LabelSize = FAxes.LabelSize();
    a.LabelUnitSize = FAxes.LabelUnitSize();
    a.LabelDistance = FAxes.LabelDistance();
    a.LabelDistanceX = FAxes.LabelDistanceX();
    a.LabelDistanceY = FAxes.LabelDistanceY();
    a.LabelUnitSpacing = FAxes.LabelUnitSpacing();
    a.LabelXVisible = FAxes.LabelXVisible();
    a.LabelYVisible = FAxes.LabelYVisible();
    a.LabelUnitXVisible = FAxes.LabelUnitXVisible();
    a.LabelUnitYVisible = FAxes.LabelUnitYVisible();
    a.LabelXJustify = FAxes.LabelXJustify();
    a.LabelYJustify = FAxes.LabelYJustify();
    a.LabelXPosition = FAxes.LabelXPosition();
    a.LabelYPosition = FAxes.LabelYPosition();
    if (FAxes.AutoX()) {
        a.MinPoint().SetX(FTriangle.MinPoint().X());
        a.MaxPoint().SetX(FTriangle.MaxPoint().X());
        FAxes.SetMinX(FTriangle.MinPoint().X());
        FAxes.SetMaxX(FTriangle.MaxPoint().X());
    } else {
        a.MinPoint().SetX(FAxes.MinX());
        a.MaxPoint().SetX(FAxes.MaxX());
    }
    const double ve = FDiagram.VerticalExaggeration();
    if (FAxes.AutoY()) {
        a.MinPoint().SetY(FTriangle.MinPoint().Y());
        a.MaxPoint().SetY(FTriangle.MaxPoint().Y());
        FAxes.SetMinY(FTriangle.MinPoint().Y() / ve);
        FAxes.SetMaxY(FTriangle.MaxPoint().Y() / ve);
    } else {
        a.MinPoint().SetY(FAxes.MinY() * ve);
        a.MaxPoint().SetY(FAxes.MaxY() * ve);
    }
    FAxes.UnlockNotify();
}

void TCadSurfaceDiagram2D::BuildContours()
{
    FCadMesh.SetMeshType(FMesh.MeshType());
    TIsoLines* iso = FCadMesh.IsoLines();
    if (FMesh.AutoLimits()) {
        iso->SetMin(FTriangle.MinValue());
        iso->SetMax(FTriangle.MaxValue());
    } else {
        iso->SetMin(FMesh.MinValue());
        iso->SetMax(FMesh.MaxValue());
    }
    FCadMesh.Execute();
}

void TCadSurfaceDiagram2D::AutoScaleX()
{
    const double span = std::max(FAxes.MaxX() - FAxes.MinX(), FAxes.MaxY() - FAxes.MinY());
    const double target = span * 3 / 100 / 0.005;
    static constexpr double table[15] = {1, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000};
    double best = 1e300;
    int chosen = -1;
    for (int i = 0; i < 15; ++i) {
        const double d = std::abs(target - table[i]);
        if (d < best) {
            best = d;
            chosen = i;
        }
    }
    // With no usable span (no data, placeholder limits) the scale stays as it is.
    if (chosen >= 0)
        FDiagram.SetScaleX(table[chosen]);
}

void TCadSurfaceDiagram2D::DrawAxes()
{
    if (!FCadCanvas)
        return;
    FCadCanvas->SetCurrentLayer(FNotationLayer.lock().get());
    SyncAxes();
    FAxes2D.Execute();
}

void TCadSurfaceDiagram2D::DrawTitles()
{
    if (!FCadCanvas)
        return;
    TCadCanvas& c = *FCadCanvas;
    const auto L = [this](double v) { return FScaling.L2G(v); };
    c.SetCurrentLayer(FTitleLayer.lock().get());
    c.SetTextJustifyX(tjCenter);
    c.SetTextJustifyY(tjBottom);
    const double x = (FAxes2D.MinPoint().X() + FAxes2D.MaxPoint().X()) / 2;
    const double top = FAxes2D.MaxPoint().Y();
    if (!FDiagram.SubTitle().isEmpty()) {
        c.SetTextHeight(L(FDiagram.SubTitleSize()));
        c.TextOut(x, top + L(FDiagram.TitleDistance()), FDiagram.SubTitle());
        c.SetTextHeight(L(FDiagram.TitleSize()));
        c.TextOut(x, top + L(FDiagram.TitleDistance()) + L(FDiagram.SubTitleSize()) + L(FDiagram.TitleSpacing()),
                  FDiagram.Title());
    } else {
        c.SetTextHeight(L(FDiagram.TitleSize()));
        c.TextOut(x, top + L(FDiagram.TitleDistance()), FDiagram.Title());
    }
    c.ResetTextJustify();
}

void TCadSurfaceDiagram2D::DrawLegend()
{
    if (!FCadCanvas)
        return;
    TCadCanvas& c = *FCadCanvas;
    const auto L = [this](double v) { return FScaling.L2G(v); };
    const auto notation = FNotationLayer.lock();
    const TIsoLines& iso = *FCadMesh.IsoLines();
    const int n = iso.Size();
    const double W = FAxes2D.MaxPoint().X() - FAxes2D.MinPoint().X();
    const double width = W * FDiagram.LegendSize();
    const double x0 = (FAxes2D.MinPoint().X() + FAxes2D.MaxPoint().X()) / 2 - width / 2;
    const double y0 = FAxes2D.MinPoint().Y() - L(FDiagram.LegendDistance());
    const double h = L(FDiagram.LegendHeight());
    const double dx = width / (n + 1);

    c.SetCurrentLayer(notation.get());
    const auto& bands = FCadMesh.IntervalLayers();
    for (int j = 0; j <= n; ++j) {
        // The boxes go on the band layers (there are none unless the bands are filled).
        const auto band = size_t(j) < bands.size() ? bands[size_t(j)].lock() : nullptr;
        if (band) {
            c.SetCurrentLayer(band.get());
            c.SetCurrentColor(kColorByLayer);
            c.Solid4(x0 + j * dx, y0, x0 + (j + 1) * dx, y0, x0 + (j + 1) * dx, y0 - h, x0 + j * dx, y0 - h);
        }
        c.SetCurrentLayer(notation.get());
        c.SetCurrentColor(255);
        c.MoveTo(x0 + j * dx, y0);
        c.LineTo(x0 + j * dx, y0 - h);
    }
    c.SetCurrentLayer(notation.get());
    c.SetCurrentColor(255);
    for (int i = 1; i <= n; ++i) {
        c.MoveTo(x0 + i * dx, y0);
        c.LineTo(x0 + i * dx, y0 - h);
        c.SetTextJustifyX(tjCenter);
        c.SetTextJustifyY(tjTop);
        c.SetTextHeight(L(FDiagram.LegendTextHeight()));
        c.TextOut(x0 + i * dx, y0 - h - L(FDiagram.LegendTextDistance()),
                  FormatFloatText(FDiagram.LegendFormat(), iso.GetIsoValue(i - 1)));
        c.ResetTextJustify();
    }
    c.MoveTo(x0, y0);
    c.LineTo(x0 + width, y0);
    c.LineTo(x0 + width, y0 - h);
    c.LineTo(x0, y0 - h);
    c.LineTo(x0, y0);

    const double y = y0 - h - L(FDiagram.LegendTextDistance()) - L(FDiagram.LegendTextHeight()) -
                     L(FDiagram.LegendLabelDistance());
    c.SetTextHeight(L(FDiagram.LegendLabelSize()));
    c.SetTextJustifyY(tjTop);
    if (FDiagram.LegendLabelPos() == 0) {
        c.SetTextJustifyX(tjLeft);
        c.TextOut(x0, y, FDiagram.LegendLabel());
    } else if (FDiagram.LegendLabelPos() == 1) {
        c.SetTextJustifyX(tjRight);
        c.TextOut(x0 + width, y, FDiagram.LegendLabel());
    }
}

void TCadSurfaceDiagram2D::RedrawNotation()
{
    if (!FCadCanvas)
        return;
    const auto notation = FNotationLayer.lock();
    if (!notation)
        return;
    notation->Clear();
    FCadCanvas->SetCurrentLayer(notation.get());
    DrawAxes();
}

void TCadSurfaceDiagram2D::RedrawTitles()
{
    if (!FCadCanvas)
        return;
    const auto titles = FTitleLayer.lock();
    if (!titles)
        return;
    titles->Clear();
    DrawTitles();
}

void TCadSurfaceDiagram2D::Remesh()
{
    if (!FCadCanvas)
        return;
    FCadMesh.Clear();
    FTriangle.Clear();
    TriangulateSurface();
    BuildContours();
}

void TCadSurfaceDiagram2D::AxesValueChanged()
{
    RedrawNotation();
}

void TCadSurfaceDiagram2D::AxesAutoXChanged()
{
    if (FAxes.AutoX()) {
        FAxes.SetMaxX(FTriangle.MaxPoint().X());
        FAxes.SetMinX(FTriangle.MinPoint().X());
    }
    RedrawNotation();
}

void TCadSurfaceDiagram2D::AxesAutoYChanged()
{
    if (FAxes.AutoY()) {
        FAxes.SetMaxY(FTriangle.MaxPoint().Y() / FScaling.VerticalExaggeration());
        FAxes.SetMinY(FTriangle.MinPoint().Y() / FScaling.VerticalExaggeration());
    }
    RedrawNotation();
}

void TCadSurfaceDiagram2D::DiagramValueChanged()
{
    FScaling.SetScaleX(FDiagram.ScaleX());
    if (FDiagram.VerticalExaggeration() != FScaling.VerticalExaggeration()) {
        FScaling.SetVerticalExaggeration(FDiagram.VerticalExaggeration());
        Remesh();
        RedrawNotation();
        RedrawTitles();
    }
}

void TCadSurfaceDiagram2D::ShowTrianglesChanged()
{
    if (const auto layer = FCadMesh.TriangleLayer())
        layer->SetVisible(FDiagram.ShowTriangles());
}
