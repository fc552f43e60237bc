#pragma once

#include <array>
#include <vector>

#include <vtkType.h>

class vtkPolyData;

/// Geometry of a segment of a scan (a finger, a phalanx, a toe group): any
/// set of mesh vertices selected as one region. Ids outside the polydata's
/// point range are ignored wherever coordinates are needed, and so are ids
/// whose point is not finite or beyond ±geom::kMaxCoordinateMm: these are
/// measurements, which leave a scanner's broken vertex out rather than
/// return NaN. The functions
/// read the polydata and only build its point-to-cell links. Main thread
/// (they touch VTK objects of the scene).
namespace splint {

using SegmentFrame = std::array<std::array<double, 3>, 3>;

/// The joint centre of the region `ids`: the mean of its boundary vertices
/// (those with a cell that holds a point outside the list), or of all its
/// vertices when it has no boundary (a closed list such as the whole mesh).
/// (0, 0, 0) for a null or empty polydata, an empty list or no valid id.
std::array<double, 3> segmentPivot(vtkPolyData* polyData, const std::vector<vtkIdType>& ids);

/// Right-handed orthonormal axes of the region: the primary axis along the
/// segment from `segmentPivot` towards its far end (principal direction of
/// the vertices' scatter, signed by the points at least 0.85 of the largest
/// distance away), the second perpendicular to it and to the whole scan's
/// long axis (sampled from at most ~20000 points; the region's own second
/// principal direction when the two are within |cos| 0.9), the third their
/// cross product. (1,0,0), (0,1,0), (0,0,1) for degenerate input.
SegmentFrame segmentFrame(vtkPolyData* polyData, const std::vector<vtkIdType>& ids);

/// Nested pieces of the region `ids` beyond each joint: with c the pivot
/// and A the primary axis, levels s = sign·(q − c)·A of the joint points in
/// increasing order; piece j holds the valid ids in list order with
/// sign·(P − c)·A strictly above level j (sign flips the axis when the
/// region lies mostly behind the pivot). Empty for no points, ids or joints;
/// joint points that are not finite or out of bounds are dropped first.
std::vector<std::vector<vtkIdType>> splitAtJoints(vtkPolyData* polyData, const std::vector<vtkIdType>& ids,
    const std::vector<std::array<double, 3>>& jointPoints);

/// The listed valid id nearest to `point` (the first of equal distances), or -1.
vtkIdType nearestRegionVertex(
    vtkPolyData* polyData, const std::array<double, 3>& point, const std::vector<vtkIdType>& ids);

/// Diagonal of the axis-aligned box of the listed valid vertices; 0 without any.
double regionBoundsDiagonal(vtkPolyData* polyData, const std::vector<vtkIdType>& ids);

} // namespace splint
