#pragma once

#include "tools/lowerextremity/geometry/LegEdgeCurlGeometry.h"

#include <cstdint>
#include <utility>
#include <vector>

/// The leg edge curl deformation and its quality checks, plus the screen-space
/// helpers the tool picks and drags its handles with.
///
/// The curl model: a band vertex at arc distance l from the hinge line (the
/// inner edge of its strip of width h) moves to the point at the same arc
/// length on a curve whose tangent turns from 0 at the hinge to the vertex's
/// angle at the rim following smootherstep, in the plane of its outward
/// direction and its surface normal. Positive angles bend the edge outward.
/// Millimetres and degrees; free functions, main thread (the tables are
/// thread-local, so several threads could deform without sharing).
namespace legedge {

/// Rest snapshot of the band's triangles, taken before bending.
struct CurlRestState {
    std::vector<int> triangles; ///< mesh triangle indices
    std::vector<double> areas;
    std::vector<Vec3> normals; ///< unit; zero for a sliver
    std::vector<double> edgeLengths; ///< three per triangle: a–b, b–c, c–a
    std::vector<int> edgeTriangleA; ///< per interior edge: positions in `triangles`
    std::vector<int> edgeTriangleB;
    std::vector<int> edgeFrom; ///< smaller vertex id
    std::vector<int> edgeTo; ///< larger vertex id
    std::vector<double> restDihedral; ///< degrees
    double meshArea = 0.0;
    double bandArea = 0.0;
    double meshRoughness = 0.0; ///< 99th percentile of restDihedral
    std::vector<int> slivers;

    bool empty() const { return triangles.empty(); }
};

/// Judgement of a curled mesh against its rest state.
struct CurlQualityReport {
    double worstEdgeChange = 0.0; ///< degrees
    double meshRoughness = 0.0;
    double creaseAngle = 0.0; ///< 99th percentile of the dihedral changes
    std::int32_t foldedTriangles = 0;
    double maxEdgeStretch = 1.0;
    double maxAreaRatio = 1.0;
    std::int32_t overStretchedTriangles = 0; ///< area more than doubled
    std::int32_t sliverTriangles = 0;
    double separation = 0.0; ///< mm, largest change of offset between close unconnected vertices
    double affectedFraction = 0.0;
    double angle = 0.0; ///< |curl angle| passed in
    double safeAngle = 0.0; ///< 0 when not computed
    std::int32_t worstEdgeFrom = -1;
    std::int32_t worstEdgeTo = -1;
    double referenceBand = 0.0;
};

struct DragDelta {
    bool blocked = true;
    double delta = 0.0;
};

/// Adds the curl displacement of every band vertex to `points` (the caller
/// resets the band vertices to rest first). Nothing for unusable input,
/// |maxAngleDeg| < 1e-9 or an angle that is not finite.
void applyCurl(const MeshView& view, const CurlWeights& weights, const CurlBand& band, double maxAngleDeg,
    double* points);

/// Total area of the triangles with three valid ids; 0 for an unusable view.
double surfaceArea(const MeshView& view);

/// Pairs (v, u), v < u, of vertices within `radius` that share no triangle
/// (two faces of a thin wall), through a spatial hash. None for an invalid
/// adjacency, unusable points (pointsUsable) or a radius below 0.01 mm or not finite.
std::vector<std::pair<int, int>> findCloseVertexPairs(
    const MeshView& view, const VertexTriangles& adjacency, double radius);

/// Snapshot of the triangles touching the weighted band. `meshArea` ≤ 0 is
/// measured here.
CurlRestState captureRestState(
    const MeshView& view, const VertexTriangles& adjacency, const CurlWeights& weights, double meshArea);

/// Compares the deformed positions with the rest state: creases, folds,
/// stretch, tearing between close pairs and a safe-angle estimate.
CurlQualityReport evaluateCurl(const MeshView& view, const double* deformed, const CurlRestState& rest,
    const CurlWeights& weights, double angleDeg, const std::vector<std::pair<int, int>>& pairs);

/// Index of the handle (x, y, depth triples) nearest the cursor within
/// `radius`, preferring the front-most among those within its distance plus
/// `depthTolerance`; -1 when none.
int pickHandle(const double* handles, int count, double x, double y, double radius, double depthTolerance);

/// Angle change for a drag (dx, dy) along the arrow's screen direction `s`
/// (pixels per degree): blocked when the arrow is shorter than `minLength` on
/// screen.
DragDelta dragToAngleDelta(const double* s, double dx, double dy, double gain, double minLength);

} // namespace legedge
