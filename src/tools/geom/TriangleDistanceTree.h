#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class vtkPolyData;

namespace geom {

/// Nearest-first closest-point queries against the polygons of a surface: a
/// bounding-box tree over its triangles (polygons fan-triangulated, strips
/// split), searched best child first and pruned by the best distance found
/// so far. A query costs about log(triangles) for any point, also for points
/// far from the surface, where a binned locator visits ring after ring of
/// empty bins.
///
/// Built once; queries are const and safe from many threads at once. The
/// tree keeps its own copy of the triangles, not the polydata.
class TriangleDistanceTree {
public:
    using Point = std::array<double, 3>;

    /// Builds the tree over the polygons and strips of `surface`; empty for a
    /// null surface or one without triangles. Subtrees of many triangles are
    /// built in parallel (oneTBB); the tree is the same for any thread count.
    explicit TriangleDistanceTree(vtkPolyData* surface);

    bool empty() const { return triangles_.empty(); }

    /// Squared distance from `p` to the surface, with the index of the
    /// nearest triangle written to `hint` (-1 for an empty tree). A valid
    /// `hint` from a nearby query starts the search with a tight bound; the
    /// answer does not depend on it. Infinity for an empty tree.
    double closestDistance2(const Point& p, std::int64_t& hint) const;

    /// The point of the surface nearest `p`, with `hint` as for
    /// closestDistance2; `p` itself for an empty tree.
    Point closestPoint(const Point& p, std::int64_t& hint) const;

private:
    struct Node {
        double lo[3];
        double hi[3];
        std::int32_t first = 0; ///< leaf: first slot of `order_`; inner: left child (right = first + 1)
        std::int32_t count = 0; ///< triangles of a leaf; 0 for an inner node
    };
    /// Appends the triangles of one cell array (polygons as fans from their
    /// first corner, or strips) as its cells order them.
    template <typename Id, typename T>
    void appendTriangles(const Id* offsets, const Id* conn, std::size_t cells, const T* xyz, bool strip);
    struct Part;
    /// The node over order_[first, first + count): its box, and whether and
    /// along which axis it splits (a leaf otherwise).
    Node boxOf(int first, int count, const std::vector<Point>& centroids, int& axis) const;
    /// Splits order_[first, first + count) at its median along `axis`.
    void splitAt(int first, int count, int axis, const std::vector<Point>& centroids);
    /// The subtree over order_[first, first + count) into `nodes`, its root
    /// at `node`, children appended in depth-first order.
    void buildSerial(
        std::vector<Node>& nodes, int node, int first, int count, const std::vector<Point>& centroids);
    Part buildParallel(int first, int count, const std::vector<Point>& centroids);
    void place(Part& part, int node, int& next);
    double boxDistance2(const Node& node, const Point& p) const;
    double triangleDistance2(std::int64_t t, const Point& p) const;
    Point triangleClosest(std::int64_t t, const Point& p) const;

    std::vector<std::array<Point, 3>> triangles_;
    std::vector<std::int32_t> order_; ///< triangle indices, grouped by leaf
    std::vector<Node> nodes_;
};

} // namespace geom
