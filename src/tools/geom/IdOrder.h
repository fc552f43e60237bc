#pragma once

#include <vtkType.h>

#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace geom {

/// True when the ids of elements 0 … count − 1 (`idsAt(i)`: the ids of
/// element i, any range of vtkIdType) meet the points in id order and use
/// them all, as a renumbering by first use would leave them: each id is at
/// most one above every id before it, none is negative, and the largest is
/// the last point. Two streaming passes in parallel (block maxima, then each
/// block against the maxima before it); no per-point table.
template <typename IdsAt> bool usesPointsInIdOrder(std::size_t count, vtkIdType pointCount, const IdsAt& idsAt)
{
    constexpr std::size_t kGrain = 1 << 15;
    const std::size_t blocks = (count + kGrain - 1) / kGrain;
    const auto blockEnd = [count](std::size_t b) { return std::min(count, (b + 1) * kGrain); };
    std::vector<vtkIdType> blockMax(blocks + 1, -1); // blockMax[b + 1]: largest id of block b
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        vtkIdType largest = -1;
        for (std::size_t i = b * kGrain; i < blockEnd(b); ++i)
            for (const vtkIdType id : idsAt(i))
                largest = std::max(largest, id);
        blockMax[b + 1] = largest;
    });
    for (std::size_t b = 0; b < blocks; ++b)
        blockMax[b + 1] = std::max(blockMax[b + 1], blockMax[b]);
    if (blockMax[blocks] != pointCount - 1)
        return false;
    std::atomic<bool> ordered {true};
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        vtkIdType largest = blockMax[b];
        for (std::size_t i = b * kGrain; i < blockEnd(b); ++i) {
            for (const vtkIdType id : idsAt(i)) {
                if (id < 0 || id > largest + 1) {
                    ordered.store(false, std::memory_order_relaxed);
                    return;
                }
                largest = std::max(largest, id);
            }
        }
    });
    return ordered.load();
}

} // namespace geom
