// Bowyer-Watson insertion of TDelaunay's points along a Hilbert curve, at a cost that grows with the points alone.
#pragma once

#include "plotting/Delaunay.h"

#include <array>
#include <cstdint>
#include <vector>

// Inserted in x order, the points meet a front of long thin triangles whose height is that of the
// point set, and each point's cavity grows with it. Inserted along a Hilbert curve through the
// points, each point lies next to the one before, the walk to it is short and its cavity holds a
// few triangles however many points there are.
//
// In general position the Delaunay triangulation of the points and the supertriangle's corners is
// one whatever the order of insertion, so the result is the x-ordered insertion's: the same
// triangles, each with its corners in the same order (clockwise, the last inserted of them last),
// listed by that last corner. Every circle test is made twice, with the circle the x-ordered
// insertion computes for that triangle and with an in-circle determinant whose rounding is bounded;
// where the two disagree or either is too close to call, where a triangle is one the x-ordered
// insertion computes only approximately or reports, and where a point repeats, the order could
// change the result: Run gives up then and the x-ordered insertion serves. Cocircular points (a
// regular grid of measuring points) give up at once.
class DelaunaySpatialInsertion {
public:
    // Vertices 1..n of the triangulator, in x order, and the supertriangle at n+1..n+3.
    DelaunaySpatialInsertion(TDelaunay& delaunay, int n);
    // Inserts every point and puts the triangles clear of the supertriangle into the
    // triangulator's slots 1..count; false, the triangulator left untouched, when it gave up.
    bool Run(int& count);

private:
    struct Circle {
        double xc = 0, yc = 0, r = 0, rsqr = 0;
        bool known = false;
    };
    struct BoundaryEdge {
        int a, b;
        int outside; // the triangle across the edge, or -1
    };

    std::vector<int> HilbertOrder() const;
    int NewTriangle(int a, int b, int c);
    int Locate(int p) const;
    // 1 when p lies inside the triangle's circle, 0 outside, -1 when the answer could depend on
    // rounding or the triangle is one the x-ordered insertion handles apart.
    int CircleTest(int id, int p);
    bool ComputeCircle(int id);
    bool Insert(int p);
    bool FillCavity(int p);
    void WriteResult(int& count);

    TDelaunay& _d;
    const int _n;
    std::vector<std::array<int, 3>> _corner; // clockwise
    std::vector<std::array<int, 3>> _nbr;    // across the edge from corner k to corner k + 1
    std::vector<Circle> _circle;
    std::vector<int> _tested; // the point that tested the triangle last
    std::vector<int> _inCavity;
    std::vector<uint8_t> _alive;
    std::vector<int> _free;
    std::vector<int> _cavity;
    std::vector<int> _stack;
    std::vector<BoundaryEdge> _boundary;
    std::vector<int> _created;
    // Per vertex, for the point being inserted: the new triangle whose outer edge starts at it.
    std::vector<int> _startsAt;
    std::vector<int> _startStamp;
    int _last = 0; // a triangle made by the last insertion: the next walk starts there
};
