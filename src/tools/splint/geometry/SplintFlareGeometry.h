#pragma once

#include "core/SplintFlareSegment.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class vtkDataArray;
class vtkPolyData;

/// Boundary rings of an open shell, their per-vertex frames and the edge
/// flare that bends chosen stretches of a rim outward.
///
/// Geometry is in model units; millimetre parameters are converted with the
/// model-unit factor the caller passes (splint::unitFactorForMesh). Angles are
/// in degrees. Every function reads its input and never modifies it (except
/// smoothClosedPolyline and smoothFlareBand, which work in place on what they
/// are given); none touches shared state, so they may run on a worker thread
/// on a private copy of a mesh.
namespace splint {

using RingPoint = std::array<double, 3>;

/// One closed boundary loop of a mesh, in walk order; the last vertex joins
/// back to vertex 0. A ring has at least 3 vertices and no point id twice.
struct BoundaryRing {
    std::vector<vtkIdType> pointIds; ///< mesh point ids of the loop's vertices
    std::vector<RingPoint> points; ///< their positions, aligned with pointIds
    RingPoint centroid {0.0, 0.0, 0.0}; ///< mean of points
};

/// Unit vectors per ring vertex, aligned with the ring's vertices.
struct RingFrame {
    std::vector<RingPoint> tangents;
    std::vector<RingPoint> normals; ///< surface normal
    std::vector<RingPoint> outward; ///< in the tangent plane, away from the surface across the edge
};

/// The boundary loops of `mesh` from its boundary edges, in the order their
/// walks start (the edge filter's point order). A ring's index in the result
/// is the one flare segments and bridge arcs refer to. Empty for a null mesh
/// or one without points or open edges, and for points that are not finite
/// or out of scale (splint::pointsRefusal).
std::vector<BoundaryRing> extractBoundaryRings(vtkPolyData* mesh);

/// A deep copy of `mesh` with point normals (splitting off, consistency on,
/// automatic orientation off); point ids are those of the mesh. Null for a
/// null mesh.
vtkSmartPointer<vtkPolyData> computePointNormals(vtkPolyData* mesh);

/// Tangent, normal and outward direction of every vertex of `ring` on
/// `surface` (whose point ids the ring uses), smoothed along the ring.
/// `pointNormals` holds one normal per surface point; the surface's cell
/// links must be built (BuildLinks). Rings under 3 vertices get zero vectors.
RingFrame computeRingFrame(const BoundaryRing& ring, vtkPolyData* surface, vtkDataArray* pointNormals);

/// Jacobi smoothing of a closed list in place: each pass value j becomes
/// 0.25 v(j-1) + 0.5 v(j) + 0.25 v(j+1), indices modulo the count. Nothing
/// for fewer than 3 values or passes below 1.
void smoothClosedPolyline(std::vector<RingPoint>& values, int passes);

/// Flags of the ring vertices a segment covers: from `startIdx` stepping +1
/// (`arcShortWay`) or -1 modulo `ringSize` up to `endIdx` inclusive; all
/// vertices when an end is negative or not below the ring size.
std::vector<bool> segmentVertexMask(
    std::int64_t ringSize, std::int64_t startIdx, std::int64_t endIdx, bool arcShortWay);

/// 1 at or below `lo`, 0 at or above `hi` (and when they are closer than
/// 1e-9), between them 1 - smootherstep(s^k) with s = (x - lo) / (hi - lo).
double flareFalloff(double x, double lo, double hi, double k);

/// Band smoothing in place: points whose weight is above 0 and below 0.999
/// move towards the mean of their edge neighbours by 0.35 x weight (at most
/// 0.35) per pass; weights of 0.999 and more pin the rim. `weights` has one
/// entry per point. Nothing for a null surface, no points or passes below 1.
void smoothFlareBand(vtkPolyData* surface, const std::vector<double>& weights, int passes);

} // namespace splint

namespace splintFlare {

/// Parameters of a flare of every boundary ring with one set of values.
struct SplintFlareParameters {
    double angleDeg = 15.0; ///< flare angle, degrees (0-60 used)
    double offsetMm = 8.0; ///< flare depth, mm (3-20 used)
    double falloffK = 1.0; ///< stiffness of the transition curve (0.5-3 used)
    int smoothingPasses = 2; ///< band smoothing passes (0-6 used)
};

/// Bends the rim stretches of `segments` outward: every mesh point within a
/// segment's depth of its nearest selected rim vertices turns by the
/// segment's angle about a hinge line that depth inside the rim, fading with
/// the falloff curve; overlapping segments keep the larger displacement.
/// Touched rings are then smoothed along the rim; a point of the band lying
/// closer to a rim edge than twice the difference between its own motion
/// and the rim's there (interpolated along the edge) moves with the rim, eased
/// back to its own motion with its distance, so that a sliver a trim left
/// beside the rim moves whole instead of turning over; then the band across
/// the rim is smoothed.
/// Segments with a ring index out of range, or fewer than 2 selected
/// vertices, are skipped; an angle, depth or stiffness that is not a number
/// counts as its range's lower end (no bend), a unit factor not finite within
/// 1e-9 … 1e3 as 1. Returns a new polydata (the input is not changed):
/// an unchanged copy for no segments; null for a null or empty mesh, one
/// without open edges or without normals; null with `errorKey` set (when
/// given) for a mesh the flare refuses (splint::constructionRefusal: a point
/// not finite, out of scale, or a stray point far from the shell). Ring
/// frames are computed once per ring within a call. Any thread.
vtkSmartPointer<vtkPolyData> computeFlare(vtkPolyData* mesh, const std::vector<FlareSegment>& segments,
    const GlobalFlareParams& global, double unitFactor, std::string* errorKey = nullptr);

/// computeFlare of one whole-ring segment per boundary ring with the given
/// angle and depth, rim smoothing 3.
vtkSmartPointer<vtkPolyData> computeFlareAllRings(vtkPolyData* mesh, const SplintFlareParameters& parameters,
    double unitFactor, std::string* errorKey = nullptr);

} // namespace splintFlare
