#include "plotting/DelaunayLocalInsertion.h"

#include <algorithm>
#include <cmath>

namespace {

// > 0 when (a, b, c) turn counter-clockwise.
double orient(const dVertex& a, const dVertex& b, double cx, double cy)
{
    return (b.x - a.x) * (cy - a.y) - (b.y - a.y) * (cx - a.x);
}

} // namespace

DelaunayLocalInsertion::DelaunayLocalInsertion(TDelaunay& delaunay, int n) : _d(delaunay), _n(n)
{
    const size_t capacity = size_t(2 * n + 8);
    _tri.reserve(capacity);
    _nbr.reserve(capacity);
    _slotOf.reserve(capacity);
    _complete.reserve(capacity);
    _visited.reserve(capacity);
    _inCavity.reserve(capacity);
    _born.reserve(capacity);
    _idAt.reserve(capacity + 1);
    _vertexTriangle.assign(size_t(n) + 4, -1);
    _firstOf.assign(size_t(n) + 4, -1);
    _firstStamp.assign(size_t(n) + 4, 0);

    // About as many bands as points fit across the height at the points' mean spacing, so that
    // the vertex inserted last in a band lies a few spacings from the next point in it.
    double ymin = _d.Vertex[1].y, ymax = ymin, xmin = _d.Vertex[1].x, xmax = xmin;
    for (int i = 2; i <= n; ++i) {
        const dVertex& v = _d.Vertex[size_t(i)];
        ymin = std::min(ymin, v.y);
        ymax = std::max(ymax, v.y);
        xmin = std::min(xmin, v.x);
        xmax = std::max(xmax, v.x);
    }
    const double dx = xmax - xmin, dy = ymax - ymin;
    double bands = 1;
    if (dy > 0 && std::isfinite(dy))
        bands = dx > 0 && std::isfinite(dx) ? std::sqrt(double(n) * dy / dx) : double(n);
    bands = std::clamp(std::round(bands), 1.0, 65536.0);
    _recent.assign(size_t(bands), 0);
    _ymin = ymin;
    _bucketScale = dy > 0 && std::isfinite(dy) ? bands / dy : 0;
}

int DelaunayLocalInsertion::NewTriangle(int a, int b, int c)
{
    int id;
    if (!_free.empty()) {
        id = _free.back();
        _free.pop_back();
    } else {
        id = int(_tri.size());
        _tri.emplace_back();
        _nbr.emplace_back();
        _slotOf.push_back(0);
        _complete.push_back(0);
        _visited.push_back(0);
        _inCavity.push_back(0);
        _born.push_back(0);
    }
    const auto i = size_t(id);
    _tri[i] = dTriangle{a, b, c, 0, 0, 0, 0};
    _nbr[i] = {-1, -1, -1};
    _complete[i] = 0;
    _visited[i] = 0;
    _inCavity[i] = 0;
    _born[i] = _point;
    return id;
}

bool DelaunayLocalInsertion::HasVertex(int id, int v) const
{
    const dTriangle& t = _tri[size_t(id)];
    return t.vv0 == v || t.vv1 == v || t.vv2 == v;
}

int DelaunayLocalInsertion::Bucket(double y) const
{
    const double b = (y - _ymin) * _bucketScale;
    if (!(b > 0))
        return 0;
    return int(std::min(b, double(_recent.size() - 1)));
}

int DelaunayLocalInsertion::StartTriangle(int p) const
{
    // The nearest band, in height, that has a vertex; a few bands either way at most.
    const int home = Bucket(_d.Vertex[size_t(p)].y);
    const int count = int(_recent.size());
    for (int d = 0; d < 16; ++d) {
        for (int b : {home - d, home + d}) {
            if (b < 0 || b >= count || _recent[size_t(b)] == 0)
                continue;
            const int v = _recent[size_t(b)];
            const int t = _vertexTriangle[size_t(v)];
            if (Alive(t) && HasVertex(t, v))
                return t;
        }
    }
    return Alive(_lastCreated) ? _lastCreated : _idAt[1];
}

// The visibility walk: across an edge that has the point on its outer side until none has. The
// triangles run clockwise, so the inside of an edge is on its right.
bool DelaunayLocalInsertion::Locate(int p, int& found) const
{
    const double px = _d.Vertex[size_t(p)].x, py = _d.Vertex[size_t(p)].y;
    int t = StartTriangle(p);
    // Rounding can make a walk circle where the exact one cannot; the scan takes over then.
    const int limit = 64 + 2 * _ntri;
    for (int step = 0; step < limit; ++step) {
        const dTriangle& tr = _tri[size_t(t)];
        const int v[3] = {tr.vv0, tr.vv1, tr.vv2};
        int next = -2;
        for (int i = 0; i < 3; ++i) {
            const int k = (i + step) % 3;
            if (orient(_d.Vertex[size_t(v[k])], _d.Vertex[size_t(v[(k + 1) % 3])], px, py) > 0) {
                next = _nbr[size_t(t)][size_t(k)];
                break;
            }
        }
        if (next == -2) {
            // A point repeated at a corner lies on many circles at once, and which of them the
            // circle test counts need not form one connected cavity: the scan decides.
            for (int k : v)
                if (_d.Vertex[size_t(k)].x == px && _d.Vertex[size_t(k)].y == py)
                    return false;
            found = t;
            return true;
        }
        if (next < 0)
            return false; // outside the supertriangle
        t = next;
    }
    return false;
}

// 1 when the triangle belongs to the point's cavity, 0 when not, -1 when its corners lie at one
// height (the scan reports those, so the scan must see them).
int DelaunayLocalInsertion::CavityTest(int p, int id)
{
    dTriangle& t = _tri[size_t(id)];
    // The scan computes a circle when it first tests the triangle, at the point after the one that
    // made it, and compares with the squared radius then; later tests compare with the square of
    // the stored radius. The two can differ in the last bit, which decides a point on the circle,
    // so the comparison is the one the scan would make at this point.
    double limit = t.r * t.r;
    if (t.PreCalc != 1) {
        double rsqr = 0;
        if (!_d.CacheCircle(t, rsqr))
            return -1;
        limit = p == _born[size_t(id)] + 1 ? rsqr : t.r * t.r;
    }
    const double xp = _d.Vertex[size_t(p)].x, yp = _d.Vertex[size_t(p)].y;
    // The scan marks such a triangle complete instead of removing it.
    if (t.xc + t.r < xp)
        return 0;
    return (xp - t.xc) * (xp - t.xc) + (yp - t.yc) * (yp - t.yc) <= limit ? 1 : 0;
}

bool DelaunayLocalInsertion::GrowCavity(int p, int start)
{
    const auto giveUp = [this] {
        for (int id : _cavity)
            _inCavity[size_t(id)] = 0;
        _cavity.clear();
        return false;
    };
    _visited[size_t(start)] = p;
    if (CavityTest(p, start) != 1)
        return giveUp();
    _cavity.push_back(start);
    _inCavity[size_t(start)] = 1;
    _stack.assign(1, start);
    while (!_stack.empty()) {
        const int t = _stack.back();
        _stack.pop_back();
        for (int nb : _nbr[size_t(t)]) {
            if (nb < 0 || _visited[size_t(nb)] == p)
                continue;
            _visited[size_t(nb)] = p;
            const int in = CavityTest(p, nb);
            if (in < 0)
                return giveUp();
            if (in == 1) {
                _cavity.push_back(nb);
                _inCavity[size_t(nb)] = 1;
                _stack.push_back(nb);
            }
        }
    }
    return true;
}

void DelaunayLocalInsertion::ScanCavity(int p)
{
    const double xp = _d.Vertex[size_t(p)].x, yp = _d.Vertex[size_t(p)].y;
    for (int slot = 1; slot <= _ntri; ++slot) {
        const int id = _idAt[size_t(slot)];
        if (_complete[size_t(id)])
            continue;
        dTriangle& t = _tri[size_t(id)];
        if (t.PreCalc != 1 && _d.Coincident(t)) {
            // Reported, never removed; the circle values of the test before decide completeness.
            _d.InCircle(xp, yp, t, _xc, _yc, _r);
            if (_xc + _r < xp)
                _complete[size_t(id)] = 1;
            continue;
        }
        const int in = CavityTest(p, id);
        _xc = t.xc;
        _yc = t.yc;
        _r = t.r;
        if (_xc + _r < xp) {
            _complete[size_t(id)] = 1;
        } else if (in == 1) {
            _cavity.push_back(id);
            _inCavity[size_t(id)] = 1;
        }
    }
}

// The scan walks the slots upwards; a removed slot takes the triangle of the last slot, which is
// then looked at in that slot before the walk goes on.
void DelaunayLocalInsertion::RemoveCavity()
{
    std::sort(_cavity.begin(), _cavity.end(), [this](int a, int b) { return _slotOf[size_t(a)] < _slotOf[size_t(b)]; });
    _edges.clear();
    for (int id : _cavity) {
        if (!_inCavity[size_t(id)])
            continue; // moved down and removed already
        const int j = _slotOf[size_t(id)];
        for (;;) {
            const int cur = _idAt[size_t(j)];
            const dTriangle& t = _tri[size_t(cur)];
            const auto& nb = _nbr[size_t(cur)];
            _edges.push_back({t.vv0, t.vv1, nb[0]});
            _edges.push_back({t.vv1, t.vv2, nb[1]});
            _edges.push_back({t.vv2, t.vv0, nb[2]});
            _inCavity[size_t(cur)] = 0;
            _slotOf[size_t(cur)] = 0;
            _free.push_back(cur);
            const int last = _ntri--;
            if (last == j)
                break;
            const int moved = _idAt[size_t(last)];
            _idAt[size_t(j)] = moved;
            _slotOf[size_t(moved)] = j;
            if (!_inCavity[size_t(moved)])
                break;
        }
    }
    _idAt.resize(size_t(_ntri) + 1);
    _cavity.clear();
}

// An edge met in both directions lies inside the cavity; each pairs with the first later edge
// that runs the other way, as the scan pairs them (the scan compares every pair; here the edges
// are sorted by direction so that a cavity of many triangles costs no more than its size).
void DelaunayLocalInsertion::CancelSharedEdges()
{
    const auto key = [](int a, int b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); };
    _keys.clear();
    for (size_t i = 0; i < _edges.size(); ++i)
        _keys.push_back({key(_edges[i].a, _edges[i].b), uint32_t(i)});
    std::sort(_keys.begin(), _keys.end());
    for (size_t a = 0; a < _edges.size(); ++a) {
        Edge& ea = _edges[a];
        if (ea.a == 0 || ea.b == 0)
            continue;
        const uint64_t reverse = key(ea.b, ea.a);
        auto it = std::lower_bound(_keys.begin(), _keys.end(), std::pair<uint64_t, uint32_t>{reverse, uint32_t(a) + 1});
        for (; it != _keys.end() && it->first == reverse; ++it) {
            Edge& eb = _edges[it->second];
            if (eb.a == 0 || eb.b == 0)
                continue;
            ea.a = ea.b = eb.a = eb.b = 0;
            break;
        }
    }
}

void DelaunayLocalInsertion::FillCavity(int p)
{
    _created.clear();
    // An outer edge whose far side went too belongs to an outline the scan meshes inconsistently.
    for (const Edge& e : _edges)
        if (e.a != 0 && e.b != 0 && e.outside >= 0 && !Alive(e.outside))
            _linked = false;
    for (const Edge& e : _edges) {
        if (e.a == 0 || e.b == 0)
            continue;
        const int id = NewTriangle(e.a, e.b, p);
        ++_ntri;
        _idAt.push_back(id);
        _slotOf[size_t(id)] = _ntri;
        _created.push_back(id);
        _vertexTriangle[size_t(e.a)] = _vertexTriangle[size_t(e.b)] = _vertexTriangle[size_t(p)] = id;
        _lastCreated = id;
        if (!_linked)
            continue;
        // Across the outer edge: the triangle that faced the removed one there now faces this.
        _nbr[size_t(id)][0] = e.outside;
        if (e.outside >= 0) {
            bool relinked = false;
            if (Alive(e.outside)) {
                const dTriangle& o = _tri[size_t(e.outside)];
                const int ov[3] = {o.vv0, o.vv1, o.vv2};
                for (int k = 0; k < 3; ++k)
                    if (ov[k] == e.b && ov[(k + 1) % 3] == e.a) {
                        _nbr[size_t(e.outside)][size_t(k)] = id;
                        relinked = true;
                    }
            }
            _linked = _linked && relinked;
        }
        if (_firstStamp[size_t(e.a)] == p)
            _linked = false; // the cavity's outline passes a vertex twice
        _firstStamp[size_t(e.a)] = p;
        _firstOf[size_t(e.a)] = id;
    }
    // The new triangles (a, b, p) and (b, c, p) share the edge from b to p.
    for (size_t i = 0; _linked && i < _created.size(); ++i) {
        const int x = _created[i];
        const int b = _tri[size_t(x)].vv1;
        if (_firstStamp[size_t(b)] != p) {
            _linked = false;
            break;
        }
        const int y = _firstOf[size_t(b)];
        _nbr[size_t(x)][1] = y;
        _nbr[size_t(y)][2] = x;
    }
    _recent[size_t(Bucket(_d.Vertex[size_t(p)].y))] = p;
}

int DelaunayLocalInsertion::Run()
{
    const int super = NewTriangle(_n + 1, _n + 2, _n + 3);
    _idAt.assign(1, 0);
    _idAt.push_back(super);
    _slotOf[size_t(super)] = 1;
    _ntri = 1;
    _lastCreated = super;
    for (int k = 1; k <= 3; ++k)
        _vertexTriangle[size_t(_n + k)] = super;

    for (int p = 1; p <= _n; ++p) {
        _point = p;
        _cavity.clear();
        int start = -1;
        if (!(_linked && Locate(p, start) && GrowCavity(p, start))) {
            // What the search could not serve is a mesh the scan may leave inconsistent (its
            // cavity need not be connected): from here on the scan serves every point.
            _linked = false;
            ScanCavity(p);
        }
        if (_cavity.empty())
            continue;
        RemoveCavity();
        CancelSharedEdges();
        FillCavity(p);
    }

    std::vector<dTriangle>& out = _d.Triangle;
    out.assign(size_t(_ntri) + 1, dTriangle{});
    for (int slot = 1; slot <= _ntri; ++slot)
        out[size_t(slot)] = _tri[size_t(_idAt[size_t(slot)])];
    return _ntri;
}
