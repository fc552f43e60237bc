#pragma once

class vtkPolyData;

namespace testsupport {

/// Pairs of polygons sharing a side whose unit normals (first three corners)
/// turn by more than 120 degrees: the surface folds back over itself there.
/// A designed edge (a rim's square corner) turns by 90 at most. Reads only.
long long foldedNeighbourPairs(vtkPolyData* surface);

/// Polygons with a polygon facing the other way (normals turning by more
/// than 120 degrees) within `gapMm` of their centroid that shares no point
/// with them: pleats and zero-thickness fins, never a wall of a printable
/// thickness. Reads only.
long long facesWithAnOppositeFaceWithin(vtkPolyData* surface, double gapMm = 0.2);

} // namespace testsupport
