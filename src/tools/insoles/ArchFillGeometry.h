#pragma once

#include "tools/insoles/FootLandmarks.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <vtkSmartPointer.h>

class vtkAbstractCellLocator;
class vtkDataArray;
class vtkPolyData;

namespace insoles {

/// One arch region: a closed loop of world points (mm) on the base mesh, in
/// order (closed implicitly), a signed amount (positive fills: the surface
/// moves out and the insole arch lowers; negative presses) and the width of
/// the blend from the boundary inwards.
struct ArchFillRegionSpec {
    std::vector<FootPoint> boundary;
    double amountMm = 0.0;
    double blendMm = 0.0;
};

/// Height ceiling of one region along the foot: one height per 3 mm bin of
/// the forward coordinate, scaled so that its top is the arch apex.
struct ArchCeilingProfile {
    double apexHeight = 15.0; ///< robust height of the sole within the mask; 15 mm when unknown
    bool apexValid = false;
    double effectiveAmount = 0.0; ///< fills limited to 90 % of the apex
    bool clamped = false;
    double effectiveBlend = 0.0;
    std::vector<double> profile; ///< empty: the ceiling is the apex height everywhere
    std::int64_t firstBin = 0; ///< forward bin of profile[0]
};

struct ArchFillRegionResult {
    double apexHeight = 0.0;
    double effectiveAmount = 0.0;
    bool clamped = false;
    int pointCount = 0; ///< points whose displacement this region decided
};

/// Per point of the base: signed displacement (mm) along a unit direction.
/// On a refusal `ok` is false, `message` says why and every displacement is 0.
struct ArchFillResult {
    bool ok = false;
    std::string message; ///< developer text of the refusal; empty when ok
    std::vector<double> displacement;
    std::vector<FootPoint> direction;
    std::vector<ArchFillRegionResult> regions; ///< one per spec; zeros for a skipped spec
    double maxAbsDisplacement = 0.0;
};

using PointMask = std::vector<std::uint8_t>;

/// Point normals of a copy of `polyData` (no splitting), or null when they
/// cannot be computed for every point.
vtkSmartPointer<vtkDataArray> computePointNormals(vtkPolyData* polyData, bool consistency);

/// Robust height (mm above the plantar plane) of the highest sole point in
/// the mask; valid from 0.5 mm over at least three 3 mm sole columns.
/// Invalid for points that are not usable (geom::pointsUsable) or a frame
/// that is not (usableFootFrame).
std::pair<double, bool> archHeightInMask(
    vtkPolyData* polyData, const FootFrame& frame, const PointMask& mask);

/// The points enclosed by `loop` on the surface: points near the loop are
/// labelled by side, both sides flood-filled over the mesh, and the smaller
/// side is returned (so the loop's direction does not matter). All zero when
/// the loop does not separate the surface, no normals exist, the surface's
/// points are not usable (geom::pointsUsable) or a loop point is not
/// (usableFootPoint).
PointMask maskInsideSurfaceLoop(vtkPolyData* polyData, const std::vector<FootPoint>& loop);

/// The ceiling of the sole inside `mask`; the 15 mm default ceiling
/// (apexValid false) for points or a frame that are not usable, and an
/// amount or blend that is not finite counts as 0.
ArchCeilingProfile buildCeilingProfile(
    vtkPolyData* polyData, const FootFrame& frame, const PointMask& mask, double amountMm, double blendMm);
/// Ceiling height at forward coordinate `f` (mm), interpolated between bins.
double ceilingAt(const ArchCeilingProfile& profile, double f);

/// Displacements that fill (or press) the arch inside each region, along
/// smoothed outward directions, fading in from the boundary over the blend
/// width and limited by the arch's own height profile. Points at or below
/// the plantar plane never move and none moves below 5 % of its height.
/// A point inside two regions takes the larger magnitude. `base` is only read.
///
/// Refused (ok false, a message, no displacement) for a base whose points
/// are not usable (geom::pointsUsable: not finite, beyond the coordinate
/// bound or wider than geom::kMaxExtentMm), a frame that is not usable
/// (usableFootFrame), a region with a boundary point that is not
/// (usableFootPoint), more than kMaxArchBoundaryPoints boundary points, or
/// an amount or blend that is not finite or beyond ±kMaxArchAmountMm. An
/// empty base gives ok with no points. Any thread.
inline constexpr double kMaxArchAmountMm = 1000.0;
inline constexpr std::size_t kMaxArchBoundaryPoints = 100000;
ArchFillResult computeArchFill(
    vtkPolyData* base, const FootFrame& frame, const std::vector<ArchFillRegionSpec>& specs);

/// A new polydata: `base` with the displacement applied and the point array
/// "ArchFill" (float, mm); a plain copy when the result does not fit the
/// point count; null for a null base.
vtkSmartPointer<vtkPolyData> applyArchFillToPolyData(vtkPolyData* base, const ArchFillResult& result);

/// FNV-1a over the point and cell counts and the points as 32-bit floats.
std::uint64_t meshSignature(vtkPolyData* polyData);

/// Maps points on mesh A (the locator's data set) to the same barycentric
/// place on B, which has A's points in another position; unchanged when the
/// meshes do not match.
std::vector<FootPoint> transferPointsBarycentric(
    vtkAbstractCellLocator* locatorOnA, vtkPolyData* b, const std::vector<FootPoint>& points);

} // namespace insoles
