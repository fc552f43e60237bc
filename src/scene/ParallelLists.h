#pragma once

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace geom {

/// `out` resized to the number of indices i below `count` for which
/// `keep(i)` holds, and `out[k]` set to `value(i)` of the k-th of them,
/// ascending: counted, then written, in blocks on several threads, each
/// block where the blocks before it end. `out` grows once, so a vector that
/// leaves its new elements unwritten (UnfilledVector) is first written by
/// those threads.
template <class Out, class Keep, class Value>
void listWhere(std::size_t count, const Keep& keep, const Value& value, Out& out)
{
    constexpr std::size_t kBlock = 1 << 14;
    std::vector<std::size_t> start((count + kBlock - 1) / kBlock + 1, 0);
    const auto blockEnd = [count](std::size_t b) { return std::min(count, (b + 1) * kBlock); };
    tbb::parallel_for(std::size_t {0}, start.size() - 1, [&](std::size_t b) {
        std::size_t kept = 0;
        for (std::size_t i = b * kBlock; i < blockEnd(b); ++i)
            kept += keep(i) ? 1 : 0;
        start[b] = kept;
    });
    std::size_t total = 0;
    for (std::size_t& s : start)
        total += std::exchange(s, total);
    out.resize(total);
    tbb::parallel_for(std::size_t {0}, start.size() - 1, [&](std::size_t b) {
        std::size_t next = start[b];
        for (std::size_t i = b * kBlock; i < blockEnd(b); ++i)
            if (keep(i))
                out[next++] = value(i);
    });
}

} // namespace geom
