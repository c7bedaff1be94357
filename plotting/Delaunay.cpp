#include "plotting/Delaunay.h"

#include "plotting/DelaunayLocalInsertion.h"
#include "plotting/DelaunaySpatialInsertion.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// > 0 when (a, b, c) turn counter-clockwise.
double orient(double ax, double ay, double bx, double by, double cx, double cy)
{
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

} // namespace

TDelaunay::TDelaunay()
{
    Clear();
}

void TDelaunay::Clear()
{
    tPoints = 1;
    HowMany = 0;
    FMaxX = FMaxY = -1e300;
    FMinX = FMinY = 1e300;
    Vertex.assign(4, dVertex{}); // slot 0 unused, and room for the supertriangle
}

void TDelaunay::EnsureVertexSlot(int index)
{
    if (size_t(index) >= Vertex.size())
        Vertex.resize(std::max(size_t(index) + 1, Vertex.size() * 2), dVertex{});
}

void TDelaunay::AddPoint(double x, double y, double value)
{
    if (x > FMaxX)
        FMaxX = x;
    if (x < FMinX)
        FMinX = x;
    if (y > FMaxY)
        FMaxY = y;
    if (y < FMinY)
        FMinY = y;
    EnsureVertexSlot(tPoints + 3);
    Vertex[size_t(tPoints)] = dVertex{x, y, value};
    ++tPoints;
}

void TDelaunay::Execute()
{
    const int n = tPoints - 1;
    FInsertedInSpatialOrder = false;
    if (n > 1)
        QuickSortByX(1, n);
    if (n >= 3)
        HowMany = Triangulate(n);
}

const TDelaunayVertex& TDelaunay::GetVertex(int i)
{
    if (i >= 1 && i <= tPoints) {
        EnsureVertexSlot(tPoints);
        const dVertex& v = Vertex[size_t(i)];
        FVertex.FX = v.x;
        FVertex.FY = v.y;
        FVertex.FValue = v.v;
    }
    return FVertex;
}

const TDelaunayTriangle& TDelaunay::GetTriangle(int i)
{
    if (i >= 0 && i <= HowMany && size_t(i) < Triangle.size()) {
        const dTriangle& t = Triangle[size_t(i)];
        FTriangle.FVertexIndex[0] = t.vv0;
        FTriangle.FVertexIndex[1] = t.vv1;
        FTriangle.FVertexIndex[2] = t.vv2;
    }
    return FTriangle;
}

void TDelaunay::QuickSortByX(int lo, int hi)
{
    // The recursion goes into the smaller range and loops over the larger one, so that sorted
    // input cannot exhaust the stack; the order of swaps is the one of the plain recursive form.
    while (lo < hi) {
        int i = lo;
        int j = hi;
        const double pivot = Vertex[size_t((lo + hi) / 2)].x;
        do {
            while (Vertex[size_t(i)].x < pivot)
                ++i;
            while (pivot < Vertex[size_t(j)].x)
                --j;
            if (i <= j) {
                std::swap(Vertex[size_t(i)], Vertex[size_t(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - lo < hi - i) {
            if (lo < j)
                QuickSortByX(lo, j);
            lo = i;
        } else {
            if (i < hi)
                QuickSortByX(i, hi);
            hi = j;
        }
    }
}

bool TDelaunay::InCircle(double xp, double yp, dTriangle& t, double& xc, double& yc, double& r)
{
    if (t.PreCalc == 1) {
        xc = t.xc;
        yc = t.yc;
        r = t.r;
        return (xp - xc) * (xp - xc) + (yp - yc) * (yp - yc) <= r * r;
    }
    double rsqr = 0;
    if (!CacheCircle(t, rsqr)) {
        const QString text = QStringLiteral("INCIRCUM - F - Points are coincident !!");
        if (OnMessage)
            OnMessage(text);
        else
            qWarning().noquote() << text;
        return false;
    }
    xc = t.xc;
    yc = t.yc;
    r = t.r;
    return (xp - xc) * (xp - xc) + (yp - yc) * (yp - yc) <= rsqr;
}

bool TDelaunay::CacheCircle(dTriangle& t, double& rsqr) const
{
    if (Coincident(t))
        return false;
    const double eps = 1e-6;
    const dVertex& a = Vertex[size_t(t.vv0)];
    const dVertex& b = Vertex[size_t(t.vv1)];
    const dVertex& c = Vertex[size_t(t.vv2)];
    const double x1 = a.x, y1 = a.y, x2 = b.x, y2 = b.y, x3 = c.x, y3 = c.y;
    double xc = 0, yc = 0;
    if (std::abs(y2 - y1) < eps) {
        const double m2 = -(x3 - x2) / (y3 - y2);
        const double mx2 = (x2 + x3) / 2, my2 = (y2 + y3) / 2;
        xc = (x2 + x1) / 2;
        yc = m2 * (xc - mx2) + my2;
    } else if (std::abs(y3 - y2) < eps) {
        const double m1 = -(x2 - x1) / (y2 - y1);
        const double mx1 = (x1 + x2) / 2, my1 = (y1 + y2) / 2;
        xc = (x3 + x2) / 2;
        yc = m1 * (xc - mx1) + my1;
    } else {
        const double m1 = -(x2 - x1) / (y2 - y1);
        const double m2 = -(x3 - x2) / (y3 - y2);
        const double mx1 = (x1 + x2) / 2, mx2 = (x2 + x3) / 2;
        const double my1 = (y1 + y2) / 2, my2 = (y2 + y3) / 2;
        if (m1 - m2 == 0) {
            xc = (x1 + x2 + x3) / 3;
            yc = (y1 + y2 + y3) / 3;
        } else {
            xc = (m1 * mx1 - m2 * mx2 + my2 - my1) / (m1 - m2);
            yc = m1 * (xc - mx1) + my1;
        }
    }
    rsqr = (x2 - xc) * (x2 - xc) + (y2 - yc) * (y2 - yc);
    t.PreCalc = 1;
    t.xc = xc;
    t.yc = yc;
    t.r = std::sqrt(rsqr);
    return true;
}

bool TDelaunay::Coincident(const dTriangle& t) const
{
    const double eps = 1e-6;
    const double y1 = Vertex[size_t(t.vv0)].y, y2 = Vertex[size_t(t.vv1)].y, y3 = Vertex[size_t(t.vv2)].y;
    return std::abs(y1 - y2) < eps && std::abs(y2 - y3) < eps;
}

int TDelaunay::Triangulate(int n)
{
    SetUpSuperTriangle(n);
    if (FInsertion == TDelaunayInsertion::SpatialOrder) {
        int count = 0;
        if (DelaunaySpatialInsertion(*this, n).Run(count)) {
            FInsertedInSpatialOrder = true;
            return count;
        }
    }
    const int ntri =
        FInsertion == TDelaunayInsertion::ScanInXOrder ? InsertByScan(n) : DelaunayLocalInsertion(*this, n).Run();
    return DropSuperTriangles(n, ntri);
}

void TDelaunay::SetUpSuperTriangle(int n)
{
    EnsureVertexSlot(n + 3);
    double xmin = Vertex[1].x, ymin = Vertex[1].y, xmax = xmin, ymax = ymin;
    for (int i = 2; i <= n; ++i) {
        const dVertex& v = Vertex[size_t(i)];
        if (v.x < xmin)
            xmin = v.x;
        if (v.x > xmax)
            xmax = v.x;
        if (v.y < ymin)
            ymin = v.y;
        if (v.y > ymax)
            ymax = v.y;
    }
    const double dx = xmax - xmin;
    const double dy = ymax - ymin;
    double dmax = dx > dy ? dx : dy;
    double xmid = std::trunc((xmax + xmin) / 2);
    double ymid = std::trunc((ymax + ymin) / 2);

    // The truncated centre can leave points outside (or on the edge of) the supertriangle, which
    // spoils the whole mesh. Only then is it centred exactly and widened until it holds them all.
    const auto superCorners = [&](double (&sx)[3], double (&sy)[3]) {
        sx[0] = xmid - 2 * dmax;
        sy[0] = ymid - dmax;
        sx[1] = xmid;
        sy[1] = ymid + 2 * dmax;
        sx[2] = xmid + 2 * dmax;
        sy[2] = ymid - dmax;
    };
    const auto encloses = [&]() {
        double sx[3], sy[3];
        superCorners(sx, sy);
        // The corners run clockwise, so inside means a negative turn for every edge.
        for (int i = 1; i <= n; ++i) {
            const dVertex& v = Vertex[size_t(i)];
            if (!(orient(sx[0], sy[0], sx[1], sy[1], v.x, v.y) < 0 && orient(sx[1], sy[1], sx[2], sy[2], v.x, v.y) < 0 &&
                  orient(sx[2], sy[2], sx[0], sy[0], v.x, v.y) < 0))
                return false;
        }
        return true;
    };
    FEnlarged = false;
    if (!encloses()) {
        FEnlarged = true;
        xmid = (xmax + xmin) / 2;
        ymid = (ymax + ymin) / 2;
        if (!(dmax > 0))
            dmax = std::max({std::abs(xmid), std::abs(ymid), 1.0}) * 1e-3;
        for (int k = 0; k < 60 && !encloses(); ++k)
            dmax *= 2;
    }
    double sx[3], sy[3];
    superCorners(sx, sy);
    for (int k = 0; k < 3; ++k) {
        Vertex[size_t(n + 1 + k)].x = sx[k];
        Vertex[size_t(n + 1 + k)].y = sy[k];
    }
}

// Each point tests every triangle slot that is not complete, as the method is written.
int TDelaunay::InsertByScan(int n)
{
    // Working storage sized from n: at most 2(n + 3) - 5 triangles are alive at once.
    const size_t maxTri = size_t(2 * n + 8);
    Triangle.assign(maxTri + 1, dTriangle{});
    std::vector<uint8_t> complete(maxTri + 1, 0);
    std::vector<int> edge1, edge2;
    edge1.reserve(64);
    edge2.reserve(64);
    edge1.push_back(0); // 1-based
    edge2.push_back(0);
    Triangle[1] = dTriangle{n + 1, n + 2, n + 3, 0, 0, 0, 0};
    complete[1] = 0;
    int ntri = 1;

    // Kept over the whole run (and zeroed): a degenerate triangle leaves them as they were.
    double xc = 0, yc = 0, r = 0;
    for (int p = 1; p <= n; ++p) {
        const double xp = Vertex[size_t(p)].x;
        const double yp = Vertex[size_t(p)].y;
        int nedge = 0;
        edge1.resize(1);
        edge2.resize(1);
        int j = 0;
        while (j < ntri) {
            ++j;
            if (complete[size_t(j)])
                continue;
            dTriangle& t = Triangle[size_t(j)];
            const bool inside = InCircle(xp, yp, t, xc, yc, r);
            if (xc + r < xp) {
                complete[size_t(j)] = 1;
            } else if (inside) {
                edge1.push_back(t.vv0);
                edge2.push_back(t.vv1);
                edge1.push_back(t.vv1);
                edge2.push_back(t.vv2);
                edge1.push_back(t.vv2);
                edge2.push_back(t.vv0);
                nedge += 3;
                Triangle[size_t(j)] = Triangle[size_t(ntri)];
                Triangle[size_t(ntri)].PreCalc = 0;
                complete[size_t(j)] = complete[size_t(ntri)];
                --j;
                --ntri;
            }
        }
        for (int a = 1; a <= nedge - 1; ++a) {
            if (edge1[size_t(a)] == 0 || edge2[size_t(a)] == 0)
                continue;
            for (int b = a + 1; b <= nedge; ++b) {
                if (edge1[size_t(b)] == 0 || edge2[size_t(b)] == 0)
                    continue;
                if (edge1[size_t(a)] == edge2[size_t(b)] && edge2[size_t(a)] == edge1[size_t(b)]) {
                    edge1[size_t(a)] = edge2[size_t(a)] = 0;
                    edge1[size_t(b)] = edge2[size_t(b)] = 0;
                    break; // edge a is gone: nothing further can match it
                }
            }
        }
        for (int a = 1; a <= nedge; ++a) {
            if (edge1[size_t(a)] == 0 || edge2[size_t(a)] == 0)
                continue;
            ++ntri;
            if (size_t(ntri) >= Triangle.size()) {
                Triangle.resize(Triangle.size() * 2, dTriangle{});
                complete.resize(Triangle.size(), 0);
            }
            Triangle[size_t(ntri)] = dTriangle{edge1[size_t(a)], edge2[size_t(a)], p, 0, 0, 0, 0};
            complete[size_t(ntri)] = 0;
        }
    }
    return ntri;
}

int TDelaunay::DropSuperTriangles(int n, int ntri)
{
    int i = 0;
    while (i < ntri) {
        ++i;
        const dTriangle& t = Triangle[size_t(i)];
        if (t.vv0 > n || t.vv1 > n || t.vv2 > n) {
            Triangle[size_t(i)].vv0 = Triangle[size_t(ntri)].vv0;
            Triangle[size_t(i)].vv1 = Triangle[size_t(ntri)].vv1;
            Triangle[size_t(i)].vv2 = Triangle[size_t(ntri)].vv2;
            --i;
            --ntri;
        }
    }
    return ntri;
}
