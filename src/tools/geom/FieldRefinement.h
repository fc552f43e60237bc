#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

class vtkPolyData;

/// A sphere around which a refined mesh must be fine (mm): the pattern cut
/// passes one per opening, its bounding sphere.
struct FieldFeature {
    std::array<double, 3> center {0.0, 0.0, 0.0};
    double radius = 0.0;
};

/// Refines a triangle mesh toward the zero level of an implicit field and
/// around small feature spheres, so that a later scalar clip by that field
/// finds short edges along the cut line and small openings are not lost
/// between vertices. Nothing is removed: callers evaluate the field on the
/// result and clip it themselves.
///
/// Each pass evaluates `field` at the points it has not seen, marks the
/// triangles that straddle the zero level (corner signs, then the edge
/// midpoints and the centroid when the corner values do not bound the
/// triangle's size) or lie near a feature larger than a third of their size,
/// and splits them 1:4 at edge midpoints; their neighbours are split 1:2 or
/// 1:3 along the shorter diagonal, so the result is conforming. Refinement
/// stops after `levels` passes, when nothing is marked, or when
/// (triangles + 3 x marked) would exceed `maxTriangles`.
///
/// - mesh: only its points and its 3-point polygons are read; never modified.
/// - features: must not be empty.
/// - field: negative on one side of the cut; called with 3 doubles (mm),
///   concurrently from `threadCount` threads, so it must be safe for that.
/// - levels: maximum number of passes (<= 0: a plain copy of the triangles).
/// - maxTriangles: triangle budget (64-bit).
/// - maxEdgeLength: triangles whose longest edge is at most this (mm) are never split.
/// - cancel: may be null; polled every 65,536 items and between phases.
/// - threadCount: threads for the field evaluation and the marking; 1 = serial.
///
/// Result: a new polydata with double points (the input points in order, then
/// the midpoints in creation order) and only the refined triangles as polys,
/// no arrays. Null when the mesh has no triangle or a non-finite point,
/// `features` is empty or holds a non-finite centre or radius, `field` is
/// empty, the field throws, or the run was cancelled; callers then
/// keep their unrefined mesh unless they were cancelled.
vtkSmartPointer<vtkPolyData> clipMeshByField(vtkPolyData* mesh, const std::vector<FieldFeature>& features,
    const std::function<double(const double*)>& field, int levels, std::int64_t maxTriangles,
    double maxEdgeLength, const std::atomic<bool>* cancel, int threadCount);

/// `value` moved to `level` -/+ `gap` when it lies nearer than `gap` to the
/// clip level, on the side it was on. A clip of field values kept so (a field
/// that changes by at most the distance along an edge, such as a signed
/// distance) puts no cut point nearer than `gap` to a vertex: the cut leaves
/// no sliver that would have to be merged away.
inline double keptOffTheClipLevel(double value, double level, double gap)
{
    if (!(gap > 0.0) || !(std::abs(value - level) < gap))
        return value;
    return value < level ? level - gap : level + gap;
}
