/*
 * Indexes boxes in a uniform grid stored as two parallel arrays sorted by packed bin key, so a
 * lookup needs binary searches instead of a full grid in memory. The constructor chooses the bin
 * size and enters each flagged box in every bin its range covers. A query maps its box through the
 * same range and key functions, so its results are boxes sharing a bin with it, not confirmed
 * overlaps.
 */
#include <tbb/parallel_sort.h>

#include "scene/TriangleBins.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace mesh {

namespace {
constexpr int kMaxBinsPerAxis = 1 << 20; // keys pack three 20-bit indices
}

TriangleBins::TriangleBins(const std::vector<Box>& boxes, const std::vector<char>& binned, double areaSum,
                           int trianglesPerBin)
{
    Box all{1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
    std::size_t count = 0;
    for (std::size_t t = 0; t < boxes.size(); ++t) {
        if (!binned[t])
            continue;
        ++count;
        for (int a = 0; a < 3; ++a) {
            all[2 * a] = std::min(all[2 * a], boxes[t][2 * a]);
            all[2 * a + 1] = std::max(all[2 * a + 1], boxes[t][2 * a + 1]);
        }
    }
    if (count == 0)
        return;
    // The 1e-9 floor keeps the bin size positive when all boxes collapse to one point.
    const double longest = std::max({all[1] - all[0], all[3] - all[2], all[5] - all[4], 1e-9});
    // A surface of area A cuts about 1.5 A / h² cubes of edge h.
    double h = std::sqrt(1.5 * std::max(areaSum, 0.0) * std::max(trianglesPerBin, 1) / double(count));
    // Without a usable area, bins are sized from the box count: longest side 100, 999 boxes and 1
    // per bin give 100 / cbrt(1000) = 10.
    if (!(h > 0) || !std::isfinite(h))
        h = longest / std::cbrt(double(count) / std::max(trianglesPerBin, 1) + 1.0);
    // Bounds the bins per axis at 2^20, so each index fits its 20 bits of the key.
    h = std::max(h, longest / (kMaxBinsPerAxis - 1));
    m_binSize = h;
    for (int a = 0; a < 3; ++a) {
        m_origin[a] = all[2 * a];
        m_dims[a] = std::clamp(int((all[2 * a + 1] - all[2 * a]) / h) + 1, 1, kMaxBinsPerAxis);
    }

    std::vector<std::pair<std::uint64_t, std::uint32_t>> entries;
    entries.reserve(count * 2);
    int lo[3], hi[3];
    for (std::size_t t = 0; t < boxes.size(); ++t) {
        if (!binned[t])
            continue;
        binRange(boxes[t], lo, hi);
        for (int k = lo[2]; k <= hi[2]; ++k)
            for (int j = lo[1]; j <= hi[1]; ++j)
                for (int i = lo[0]; i <= hi[0]; ++i)
                    entries.emplace_back(key(i, j, k), std::uint32_t(t));
    }
    // Pairs sort by key, then id; query's binary searches depend on this order.
    tbb::parallel_sort(entries.begin(), entries.end());
    m_keys.resize(entries.size());
    m_ids.resize(entries.size());
    for (std::size_t e = 0; e < entries.size(); ++e) {
        m_keys[e] = entries[e].first;
        m_ids[e] = entries[e].second;
    }
}

void TriangleBins::binRange(const Box& box, int lo[3], int hi[3]) const
{
    for (int a = 0; a < 3; ++a) {
        // Clamping sends anything beyond the grid to its border bins, so a query outside can still
        // return candidates.
        lo[a] = std::clamp(int(std::floor((box[2 * a] - m_origin[a]) / m_binSize)), 0, m_dims[a] - 1);
        hi[a] = std::clamp(int(std::floor((box[2 * a + 1] - m_origin[a]) / m_binSize)), 0, m_dims[a] - 1);
    }
}

std::uint64_t TriangleBins::key(int i, int j, int k) const
{
    // With i in the lowest bits, neighbours along a row have consecutive keys: (2, 1, 0) gives
    // 1048578 and (3, 1, 0) gives 1048579.
    return (std::uint64_t(k) << 40) | (std::uint64_t(j) << 20) | std::uint64_t(i);
}

void TriangleBins::query(const Box& box, std::vector<std::uint32_t>& out) const
{
    out.clear();
    if (m_keys.empty())
        return;
    int lo[3], hi[3];
    binRange(box, lo, hi);
    for (int k = lo[2]; k <= hi[2]; ++k)
        for (int j = lo[1]; j <= hi[1]; ++j) {
            // Bins i = lo..hi of one row are consecutive keys.
            auto first = std::lower_bound(m_keys.begin(), m_keys.end(), key(lo[0], j, k));
            const auto last = std::upper_bound(first, m_keys.end(), key(hi[0], j, k));
            for (; first != last; ++first)
                out.push_back(m_ids[std::size_t(first - m_keys.begin())]);
        }
    // A box entered in several visited bins was collected once per bin; sorting first lets unique
    // drop the repeats.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

} // namespace mesh
