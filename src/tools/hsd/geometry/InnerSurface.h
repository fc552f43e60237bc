#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

class vtkPolyData;

/// The inner skin of a volumised (closed, two-skinned) helmet shell as an
/// open sheet: the side that lies against the head.
///
/// The shell is triangulated and its cell normals oriented out of the solid
/// (so on the inner skin they point into the cavity). Candidates are the
/// triangles whose normal faces the shell's point centroid by more than
/// `facingThreshold` (cosine; the flatten tool passes 0). A candidate stays
/// when a ray cast backwards through the wall leaves through a triangle that
/// faces the other way (normals' dot <= -0.9): an open single-skin scan has
/// no such wall. The selection is smoothed (fill, shrink, shrink, fill over
/// edge neighbours) and its largest edge-connected patch is returned with its
/// points compacted in order of first use and each triangle in the oriented
/// point order.
///
/// Null for a null or cell-less shell, when no patch is found, or when the
/// largest patch holds fewer than a twentieth of the shell's triangles. The
/// input is only read; any thread, no state.
vtkSmartPointer<vtkPolyData> extractInnerSurface(vtkPolyData* shell, double facingThreshold);

/// The surface reduced to about `targetPoints` points for the flatten solver
/// (topology-preserving decimation that keeps the border, then merging of
/// coincident points), as a new polydata. A surface with no more points than
/// the target, or a target <= 0, is deep-copied unchanged; so is the input
/// when decimation leaves no cells. Null for a null or point-less input.
vtkSmartPointer<vtkPolyData> decimateForFlatten(vtkPolyData* surface, vtkIdType targetPoints);
