#pragma once

#include "tools/helmet/geometry/VentPlanning.h"

#include <vtkSmartPointer.h>

#include <vector>

class vtkDataObject;
class vtkPolyData;

/// The two mesh steps of the helmet assembly around the cutting of its
/// openings. Each returns a new mesh and leaves its input untouched; runs on
/// the caller's thread.
namespace helmet::shell {

/// The cleaned (points merged within 1e-6 of the bounding box, degenerate
/// cells dropped), triangulated copy of the inner liner the assembly works
/// on, with its cells built. Null for a null input, one that is not poly
/// data, one without points or one that keeps no triangle.
vtkSmartPointer<vtkPolyData> prepareLiner(vtkDataObject* mesh);

/// Cuts every tool's prism out of `mesh` and keeps the largest connected piece.
///
/// The cut field is, per point, the smallest over the tools of the prism's
/// value, or of the distance beyond the tool's bounding sphere for points more
/// than 2 mm outside it (one distance per far tool). Where the mean edge is
/// above 1.5 × the target edge (half the narrowest tool's half-width, within
/// 0.4 … 5 mm) the mesh is first refined around the tools (at most 6 levels
/// and 8,000,000 triangles; the unrefined mesh when that fails). The clip runs
/// at −1 % of that half-width, then points closer than 0.5 % of it are merged.
///
/// `regions` (may be null) receives the number of connected pieces after the
/// cut (1 when nothing is cut, 0 when nothing is left). Null for a null mesh
/// or one without cells; an empty mesh when the tools take everything;
/// `mesh` itself when there are no tools.
vtkSmartPointer<vtkPolyData> cutPrepared(vtkPolyData* mesh, const std::vector<Tool>& tools, int* regions);

} // namespace helmet::shell
