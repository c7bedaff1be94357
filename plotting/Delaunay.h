// Incremental Delaunay triangulation of (x, y, value) points (Bowyer-Watson), numbered in x order.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

struct dVertex {
    double x = 0;
    double y = 0;
    double v = 0;
};

struct dTriangle {
    int vv0 = 0;
    int vv1 = 0;
    int vv2 = 0;
    int PreCalc = 0;
    double xc = 0;
    double yc = 0;
    double r = 0;
};

class TDelaunayVertex {
public:
    double X() const { return FX; }
    double Y() const { return FY; }
    double Value() const { return FValue; }

private:
    friend class TDelaunay;
    double FX = 0;
    double FY = 0;
    double FValue = 0;
};

class TDelaunayTriangle {
public:
    int VertexIndex(int i) const { return i >= 0 && i < 3 ? FVertexIndex[i] : 0; }

private:
    friend class TDelaunay;
    int FVertexIndex[3] = {0, 0, 0};
};

// How the points are inserted. All give the same triangles; only their order in the list may differ.
enum class TDelaunayInsertion {
    // Along a Hilbert curve through the points, where the result cannot depend on the order (see
    // DelaunaySpatialInsertion); in x order with SearchInXOrder otherwise.
    SpatialOrder,
    // In x order, each point's cavity searched around the point.
    SearchInXOrder,
    // In x order, every triangle tested for each point: the reference, in time proportional to
    // the triangles alive.
    ScanInXOrder,
};

// Vertices and triangles are 1-based. The buffers grow with the points added (no fixed limit).
class TDelaunay {
public:
    TDelaunay();

    void Clear();
    void AddPoint(double x, double y, double value);
    void Execute();
    // Vertex i (1..VertexCount) copied into the result object; other indices return it unchanged.
    const TDelaunayVertex& GetVertex(int i);
    // Triangle i (0..TriangleCount) copied into the result object; other indices return it unchanged.
    const TDelaunayTriangle& GetTriangle(int i);
    int TriangleCount() const { return HowMany; }
    // The index the next point goes to: number of points + 1.
    int VertexCount() const { return tPoints; }

    double MaxX() const { return FMaxX; }
    double MaxY() const { return FMaxY; }
    double MinX() const { return FMinX; }
    double MinY() const { return FMinY; }

    // Where "INCIRCUM - F - Points are coincident !!" goes (a warning on the debug output by default).
    std::function<void(const QString&)> OnMessage;

    // The two insertions in x order give the same triangles in the same slots; the spatial order
    // gives those triangles listed by their last corner.
    void SetInsertion(TDelaunayInsertion insertion) { FInsertion = insertion; }
    // Whether the last Execute inserted the points in spatial order.
    bool InsertedInSpatialOrder() const { return FInsertedInSpatialOrder; }
    // Whether the last Execute had to enlarge the supertriangle because a point lay outside it.
    bool SuperTriangleEnlarged() const { return FEnlarged; }

private:
    friend class DelaunayLocalInsertion;
    friend class DelaunaySpatialInsertion;

    void QuickSortByX(int lo, int hi);
    int Triangulate(int n);
    void SetUpSuperTriangle(int n);
    int InsertByScan(int n);
    int DropSuperTriangles(int n, int ntri);
    bool InCircle(double xp, double yp, dTriangle& t, double& xc, double& yc, double& r);
    // Computes and stores t's circumcircle (PreCalc 1) and gives its squared radius as computed;
    // false, storing nothing and reporting nothing, when the corners are coincident.
    bool CacheCircle(dTriangle& t, double& rsqr) const;
    // The corners lie at one height (within the tolerance): no circumcircle can be computed.
    bool Coincident(const dTriangle& t) const;
    void EnsureVertexSlot(int index);

    std::vector<dVertex> Vertex;
    std::vector<dTriangle> Triangle;
    TDelaunayTriangle FTriangle;
    TDelaunayVertex FVertex;
    double FMaxX = -1e300;
    double FMaxY = -1e300;
    double FMinX = 1e300;
    double FMinY = 1e300;
    int HowMany = 0;
    int tPoints = 1;
    TDelaunayInsertion FInsertion = TDelaunayInsertion::SpatialOrder;
    bool FInsertedInSpatialOrder = false;
    bool FEnlarged = false;
};
