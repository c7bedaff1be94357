#include "plotting/CadMesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void TIsoLines::SetSize(int n)
{
    if (n < 0)
        n = 0;
    FIsoLines.assign(size_t(n), TIsoLine());
    FIntervals.assign(size_t(n) + 1, TInterval());
    for (int i = 0; i < n; ++i)
        FIsoLines[size_t(i)].SetColor(i + 1);
    for (int j = 0; j <= n; ++j)
        FIntervals[size_t(j)].SetColor(j + 1);
    FSize = n;
}

void TIsoLines::Clear()
{
    FIsoLines.clear();
    FIntervals.clear();
    FSize = 0;
}

double TIsoLines::GetIsoValue(int i) const
{
    return i >= 0 && i < FSize ? FIsoLines[size_t(i)].Value() : 0;
}

void TIsoLines::SetIsoValue(int i, double v)
{
    if (i >= 0 && i < FSize)
        FIsoLines[size_t(i)].SetValue(v);
}

int TIsoLines::GetIsoColor(int i) const
{
    return i >= 0 && i < FSize ? FIsoLines[size_t(i)].Color() : kColorByLayer;
}

int TIsoLines::GetIntervalColor(int j) const
{
    return j >= 0 && j <= FSize && size_t(j) < FIntervals.size() ? FIntervals[size_t(j)].Color() : kColorByLayer;
}

void TIsoLines::SetMax(double v)
{
    FMax = v;
    if (FAutoUpdate)
        UpdateLevels();
}

void TIsoLines::SetMin(double v)
{
    FMin = v;
    if (FAutoUpdate)
        UpdateLevels();
}

void TIsoLines::UpdateLevels()
{
    if (FSize == 0)
        return;
    // One level has no step: it sits at Min.
    const double step = FSize > 1 ? (FMax - FMin) / (FSize - 1) : 0;
    double level = FMin;
    for (int i = 0; i < FSize; ++i) {
        FIsoLines[size_t(i)].SetValue(level);
        level = level + step;
    }
}

bool TIsoLines::InsideInterval(int j, double v) const
{
    if (FSize == 0)
        return j == 0; // no levels: one band holds everything
    if (j == 0)
        return v <= GetIsoValue(0);
    if (j == FSize)
        return v >= GetIsoValue(FSize - 1);
    return GetIsoValue(j - 1) <= v && v <= GetIsoValue(j);
}

TCadMesh::TCadMesh() = default;

void TCadMesh::Execute()
{
    if (!FCadCanvas || !FTriangle)
        return;
    Clear();
    switch (FMeshType) {
    case mtTriangles: DrawTriangles(); break;
    case mtIsolines: DrawIsoLines(); break;
    case mtFilled: DrawFilledBands(); break;
    }
}

void TCadMesh::Clear()
{
    if (!FCadCanvas)
        return;
    for (const auto& l : FIntervalLayers)
        FCadCanvas->DeleteLayer(l.lock().get());
    for (const auto& l : FIsoLayers)
        FCadCanvas->DeleteLayer(l.lock().get());
    FIntervalLayers.clear();
    FIsoLayers.clear();
}

void TCadMesh::DrawFilledBands()
{
    const int bands = FIsoLines.IntervalSize();
    for (int j = 0; j < bands; ++j) {
        auto layer = FCadCanvas->AddLayer(QStringLiteral("ZMINTERVAL_%1").arg(j));
        layer->SetColor(FIsoLines.GetIntervalColor(j));
        FIntervalLayers.push_back(layer);
    }
    for (int i = 0; i < FTriangle->ElementCount(); ++i)
        DrawElementBands(*FTriangle->Elements(i));
    // The last band layer is left current, as drawing every band of an element leaves it.
    if (FTriangle->ElementCount() > 0)
        for (auto it = FIntervalLayers.rbegin(); it != FIntervalLayers.rend(); ++it)
            if (const auto layer = it->lock()) {
                FCadCanvas->SetCurrentLayer(layer.get());
                break;
            }
}

void TCadMesh::DrawElementBands(const TTriangleElement& element)
{
    if (!FCadCanvas)
        return;
    const int bands = FIsoLines.IntervalSize();
    const int levels = FIsoLines.Size();
    FBandLists.resize(size_t(bands));
    FBandSkipped.assign(size_t(bands), false);
    const TTrianglePoint* corners[3] = {element.TriPoints(1), element.TriPoints(2), element.TriPoints(3)};
    if (!corners[0] || !corners[1] || !corners[2])
        return;
    // Every point a band can get (a corner, or a crossing, whose value is a level an edge spans)
    // has a value between the triangle's lowest and highest, so a band whose interval lies wholly
    // above or below them stays empty and is passed over without testing. (A NaN corner gets no
    // band; should it end up as the lowest or highest, the comparisons fail and no band is passed over.)
    const double vmin = std::min({corners[0]->Value(), corners[1]->Value(), corners[2]->Value()});
    const double vmax = std::max({corners[0]->Value(), corners[1]->Value(), corners[2]->Value()});
    for (int j = 0; j < bands; ++j) {
        auto& list = FBandLists[size_t(j)];
        list.clear();
        if ((j > 0 && vmax < FIsoLines.GetIsoValue(j - 1)) || (j < levels && vmin > FIsoLines.GetIsoValue(j)))
            continue;
        for (const TTrianglePoint* c : corners)
            if (FIsoLines.InsideInterval(j, c->Value()))
                list.push_back({c->X(), c->Y(), c->Value()});
        if (list.size() >= 3)
            continue;
        // A crossing point that coincides with a point already listed (a corner on a level, or both
        // crossings at that corner) is left out: a repeated point would split the fill wrongly.
        const auto addCrossings = [&](int level) {
            TTrianglePoint p1, p2;
            if (!element.GetIntersectionPoints(FIsoLines.GetIsoValue(level), p1, p2))
                return;
            for (const TTrianglePoint* p : {&p1, &p2}) {
                if (!FIsoLines.InsideInterval(j, p->Value()))
                    continue;
                const bool repeated = std::any_of(list.begin(), list.end(), [&](const BandPoint& q) {
                    return q.x == p->X() && q.y == p->Y();
                });
                if (repeated) {
                    FBandSkipped[size_t(j)] = true;
                    continue;
                }
                list.push_back({p->X(), p->Y(), p->Value()});
            }
        };
        if (j < levels)
            addCrossings(j);
        if (j > 0)
            addCrossings(j - 1);
    }
    // Most bands miss a triangle: their layers are looked up only for the pieces that are drawn.
    for (int j = 0; j < bands; ++j) {
        if (FBandLists[size_t(j)].size() < 3)
            continue;
        const auto layer = size_t(j) < FIntervalLayers.size() ? FIntervalLayers[size_t(j)].lock() : nullptr;
        if (!layer)
            continue; // the band layer is gone: nothing to draw on
        FCadCanvas->SetCurrentLayer(layer.get());
        FillPolygon(FBandLists[size_t(j)], FBandSkipped[size_t(j)]);
    }
}

void TCadMesh::FillPolygon(const std::vector<BandPoint>& points, bool forceFan)
{
    const size_t n = points.size();
    if (n < 3)
        return;
    const auto& P = points;
    if (n == 3) {
        FCadCanvas->Solid3(P[0].x, P[0].y, P[1].x, P[1].y, P[2].x, P[2].y);
        return;
    }
    if (n == 4 && !forceFan) {
        FCadCanvas->Solid3(P[0].x, P[0].y, P[1].x, P[1].y, P[2].x, P[2].y);
        FCadCanvas->Solid3(P[3].x, P[3].y, P[1].x, P[1].y, P[2].x, P[2].y);
        return;
    }
    const BandPoint p0 = P[0];
    FFanRest.assign(P.begin() + 1, P.end());
    // FindFanStart: the first point from which no other lies counter-clockwise, seen from P0.
    size_t start = 0;
    bool found = false;
    for (size_t c = 0; c < FFanRest.size() && !found; ++c) {
        bool positive = false;
        for (size_t a = 0; a < FFanRest.size(); ++a) {
            const double cross = (FFanRest[c].x - p0.x) * (FFanRest[a].y - p0.y) - (FFanRest[c].y - p0.y) * (FFanRest[a].x - p0.x);
            if (cross > 0) {
                positive = true;
                break;
            }
        }
        if (!positive) {
            start = c;
            found = true;
        }
    }
    const double twoPi = 2 * std::numbers::pi;
    const auto theta = [&](const BandPoint& q) {
        double t = std::atan2(q.y - p0.y, q.x - p0.x);
        if (t < 0)
            t += twoPi;
        return t;
    };
    double thetaR = theta(FFanRest[start]) + 1e-4;
    if (thetaR < 0)
        thetaR += twoPi;
    const auto d = [&](const BandPoint& q) {
        double v = thetaR - theta(q);
        if (v < 0)
            v += twoPi;
        return v;
    };
    std::stable_sort(FFanRest.begin(), FFanRest.end(), [&](const BandPoint& a, const BandPoint& b) { return d(a) > d(b); });
    for (size_t i = 0; i + 1 < FFanRest.size(); ++i)
        FCadCanvas->Solid3(p0.x, p0.y, FFanRest[i].x, FFanRest[i].y, FFanRest[i + 1].x, FFanRest[i + 1].y);
}

void TCadMesh::DrawIsoLines()
{
    const int levels = FIsoLines.Size();
    std::vector<std::shared_ptr<TCadLayer>> layers;
    for (int i = 0; i < levels; ++i) {
        auto layer = FCadCanvas->AddLayer(QStringLiteral("ZMISO_%1").arg(i));
        layer->SetColor(FIsoLines.GetIsoColor(i));
        FIsoLayers.push_back(layer);
        layers.push_back(layer);
    }
    static constexpr int edges[3][2] = {{1, 2}, {1, 3}, {2, 3}};
    for (int e = 0; e < FTriangle->ElementCount(); ++e) {
        const TTriangleElement* element = FTriangle->Elements(e);
        for (int i = 0; i < levels; ++i) {
            const double level = FIsoLines.GetIsoValue(i);
            FCadCanvas->SetCurrentLayer(layers[size_t(i)].get());
            for (const auto& edge : edges) {
                const TTrianglePoint* a = element->TriPoints(edge[0]);
                const TTrianglePoint* b = element->TriPoints(edge[1]);
                if (a && b && a->Value() == b->Value() && a->Value() == level) {
                    FCadCanvas->MoveTo(a->X(), a->Y());
                    FCadCanvas->LineTo(b->X(), b->Y());
                }
            }
            TTrianglePoint p1, p2;
            if (element->GetIntersectionPoints(level, p1, p2)) {
                FCadCanvas->MoveTo(p1.X(), p1.Y());
                FCadCanvas->LineTo(p2.X(), p2.Y());
            }
        }
    }
}

void TCadMesh::DrawTriangles()
{
    auto layer = FCadCanvas->AddLayer(QStringLiteral("ZMTRIANGLES"));
    FCadCanvas->SetCurrentLayer(layer.get());
    FTriangleLayer = layer;
    for (int e = 0; e < FTriangle->ElementCount(); ++e) {
        const TTriangleElement* element = FTriangle->Elements(e);
        FCadCanvas->BeginPolyLine();
        for (int k : {1, 2, 3, 1})
            if (const TTrianglePoint* p = element->TriPoints(k))
                FCadCanvas->AddPoint(p->X(), p->Y());
        FCadCanvas->EndPolyLine();
    }
}
