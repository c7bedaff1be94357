// The median depth of investigation of each electrode shape of a conversion, computed once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The Z text of a receiver's focus point.
struct FocusDepth {
    char zText[32] = {}; // the general float text of the depth (at most 25 characters)
    int zLength = 0;
};

// Depth and misfit depend only on the distances between the electrodes, so an array shifted along
// the line gives the very same numbers: the depth search runs once per shape. The key holds every
// electrode (C1 by whether it is remote), so arrays of different shapes never share a depth.
class FocusDepthCache {
public:
    // Electrode numbers as in ComputePseudoPoint: below 1 is a remote electrode.
    const FocusDepth& depthOf(int C1, int C2, int P1, int P2)
    {
        const int ref = C1 >= 1 ? C1 : 0;
        auto offset = [ref](int n) { return n >= 1 ? n - ref : Missing; };
        const ShapeKey key{offset(C2), offset(P1), offset(P2), C1 < 1};
        for (size_t i = slotOf(key);; i = (i + 1) & (_slots.size() - 1)) {
            const Slot& slot = _slots[i];
            if (!slot.used)
                return computed(key, C1, C2, P1, P2);
            if (slot.key == key)
                return slot.depth;
        }
    }

private:
    struct ShapeKey {
        int c2, p1, p2; // offsets from C1 (from 0 when C1 is remote); Missing for a remote electrode
        bool c1Missing;
        bool operator==(const ShapeKey&) const = default;
    };
    struct Slot {
        ShapeKey key{};
        FocusDepth depth{};
        bool used = false;
    };

    static constexpr int Missing = 1 << 30;

    // An open-addressed table: it is asked once per receiver, so a lookup must cost next to nothing.
    const FocusDepth& computed(const ShapeKey& key, int C1, int C2, int P1, int P2);
    const FocusDepth& insert(const ShapeKey& key, const FocusDepth& depth);
    size_t slotOf(const ShapeKey& key) const
    {
        constexpr uint64_t Mix = 0x9E3779B97F4A7C15ull;
        uint64_t h = static_cast<uint32_t>(key.c2);
        h = h * Mix ^ static_cast<uint32_t>(key.p1);
        h = h * Mix ^ static_cast<uint32_t>(key.p2);
        h = h * Mix ^ static_cast<uint64_t>(key.c1Missing);
        return static_cast<size_t>(h >> 32) & (_slots.size() - 1);
    }

    std::vector<Slot> _slots = std::vector<Slot>(64); // a power of two, at most half full
    size_t _count = 0;
};
