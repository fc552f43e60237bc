#pragma once

#include <array>
#include <atomic>
#include <string>
#include <vector>

class vtkPolyData;

/// Outcome of flattenSurfaceToPlane. A failed call returns the zeroed record
/// with only `statusKey` set.
struct FlattenResult {
    bool ok = false; ///< true only when every step succeeded
    /// Plane position (mm) of every compact vertex: the points that triangles
    /// use, numbered in order of first use. Index = compact vertex index.
    std::vector<std::array<double, 2>> uv;
    std::vector<int> outerLoop; ///< compact indices of the outer border, in traversal order
    std::vector<std::vector<int>> holeLoops; ///< the other border loops, in trace order
    double outerPerimeterMm = 0.0; ///< 3D length of the outer loop, closing segment included
    std::vector<double> holePerimetersMm; ///< 3D length of each hole loop, as holeLoops
    double meanDistortionPct = 0.0; ///< length-weighted mean relative edge-length error, %
    double peakDistortionPct = 0.0; ///< 99th percentile of the relative edge-length error, %
    double areaDistortionPct = 0.0; ///< |plane area - 3D area| / 3D area, %
    std::string statusKey; ///< translation key of the failure; empty on success
};

/// Lays an open triangulated surface flat with as little change of edge
/// lengths as possible, for a 1:1 cutting template.
///
/// The border loop with the largest 3D perimeter is the outline (the first
/// traced of equal loops), the others are holes. The holes are closed by
/// temporary fans, the surface is embedded into a disc with uniform weights
/// (Tutte), then refined by as-rigid-as-possible iterations (Sorkine & Alexa,
/// cotangent weights, one sparse LU factorisation for all iterations), scaled
/// to millimetres by least squares and turned so that the outline's
/// minimum-area rectangle is axis-aligned. The plane image shows the surface
/// as seen from the side its triangles face and is never mirrored.
///
/// `iterations` is limited to 1 … 400. `cancel` (may be null) is read after the
/// embedding and before each iteration. When the environment variable
/// FLATTEN_DEBUG is set, one statistics line goes to standard error.
///
/// Failures (`ok` false): "hsd_flatten_err_empty" (no surface, no cells or
/// points, fewer than 4 vertices or 2 triangles), "hsd_flatten_err_closed" (no
/// border loop), "hsd_flatten_err_solver" (the triangles form more than one
/// piece, no free vertex, a factorisation or solve failed),
/// "hsd_flatten_err_cancelled". The surface is only read.
/// Thread-safe for distinct inputs; keeps no state.
FlattenResult flattenSurfaceToPlane(
    vtkPolyData* surface, int iterations, const std::atomic<bool>* cancel = nullptr);
