/*
 * Answers exact closest-point queries against a fixed set of triangles through a sparse hashed
 * grid. The constructor bounds the triangles, picks a bin size, lists (bin, triangle) pairs, sorts
 * them so that each bin becomes one contiguous run, and records the runs in an open-addressing
 * table. closestPoint searches outward from the query's bin until it has a candidate, then lets
 * that distance limit which other bins it visits. Queries write no member, so they can run side by
 * side once construction is done.
 */
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include "tools/remesh/ClosestTriangleGrid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace remesh_detail {

namespace {

constexpr double kTiny = 1e-14;
constexpr std::size_t kGrain = 2048;

Vec3 closestOnSegment(const Vec3& p, const Vec3& a, const Vec3& b)
{
    const Vec3 ab = remesh_math::sub(b, a);
    const double l2 = remesh_math::dot(ab, ab);
    // A zero-length segment has no direction to project on; written negated, the test catches NaN
    // too.
    if (!(l2 > 0.0))
        return a;
    const double s = std::clamp(remesh_math::dot(remesh_math::sub(p, a), ab) / l2, 0.0, 1.0);
    return remesh_math::add(a, remesh_math::scale(ab, s));
}
Vec3 closestOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c)
{
    using namespace remesh_math;
    const Vec3 ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    // Neither dot product positive means p lies in the corner region of a. Corners and edges are
    // ruled out in turn, which leaves the weights at the end for projections inside the triangle.
    if (d1 <= 0.0 && d2 <= 0.0)
        return a;
    const Vec3 bp = sub(p, b);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3)
        return b;
    const double vc = d1 * d4 - d3 * d2;
    // Nearest to edge a-b. With a = (0,0,0), b = (4,0,0), c = (0,4,0) and p = (1,-1,0), d1 = 4, d3
    // = -12 and vc = -64, so the fraction is 4 / 16 = 0.25 and the answer (1,0,0).
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0 && d1 - d3 > 0.0)
        return add(a, scale(ab, d1 / (d1 - d3)));
    const Vec3 cp = sub(p, c);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6)
        return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0 && d2 - d6 > 0.0)
        return add(a, scale(ac, d2 / (d2 - d6)));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0 && (d4 - d3) + (d5 - d6) > 0.0)
        return add(b, scale(sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    const double sum = va + vb + vc;
    if (!(sum > 0.0)) { // degenerate: the nearest of its edges
        const Vec3 e[3] = {closestOnSegment(p, a, b), closestOnSegment(p, b, c), closestOnSegment(p, c, a)};
        int k = 0;
        for (int i = 1; i < 3; ++i)
            if (dot(sub(e[i], p), sub(e[i], p)) < dot(sub(e[k], p), sub(e[k], p)))
                k = i;
        return e[k];
    }
    // vb and vc over the sum are the barycentric shares of b and c; a takes the rest.
    return add(a, add(scale(ab, vb / sum), scale(ac, vc / sum)));
}

} // namespace

ClosestTriangleGrid::ClosestTriangleGrid(std::vector<Vec3> points, std::vector<std::array<int, 3>> triangles)
    : points_(std::move(points))
    , triangles_(std::move(triangles))
{
    if (triangles_.empty())
        return;
    // The box grows from triangle corners only, so points no triangle uses cannot stretch the
    // grid.
    lo_ = hi_ = points_[triangles_[0][0]];
    double edgeSum = 0.0;
    for (const auto& tri : triangles_) {
        for (int c : tri)
            for (int k = 0; k < 3; ++k) {
                lo_[k] = std::min(lo_[k], points_[c][k]);
                hi_[k] = std::max(hi_[k], points_[c][k]);
            }
        edgeSum += remesh_math::distance(points_[tri[0]], points_[tri[1]]);
    }
    const double meanEdge = edgeSum / static_cast<double>(triangles_.size());
    const double extent = std::max({hi_[0] - lo_[0], hi_[1] - lo_[1], hi_[2] - lo_[2]});
    // Bins of about two mean edges, at most 2^20 along an axis.
    cell_ = std::max({2.0 * meanEdge, extent / 1048576.0, kTiny});

    const std::size_t count = triangles_.size();
    std::vector<std::uint64_t> spans(count + 1, 0);
    // A few long slivers (a stray vertex far from the surface) would cover
    // millions of bins each: grow the bins until all entries fit the budget.
    const std::uint64_t budget = 8 * static_cast<std::uint64_t>(count) + (std::uint64_t {1} << 22);
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::atomic<std::uint64_t> total {0};
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, kGrain), [&](const auto& r) {
            std::uint64_t sum = 0;
            for (std::size_t t = r.begin(); t != r.end(); ++t) {
                const auto [a, b] = binRange(t);
                // Each triangle writes its own element, so only the total needs to be atomic. The
                // shift by one leaves element 0 free for the running sum.
                spans[t + 1]
                    = static_cast<std::uint64_t>((b[0] - a[0] + 1) * (b[1] - a[1] + 1) * (b[2] - a[2] + 1));
                sum += spans[t + 1];
            }
            total += sum;
        });
        // Leaving before the doubling keeps the counts in step with cell_, which the fill relies
        // on when it calls binRange again.
        if (total.load() <= budget)
            break;
        cell_ *= 2.0;
    }
    // Running offsets give each triangle its own range of entries to fill without locks: spans of
    // 2 and 3 give starts 0, 2, 5.
    std::vector<std::size_t> start(count + 1, 0);
    for (std::size_t t = 0; t < count; ++t)
        start[t + 1] = start[t] + spans[t + 1];
    std::vector<std::pair<std::uint64_t, int>> entries(start[count]);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, kGrain), [&](const auto& r) {
        for (std::size_t t = r.begin(); t != r.end(); ++t) {
            const auto [a, b] = binRange(t);
            std::size_t at = start[t];
            for (std::int64_t x = a[0]; x <= b[0]; ++x)
                for (std::int64_t y = a[1]; y <= b[1]; ++y)
                    for (std::int64_t z = a[2]; z <= b[2]; ++z)
                        entries[at++] = {binKey(x, y, z), static_cast<int>(t)};
        }
    });
    // Sorting by key, then triangle, makes every bin one run and its order independent of thread
    // timing.
    tbb::parallel_sort(entries.begin(), entries.end());
    binTriangles_.resize(entries.size());
    std::size_t bins = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        binTriangles_[i] = entries[i].second;
        if (i == 0 || entries[i].first != entries[i - 1].first)
            ++bins;
    }
    // A power of two lets a mask replace the modulo, and at least twice the bins keeps half the
    // slots empty, so that find meets an empty slot and stops: 20 bins give 64 slots.
    std::size_t capacity = 16;
    while (capacity < 2 * bins)
        capacity *= 2;
    slots_.assign(capacity, Slot {});
    for (std::size_t i = 0; i < entries.size();) {
        std::size_t j = i + 1;
        while (j < entries.size() && entries[j].first == entries[i].first)
            ++j;
        std::size_t s = hashOf(entries[i].first) & (capacity - 1);
        while (slots_[s].end != 0)
            s = (s + 1) & (capacity - 1);
        slots_[s] = {entries[i].first, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)};
        i = j;
    }
}


Vec3 ClosestTriangleGrid::closestPoint(const Vec3& q) const
{
    double best = std::numeric_limits<double>::infinity();
    Vec3 answer = q;
    if (triangles_.empty())
        return answer;
    const std::array<std::int64_t, 3> bins = {binCount(0), binCount(1), binCount(2)};
    auto visit = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
        // Rings reach past the grid's border. A negative index must not get to binKey, where its
        // high bits would spill into the other axes' fields.
        if (x < 0 || y < 0 || z < 0 || x >= bins[0] || y >= bins[1] || z >= bins[2])
            return;
        const Slot* slot = find(binKey(x, y, z));
        if (!slot)
            return;
        for (std::uint32_t i = slot->begin; i < slot->end; ++i) {
            const auto& tri = triangles_[binTriangles_[i]];
            const Vec3 c = closestOnTriangle(q, points_[tri[0]], points_[tri[1]], points_[tri[2]]);
            const Vec3 d = remesh_math::sub(c, q);
            const double d2 = remesh_math::dot(d, d);
            if (d2 < best) {
                best = d2;
                answer = c;
            }
        }
    };
    // A query outside the box gets the nearest border bin, because binOf clamps.
    const std::array<std::int64_t, 3> home = binOf(q);
    // Rings around the query's bin until some triangle is found ...
    std::int64_t ring = 0;
    const std::int64_t maxRing = 1 + std::max({bins[0], bins[1], bins[2]});
    for (; ring <= maxRing && !(best < std::numeric_limits<double>::infinity()); ++ring)
        for (std::int64_t x = home[0] - ring; x <= home[0] + ring; ++x)
            for (std::int64_t y = home[1] - ring; y <= home[1] + ring; ++y)
                for (std::int64_t z = home[2] - ring; z <= home[2] + ring; ++z)
                    if (std::max({std::abs(x - home[0]), std::abs(y - home[1]), std::abs(z - home[2])}) == ring)
                        visit(x, y, z);
    // ... then every bin within the best distance that the rings left out.
    const double radius = std::sqrt(best);
    // The first hit need not be the nearest. With bins of size 1 and q at 5.9 on an axis, ring 1
    // may offer 4.1, which is 1.8 away, while 7.0 in ring 2 is only 1.1 away.
    const std::array<std::int64_t, 3> from = binOf(remesh_math::sub(q, {radius, radius, radius}));
    const std::array<std::int64_t, 3> to = binOf(remesh_math::add(q, {radius, radius, radius}));
    // The ring loop increments once more after its last ring: a hit in ring 2 leaves ring at 3, so
    // bins up to distance 2 are already done.
    const std::int64_t inner = ring - 1;
    for (std::int64_t x = from[0]; x <= to[0]; ++x)
        for (std::int64_t y = from[1]; y <= to[1]; ++y)
            for (std::int64_t z = from[2]; z <= to[2]; ++z)
                if (std::max({std::abs(x - home[0]), std::abs(y - home[1]), std::abs(z - home[2])}) > inner)
                    visit(x, y, z);
    return answer;
}

} // namespace remesh_detail
