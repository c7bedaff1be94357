#include "protocols/FocusDepthCache.h"

#include "common/FloatText.h"
#include "protocols/RIP_PseudoPoint.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstring>

const FocusDepth& FocusDepthCache::depthOf(int C1, int C2, int P1, int P2)
{
    constexpr int Missing = 1 << 30;
    const int ref = C1 >= 1 ? C1 : 0;
    auto offset = [&](int n) { return n >= 1 ? n - ref : Missing; };
    const ShapeKey key{offset(C2), offset(P1), offset(P2), C1 < 1};
    if (const FocusDepth* found = find(key))
        return *found;
    double x = 0.0, depth = 0.0, misfit = 0.0;
    ComputePseudoPoint(C1, C2, P1, P2, x, depth, misfit);
    const QByteArray z = floatToStr(depth).toLatin1();
    FocusDepth d;
    d.zLength = static_cast<int>(std::min<qsizetype>(z.size(), sizeof d.zText));
    std::memcpy(d.zText, z.constData(), static_cast<size_t>(d.zLength));
    return insert(key, d);
}

const FocusDepth* FocusDepthCache::find(const ShapeKey& key) const
{
    for (size_t i = slotOf(key);; i = (i + 1) & (_slots.size() - 1)) {
        const Slot& slot = _slots[i];
        if (!slot.used)
            return nullptr;
        if (slot.key == key)
            return &slot.depth;
    }
}

const FocusDepth& FocusDepthCache::insert(const ShapeKey& key, const FocusDepth& depth)
{
    if (2 * (_count + 1) > _slots.size()) {
        std::vector<Slot> old(_slots.size() * 2);
        old.swap(_slots);
        _count = 0;
        for (const Slot& slot : old)
            if (slot.used)
                insert(slot.key, slot.depth);
    }
    size_t i = slotOf(key);
    while (_slots[i].used)
        i = (i + 1) & (_slots.size() - 1);
    _slots[i] = Slot{key, depth, true};
    ++_count;
    return _slots[i].depth;
}

size_t FocusDepthCache::slotOf(const ShapeKey& key) const
{
    constexpr uint64_t Mix = 0x9E3779B97F4A7C15ull;
    uint64_t h = static_cast<uint32_t>(key.c2);
    h = h * Mix ^ static_cast<uint32_t>(key.p1);
    h = h * Mix ^ static_cast<uint32_t>(key.p2);
    h = h * Mix ^ static_cast<uint64_t>(key.c1Missing);
    return static_cast<size_t>(h >> 32) & (_slots.size() - 1);
}
