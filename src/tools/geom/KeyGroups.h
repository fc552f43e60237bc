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

/// Groups entries by key as groupByKey does, keeping the values of each key
/// in the order of their items. `forItems(begin, end, emit)` must call
/// emit(key, value) for the items [begin, end) in item order, on one thread,
/// every key below `keyCount` and the same entries on both of its two calls.
/// `place(at, value)` then receives every value once at its place in the
/// grouped order (`at` below the entry count, which is returned); the values
/// of key k are placed at start[k] .. start[k + 1) (start gets keyCount + 1
/// offsets).
///
/// Entries are filed by ranges of keys per block of items, then each range is
/// grouped in a table of its own: no counter is shared between threads. On a
/// surface numbered in no spatial order the shared counters of groupByKey
/// cost a cache-line transfer between cores per entry. Parallel.
template <typename Value, typename ForItems, typename Place>
std::size_t groupByKeyInOrder(std::size_t keyCount, std::size_t itemCount, ForItems&& forItems,
    LargeVector<std::size_t>& start, Place&& place)
{
    static_assert(std::is_trivially_copyable_v<Value>);
    constexpr std::size_t kSpan = 8192; // keys per range
    constexpr std::size_t kBlock = 8192; // items per block
    struct Filed {
        std::uint32_t key; ///< less its range's first key
        Value value;
    };
    const std::size_t ranges = (keyCount + kSpan - 1) / kSpan;
    const std::size_t blocks = (itemCount + kBlock - 1) / kBlock;
    auto forBlock = [&](std::size_t b, auto&& emit) {
        forItems(b * kBlock, std::min(itemCount, (b + 1) * kBlock), emit);
    };
    // slot[r * blocks + b]: where block b files its first entry of range r.
    LargeVector<std::size_t> slot(ranges * blocks + 1, 0);
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        std::vector<std::size_t> count(ranges, 0);
        forBlock(b, [&](std::size_t key, const Value&) { ++count[key / kSpan]; });
        for (std::size_t r = 0; r < ranges; ++r)
            slot[r * blocks + b] = count[r];
    });
    const std::size_t total = exclusiveScan(slot);
    LargeBuffer<Filed> filed(total);
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        std::vector<std::size_t> at(ranges);
        for (std::size_t r = 0; r < ranges; ++r)
            at[r] = slot[r * blocks + b];
        forBlock(b, [&](std::size_t key, const Value& value) {
            filed[at[key / kSpan]++] = Filed {static_cast<std::uint32_t>(key % kSpan), value};
        });
    });
    start.resize(keyCount + 1);
    start[keyCount] = total;
    tbb::parallel_for(std::size_t(0), ranges, [&](std::size_t r) {
        const std::size_t first = slot[r * blocks];
        const std::size_t last = slot[(r + 1) * blocks];
        const std::size_t base = r * kSpan;
        std::vector<std::size_t> cursor(std::min(keyCount, base + kSpan) - base, 0);
        for (std::size_t e = first; e < last; ++e)
            ++cursor[filed[e].key];
        std::size_t sum = first;
        for (std::size_t i = 0; i < cursor.size(); ++i) {
            const std::size_t count = cursor[i];
            start[base + i] = cursor[i] = sum;
            sum += count;
        }
        for (std::size_t e = first; e < last; ++e)
            place(cursor[filed[e].key]++, filed[e].value);
    });
    return total;
}

} // namespace geom
