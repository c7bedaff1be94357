// The x-ordered Bowyer-Watson insertion of TDelaunay, each point's cavity found around the point.
#pragma once

#include "plotting/Delaunay.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// Gives the triangles, in the slots, that the scan of every slot gives (TDelaunay::InsertByScan),
// at a cost per point that does not grow with the mesh. The scan finds the cavity of point p as
// every triangle whose circumcircle holds p and does not lie wholly left of it; that set is
// connected and holds the triangle that contains p. So here each point walks to its triangle from
// a recently inserted vertex of about the same height, and the cavity grows from there across
// neighbours, tested with the same circle test. The removal then replays the scan's slot order
// (a removed slot takes the last triangle, which is tested in its place), so the edges, and with
// them the new triangles, come in the scan's order.
// A point the search cannot serve (a triangle whose corners lie at one height, a walk that does
// not arrive) is found by the scan itself; once the neighbours no longer fit together (input the
// scan already meshes inconsistently) every further point is.
class DelaunayLocalInsertion {
public:
    // Vertices 1..n of the triangulator, in x order, and the supertriangle at n+1..n+3.
    DelaunayLocalInsertion(TDelaunay& delaunay, int n);
    // Inserts every point; leaves the triangles in the triangulator's slots 1..result.
    int Run();

private:
    struct Edge {
        int a, b;
        int outside; // the triangle across the edge, or -1
    };

    int NewTriangle(int a, int b, int c);
    bool Alive(int id) const { return id >= 0 && _slotOf[size_t(id)] != 0; }
    bool HasVertex(int id, int v) const;
    int Bucket(double y) const;
    int StartTriangle(int p) const;
    bool Locate(int p, int& found) const;
    int CavityTest(int p, int id);
    bool GrowCavity(int p, int start);
    void ScanCavity(int p);
    void RemoveCavity();
    void CancelSharedEdges();
    void FillCavity(int p);

    TDelaunay& _d;
    const int _n;
    // Triangles by a stable id; the slot order the scan would see is kept apart from them.
    std::vector<dTriangle> _tri;
    std::vector<std::array<int, 3>> _nbr; // across edge k, from corner k to corner k + 1
    std::vector<int> _slotOf;             // 0 once removed
    std::vector<int> _idAt;               // by slot, 1-based
    std::vector<uint8_t> _complete;       // for the scan
    std::vector<int> _visited;            // the point whose search tested the triangle last
    std::vector<uint8_t> _inCavity;
    std::vector<int> _born; // the point whose insertion made the triangle (0: the supertriangle)
    std::vector<int> _free;
    std::vector<int> _cavity;
    std::vector<Edge> _edges;
    std::vector<std::pair<uint64_t, uint32_t>> _keys; // an edge's direction and its index
    std::vector<int> _created;
    std::vector<int> _stack;
    // Per vertex: a triangle that had it as a corner, and the triangle of this point's cavity
    // whose outer edge starts at it.
    std::vector<int> _vertexTriangle;
    std::vector<int> _firstOf;
    std::vector<int> _firstStamp;
    // Horizontal bands of the points' height: the vertex inserted last in each.
    std::vector<int> _recent;
    double _ymin = 0;
    double _bucketScale = 0;
    int _point = 0; // the point being inserted
    int _ntri = 0;
    int _lastCreated = -1;
    bool _linked = true;
    // The scan's circle values, kept from test to test as it keeps them.
    double _xc = 0, _yc = 0, _r = 0;
};
