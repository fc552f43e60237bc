#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

struct Brush;

/// Most smoothing passes a sculpt kernel runs after Raise or Carve.
inline constexpr int kMaxSculptSmoothingPasses = 25;

/// Turns the painted region of `brush` into a deformation of a copy of `mesh`
/// and returns the copy; the inputs are only read.
///
/// Raise pushes the painted points out along their point normals by
/// `strength` mm, Carve (and any other type but Smooth) pushes them in. The
/// painted points are ringed by their cell-ring depth from the rim (the
/// painted points that share a cell with an unpainted one): the deepest
/// (1 - transitionMultiplier) part moves fully, the band towards the rim is
/// weighted by the brush's parametric falloff. Painted points on an open
/// boundary move along the averaged normal of their interior neighbours.
/// Then `smoothingPasses` Laplacian passes (lambda 0.40, 0.34, ... never
/// below 0.10) relax the painted points and trunc(size x smoothingSpanFactor)
/// rings around them; boundary points relax along the boundary only.
/// Smooth blends each painted point once towards the mean of its cell
/// neighbours by strength / 10 (in place, ascending ids).
///
/// The result is never null: an empty polydata for a null mesh; the unchanged
/// copy when the brush has no region, an empty falloff function, a
/// non-finite setting or strength 0, the copy has no points, a non-finite point or is out
/// of scale (geom::pointsUsable), no valid painted id, or no float point
/// normals can be computed. A point without neighbours keeps its position.
/// Cells, point count and all point and cell arrays are copied unchanged;
/// only coordinates move. More than kMaxSculptSmoothingPasses passes run as
/// that many (the panel offers 0 … 25).
///
/// Nothing throws. Keeps no state: any thread, while
/// nobody modifies the inputs. Cost: whole-mesh copy, normals and edge count;
/// the rest is limited to the painted area and its smoothing zone.
vtkSmartPointer<vtkPolyData> standardSculptKernel(vtkSmartPointer<vtkPolyData> mesh, const Brush& brush);

/// As standardSculptKernel, but painted points move along +Z (Raise) or -Z
/// (Carve) whatever the surface orientation, boundary points included; no
/// normals are computed, so a mesh without usable normals is still deformed.
/// The smoothing after the displacement moves points in all three axes.
vtkSmartPointer<vtkPolyData> insoleSculptKernel(vtkSmartPointer<vtkPolyData> mesh, const Brush& brush);
