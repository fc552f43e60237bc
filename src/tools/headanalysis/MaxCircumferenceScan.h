#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "tools/headanalysis/SliceContour.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

/// Slice analysis of an aligned head (mm, +Z up with z = 0 at the ear plane,
/// +Y front, +X the patient's right) and the search for its widest slice,
/// with two process-wide caches keyed by the mesh's pointer value and its
/// modification time (any edit makes an entry unreachable). Every function
/// may be called from any thread; a caller on a worker passes a mesh nobody
/// modifies meanwhile. The caches' locks are held only to compare and copy.
namespace headanalysis {

/// One horizontal slice of a head in the aligned head frame (+Z up, +Y front).
/// Widths are caliper widths of the main contour along a direction (mm).
struct SliceMetrics {
    bool valid = false; ///< the slice has a usable main contour
    double baseZ = 0.0; ///< base level used, mm
    double heightMm = 0.0; ///< requested height above the base
    double cutZ = 0.0; ///< z of the cutting plane
    double perimeterMm = 0.0; ///< length of the main closed contour
    double apLengthMm = 0.0; ///< width along +Y
    double mlWidthMm = 0.0; ///< width along +X
    double diagonal1Mm = 0.0; ///< width along 60° from +X
    double diagonal2Mm = 0.0; ///< width along 120° from +X
    std::vector<ContourPoint2> contour;
};

/// The slice of largest circumference.
struct MaxCircumferenceScanResult {
    bool found = false;
    int heightMm = 0; ///< winning height above z = 0, whole millimetres
    SliceMetrics slice; ///< the winning slice with its contour
};

/// Analyses the slice `heightMm` above `baseZ` (NaN: the 1st percentile of
/// the points' z). The cut lies between the base and the top of the bounds.
/// The head is measured alone (geom::measuredHead: its largest shell of
/// faces without far points; debris beside it or a stray scanner vertex a
/// metre away changes nothing). Invalid (all zero) for
/// a null or empty mesh, a non-finite point or a head out of scale
/// (geom::pointsUsable). Reads the mesh only; any thread.
SliceMetrics analyzeSliceAtHeight(vtkSmartPointer<vtkPolyData> mesh, double heightMm,
    double baseZ = std::numeric_limits<double>::quiet_NaN());

/// Highest top of a head in its aligned frame the widest-slice search accepts,
/// mm above the ear plane. A head reaches a few hundred millimetres above it;
/// a top beyond is a scan not in that frame (not aligned, wrong unit), whose
/// slice count would grow with its coordinates.
inline constexpr double kMaxHeadTopMm = 1000.0;

/// Cuts slices at whole-millimetre heights from max(10, ceil(0.2 zmax)) to
/// floor(0.8 zmax) in 2 mm steps (none when the mesh is empty or zmax < 20)
/// and keeps the first one with the largest perimeter among those of at
/// least 100 mm. zmax and the slices are those of the head alone
/// (geom::measuredHead); not found for a mesh that analyzeSliceAtHeight
/// refuses, and, before any slice is cut, for a head whose zmax lies above
/// kMaxHeadTopMm. Runs on the caller's thread; reads the mesh only.
MaxCircumferenceScanResult scanMaxCircumference(vtkSmartPointer<vtkPolyData> mesh);

/// Stores a found result in the process-wide scan cache (4 entries, keyed by
/// the mesh's pointer value and modification time; a key already present is
/// overwritten). Anything else is ignored. Any thread.
void storeMaxCircumferenceScan(
    const vtkPolyData* identity, std::uint64_t mtime, const MaxCircumferenceScanResult& result);

/// The cached result of (identity, mtime), or not found; never scans. Any thread.
MaxCircumferenceScanResult cachedMaxCircumferenceScan(const vtkPolyData* identity, std::uint64_t mtime);

/// The widest slice of `mesh` in its current state: from the scan cache, or
/// scanned on the caller's thread and stored when found (a scan that finds
/// nothing is not cached). Not found for a null or empty mesh.
MaxCircumferenceScanResult scanMaxCircumferenceCached(vtkSmartPointer<vtkPolyData> mesh);

/// `analyzeSliceAtHeight(mesh, heightMm, 0.0)` through a 64-entry cache
/// keyed by (mesh, modification time, height); invalid results are cached
/// too. Invalid and not cached for a null or empty mesh.
SliceMetrics analyzeSliceAtHeightCached(vtkSmartPointer<vtkPolyData> mesh, int heightMm);

/// Empties both caches. Their keys are pointer values and modification
/// times of meshes that a closed workspace owned: no later mesh can hit them,
/// so the contours they hold would only stay until overwritten. Any thread.
void clearMaxCircumferenceCaches();

} // namespace headanalysis
