#pragma once

#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/LargeVector.h"

#include <vtkSmartPointer.h>

#include <cstddef>
#include <optional>
#include <vector>

class vtkFloatArray;
class vtkPolyData;

namespace geom {

/// Per point of a triangle surface the sum of the unit normals of its
/// triangles (vtkTriangle::ComputeNormal over the points as doubles), added
/// in double in ascending triangle order from zero, not normalised: what
/// orientedManifoldNormals sums before it normalises.
struct TriangleNormalSums {
    LargeBuffer<double> xyz; ///< three per point
    std::size_t triangles = 0; ///< the triangles summed: the surface's first ones
};

/// What the hole filler needs to know of a clean triangle scan, from one
/// filing of its corners by point instead of a pass of its own for each.
struct TriangleSurvey {
    /// extractBoundaryEdges(surface, false): the sides of one triangle only,
    /// in their own direction, sorted by (smaller id, larger id).
    std::vector<DirectedEdge> boundaryEdges;
    /// The length of every triangle side (side k of triangle c, from corner k
    /// to the next, at 3c + k), measured as referenceEdgeLength measures it.
    LargeBuffer<double> sideLengths;
    /// isOrientedManifold of the triangles: no side a -> b used twice.
    bool orientedManifold = false;
    /// The normal sums of all the triangles; only when orientedManifold.
    std::optional<TriangleNormalSums> normalSums;
};

/// The survey of `surface` when it holds triangles only (polys, no verts,
/// lines or strips), each with three distinct valid ids, over float or
/// double points, fewer than 2^31 points and 2^32 triangles; nullopt for any
/// other surface that the checks here find (the ids are not checked: a
/// surface known clean, as PatchMerge's cleanTriangleView gives it, must be
/// passed). Parallel; reads only.
std::optional<TriangleSurvey> surveyTriangles(vtkPolyData* surface);

/// orientedManifoldNormals of `surface` when `base` holds the normal sums of
/// its first base.triangles triangles over its first points (at the same
/// coordinates) and the caller has found the whole surface an oriented
/// manifold: the triangles after those are added to the sums in order, every
/// point normalised. Null unless the surface holds triangles only over float
/// or double points, at least base.triangles of them and at least as many
/// points as the sums. Reads only.
vtkSmartPointer<vtkFloatArray> normalsWithAddedTriangles(vtkPolyData* surface, const TriangleNormalSums& base);

} // namespace geom
