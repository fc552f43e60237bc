#pragma once

#include "tools/geom/LargeVector.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace geom {

/// Groups entries (key, value) by key, for the per-point tables of the mesh
/// kernels (polygons or sides around each point). `forEach(emit)` must call
/// emit(key, value) once for every entry, with every key below `keyCount`; it
/// is called once and may call emit from several threads at once.
/// `allocate(total)` returns room for `total` values. On return the values of
/// key k are out[start[k] .. start[k + 1]) (start holds keyCount + 1 offsets),
/// in no defined order within a key.
///
/// Each thread gathers its entries in a list of its own; the lists are then
/// spread by coarse key ranges and each range is counted on its own. No table
/// shared by all threads is written entry by entry: on a scan whose cells are
/// in no spatial order such shared counters move a cache line between cores
/// for almost every entry. Parallel; transient memory of two entries (key and
/// value) per entry.
template <typename Value, typename ForEach, typename Allocate>
void groupByKey(std::size_t keyCount, ForEach&& forEach, LargeVector<std::size_t>& start, Allocate&& allocate)
{
    static_assert(std::is_trivially_copyable_v<Value>);
    struct Entry {
        std::size_t key;
        Value value;
    };
    using List = std::vector<Entry>;
    tbb::enumerable_thread_specific<List> gathered;
    // The thread's list is remembered per call: looking it up in the
    // thread-specific table for every entry costs more than placing it.
    static std::atomic<std::uint64_t> calls {0};
    const std::uint64_t call = ++calls;
    thread_local std::pair<std::uint64_t, List*> mine {0, nullptr};
    forEach([&](std::size_t key, Value value) {
        if (mine.first != call)
            mine = {call, &gathered.local()};
        mine.second->push_back({key, value});
    });
    std::vector<std::vector<Entry>*> lists;
    for (auto& list : gathered)
        lists.push_back(&list);

    // Ranges of 2^shift keys, about four thousand of them: a range's counts
    // stay in the cache while its entries are placed.
    const int keyBits = std::bit_width(std::max<std::size_t>(keyCount, 1));
    const int shift = std::max(0, keyBits - 12);
    const std::size_t ranges = ((keyCount + (std::size_t(1) << shift) - 1) >> shift) + 1;
    std::vector<std::vector<std::size_t>> listCounts(lists.size());
    tbb::parallel_for(std::size_t(0), lists.size(), [&](std::size_t l) {
        std::vector<std::size_t>& counts = listCounts[l];
        counts.assign(ranges, 0);
        for (const Entry& e : *lists[l])
            ++counts[e.key >> shift];
    });
    // Range-major offsets: range r holds the entries of list 0, then list 1...
    std::vector<std::size_t> rangeStart(ranges + 1, 0);
    std::size_t total = 0;
    for (std::size_t r = 0; r < ranges; ++r) {
        rangeStart[r] = total;
        for (auto& counts : listCounts) {
            const std::size_t here = counts[r];
            counts[r] = total;
            total += here;
        }
    }
    rangeStart[ranges] = total;
    LargeBuffer<Entry> spread(total);
    tbb::parallel_for(std::size_t(0), lists.size(), [&](std::size_t l) {
        std::vector<std::size_t>& cursor = listCounts[l];
        for (const Entry& e : *lists[l])
            spread.data()[cursor[e.key >> shift]++] = e;
        std::vector<Entry>().swap(*lists[l]);
    });

    // Each range takes the same slots among the grouped values as among the
    // spread entries: it is counted and placed on its own.
    start.assign(keyCount + 1, 0);
    Value* out = allocate(total);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, ranges, 16), [&](const tbb::blocked_range<std::size_t>& rs) {
            std::vector<std::size_t> cursor;
            for (std::size_t r = rs.begin(); r < rs.end(); ++r) {
                const std::size_t first = r << shift;
                if (first >= keyCount)
                    continue;
                const std::size_t last = std::min(keyCount, (r + 1) << shift);
                cursor.assign(last - first, 0);
                for (std::size_t i = rangeStart[r]; i < rangeStart[r + 1]; ++i)
                    ++cursor[spread.data()[i].key - first];
                std::size_t at = rangeStart[r];
                for (std::size_t k = first; k < last; ++k) {
                    start[k] = at;
                    at += std::exchange(cursor[k - first], at);
                }
                for (std::size_t i = rangeStart[r]; i < rangeStart[r + 1]; ++i) {
                    const Entry& e = spread.data()[i];
                    out[cursor[e.key - first]++] = e.value;
                }
            }
        });
    start[keyCount] = total;
}

} // namespace geom
