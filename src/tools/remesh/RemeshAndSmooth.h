#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;

/// The helmet smoothing pipeline: triangulates `input`, remeshes it to about
/// 2.0 mm edges (3 iterations of `isotropicRemesh`, explicit target, so an
/// already uniform mesh is remeshed too), smooths it without shrinking
/// (windowed sinc, 60 iterations, pass band 0.01, boundaries and feature edges
/// kept) and computes point normals (consistent ordering, no splitting).
///
/// Returns a new polydata with points, triangles, point normals and the colour
/// array carried over by the remesh; null when the input is null or has fewer
/// than 100 points, has a non-finite point or is out of scale
/// (geom::pointsUsable), or when any stage leaves no cells. No message is produced.
/// The input is not modified. Keeps no state; runs on the caller's worker thread.
vtkSmartPointer<vtkPolyData> remeshAndSmoothSurface(vtkPolyData* input);
