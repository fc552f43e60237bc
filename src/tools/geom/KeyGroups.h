#pragma once

#include "tools/geom/LargeVector.h"

#include <tbb/blocked_range.h>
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
/// emit(key, value) once for every entry, with every key below `keyCount`,
/// the same entries on both of its two calls; it may call emit from several
/// threads at once. `allocate(total)` returns room for `total` values. On
/// return the values of key k are out[start[k] .. start[k + 1]) (start holds
/// keyCount + 1 offsets), in no defined order within a key.
///
/// Counted, then placed, through shared counters per key: on a scan whose
/// cells follow the surface the counters a thread touches lie together, so
/// this beats gathering the entries first (measured on 1M-triangle heads);
/// the values should carry what the caller needs about each entry, so that
/// no polygon is read back per key afterwards. Parallel.
template <typename Value, typename ForEach, typename Allocate>
void groupByKey(std::size_t keyCount, ForEach&& forEach, LargeVector<std::size_t>& start, Allocate&& allocate)
{
    static_assert(std::is_trivially_copyable_v<Value>);
    start.assign(keyCount + 1, 0);
    forEach([&](std::size_t key, const Value&) {
        std::atomic_ref(start[key]).fetch_add(1, std::memory_order_relaxed);
    });
    Value* out = allocate(exclusiveScan(start));
    LargeBuffer<std::size_t> cursor(keyCount);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, keyCount, 1 << 15), [&](const tbb::blocked_range<std::size_t>& r) {
            std::copy(start.begin() + static_cast<std::ptrdiff_t>(r.begin()),
                start.begin() + static_cast<std::ptrdiff_t>(r.end()), cursor.data() + r.begin());
        });
    forEach([&](std::size_t key, const Value& value) {
        out[std::atomic_ref(cursor[key]).fetch_add(1, std::memory_order_relaxed)] = value;
    });
}

} // namespace geom
