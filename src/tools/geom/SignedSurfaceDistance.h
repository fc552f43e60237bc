#pragma once

#include "tools/geom/SurfaceSide.h"
#include "tools/geom/TriangleDistanceTree.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class vtkPolyData;

namespace geom {

/// Signed distances to a closed, outward-oriented triangle surface: the
/// distance to its nearest point (a TriangleDistanceTree), negative where
/// the query lies on the inner side of it as SurfaceSide judges it (the
/// angle-weighted pseudo-normal of the face, edge or corner that point lies
/// on). A query on the surface reads 0 and counts as inside. These are the
/// values and signs vtkImplicitPolyDataDistance gives, at a fraction of its
/// cost, and its points can move without a new build (`refresh`).
///
/// The surface's triangles are measured; other polygons, strips, lines and
/// vertices are left out. It is read when built and at each `refresh`,
/// never modified, and must outlive this object. Queries are const and safe
/// from many threads at once; the answers are the same for any thread count.
class SignedSurfaceDistance {
public:
    using Point = std::array<double, 3>;

    explicit SignedSurfaceDistance(vtkPolyData* surface);

    /// Takes the surface's points again after they moved (its cells the
    /// same): later answers are those of the moved surface.
    void refresh();

    bool empty() const { return !tree_ || tree_->empty(); }

    struct Answer {
        double distance = 0.0; ///< signed, in the surface's units; 0 for an empty surface
        std::int64_t cell = -1; ///< the polygon (index among the polys) the nearest point lies on; -1 for none
    };
    Answer query(const Point& p) const;

private:
    /// The tree over the surface's triangles and their corners.
    void buildTree(vtkPolyData* surface);

    vtkPolyData* surface_ = nullptr;
    std::unique_ptr<SurfaceSide> side_;
    std::unique_ptr<TriangleDistanceTree> tree_;
    std::vector<std::array<std::int64_t, 3>> corners_; ///< per triangle of the tree, its corners' point ids
    std::vector<std::int64_t> cellOfTriangle_; ///< the tree's triangle index → polygon, where they differ
};

} // namespace geom
