/*
 * Fills the shape table on a miss: computed runs the depth search once, and insert stores the
 * result by linear probing.
 */
#include "protocols/FocusDepthCache.h"

#include "common/FloatText.h"
#include "protocols/RIP_PseudoPoint.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

const FocusDepth& FocusDepthCache::computed(const ShapeKey& key, int C1, int C2, int P1, int P2)
{
    double x = 0.0, depth = 0.0, misfit = 0.0;
    ComputePseudoPoint(C1, C2, P1, P2, x, depth, misfit);
    const QByteArray z = floatToStr(depth).toLatin1();
    FocusDepth d;
    // A longer text is cut to zText's 32 bytes.
    d.zLength = static_cast<int>(std::min<qsizetype>(z.size(), sizeof d.zText));
    std::memcpy(d.zText, z.constData(), static_cast<size_t>(d.zLength));
    return insert(key, d);
}

const FocusDepth& FocusDepthCache::insert(const ShapeKey& key, const FocusDepth& depth)
{
    // Doubles the table before it passes half full: with 64 slots the 33rd entry makes 128, and
    // every entry is placed anew.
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
    // The reference stays valid only until a later insert grows the table.
    return _slots[i].depth;
}
