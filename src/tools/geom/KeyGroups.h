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

/// The indices below `count` for which `keep(i)` holds, ascending, as
/// `Index`, written over `out`, whose storage is kept (a loop that lists
/// fewer indices each time reuses one list in place of allocating anew);
/// counted and written in parallel blocks.
template <typename Index, typename Keep>
void indicesWhereInto(std::size_t count, const Keep& keep, std::vector<Index>& out)
{
    constexpr std::size_t kBlock = 1 << 14;
    std::vector<std::size_t> at((count + kBlock - 1) / kBlock + 1, 0);
    const std::size_t blocks = at.size() - 1;
    tbb::parallel_for(std::size_t {0}, blocks, [&](std::size_t b) {
        std::size_t kept = 0;
        for (std::size_t i = b * kBlock; i < std::min(count, (b + 1) * kBlock); ++i)
            kept += keep(i) ? 1 : 0;
        at[b] = kept;
    });
    out.resize(exclusiveScan(at));
    tbb::parallel_for(std::size_t {0}, blocks, [&](std::size_t b) {
        std::size_t next = at[b];
        for (std::size_t i = b * kBlock; i < std::min(count, (b + 1) * kBlock); ++i)
            if (keep(i))
                out[next++] = static_cast<Index>(i);
    });
}

/// The indices below `count` for which `keep(i)` holds, ascending, as `Index`.
template <typename Index = std::size_t, typename Keep>
std::vector<Index> indicesWhere(std::size_t count, const Keep& keep)
{
    std::vector<Index> out;
    indicesWhereInto(count, keep, out);
    return out;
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

/// Keys per range of a RangeFiling, and items per block.
inline constexpr std::size_t kFilingKeySpan = 4096;
inline constexpr std::size_t kFilingBlock = 4096;

/// Entries filed by ranges of kFilingKeySpan keys, blocks of kFilingBlock
/// items in order: range r's entries are filed[first(r) .. first(r + 1)),
/// within it block by block in the order each block emitted them.
template <typename Entry> struct RangeFiling {
    std::size_t ranges = 0;
    std::size_t blocks = 0;
    /// slot[r * blocks + b]: where block b's first entry of range r lies;
    /// the last slot is the entry count.
    LargeVector<std::size_t> slot;
    ScratchBuffer<Entry> filed;

    std::size_t first(std::size_t r) const { return slot[r * blocks]; }
    std::size_t total() const { return slot.back(); }
};

/// Files entries by ranges of keys with no counter shared between threads:
/// each block of items counts its entries per range in a table of its own,
/// then writes them to its own stretch of every range. `countBlock(b, tally)`
/// must call tally(key) and `fileBlock(b, put)` put(key, entry) for the same
/// keys in the same order, for the items of block b (of `itemCount`), every
/// key below `keyCount`. The entry should carry its key less its range's
/// first key where the caller needs it. Parallel over blocks.
template <typename Entry, typename CountBlock, typename FileBlock>
RangeFiling<Entry> fileByKeyRange(
    std::size_t keyCount, std::size_t itemCount, CountBlock&& countBlock, FileBlock&& fileBlock)
{
    static_assert(std::is_trivially_copyable_v<Entry>);
    RangeFiling<Entry> f;
    f.ranges = (keyCount + kFilingKeySpan - 1) / kFilingKeySpan;
    f.blocks = (itemCount + kFilingBlock - 1) / kFilingBlock;
    const std::size_t ranges = f.ranges, blocks = f.blocks;
    // Counting straight into the shared slots cost more than filing: the
    // slots of neighbouring blocks share cache lines.
    f.slot.assign(ranges * blocks + 1, 0);
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        std::vector<std::size_t> count(ranges, 0);
        countBlock(b, [&](std::size_t key) { ++count[key / kFilingKeySpan]; });
        for (std::size_t r = 0; r < ranges; ++r)
            f.slot[r * blocks + b] = count[r];
    });
    f.filed = ScratchBuffer<Entry>(exclusiveScan(f.slot));
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        std::vector<std::size_t> at(ranges);
        for (std::size_t r = 0; r < ranges; ++r)
            at[r] = f.slot[r * blocks + b];
        fileBlock(b, [&](std::size_t key, const Entry& entry) { f.filed[at[key / kFilingKeySpan]++] = entry; });
    });
    return f;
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
/// Entries are filed by ranges of keys (fileByKeyRange), then each range is
/// grouped in a table of its own: no counter is shared between threads. On a
/// surface numbered in no spatial order the shared counters of groupByKey
/// cost a cache-line transfer between cores per entry. Parallel.
template <typename Value, typename ForItems, typename Place>
std::size_t groupByKeyInOrder(std::size_t keyCount, std::size_t itemCount, ForItems&& forItems,
    LargeVector<std::size_t>& start, Place&& place)
{
    static_assert(std::is_trivially_copyable_v<Value>);
    constexpr std::size_t kSpan = kFilingKeySpan;
    struct Filed {
        std::uint32_t key; ///< less its range's first key
        Value value;
    };
    auto forBlock = [&](std::size_t b, auto&& emit) {
        forItems(b * kFilingBlock, std::min(itemCount, (b + 1) * kFilingBlock), emit);
    };
    const RangeFiling<Filed> f = fileByKeyRange<Filed>(
        keyCount, itemCount,
        [&](std::size_t b, auto&& tally) { forBlock(b, [&](std::size_t key, const Value&) { tally(key); }); },
        [&](std::size_t b, auto&& put) {
            forBlock(b, [&](std::size_t key, const Value& value) {
                put(key, Filed {static_cast<std::uint32_t>(key % kSpan), value});
            });
        });
    const std::size_t total = f.total();
    start.resize(keyCount + 1);
    start[keyCount] = total;
    tbb::parallel_for(std::size_t(0), f.ranges, [&](std::size_t r) {
        const std::size_t first = f.first(r);
        const std::size_t last = f.first(r + 1);
        const std::size_t base = r * kSpan;
        std::vector<std::size_t> cursor(std::min(keyCount, base + kSpan) - base, 0);
        for (std::size_t e = first; e < last; ++e)
            ++cursor[f.filed[e].key];
        std::size_t sum = first;
        for (std::size_t i = 0; i < cursor.size(); ++i) {
            const std::size_t count = cursor[i];
            start[base + i] = cursor[i] = sum;
            sum += count;
        }
        for (std::size_t e = first; e < last; ++e)
            place(cursor[f.filed[e].key]++, f.filed[e].value);
    });
    return total;
}

} // namespace geom
