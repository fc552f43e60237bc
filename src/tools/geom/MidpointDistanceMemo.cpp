#include "tools/geom/MidpointDistanceMemo.h"

#include <tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace geom {

namespace {

/// Entries of each thread's table, a power of two: 224 KiB, within a core's
/// second-level cache, holds the edges of a few thousand triangles, more than
/// lie between an edge's two triangles in a scan's rows.
constexpr int kTableBits = 12;

/// One remembered answer. A fresh entry's NaN bound matches no query.
struct Entry {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    TriangleDistanceTree::Point midpoint {0.0, 0.0, 0.0};
    double bound2 = std::numeric_limits<double>::quiet_NaN();
    double distance2 = 0.0;
};

std::size_t slotOf(std::uint64_t low, std::uint64_t high)
{
    const std::uint64_t mixed = low * 0x9E3779B97F4A7C15ull ^ high * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(mixed >> (64 - kTableBits));
}

} // namespace

struct MidpointDistanceMemo::Tables {
    tbb::enumerable_thread_specific<std::vector<Entry>> perThread {
        [] { return std::vector<Entry>(std::size_t {1} << kTableBits); }};
};

MidpointDistanceMemo::MidpointDistanceMemo(const TriangleDistanceTree& tree)
    : tree_(tree)
    , tables_(std::make_unique<Tables>())
{
}

MidpointDistanceMemo::~MidpointDistanceMemo() = default;

bool MidpointDistanceMemo::recall(
    const Point& midpoint, std::uint64_t a, std::uint64_t b, double bound2, double& d2) const
{
    const std::uint64_t low = std::min(a, b);
    const std::uint64_t high = std::max(a, b);
    const Entry& entry = tables_->perThread.local()[slotOf(low, high)];
    // Compared exactly; a NaN never matches and goes to the tree each time.
    if (entry.bound2 == bound2 && entry.low == low && entry.high == high && entry.midpoint == midpoint) {
        d2 = entry.distance2;
        return true;
    }
    return false;
}

void MidpointDistanceMemo::remember(
    const Point& midpoint, std::uint64_t a, std::uint64_t b, double bound2, double d2) const
{
    const std::uint64_t low = std::min(a, b);
    const std::uint64_t high = std::max(a, b);
    tables_->perThread.local()[slotOf(low, high)] = {low, high, midpoint, bound2, d2};
}

double MidpointDistanceMemo::closestDistance2Below(
    const Point& midpoint, std::uint64_t a, std::uint64_t b, double bound2, std::int64_t& hint) const
{
    double d2 = 0.0;
    if (recall(midpoint, a, b, bound2, d2))
        return d2;
    d2 = tree_.closestDistance2Below(midpoint, bound2, hint);
    remember(midpoint, a, b, bound2, d2);
    return d2;
}

} // namespace geom
