#include "plotting/CadCanvas.h"

#include <algorithm>

TCadCanvas::TCadCanvas(std::shared_ptr<const TextMeasurer> measurer)
    : FMeasurer(measurer ? std::move(measurer) : defaultTextMeasurer())
{
    SetCurrentLayer(AddLayer(QStringLiteral("CADCANVAS")).get());
    ResetMaxMin();
}

void TCadCanvas::Clear()
{
    FCurrentPolyLine.reset();
    FCurrentLayer = nullptr;
    FLayers.clear();
    FStartPoint = TCadPoint();
    SetCurrentLayer(AddLayer(QStringLiteral("CADCANVAS")).get());
    ResetMaxMin();
    FTextHeight = 5;
    FCurrentColor = kColorByLayer;
}

std::shared_ptr<TCadLayer> TCadCanvas::AddLayer(const QString& name)
{
    auto layer = std::make_shared<TCadLayer>();
    layer->SetName(name);
    FLayers.push_back(layer);
    return layer;
}

int TCadCanvas::GetLayerIndex(const QString& name) const
{
    for (size_t i = 0; i < FLayers.size(); ++i)
        if (FLayers[i]->Name() == name)
            return int(i);
    return -1;
}

void TCadCanvas::SetCurrentLayer(const TCadLayer* layer)
{
    for (const auto& l : FLayers)
        if (l.get() == layer && layer) {
            FCurrentLayer = l.get();
            return;
        }
    FCurrentLayer = FLayers.empty() ? nullptr : FLayers.front().get();
}

void TCadCanvas::DeleteLayer(const TCadLayer* layer)
{
    if (!layer)
        return;
    for (size_t i = 0; i < FLayers.size(); ++i)
        if (FLayers[i].get() == layer) {
            DeleteLayerIndex(int(i));
            return;
        }
}

void TCadCanvas::DeleteLayerIndex(int idx)
{
    if (idx < 0 || idx >= LayerCount())
        return;
    if (FLayers[size_t(idx)].get() == FCurrentLayer)
        FCurrentLayer = nullptr;
    FLayers.erase(FLayers.begin() + idx);
}

void TCadCanvas::ResetMaxMin()
{
    FModelMax = TCadPoint(-1e300, -1e300);
    FModelMin = TCadPoint(1e300, 1e300);
}

void TCadCanvas::ResetTextJustify()
{
    FTextJustifyX = tjLeft;
    FTextJustifyY = tjTop;
}

void TCadCanvas::Grow(double x, double y)
{
    if (x > FModelMax.X())
        FModelMax.SetX(x);
    if (y > FModelMax.Y())
        FModelMax.SetY(y);
    if (x < FModelMin.X())
        FModelMin.SetX(x);
    if (y < FModelMin.Y())
        FModelMin.SetY(y);
}

void TCadCanvas::Store(std::unique_ptr<TCadElement> element)
{
    if (FCurrentLayer)
        FCurrentLayer->Add(std::move(element));
}

void TCadCanvas::MoveTo(double x, double y)
{
    FStartPoint = TCadPoint(x, y);
}

void TCadCanvas::LineTo(double x, double y)
{
    auto line = std::make_unique<TCadSimpleLine>();
    line->SetColor(FCurrentColor);
    line->StartPoint()->Assign(FStartPoint);
    line->EndPoint()->SetX(x);
    line->EndPoint()->SetY(y);
    Grow(FStartPoint.X(), FStartPoint.Y());
    Grow(x, y);
    FStartPoint = TCadPoint(x, y);
    Store(std::move(line));
}

void TCadCanvas::BeginPolyLine()
{
    if (FCurrentPolyLine)
        EndPolyLine();
    FCurrentPolyLine = std::make_unique<TCadPolyLine>();
    FCurrentPolyLine->SetColor(FCurrentColor);
}

void TCadCanvas::AddPoint(double x, double y)
{
    if (!FCurrentPolyLine)
        return;
    FCurrentPolyLine->Add(TCadPoint(x, y));
    Grow(x, y);
}

void TCadCanvas::EndPolyLine()
{
    if (FCurrentPolyLine)
        Store(std::move(FCurrentPolyLine));
    FCurrentPolyLine.reset();
}

void TCadCanvas::Solid3(double x1, double y1, double x2, double y2, double x3, double y3)
{
    Solid4(x1, y1, x2, y2, x3, y3, x3, y3);
}

void TCadCanvas::Solid4(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    const double xs[4] = {x1, x2, x3, x4};
    const double ys[4] = {y1, y2, y3, y4};
    // The extents grow even with no current layer to keep the solid.
    for (int i = 0; i < 4; ++i)
        Grow(xs[i], ys[i]);
    if (!FCurrentLayer)
        return;
    TCadSolid* solid = FCurrentLayer->AddSolid();
    solid->SetColor(FCurrentColor);
    for (int i = 0; i < 4; ++i) {
        solid->Points(i)->SetX(xs[i]);
        solid->Points(i)->SetY(ys[i]);
    }
}

void TCadCanvas::TextOut(double x, double y, const QString& text)
{
    const double w = TextSizeX(text);
    const double h = TextSizeY(text);
    double px, ox, py, oy;
    switch (FTextJustifyX) {
    case tjLeft: px = x; ox = x + w; break;
    case tjCenter: px = x - w / 2; ox = x + w / 2; break;
    default: px = x - w; ox = x; break;
    }
    switch (FTextJustifyY) {
    case tjTop: py = y; oy = y - h; break;
    case tjCenter: py = y + h / 2; oy = y - h / 2; break;
    default: py = y + h; oy = y; break;
    }
    auto t = std::make_unique<TCadText>();
    t->SetColor(FCurrentColor);
    t->Position()->SetX(px);
    t->Position()->SetY(py);
    t->SetTextString(text);
    t->SetHeight(FTextHeight);
    t->SetRotationAngle(FTextRotation);
    Grow(px, py);
    Grow(ox, oy);
    Store(std::move(t));
}

double TCadCanvas::TextSizeX(const QString& text) const
{
    const double w = FMeasurer->textWidth(text);
    const double h = FMeasurer->textHeight(text);
    if (!(h * FTextTweakFactor > 0))
        return FTextHeight * 1;
    return FTextHeight * w / (h * FTextTweakFactor);
}

double TCadCanvas::TextSizeY(const QString&) const
{
    return FTextHeight;
}
