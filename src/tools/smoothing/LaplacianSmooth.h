#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace geom {
struct PointRings;
}

/// The Laplacian pass of VTK's vtkSmoothPolyDataFilter with boundary and
/// feature-edge smoothing off and no source surface, on a surface of
/// triangles only: the same points, bit for bit, with the point analysis done
/// in parallel from the surface's point rings instead of the filter's cell
/// links.
///
/// A point on a boundary edge stays; a point on edges of three or more
/// triangles moves along them only when it has exactly two such edges meeting
/// at an angle within `edgeAngleDeg` (degrees) of straight, and stays
/// otherwise; every other point moves, in `iterations` Gauss-Seidel passes in
/// point order, by `relaxation` (used within [0, 1]) toward the mean of its
/// edge neighbours. Arithmetic in the precision of the surface's points (float
/// or double), in the filter's order.
///
/// `rings` must be built from the surface's polygons (geom::buildPointRings).
/// Returns a new polydata sharing the surface's polygons, with new points of
/// the same type and no data arrays; null (the caller then runs the filter)
/// when a polygon is not a triangle or the points are neither float nor
/// double. The surface is only read.
vtkSmartPointer<vtkPolyData> laplacianSmooth(
    vtkPolyData* surface, const geom::PointRings& rings, int iterations, double relaxation, double edgeAngleDeg);
