#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <atomic>
#include <string>

class vtkPolyData;

namespace geom {

struct EdgeSubdivisionParams {
    /// Millimetres; an edge longer than this is split at its midpoint. Must
    /// be finite and positive.
    double maxEdgeLength = 1.0;
    /// Optional; checked between the phases, by every chunk of the parallel
    /// loops and every few tens of thousands of points and cells of the
    /// serial ones. A cancelled pass gives no mesh.
    const std::atomic<bool>* cancel = nullptr;
};

struct EdgeSubdivisionResult {
    bool cancelled = false;
    std::string failure; ///< why there is no mesh; empty on success or cancel
    vtkSmartPointer<vtkPolyData> mesh; ///< null unless subdivided
    vtkIdType splitTriangles = 0; ///< triangles that had at least one edge split
};

/// One pass of vtkAdaptiveSubdivisionFilter with an edge-length limit only
/// (no area limit, no triangle limit, one pass), computed in parallel and
/// cancellable, and equal to the filter's output to the bit:
///
/// - every input point is kept with its id and point data; the midpoints of
///   the split edges follow, numbered in the order the triangles (and in
///   each one the edges 0-1, 1-2, 2-0) first need them. A midpoint equal in
///   the stored precision to an earlier point (an input point, or the same
///   edge of a neighbour) is that point, as the filter's vtkMergePoints finds
///   it. New points interpolate the point data of their edge's two ends.
/// - each triangle becomes one to four triangles in the filter's order and
///   winding, keeping its cell data; where two edges are split, the
///   quadrilateral left over is cut along its shorter diagonal (the first
///   one on a tie).
///
/// Only the polygons take part and must all be triangles; verts, lines and
/// strips are left out, as the filter leaves them. A mesh without points or
/// triangles gives an empty mesh.
///
/// Refused (failure set, input untouched) for a null mesh, cells naming
/// missing points, unusable coordinates (see pointsUsable), polygons that are
/// not all triangles, points stored other than as float or double, and a
/// limit that is not finite and positive. Reads the input only; any thread.
EdgeSubdivisionResult subdivideLongEdges(vtkPolyData* mesh, const EdgeSubdivisionParams& params = {});

} // namespace geom
