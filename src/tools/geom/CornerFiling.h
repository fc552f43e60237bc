#pragma once

#include "tools/geom/KeyGroups.h"
#include "tools/geom/LargeVector.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace geom {

/// True when a value occurs twice in [first, last); reorders the range. A
/// point has a handful of neighbours, compared pairwise.
inline bool repeatsAValue(std::uint32_t* first, std::uint32_t* last)
{
    if (last - first > 16) {
        std::sort(first, last);
        return std::adjacent_find(first, last) != last;
    }
    for (std::uint32_t* a = first; a != last; ++a)
        for (std::uint32_t* b = first; b != a; ++b)
            if (*a == *b)
                return true;
    return false;
}

/// Sorts [first, last) ascending. A point's list holds a handful of sides:
/// sorted by insertion, without std::sort's set-up per call.
template <typename T> void sortFew(T* first, T* last)
{
    if (last - first > 16) {
        std::sort(first, last);
        return;
    }
    for (T* i = first + (first != last ? 1 : 0); i < last; ++i) {
        const T value = *i;
        T* j = i;
        for (; j != first && *(j - 1) > value; --j)
            *j = *(j - 1);
        *j = value;
    }
}

/// The corners of a triangle surface filed by their point: the corners of
/// the points of range r (points r * kSpan up to the next range) lie in
/// [begin(r), end(r)), blocks of triangles in order, so each point's corners
/// come in ascending triangle order.
template <typename Corner> struct CornersByPoint {
    static constexpr std::size_t kSpan = 8192;
    static constexpr std::size_t kBlock = 8192;
    std::size_t ranges = 0;
    std::size_t blocks = 0;
    LargeVector<std::size_t> slot; ///< slot[r * blocks + b]: where block b filed its first corner of range r
    LargeBuffer<Corner> corners;

    const Corner* begin(std::size_t r) const { return corners.data() + slot[r * blocks]; }
    const Corner* end(std::size_t r) const
    {
        return corners.data() + (r + 1 < ranges ? slot[(r + 1) * blocks] : corners.size());
    }
    /// The points of range r.
    std::size_t pointsOf(std::size_t r, std::size_t n) const { return std::min(n, (r + 1) * kSpan) - r * kSpan; }

    /// Per point of range r (`count` of them) the sum of its corners'
    /// normals (a Corner has `point`, less the range's first point, and
    /// `normal[3]`), added in corner order into `sum` (three per point, from
    /// zero); returns where each point's corners start once grouped by point
    /// (count + 1 offsets).
    std::vector<std::size_t> sumNormals(std::size_t r, std::size_t count, double* sum) const
    {
        std::fill(sum, sum + 3 * count, 0.0);
        std::vector<std::size_t> start(count + 1, 0);
        for (const Corner* e = begin(r); e != end(r); ++e) {
            for (int k = 0; k < 3; ++k)
                sum[3 * e->point + static_cast<std::size_t>(k)] += e->normal[k];
            ++start[e->point + 1];
        }
        for (std::size_t i = 0; i < count; ++i)
            start[i + 1] += start[i];
        return start;
    }
};

/// Files every corner of the triangles (connectivity entries 3c .. 3c + 2 of
/// triangle c, over `n` points at `xyz`) once. Per triangle, in parallel
/// blocks of kBlock triangles, `fileTriangle(c, ids, v, file)` gets its ids
/// and its points as doubles, and calls file(point, corner) for each of its
/// corners. Each block counts its corners per range in a table of its own
/// first (the slots of neighbouring blocks share cache lines, and counting
/// straight into them cost more than filing the corners), then writes its own
/// stretch of every range: no counter is shared, and nothing is looked up by
/// point id across the whole surface but the triangles' own points, fetched a
/// few triangles ahead so that their misses overlap.
template <typename Corner, typename Coord, typename Offset, typename Id, typename FileTriangle>
CornersByPoint<Corner> fileCornersByPoint(
    const Coord* xyz, const Offset* offsets, const Id* conn, std::size_t cells, std::size_t n, FileTriangle&& fileTriangle)
{
    using Filed = CornersByPoint<Corner>;
    Filed filed;
    filed.ranges = (n + Filed::kSpan - 1) / Filed::kSpan;
    filed.blocks = (cells + Filed::kBlock - 1) / Filed::kBlock;
    filed.slot.assign(filed.ranges * filed.blocks + 1, 0);
    const auto blockEnd = [&](std::size_t b) { return std::min(cells, (b + 1) * Filed::kBlock); };
    tbb::parallel_for(std::size_t(0), filed.blocks, [&](std::size_t b) {
        std::vector<std::size_t> count(filed.ranges, 0);
        for (std::size_t c = b * Filed::kBlock; c < blockEnd(b); ++c)
            for (int k = 0; k < 3; ++k)
                ++count[static_cast<std::size_t>(conn[offsets[c] + k]) / Filed::kSpan];
        for (std::size_t r = 0; r < filed.ranges; ++r)
            filed.slot[r * filed.blocks + b] = count[r];
    });
    filed.corners = LargeBuffer<Corner>(exclusiveScan(filed.slot));
    tbb::parallel_for(std::size_t(0), filed.blocks, [&](std::size_t b) {
        std::vector<std::size_t> at(filed.ranges);
        for (std::size_t r = 0; r < filed.ranges; ++r)
            at[r] = filed.slot[r * filed.blocks + b];
        const auto file = [&](std::size_t point, const Corner& corner) {
            filed.corners[at[point / Filed::kSpan]++] = corner;
        };
        const std::size_t end = blockEnd(b);
        for (std::size_t c = b * Filed::kBlock; c < end; ++c) {
            constexpr std::size_t kAhead = 8;
            if (c + kAhead < end)
                for (int j = 0; j < 3; ++j)
                    __builtin_prefetch(xyz + 3 * static_cast<std::size_t>(conn[offsets[c + kAhead] + j]));
            const auto* ids = conn + offsets[c];
            double v[3][3];
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    v[j][k] = static_cast<double>(xyz[3 * static_cast<std::size_t>(ids[j]) + k]);
            fileTriangle(c, ids, v, file);
        }
    });
    return filed;
}

} // namespace geom
