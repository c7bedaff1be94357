#include "plotting/Triangle.h"

#include "plotting/Delaunay.h"
#include "plotting/Geometry.h"

#include <cmath>

TRef<TTrianglePoint> TTriangleLine::Intersection(const TTriangleLine& L) const
{
    const TTrianglePoint& s = *FStartPoint;
    const TTrianglePoint& e = *FEndPoint;
    const auto hit = SegmentIntersection({s.X(), s.Y()}, {e.X(), e.Y()}, {L.StartPoint()->X(), L.StartPoint()->Y()},
                                         {L.EndPoint()->X(), L.EndPoint()->Y()});
    if (!hit)
        return {};
    const double total = std::hypot(e.X() - s.X(), e.Y() - s.Y());
    const double part = std::hypot(hit->point.x - s.X(), hit->point.y - s.Y());
    const double value = total > 0 ? s.Value() + (e.Value() - s.Value()) * part / total : s.Value();
    return TRef<TTrianglePoint>(new TTrianglePoint(hit->point.x, hit->point.y, value));
}

namespace {

TRef<TTriangleLine> makeLine(const TTrianglePoint& a, const TTrianglePoint& b)
{
    TRef<TTriangleLine> line(new TTriangleLine);
    line->StartPoint()->AssignFrom(a);
    line->EndPoint()->AssignFrom(b);
    return line;
}

bool samePosition(const TTrianglePoint* a, const TTrianglePoint* b)
{
    return a->X() == b->X() && a->Y() == b->Y();
}

} // namespace

std::unique_ptr<TRefList<TTriangleElement>> TTriangleElement::Split(const TTriangleLine& Line) const
{
    TTrianglePoint* P1 = TriPoints(1);
    TTrianglePoint* P2 = TriPoints(2);
    TTrianglePoint* P3 = TriPoints(3);
    if (!P1 || !P2 || !P3)
        return nullptr;
    const TRef<TTrianglePoint> I12 = makeLine(*P1, *P2)->Intersection(Line);
    const TRef<TTrianglePoint> I13 = makeLine(*P1, *P3)->Intersection(Line);
    const TRef<TTrianglePoint> I32 = makeLine(*P3, *P2)->Intersection(Line);

    using Corners = TTrianglePoint* [3];
    struct Case {
        bool matches;
        bool distinct;
        Corners a, b, c;
    };
    const Case cases[3] = {
        {I12 && I32, I12 && I32 && !samePosition(I12.get(), I32.get()), {P2, I32.get(), I12.get()},
         {P1, I12.get(), I32.get()}, {P3, P1, I32.get()}},
        {I12 && I13, I12 && I13 && !samePosition(I12.get(), I13.get()), {P1, I12.get(), I13.get()},
         {P2, I13.get(), I12.get()}, {P2, P3, I13.get()}},
        {I13 && I32, I13 && I32 && !samePosition(I13.get(), I32.get()), {P3, I13.get(), I32.get()},
         {P2, I32.get(), P1}, {I32.get(), I13.get(), P1}},
    };
    // The first case whose two crossing points differ; a line through a corner matches every case,
    // and only a case that cuts at two distinct points separates the pieces. Without such a case
    // the last matching one applies.
    const Case* chosen = nullptr;
    for (const Case& c : cases)
        if (c.distinct) {
            chosen = &c;
            break;
        }
    if (!chosen)
        for (const Case& c : cases)
            if (c.matches)
                chosen = &c;
    if (!chosen)
        return nullptr;
    auto result = std::make_unique<TRefList<TTriangleElement>>();
    for (const auto* corners : {&chosen->a, &chosen->b, &chosen->c}) {
        auto* piece = new TTriangleElement;
        for (int k = 0; k < 3; ++k)
            piece->SetTriPoints(k + 1, (*corners)[k]);
        result->Add(piece);
    }
    return result;
}

bool TTriangleElement::GetIntersectionPoints(double Value, TTrianglePoint& p1, TTrianglePoint& p2) const
{
    static constexpr int edges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    TTrianglePoint found[2];
    int count = 0;
    for (const auto& edge : edges) {
        const TTrianglePoint* pa = FTriPoints[edge[0]].get();
        const TTrianglePoint* pb = FTriPoints[edge[1]].get();
        if (!pa || !pb)
            return false;
        const double a = pa->Value(), b = pb->Value();
        if (a == b)
            continue;
        const double lo = std::min(a, b), hi = std::max(a, b);
        if (!(lo <= Value && Value < hi))
            continue;
        const double t = (Value - a) / (b - a);
        if (count < 2) {
            found[count].SetX((1 - t) * pa->X() + t * pb->X());
            found[count].SetY((1 - t) * pa->Y() + t * pb->Y());
            found[count].SetValue(Value);
        }
        ++count;
    }
    if (count < 2)
        return false;
    p1.AssignFrom(found[0]);
    p2.AssignFrom(found[1]);
    return true;
}

TTriangle::TTriangle() : FOffsetPolyline(new TTrianglePolyline) {}

double TTriangle::CoordKey(double X, double Y)
{
    return double(static_cast<long double>(X) * 13123121232.0L + static_cast<long double>(Y));
}

void TTriangle::AddPoint(double X, double Y, double Value)
{
    const double key = CoordKey(X, Y);
    const auto it = FCoordHash.find(key);
    if (it != FCoordHash.end()) {
        TTrianglePoint* p = FPoints.Items(it->second);
        switch (FDuplicateProcessing) {
        case tdIgnore: break;
        case tdReplace: p->SetValue(Value); break;
        case tdMean: p->SetValue((Value + p->Value()) * 0.5); break;
        }
        return;
    }
    FPoints.Add(new TTrianglePoint(X, Y, Value));
    if (Value > FMaxValue)
        FMaxValue = Value;
    if (Value < FMinValue)
        FMinValue = Value;
    FCoordHash.emplace(key, FPoints.Count() - 1);
}

void TTriangle::Clear()
{
    FPoints.Clear();
    FCoordHash.clear();
    FMaxValue = -1e300;
    FMinValue = 1e300;
    FElements.Clear();
    FClipPolylines.Clear();
}

void TTriangle::Execute()
{
    FMaxPoint = TTrianglePoint(-1e300, -1e300, 0);
    FMinPoint = TTrianglePoint(1e300, 1e300, 0);
    FElements.Clear();
    TDelaunay delaunay;
    delaunay.OnMessage = OnMessage;
    delaunay.SetInsertion(FInsertion);
    for (int i = 0; i < FPoints.Count(); ++i) {
        const TTrianglePoint* p = FPoints.Items(i);
        delaunay.AddPoint(p->X(), p->Y(), p->Value());
    }
    delaunay.Execute();
    FInsertedInSpatialOrder = delaunay.InsertedInSpatialOrder();

    const int n = delaunay.VertexCount() - 1;
    FPoints.Clear();
    FCoordHash.clear();
    FMaxValue = -1e300;
    FMinValue = 1e300;
    FPoints.Reserve(size_t(n));
    FCoordHash.reserve(size_t(n));
    for (int i = 1; i <= n; ++i) {
        const TDelaunayVertex& v = delaunay.GetVertex(i);
        AddPoint(v.X(), v.Y(), v.Value());
    }
    FElements.Reserve(size_t(delaunay.TriangleCount()));
    const auto grow = [this](const TTrianglePoint* p) {
        if (p->X() > FMaxPoint.X())
            FMaxPoint.SetX(p->X());
        if (p->Y() > FMaxPoint.Y())
            FMaxPoint.SetY(p->Y());
        if (p->X() < FMinPoint.X())
            FMinPoint.SetX(p->X());
        if (p->Y() < FMinPoint.Y())
            FMinPoint.SetY(p->Y());
    };
    for (int i = 1; i <= delaunay.TriangleCount(); ++i) {
        const TDelaunayTriangle& t = delaunay.GetTriangle(i);
        auto* element = new TTriangleElement;
        for (int k = 0; k < 3; ++k) {
            TTrianglePoint* p = FPoints.Items(t.VertexIndex(k) - 1);
            element->SetTriPoints(k + 1, p);
            if (p)
                grow(p);
        }
        FElements.Add(element);
    }
}

void TTriangle::UnClip()
{
    FClippedElements.Clear();
    FVisibleElements.Clear();
    FCrossingElements.Clear();
    FClipActive = true;
}

void TTriangle::Clip()
{
    const double left = FTriangleClipRect.Left(), right = FTriangleClipRect.Right();
    const double top = FTriangleClipRect.Top(), bottom = FTriangleClipRect.Bottom();
    const auto inside = [&](const TTrianglePoint* p) {
        return p && PointInRectangle(p->X(), p->Y(), left, bottom, right, top);
    };
    const auto insideCount = [&](const TTriangleElement* e) {
        return int(inside(e->TriPoints(1))) + int(inside(e->TriPoints(2))) + int(inside(e->TriPoints(3)));
    };
    UnClip();
    for (int i = 0; i < FElements.Count(); ++i) {
        TTriangleElement* e = FElements.Items(i);
        const int k = insideCount(e);
        if (k == 3)
            FVisibleElements.Add(e);
        else if (k == 0)
            FClippedElements.Add(e);
        else
            FCrossingElements.Add(e);
    }
    const auto border = [](double x1, double y1, double x2, double y2) {
        TRef<TTriangleLine> line(new TTriangleLine);
        line->StartPoint()->SetX(x1);
        line->StartPoint()->SetY(y1);
        line->EndPoint()->SetX(x2);
        line->EndPoint()->SetY(y2);
        return line;
    };
    const TRef<TTriangleLine> lines[4] = {border(left, -1e300, left, 1e300), border(right, -1e300, right, 1e300),
                                          border(-1e300, top, 1e300, top), border(-1e300, bottom, 1e300, bottom)};
    for (int i = 0; i < FCrossingElements.Count(); ++i) {
        const TTriangleElement* e = FCrossingElements.Items(i);
        for (const auto& line : lines) {
            const auto pieces = e->Split(*line);
            if (!pieces)
                continue;
            for (int k = 0; k < pieces->Count(); ++k)
                if (insideCount(pieces->Items(k)) == 3)
                    FVisibleElements.Add(pieces->Items(k));
        }
    }
    FCrossingElements.Clear();
    FClippedElements.Clear();
    FClipActive = true;
}
