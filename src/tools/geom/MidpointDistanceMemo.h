#pragma once

#include "tools/geom/TriangleDistanceTree.h"

#include <cstdint>
#include <memory>

namespace geom {

/// Bounded distances to a surface (TriangleDistanceTree::closestDistance2Below)
/// at the midpoints of another mesh's edges, remembered per thread for the
/// edges measured last: both triangles of an edge measure its midpoint, most
/// often one soon after the other where neighbouring triangles lie near each
/// other in their list.
///
/// An edge is named by its two point ids, in either order. An answer is given
/// again only for the same edge, the same midpoint (exactly: an edge
/// whose points moved is searched anew) and the same bound. The answer given
/// again is the tree's own: the tree's bounded distance depends on the point
/// and the bound only, not on the hint.
///
/// Queries are safe from many threads at once (each thread has its own table
/// of recent edges, a few hundred kilobytes). The memo refers to the tree,
/// which must outlive it.
class MidpointDistanceMemo {
public:
    using Point = TriangleDistanceTree::Point;

    explicit MidpointDistanceMemo(const TriangleDistanceTree& tree);
    ~MidpointDistanceMemo();
    MidpointDistanceMemo(const MidpointDistanceMemo&) = delete;
    MidpointDistanceMemo& operator=(const MidpointDistanceMemo&) = delete;

    /// tree.closestDistance2Below(`midpoint`, `bound2`, `hint`) for the
    /// midpoint of the edge between points `a` and `b` (`hint` as there; left
    /// as it was where the answer is given again).
    double closestDistance2Below(
        const Point& midpoint, std::uint64_t a, std::uint64_t b, double bound2, std::int64_t& hint) const;

    /// The answer remembered for the same edge, midpoint and bound, into
    /// `d2`; false where there is none (the caller then asks the tree and
    /// may remember its answer).
    bool recall(const Point& midpoint, std::uint64_t a, std::uint64_t b, double bound2, double& d2) const;

    /// Remembers `d2`, the tree's closestDistance2Below of `midpoint` and
    /// `bound2`, for the edge between `a` and `b`.
    void remember(const Point& midpoint, std::uint64_t a, std::uint64_t b, double bound2, double d2) const;

private:
    struct Tables;
    const TriangleDistanceTree& tree_;
    std::unique_ptr<Tables> tables_;
};

} // namespace geom
