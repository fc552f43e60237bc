#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

class vtkPolyData;

/// What the remesher is asked to do.
struct IsotropicRemeshParams {
    /// Remeshing iterations (split, collapse, flip, relax, project). 0 or less
    /// runs none. Large meshes get fewer: above 1,000,000 triangles exactly 1
    /// (even when 0 was asked), above 200,000 at most 1, above 80,000 at most 2.
    int iterations = 0;
    /// Edge length aimed at, in millimetres. 0 or less means automatic: the
    /// mean edge length of the input, and an input whose edges are already
    /// close to one length is returned as a copy.
    double targetEdgeLength = 0.0;
    /// Surface the moved vertices are projected back onto; null means the
    /// input itself. A remesh spread over several calls (for the iteration
    /// caps above) passes the original scan to every call, so each call stays
    /// on the scan instead of on the previous call's result. Only read; one
    /// without triangles, with a non-finite point or a box out of scale is
    /// not used (the input is then the surface).
    vtkPolyData* projectionSurface = nullptr;
};

/// What the remesher did. Fields are written only on the paths named in
/// `isotropicRemesh`; callers zero the record before the call.
struct IsotropicRemeshStats {
    double targetEdgeLength = 0.0; ///< target used, or the input mean on the already-uniform exit
    vtkIdType inputPoints = 0; ///< points of the triangulated working input
    vtkIdType inputCells = 0; ///< cells of the triangulated working input
    vtkIdType outputPoints = 0; ///< points of the result (= inputPoints when already uniform)
    vtkIdType outputCells = 0; ///< triangles of the result (= inputCells when already uniform)
};

/// Remeshes a surface to triangles whose edges lie close to one target length
/// while keeping the surface where it was: long edges are split, short edges
/// collapsed, edges flipped toward valence 6 (5 on the rim) and better angles
/// (a flip for valence alone is not made where the new diagonal would bend
/// the surface further), vertices relaxed tangentially and projected back
/// onto the input surface; then edges failing the angle test are flipped
/// where that widens the pair's smallest angle, bends the surface no further
/// and, unless the pair has a corner under 35 degrees, takes the pair no
/// farther off the surface, and the free corners of the few triangles still under 25 degrees
/// move to the middle of their neighbours, on the surface, where that widens
/// the angles around them.
/// Boundary vertices, vertices on non-manifold edges and vertices on edges of
/// inconsistent orientation are locked: they never move and are never
/// collapsed away; boundary edges are split at their (locked) midpoints.
///
/// The scheme follows Botsch & Kobbelt, "A remeshing approach to multiresolution
/// modeling" (2004), driven by heaps rather than repeated sweeps.
///
/// Result: never null. A new polydata with single-precision points, triangle
/// polys, built links and at most one colour array (a 3- or 4-component
/// unsigned char point array of the input, carried over by closest-point
/// interpolation; nameless arrays come back named "RGB"/"RGBA"). No other
/// point or cell data is carried over. On the early exits it is an empty
/// polydata (null input) or a deep copy of the input (no cells, a non-finite
/// point or a box out of scale (geom::pointsUsable), a target that is not a
/// number, nothing remeshable, already uniform, or nothing left); callers
/// judge success by the stats counts. Indices are 32-bit: at most 536,870,911 points.
///
/// The input is never modified. Re-entrant; runs its inner loops on oneTBB,
/// callers run it on a worker thread. `stats` may be null.
vtkSmartPointer<vtkPolyData> isotropicRemesh(
    const IsotropicRemeshParams& params, vtkPolyData* input, IsotropicRemeshStats* stats);

/// The remesh a tool asks for, all of `params.iterations` at once: as many
/// isotropicRemesh calls as the size caps need (one iteration per call above
/// 200,000 triangles), the first at `params` (an automatic target is then
/// measured on the input), every later one at the first call's target and
/// projecting onto `params.projectionSurface` or, when that is null, onto
/// the input itself, so that the result stays on the scan rather than on the
/// previous call's result (the calls share one search structure of that
/// surface). Stops early at a call that changes nothing (the already uniform
/// exit of an automatic target, nothing remeshable).
///
/// Result: the last call's result, or the first call's when it changed
/// nothing (then a copy of the input). `stats` holds the target and input
/// counts of the first call and the output counts of the last; `calls` the
/// number of kernel calls made. Both may be null. Same contract otherwise.
vtkSmartPointer<vtkPolyData> isotropicRemeshAllIterations(const IsotropicRemeshParams& params,
    vtkPolyData* input, IsotropicRemeshStats* stats, int* calls = nullptr);
