#pragma once

#include <array>
#include <cstdint>
#include <vector>

class vtkPoints;
class vtkPolyData;

namespace geom {

/// Which side of a closed, outward-oriented triangle surface a point lies
/// on, judged at its closest point on the surface with the angle-weighted
/// pseudo-normal of the feature that point lies on: the face normal inside a
/// face, the sum of the two face normals on an edge, the angle-weighted sum
/// of the face normals around a vertex (Bærentzen and Aanæs, "Signed distance
/// computation using the angle weighted pseudonormal", IEEE TVCG 2005). Unlike
/// the normal of the nearest face alone, it is right near sharp edges and
/// corners too (the rims of vents and slots cut through a wall).
///
/// Built once from the polys of `surface`, whose cell i is triangle i (cells
/// of other sizes are kept as empty slots); queries are const and safe from
/// many threads at once. Keeps its own copy of points and triangles.
class SurfaceSide {
public:
    using Point = std::array<double, 3>;

    explicit SurfaceSide(vtkPolyData* surface);

    std::int64_t triangleCount() const { return static_cast<std::int64_t>(triangles_.size()); }

    /// The same triangles, their points moved: takes `points` (as many as
    /// the surface had) and the normals again. Ignored for another count.
    void movePoints(vtkPoints* points);

    /// (p − q)·N for the closest point `closest` (q) of point `p` on triangle
    /// `triangle`, with N the pseudo-normal of the feature q lies on (within
    /// a billionth of the triangle's longest edge): negative inside the solid,
    /// positive outside, zero on the surface. Its magnitude is no distance.
    /// 0 for an index out of range or an empty slot.
    double side(const Point& p, std::int64_t triangle, const Point& closest) const;

private:
    /// The points, the faces' normals and the corners' pseudo-normals.
    void takePoints(vtkPoints* points);
    Point edgeNormal(std::int32_t a, std::int32_t b) const;

    std::vector<Point> points_;
    std::vector<std::array<std::int32_t, 3>> triangles_; ///< {-1, -1, -1} for a cell of another size
    std::vector<Point> faceNormals_; ///< unit, zero for a degenerate triangle
    std::vector<Point> vertexNormals_; ///< angle-weighted sums of the face normals
    std::vector<std::int64_t> firstIncident_; ///< per point, into incident_ (points + 1 entries)
    std::vector<std::int32_t> incident_; ///< triangles around each point
};

} // namespace geom
