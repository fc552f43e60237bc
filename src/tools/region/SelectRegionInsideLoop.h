#pragma once

#include <vtkType.h>

#include <vector>

class vtkPoints;
class vtkPolyData;

/// Ids of the mesh cells enclosed by a closed loop of points (the marker
/// centres of a loop tool, joined in order, last to first), ascending.
///
/// The loop points are snapped to their nearest mesh vertices and joined by
/// shortest paths along mesh edges (Dijkstra); vtkSelectPolyData splits the
/// surface along that closed path and marks the smaller of the two regions
/// with negative selection scalars; a cell is inside when the mean scalar of
/// its points is strictly negative. The smaller region is always the one
/// chosen, whichever direction the points run.
///
/// Empty when the mesh or loop is null, the mesh has no cells, the loop has 2
/// points or fewer, or the filter produces no scalars; empty too (refused)
/// when the mesh's or the loop's points are not finite or out of scale
/// (geom::pointsUsable), where the path search and the split would wander. Reads only; safe on a
/// worker thread with a private copy of the mesh.
std::vector<vtkIdType> selectRegionInsideLoop(vtkPolyData* mesh, vtkPoints* loop);
