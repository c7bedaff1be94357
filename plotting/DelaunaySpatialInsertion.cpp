#include "plotting/DelaunaySpatialInsertion.h"

#include <algorithm>
#include <cmath>

namespace {

// Bounds on the rounding of the orientation and in-circle determinants computed in doubles from
// the coordinates (the usual forward error analysis; the unit roundoff is 2^-53).
constexpr double Epsilon = 1.1102230246251565e-16;
constexpr double OrientErrorBound = (3.0 + 16.0 * Epsilon) * Epsilon;
constexpr double InCircleErrorBound = (10.0 + 96.0 * Epsilon) * Epsilon;

// The x-ordered insertion takes two corners this close in height as level when it computes a
// circle, which is near enough only when they are level indeed.
constexpr double LevelTolerance = 1e-6;

// > 0 when (a, b, c) turn counter-clockwise, < 0 clockwise, 0 when rounding could decide.
double orientFiltered(const dVertex& a, const dVertex& b, const dVertex& c)
{
    const double left = (a.x - c.x) * (b.y - c.y);
    const double right = (a.y - c.y) * (b.x - c.x);
    const double det = left - right;
    return std::abs(det) > OrientErrorBound * (std::abs(left) + std::abs(right)) ? det : 0;
}

// > 0 when d lies inside the circle through the counter-clockwise a, b, c (< 0 for clockwise
// corners), 0 when rounding could decide.
double inCircleFiltered(const dVertex& a, const dVertex& b, const dVertex& c, const dVertex& d)
{
    const double adx = a.x - d.x, ady = a.y - d.y;
    const double bdx = b.x - d.x, bdy = b.y - d.y;
    const double cdx = c.x - d.x, cdy = c.y - d.y;
    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double alift = adx * adx + ady * ady;
    const double blift = bdx * bdx + bdy * bdy;
    const double clift = cdx * cdx + cdy * cdy;
    const double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
    const double permanent = (std::abs(bdxcdy) + std::abs(cdxbdy)) * alift +
                             (std::abs(cdxady) + std::abs(adxcdy)) * blift + (std::abs(adxbdy) + std::abs(bdxady)) * clift;
    return std::abs(det) > InCircleErrorBound * permanent ? det : 0;
}

// The position of (x, y) along a Hilbert curve through a grid of 2^16 by 2^16 cells.
uint32_t hilbertIndex(uint32_t x, uint32_t y)
{
    constexpr uint32_t side = 1u << 16;
    uint32_t d = 0;
    for (uint32_t s = side / 2; s > 0; s /= 2) {
        const uint32_t rx = (x & s) ? 1 : 0;
        const uint32_t ry = (y & s) ? 1 : 0;
        d += s * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = side - 1 - x;
                y = side - 1 - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

} // namespace

DelaunaySpatialInsertion::DelaunaySpatialInsertion(TDelaunay& delaunay, int n) : _d(delaunay), _n(n)
{
    const size_t capacity = size_t(2 * n + 8);
    _corner.reserve(capacity);
    _nbr.reserve(capacity);
    _circle.reserve(capacity);
    _tested.reserve(capacity);
    _inCavity.reserve(capacity);
    _alive.reserve(capacity);
    _startsAt.assign(size_t(n) + 4, -1);
    _startStamp.assign(size_t(n) + 4, 0);
}

std::vector<int> DelaunaySpatialInsertion::HilbertOrder() const
{
    double xmin = _d.Vertex[1].x, xmax = xmin, ymin = _d.Vertex[1].y, ymax = ymin;
    for (int i = 2; i <= _n; ++i) {
        const dVertex& v = _d.Vertex[size_t(i)];
        xmin = std::min(xmin, v.x);
        xmax = std::max(xmax, v.x);
        ymin = std::min(ymin, v.y);
        ymax = std::max(ymax, v.y);
    }
    // Each axis scaled to the grid on its own: a section many times wider than deep still spreads
    // over the whole curve.
    const double cells = 65535.0;
    const double sx = xmax > xmin ? cells / (xmax - xmin) : 0;
    const double sy = ymax > ymin ? cells / (ymax - ymin) : 0;
    // A span past the largest double makes the scale 0 and the product NaN: the cell is then 0.
    const auto cell = [cells](double scaled) { return scaled > 0 ? uint32_t(std::min(scaled, cells)) : 0u; };
    std::vector<uint64_t> keyed(static_cast<size_t>(_n));
    for (int i = 1; i <= _n; ++i) {
        const dVertex& v = _d.Vertex[size_t(i)];
        const uint32_t gx = cell((v.x - xmin) * sx);
        const uint32_t gy = cell((v.y - ymin) * sy);
        keyed[size_t(i - 1)] = (uint64_t(hilbertIndex(gx, gy)) << 32) | uint32_t(i);
    }
    // Radix sort on the curve position, a byte per pass; ties keep the x order.
    std::vector<uint64_t> spare(keyed.size());
    for (int shift = 32; shift < 64; shift += 8) {
        size_t count[257] = {};
        for (uint64_t k : keyed)
            ++count[((k >> shift) & 0xff) + 1];
        for (int b = 0; b < 256; ++b)
            count[b + 1] += count[b];
        for (uint64_t k : keyed)
            spare[count[(k >> shift) & 0xff]++] = k;
        keyed.swap(spare);
    }
    std::vector<int> order(keyed.size());
    for (size_t i = 0; i < keyed.size(); ++i)
        order[i] = int(uint32_t(keyed[i]));
    return order;
}

int DelaunaySpatialInsertion::NewTriangle(int a, int b, int c)
{
    int id;
    if (!_free.empty()) {
        id = _free.back();
        _free.pop_back();
    } else {
        id = int(_corner.size());
        _corner.emplace_back();
        _nbr.emplace_back();
        _circle.emplace_back();
        _tested.push_back(0);
        _inCavity.push_back(0);
        _alive.push_back(0);
    }
    const auto i = size_t(id);
    _corner[i] = {a, b, c};
    _nbr[i] = {-1, -1, -1};
    _circle[i].known = false;
    _tested[i] = 0;
    _inCavity[i] = 0;
    _alive[i] = 1;
    return id;
}

// The visibility walk: across an edge that has the point on its outer side until none has. The
// triangles run clockwise, so the inside of an edge is on its right. -1 when the walk leaves the
// supertriangle or does not arrive.
int DelaunaySpatialInsertion::Locate(int p) const
{
    const dVertex& pv = _d.Vertex[size_t(p)];
    int t = _last;
    const int limit = 64 + int(_corner.size());
    for (int step = 0; step < limit; ++step) {
        const auto& c = _corner[size_t(t)];
        int next = -2;
        for (int i = 0; i < 3; ++i) {
            const int k = (i + step) % 3;
            const dVertex& a = _d.Vertex[size_t(c[size_t(k)])];
            const dVertex& b = _d.Vertex[size_t(c[size_t((k + 1) % 3)])];
            if ((b.x - a.x) * (pv.y - a.y) - (b.y - a.y) * (pv.x - a.x) > 0) {
                next = _nbr[size_t(t)][size_t(k)];
                break;
            }
        }
        if (next == -2)
            return t;
        if (next < 0)
            return -1;
        t = next;
    }
    return -1;
}

// The circle the x-ordered insertion computes for the triangle: from its corners in the order it
// makes them, the last inserted last.
bool DelaunaySpatialInsertion::ComputeCircle(int id)
{
    const auto& c = _corner[size_t(id)];
    for (int k = 0; k < 3; ++k) {
        const double dy = std::abs(_d.Vertex[size_t(c[size_t(k)])].y - _d.Vertex[size_t(c[size_t((k + 1) % 3)])].y);
        if (dy > 0 && dy < LevelTolerance)
            return false;
    }
    const int top = c[0] > c[1] ? (c[0] > c[2] ? 0 : 2) : (c[1] > c[2] ? 1 : 2);
    dTriangle t{c[size_t((top + 1) % 3)], c[size_t((top + 2) % 3)], c[size_t(top)], 0, 0, 0, 0};
    Circle& circle = _circle[size_t(id)];
    if (!_d.CacheCircle(t, circle.rsqr))
        return false; // the corners lie at one height: reported by the x-ordered insertion
    circle.xc = t.xc;
    circle.yc = t.yc;
    circle.r = t.r;
    circle.known = true;
    return true;
}

int DelaunaySpatialInsertion::CircleTest(int id, int p)
{
    if (!_circle[size_t(id)].known && !ComputeCircle(id))
        return -1;
    const Circle& circle = _circle[size_t(id)];
    const dVertex& pv = _d.Vertex[size_t(p)];
    // The x-ordered insertion compares with the squared radius as computed when it first tests a
    // triangle and with the square of the stored radius later: both must agree.
    const double d2 = (pv.x - circle.xc) * (pv.x - circle.xc) + (pv.y - circle.yc) * (pv.y - circle.yc);
    const bool inside = d2 <= circle.rsqr;
    if (inside != (d2 <= circle.r * circle.r))
        return -1;
    // A circle wholly left of a point is never tested again there.
    if (inside && circle.xc + circle.r < pv.x)
        return -1;
    const auto& c = _corner[size_t(id)];
    const double det = inCircleFiltered(_d.Vertex[size_t(c[0])], _d.Vertex[size_t(c[1])], _d.Vertex[size_t(c[2])], pv);
    // Clockwise corners: inside is negative.
    if (det == 0 || inside != (det < 0))
        return -1;
    return inside ? 1 : 0;
}

bool DelaunaySpatialInsertion::Insert(int p)
{
    const int start = Locate(p);
    if (start < 0)
        return false;
    const dVertex& pv = _d.Vertex[size_t(p)];
    for (int v : _corner[size_t(start)])
        if (_d.Vertex[size_t(v)].x == pv.x && _d.Vertex[size_t(v)].y == pv.y)
            return false; // a repeated point
    _tested[size_t(start)] = p;
    if (CircleTest(start, p) != 1)
        return false;
    _cavity.assign(1, start);
    _inCavity[size_t(start)] = p;
    _stack.assign(1, start);
    while (!_stack.empty()) {
        const int t = _stack.back();
        _stack.pop_back();
        for (int nb : _nbr[size_t(t)]) {
            if (nb < 0 || _tested[size_t(nb)] == p)
                continue;
            _tested[size_t(nb)] = p;
            const int in = CircleTest(nb, p);
            if (in < 0)
                return false;
            if (in == 1) {
                _cavity.push_back(nb);
                _inCavity[size_t(nb)] = p;
                _stack.push_back(nb);
            }
        }
    }
    _boundary.clear();
    for (int t : _cavity) {
        const auto& c = _corner[size_t(t)];
        const auto& nb = _nbr[size_t(t)];
        for (int k = 0; k < 3; ++k)
            if (nb[size_t(k)] < 0 || _inCavity[size_t(nb[size_t(k)])] != p)
                _boundary.push_back({c[size_t(k)], c[size_t((k + 1) % 3)], nb[size_t(k)]});
    }
    for (int t : _cavity) {
        _alive[size_t(t)] = 0;
        _free.push_back(t);
    }
    return FillCavity(p);
}

// One triangle from each outer edge of the cavity to the point, linked to the triangle across the
// edge and to its two new neighbours.
bool DelaunaySpatialInsertion::FillCavity(int p)
{
    const dVertex& pv = _d.Vertex[size_t(p)];
    _created.clear();
    for (const BoundaryEdge& e : _boundary) {
        if (!(orientFiltered(_d.Vertex[size_t(e.a)], _d.Vertex[size_t(e.b)], pv) < 0))
            return false;
        if (_startStamp[size_t(e.a)] == p)
            return false; // the outline passes a vertex twice
        const int id = NewTriangle(e.a, e.b, p);
        _created.push_back(id);
        _startStamp[size_t(e.a)] = p;
        _startsAt[size_t(e.a)] = id;
        _nbr[size_t(id)][0] = e.outside;
        if (e.outside >= 0) {
            auto& oc = _corner[size_t(e.outside)];
            for (int k = 0; k < 3; ++k)
                if (oc[size_t(k)] == e.b && oc[size_t((k + 1) % 3)] == e.a)
                    _nbr[size_t(e.outside)][size_t(k)] = id;
        }
    }
    // (a, b, p) and (b, c, p) share the edge from b to p.
    for (int id : _created) {
        const int b = _corner[size_t(id)][1];
        if (_startStamp[size_t(b)] != p)
            return false;
        const int next = _startsAt[size_t(b)];
        _nbr[size_t(id)][1] = next;
        _nbr[size_t(next)][2] = id;
    }
    _last = _created.front();
    return true;
}

bool DelaunaySpatialInsertion::Run(int& count)
{
    for (int i = 1; i <= _n; ++i)
        if (!std::isfinite(_d.Vertex[size_t(i)].x) || !std::isfinite(_d.Vertex[size_t(i)].y))
            return false;
    _last = NewTriangle(_n + 1, _n + 2, _n + 3);
    for (int p : HilbertOrder())
        if (!Insert(p))
            return false;
    WriteResult(count);
    return true;
}

// The triangles clear of the supertriangle, each turned to end at its last inserted corner, and
// listed by that corner.
void DelaunaySpatialInsertion::WriteResult(int& count)
{
    std::vector<int> first(size_t(_n) + 2, 0);
    count = 0;
    for (size_t id = 0; id < _corner.size(); ++id) {
        const auto& c = _corner[id];
        if (!_alive[id] || c[0] > _n || c[1] > _n || c[2] > _n)
            continue;
        ++first[size_t(std::max({c[0], c[1], c[2]})) + 1];
        ++count;
    }
    for (int v = 1; v <= _n; ++v)
        first[size_t(v) + 1] += first[size_t(v)];
    std::vector<dTriangle>& out = _d.Triangle;
    out.assign(size_t(count) + 1, dTriangle{});
    for (size_t id = 0; id < _corner.size(); ++id) {
        const auto& c = _corner[id];
        if (!_alive[id] || c[0] > _n || c[1] > _n || c[2] > _n)
            continue;
        const int top = c[0] > c[1] ? (c[0] > c[2] ? 0 : 2) : (c[1] > c[2] ? 1 : 2);
        const int slot = ++first[size_t(c[size_t(top)])];
        out[size_t(slot)] = dTriangle{c[size_t((top + 1) % 3)], c[size_t((top + 2) % 3)], c[size_t(top)], 0, 0, 0, 0};
    }
}
