#pragma once

#include "tools/geom/LargeVector.h"

#include <tbb/blocked_range.h>
#include <tbb/cache_aligned_allocator.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace geom {

/// Running sums in place: entry i becomes the sum of the entries before it.
/// Returns the total.
template <typename Counts> std::size_t exclusiveScan(Counts& counts)
{
    std::size_t sum = 0;
    for (auto& c : counts) {
        const std::size_t here = c;
        c = sum;
        sum += here;
    }
    return sum;
}

/// Groups entries (key, value) by key, for the per-point tables of the mesh
/// kernels (polygons or sides around each point). `forEach(emit)` must call
/// emit(key, value) once for every entry, with every key below `keyCount`;
/// it may call emit from several threads at once, and is called once.
/// `allocate(total)` returns room for `total` values. On return the values of
/// key k are out[start[k] .. start[k + 1]) (start holds keyCount + 1
/// offsets), in no defined order within a key.
///
/// Each thread files its entries under ranges of a few thousand keys; each
/// range is then counted and placed by one thread, whose counters stay in
/// its cache. Shared atomic counters per key (the earlier form) cost a cache
/// line moving between cores for almost every entry on a scan whose points
/// are numbered in no spatial order. The values should carry what the caller
/// needs about each entry, so that no polygon is read back per key
/// afterwards. Parallel; needs room for the entries twice over meanwhile.
template <typename Value, typename ForEach, typename Allocate>
void groupByKey(std::size_t keyCount, ForEach&& forEach, LargeVector<std::size_t>& start, Allocate&& allocate)
{
    static_assert(std::is_trivially_copyable_v<Value>);
    constexpr std::size_t kSpan = 4096;
    const std::size_t ranges = (keyCount + kSpan - 1) / kSpan;
    struct Entry {
        std::uint32_t key; ///< below kSpan: the key less its range's first key
        Value value;
    };
    using Filed = std::vector<std::vector<Entry>>;
    tbb::enumerable_thread_specific<Filed, tbb::cache_aligned_allocator<Filed>, tbb::ets_key_per_instance>
        filed([&] { return Filed(ranges); });
    forEach([&](std::size_t key, const Value& value) {
        filed.local()[key / kSpan].push_back({static_cast<std::uint32_t>(key % kSpan), value});
    });
    std::vector<Filed*> parts;
    for (Filed& part : filed)
        parts.push_back(&part);

    start.assign(keyCount + 1, 0);
    std::vector<std::size_t> rangeStart(ranges + 1, 0);
    tbb::parallel_for(std::size_t(0), ranges, [&](std::size_t r) {
        std::size_t* counts = start.data() + r * kSpan;
        for (const Filed* part : parts) {
            for (const Entry& e : (*part)[r])
                ++counts[e.key];
            rangeStart[r] += (*part)[r].size();
        }
    });
    const std::size_t total = exclusiveScan(rangeStart);
    Value* out = allocate(total);
    tbb::parallel_for(std::size_t(0), ranges, [&](std::size_t r) {
        const std::size_t first = r * kSpan;
        const std::size_t last = std::min(keyCount, first + kSpan);
        std::size_t sum = rangeStart[r];
        for (std::size_t k = first; k < last; ++k) {
            const std::size_t here = start[k];
            start[k] = sum;
            sum += here;
        }
        std::vector<std::size_t> cursor(start.begin() + static_cast<std::ptrdiff_t>(first),
            start.begin() + static_cast<std::ptrdiff_t>(last));
        for (Filed* part : parts) {
            for (const Entry& e : (*part)[r])
                out[cursor[e.key]++] = e.value;
            std::vector<Entry>().swap((*part)[r]);
        }
    });
    start[keyCount] = total;
}

} // namespace geom
