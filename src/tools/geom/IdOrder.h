#pragma once

#include "tools/geom/LargeVector.h"

#include <vtkType.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <limits>
#include <vector>

namespace geom {

/// True when the ids of elements 0 … count − 1 (`idsAt(i)`: the ids of
/// element i, any range of vtkIdType) meet the points in id order and use
/// them all, as a renumbering by first use would leave them: each id is at
/// most one above every id before it, none is negative, and the largest is
/// the last point. One streaming pass in parallel blocks, no per-point table:
/// an id more than one above the ids before it in its own block needs the
/// blocks before to reach one below it, which the blocks' maxima then show.
template <typename IdsAt> bool usesPointsInIdOrder(std::size_t count, vtkIdType pointCount, const IdsAt& idsAt)
{
    constexpr std::size_t kGrain = 1 << 15;
    const std::size_t blocks = (count + kGrain - 1) / kGrain;
    const auto blockEnd = [count](std::size_t b) { return std::min(count, (b + 1) * kGrain); };
    struct Block {
        vtkIdType largest = -1; ///< the largest id of the block
        vtkIdType needs = -1; ///< what the largest id before the block must reach
    };
    std::vector<Block> block(blocks);
    std::atomic<bool> negative {false};
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        vtkIdType largest = -1;
        vtkIdType needs = -1;
        bool below = false;
        for (std::size_t i = b * kGrain; i < blockEnd(b); ++i) {
            for (const vtkIdType id : idsAt(i)) {
                below = below || id < 0;
                if (id > largest + 1)
                    needs = std::max(needs, id - 1);
                largest = std::max(largest, id);
            }
        }
        block[b] = {largest, needs};
        if (below)
            negative.store(true, std::memory_order_relaxed);
    });
    if (negative.load())
        return false;
    vtkIdType before = -1;
    for (const Block& mine : block) {
        if (mine.needs > before)
            return false;
        before = std::max(before, mine.largest);
    }
    return before == pointCount - 1;
}

/// Numbers the keys below `keyCount` in the order the sequence keyAt(0) …
/// keyAt(count − 1) first meets them, as a walk over it that hands out the
/// next number to each new key would: `number[key]` is its number, -1 for a
/// key the sequence never meets. Returns how many keys it meets. Parallel:
/// the first position of each key (atomic minimum), then a count of first
/// positions per block and a running sum.
template <typename KeyAt>
vtkIdType numberByFirstUse(std::size_t count, std::size_t keyCount, const KeyAt& keyAt, UnfilledVector<vtkIdType>& number)
{
    constexpr std::size_t kGrain = 1 << 15;
    constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
    UnfilledVector<std::size_t> first(keyCount);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, keyCount, kGrain), [&](const auto& r) {
        std::fill(first.begin() + static_cast<std::ptrdiff_t>(r.begin()),
            first.begin() + static_cast<std::ptrdiff_t>(r.end()), kNever);
    });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, kGrain), [&](const auto& r) {
        for (std::size_t i = r.begin(); i < r.end(); ++i) {
            std::atomic_ref slot(first[static_cast<std::size_t>(keyAt(i))]);
            std::size_t current = slot.load(std::memory_order_relaxed);
            while (i < current && !slot.compare_exchange_weak(current, i, std::memory_order_relaxed)) { }
        }
    });
    const auto isFirst = [&](std::size_t i) { return first[static_cast<std::size_t>(keyAt(i))] == i; };
    const std::size_t blocks = (count + kGrain - 1) / kGrain;
    const auto blockEnd = [count](std::size_t b) { return std::min(count, (b + 1) * kGrain); };
    std::vector<vtkIdType> blockStart(blocks + 1, 0);
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        vtkIdType met = 0;
        for (std::size_t i = b * kGrain; i < blockEnd(b); ++i)
            met += isFirst(i) ? 1 : 0;
        blockStart[b + 1] = met;
    });
    for (std::size_t b = 0; b < blocks; ++b)
        blockStart[b + 1] += blockStart[b];
    number.resize(keyCount);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, keyCount, kGrain), [&](const auto& r) {
        for (std::size_t key = r.begin(); key < r.end(); ++key)
            if (first[key] == kNever)
                number[key] = -1;
    });
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        vtkIdType next = blockStart[b];
        for (std::size_t i = b * kGrain; i < blockEnd(b); ++i)
            if (isFirst(i))
                number[static_cast<std::size_t>(keyAt(i))] = next++;
    });
    return blockStart[blocks];
}

} // namespace geom
