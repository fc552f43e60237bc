#pragma once

#include <vtkSmartPointer.h>

#include <span>

class vtkPolyData;

namespace geom {

/// The 3-point polygons of a clipped surface with the short edges the clip
/// left beside its outline collapsed: the points whose `field` value (one per
/// point of `clipped`, a signed distance to the outline) is at most 4 x
/// `tolerance` are visited in id order, and each takes the unvisited such
/// points within `tolerance` that it shares an edge with; the triangles that
/// collapse are dropped and the points are compacted in the order the
/// triangles first use them. Two close points that share no edge (the corners
/// of a sliver across a trimmed rim, either side of a narrow notch or of a
/// hole's rim), and every point away from the outline, are kept apart and
/// where they are: merging them gives edges of three or more triangles and
/// repeated faces. Points and triangles only, no arrays; the point type is
/// the input's. Nothing is collapsed for a tolerance <= 0 or a field of
/// another size. Reads the input only; any thread.
vtkSmartPointer<vtkPolyData> mergeShortEdgesAlongOutline(
    vtkPolyData* clipped, std::span<const double> field, double tolerance);

} // namespace geom
