#pragma once

#include <array>
#include <vector>

class vtkPolyData;

/// Plane sections of a scan as one closed point loop (the circle crop's cut
/// line). Stateless; safe on a worker thread when nobody modifies the mesh.
namespace geom {

using Point3 = std::array<double, 3>;

/// The contour of `mesh` in the plane (origin, normal; a normal shorter than
/// 1e-9 counts as +z), resampled at about 1 mm, as a loop without a repeated
/// closing point: the closed contour of largest enclosed area, or, when the
/// plane meets the scan only in open pieces, those pieces bridged along a
/// circle fitted to them (falling back to the first piece when they cannot be
/// joined). Empty when the plane misses the mesh, the plane is not finite or
/// the mesh not usable (geom::pointsUsable).
std::vector<Point3> sectionLoopAtPlane(vtkPolyData* mesh, const Point3& origin, const Point3& normal);

/// Joins open contour pieces lying in the plane (origin, unit normal) into one
/// loop along the least-squares circle through all their points: pieces far
/// from the circle (mean deviation > 0.35 R) are left out, the rest are
/// ordered counter-clockwise about the normal and each gap of at least 0.02
/// rad is bridged with points about 2 mm apart, the radius blending from one
/// piece's end to the next one's start. Empty with fewer than 6 points, a
/// degenerate fit or no usable piece.
std::vector<Point3> joinArcsOnFittedCircle(
    const std::vector<std::vector<Point3>>& polylines, const Point3& origin, const Point3& unitNormal);

} // namespace geom
