#pragma once

#include "tools/splint/geometry/SplintFlareGeometry.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <string>
#include <vector>

class vtkPolyData;

/// The bridging strip between two arcs of a shell's boundary loops: it
/// leaves each arc in the direction the surface would continue beyond that
/// edge (scaled by the lean), and its first and last rows are the arcs' own
/// vertices, so appending it to the mesh and merging coincident points joins
/// it without gaps. Model units. Pure; main thread in the program.
namespace splint {

/// One arc of a boundary loop: the vertices from `startVertex` to
/// `endVertex` inclusive, walking with increasing index (`forward`) or
/// decreasing, modulo the loop size.
struct BridgeSegment {
    int loopIndex = -1;
    vtkIdType startVertex = -1;
    vtkIdType endVertex = -1;
    bool forward = true;
};

struct BridgeInput {
    const BoundaryRing* loopA = nullptr; ///< loop of segment 1 (not owned)
    const BoundaryRing* loopB = nullptr; ///< loop of segment 2; the same object when both lie on one loop
    BridgeSegment segment1;
    BridgeSegment segment2;
    vtkPolyData* mesh = nullptr; ///< the surface the loops were taken from (not modified)
    int resolutionN = 0; ///< columns, clamped to 8-512; below 1: automatic (arc vertex counts, 50-100)
    double leanStrength = 0.55; ///< tangent strength, 0 (ruled strip) to 1; 0.55 when not a number
};

/// Arc parameters from 0 to 1 by cumulative length, and the total length.
struct ArcParameters {
    std::vector<double> t;
    double length = 0.0;
};

/// Columns of the strip: `resolutionN`, or below 1 the larger arc vertex
/// count clamped to 50-100; then clamped to 8-512.
int bridgeColumnCount(int resolutionN, std::size_t nA, std::size_t nB);

/// Loop vertex indices from `start` to `end` inclusive, stepping +1
/// (`forward`) or -1 modulo the loop size; empty when the loop has fewer
/// than 3 vertices or an index is out of range.
std::vector<vtkIdType> arcVertexIndices(
    const std::vector<RingPoint>& loop, vtkIdType start, vtkIdType end, bool forward);

/// Cumulative length to each point over the total (left undivided when the
/// total is below 1e-12).
ArcParameters normalizedArcLength(const std::vector<RingPoint>& points);

/// Position and unit vector at parameter `s` by linear interpolation along
/// the arc; the first entry at s <= 0, the last at s >= 1. The lists must
/// be aligned and non-empty.
std::pair<RingPoint, RingPoint> sampleArc(const std::vector<RingPoint>& points,
    const std::vector<RingPoint>& vectors, const std::vector<double>& t, double s);

/// 8 Jacobi passes: each inner entry becomes the normalised sum of itself
/// and its neighbours; the ends stay. Lists under 3 entries stay.
void smoothDirections(std::vector<RingPoint>& directions);

/// Triangles between two rows of points (indices first1.., first2..) whose
/// parameters run from 0 to 1, advancing along the row whose next parameter
/// is smaller; appended to `triangles` as id triples.
void zipRows(vtkIdType first1, vtkIdType count1, const std::vector<double>& t1, vtkIdType first2,
    vtkIdType count2, const std::vector<double>& t2, std::vector<std::array<vtkIdType, 3>>& triangles);

/// The strip of triangles with point normals, or null with `errorKey` set
/// (when given) to one of splint_bridge_err_missing_input, _arc_too_short,
/// _arcs_overlap, _normals, _degenerate_arc, _arcs_coincide, or to a refusal
/// of splint::constructionRefusal for the mesh (a point not finite, out of
/// scale, a stray point) or kRefusedNotFinite for a loop point.
vtkSmartPointer<vtkPolyData> buildBridgeSurface(const BridgeInput& input, std::string* errorKey = nullptr);

} // namespace splint
