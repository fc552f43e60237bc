#pragma once

#include <array>
#include <cstdint>
#include <vector>

/// Geometry of the leg edge curl: the open rims of a leg model, the leg frame,
/// the surface-distance band along a rim and the per-segment curl profile that
/// the deformation (LegEdgeCurlDeformation.h) consumes.
///
/// Lengths are millimetres, segment angles degrees, arc positions along a rim
/// millimetres from the rim's first vertex. Every function is free and pure
/// except for the outputs and the cache it is given; unusable input yields the
/// documented defaults (default frame, empty lists, zero outputs), never an
/// error. A view whose points are not all finite or lie outside the shared
/// bounds (pointsUsable below) is unusable everywhere: no adjacency, no rims,
/// the default frame. Main thread or any single thread per cache.
namespace legedge {

using Vec3 = std::array<double, 3>;

/// Non-owning triangle-mesh view. Usable when both pointers are set and both
/// counts are positive; ids outside [0, pointCount) are skipped wherever they
/// occur. The arrays must outlive every structure built from the view.
struct MeshView {
    const double* points = nullptr; ///< x, y, z per vertex
    int pointCount = 0;
    const int* triangles = nullptr; ///< three vertex ids per triangle
    int triangleCount = 0;

    bool usable() const { return points && triangles && pointCount > 0 && triangleCount > 0; }
    bool validId(int id) const { return id >= 0 && id < pointCount; }
    Vec3 point(int id) const { return {points[3 * id], points[3 * id + 1], points[3 * id + 2]}; }
};

/// True when the view is usable and every point is finite, within
/// ±geom::kMaxCoordinateMm and their box no larger than geom::kMaxExtentMm
/// along any axis (the checks of scene/GeometryInputChecks.h on a raw array).
bool pointsUsable(const MeshView& view);

/// Compressed vertex-to-triangle lists of a view: the triangles around vertex
/// v are triangleIds[offsets[v]] .. triangleIds[offsets[v + 1] - 1], ascending.
struct VertexTriangles {
    MeshView view;
    std::vector<int> offsets; ///< pointCount + 1 entries
    std::vector<int> triangleIds;
    double meanEdgeLength = 0.0; ///< mean over the triangles whose three ids are valid
    bool valid = false;
};

/// Clears `out` and copies the view; false (nothing built) when the view has no
/// points or no triangles or its points are not usable (pointsUsable). Otherwise fills the lists in two
/// passes over the triangles, measures the mean edge length and marks `out` valid.
bool buildVertexTriangles(const MeshView& view, VertexTriangles& out);

/// The vertices a band is measured from: a rim polyline and extra sources.
struct RimSelection {
    std::vector<int> rimIds; ///< the rim in order
    bool closed = true; ///< the rim is a loop
    std::vector<int> extraSeeds; ///< vertices of other boundary loops that move with the rim
};

/// Surface distance from the rim (and the extra seeds) to every vertex up to
/// `limit` mm: first-order fast marching over the triangles, obtuse corners
/// split by unfolding their neighbours (Kimmel and Sethian), started with
/// exact point-to-polyline distances in the two vertex rings around the rim
/// and straight distances in the two rings around each extra seed. Within
/// 0.1 mm of the geodesic distance at 2 mm edges within 12 mm of a slanted
/// cylinder rim; about 2x an edge-only update in time.
/// `distance` gets one entry per vertex (+infinity where the propagation did
/// not reach or stopped); `accepted` the vertices in the order their
/// distances were fixed (non-decreasing, seeds first). Does nothing beyond
/// clearing `accepted` when the adjacency is not valid or `limit` is not finite.
void computeBandDistances(const VertexTriangles& adjacency, const RimSelection& selection,
    std::vector<double>& distance, std::vector<int>& accepted, double limit);

/// One closed open-boundary loop.
struct RimLoop {
    std::vector<int> vertexIds;
    std::vector<double> edgeLengths; ///< entry i: vertex i to i + 1, the last closing the loop
    double perimeter = 0.0;
};

/// The limb's long axis through the centroid, pointing toward the rim, and a
/// reference direction across it.
struct LegFrame {
    Vec3 origin {0.0, 0.0, 0.0};
    Vec3 axis {0.0, 0.0, 1.0}; ///< unit
    Vec3 reference {1.0, 0.0, 0.0}; ///< unit, perpendicular to axis
};

/// Curl of one segment.
struct SegmentValue {
    double angle = 0.0; ///< degrees, positive curls outward away from the leg axis
    double band = 0.0; ///< strip width in mm
};

/// Segments of one rim: no starts and one value (the whole rim), or as many
/// starts as values; anything else is unusable and yields an empty profile.
struct CurlSegments {
    std::vector<double> starts; ///< arc positions of the segment starts (mm)
    std::vector<SegmentValue> values;
};

/// How the angle varies inside a segment.
struct SegmentShape {
    double falloff = 0.0; ///< 0..1: how much the angle drops toward the segment's ends
    double peakPosition = 0.5; ///< 0..1 along the segment: where the angle is full
};

/// The per-segment profile along a rim, rebuilt on every band computation.
struct SegmentProfile {
    std::vector<double> starts;
    std::vector<SegmentValue> values;
    double falloff = 0.0;
    double peakPosition = 0.5;
    std::vector<double> wrappedStarts; ///< starts in [0, period); one 0 without starts
    std::vector<double> spans; ///< length of each segment
    std::vector<double> blends; ///< half width of the blend around each start
    double period = 0.0;
    double maxAbsAngle = 0.0;
    double maxBand = 0.0;
    double minPositiveBand = 0.0;
    double meanAngle = 0.0;
    double meanBand = 0.0;
};

enum class ProfileValue { Band, Angle };

/// Cached band field of one rim (owned by the caller per rim).
struct CurlField {
    std::vector<double> distance; ///< per vertex; +infinity outside the band
    std::vector<int> bandIds; ///< vertices within the limit, ascending distance
    std::vector<Vec3> rimOutward; ///< per rim vertex, in the surface, off the edge
    std::vector<Vec3> rimNormal; ///< per rim vertex, turned away from the leg axis
    std::vector<Vec3> outward; ///< per vertex (zero outside the band)
    std::vector<Vec3> normal; ///< per vertex (zero outside the band)
    std::vector<Vec3> arcPosition; ///< per vertex: (cos φ, sin φ, 0) of the arc angle along the rim
    std::vector<int> seedNearestRim; ///< per extra seed: nearest rim vertex index, -1 invalid
    double keyBand = -1.0;
    std::uint64_t keyRimCount = 0;
    std::int32_t keyFirstId = -1;
    std::int32_t keyLastId = -1;
    std::uint64_t keySeedCount = 0;
    std::uint64_t keyHash = 0;
    bool valid = false;
};

/// Per-vertex weights of one rim (or merged over all rims).
struct CurlWeights {
    std::vector<float> weight; ///< per vertex, 0 outside the band, up to 1 at the rim
    std::vector<int> bandIds; ///< vertices with a weight above 0, ascending distance
    double maxBand = 0.0;
    double maxWeightSlope = 0.0; ///< 1.875 / the smallest band (per mm)
};

/// Per band vertex curl data, in the order of CurlWeights::bandIds.
struct CurlBand {
    std::vector<float> hingeDistance; ///< 0 at the hinge line, band at the rim
    std::vector<float> angleFactor; ///< angle / maxAngle, signed
    std::vector<float> normal; ///< three per vertex
    std::vector<float> outward; ///< three per vertex
    std::vector<float> band; ///< strip width at the vertex's arc position
    double fallbackBand = 0.0;
    double maxAngle = 0.0; ///< degrees
};

/// Smootherstep x³(6x² − 15x + 10), 0 below 0 and 1 above 1: the easing of
/// every weight, blend, falloff and bend of the curl.
double smootherstep(double x);

/// Unit direction from the leg axis to `p` in the plane across the axis; the
/// frame's reference when `p` lies on the axis.
Vec3 radialDirection(const LegFrame& frame, const Vec3& p);

/// Leg frame from the principal axis of all points (power iteration), turned
/// toward the rim centre; the reference points to the rim's mean offset.
LegFrame computeLegFrame(const MeshView& view, const std::vector<int>& rimIds);

/// Closed boundary loops of at least 3 vertices, longest perimeter first.
std::vector<RimLoop> extractRimLoops(const MeshView& view);

/// Vertices of the other loops (all but `skip`) within `radius` mm of the rim
/// polyline (closing segment included when `closed`), in loop order.
std::vector<int> collectNearbyBoundaryVertices(const MeshView& view, const std::vector<RimLoop>& loops,
    int skip, const std::vector<int>& rimIds, bool closed, double radius);

/// Fills the profile of `segments` along a rim of perimeter `period` with
/// blends of half width min(0.45 × the shorter span, transitionWidth / 2).
/// Empty for a start, angle, band, shape, period or width that is not finite.
void prepareSegmentProfile(SegmentProfile& profile, const CurlSegments& segments, const SegmentShape& shape,
    double period, double transitionWidth);
/// Value of segment `index` at arc position s (falloff applied to the angle).
double segmentValueAt(const SegmentProfile& profile, int index, ProfileValue which, double s);
/// Blended value at arc position s; at a segment boundary both sides weigh 0.5.
double profileValueAt(const SegmentProfile& profile, double s, ProfileValue which);

/// 64-bit FNV-1a style hash of the rim ids, their positions and the seed ids.
std::uint64_t rimSelectionHash(
    const MeshView& view, const std::vector<int>& rimIds, const std::vector<int>& seedIds);

/// Builds the band field of a rim up to `limit` mm into `field`, or keeps it
/// when its key (limit, rim count and end ids, seed count, position hash)
/// matches. Fewer than 2 rim ids leave the field unchanged; an empty band
/// leaves it invalid.
void buildCurlField(const MeshView& view, const VertexTriangles& adjacency, const RimSelection& selection,
    const LegFrame& frame, CurlField& field, double limit);

/// Weights and band data of one rim for its segments, through the cached
/// field (rebuilt only when the largest band or the rim changed).
void computeCurlBand(const MeshView& view, const VertexTriangles& adjacency, const RimLoop& rim,
    const std::vector<int>& seeds, const LegFrame& frame, const CurlSegments& segments,
    double transitionWidth, const SegmentShape& shape, CurlWeights& weights, CurlBand& band,
    CurlField& field);

} // namespace legedge
