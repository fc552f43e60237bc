#pragma once

#include <array>
#include <vector>

class vtkPolyData;

/// Most points LegTrimLineService returns, and most relaxation passes it runs.
inline constexpr int kMaxLegTrimControlPoints = 4096;
inline constexpr int kMaxLegTrimSmoothingIterations = 1000;

/// Shape of the patellar-tendon-bearing trim line; lengths in millimetres.
/// The defaults are those of the trim-line and mould tools.
struct LegTrimParams {
    double offsetPercent = 15.0; ///< base height above the reference, % of the mesh's height range
    double frontHeight = 0.0; ///< at 0 degrees (patellar tendon)
    double sideHeight = 44.0; ///< at 90 and 270 degrees (condyles)
    double backHeight = -38.0; ///< at 180 degrees (popliteal centre)
    double backDip = 15.0; ///< the posterolateral points at 140 and 220 degrees lie this far below the back
    int smoothingIterations = 6; ///< on-surface relaxation passes; 0 or less keeps the raw trace
    int controlPointCount = 12; ///< points of the returned line
};

/// Reads the panel's six values in order (base offset %, front, side, back,
/// back dip, smoothing iterations truncated) as far as the list reaches;
/// the control-point count is not settable. A smoothing count that is not
/// finite keeps the setting.
void applyLegTrimValues(LegTrimParams& params, const std::vector<double>& values);

struct LegTrimLineResult {
    std::vector<std::array<double, 3>> points; ///< closed line in order, first point not repeated
    bool ok = false; ///< true exactly when `points` holds at least 3 points
};

/// Proposes a closed trim line around a lower-leg scan from one reference
/// point picked just below the knee on the anterior face.
class LegTrimLineService {
public:
    /// `mesh`: the leg in millimetres, +Z along the leg pointing proximally;
    /// may be null. The line's height follows the angle around the leg's
    /// centroid (front toward the reference, sides higher, back lower with two
    /// posterolateral dips), clamped 6 mm inside the mesh's height range and
    /// 6 mm below the surface's own top at each angle (an oblique rim); it
    /// is traced with 120 rays, relaxed on the surface (blend 0.5) and
    /// resampled by arc length from the front sample toward the side axis
    /// front x up. The scan's far points (a stray scanner vertex;
    /// geom::withoutFarPoints) are left out of every measure. Failures give
    /// the empty result, nothing throws: a null mesh, fewer than 10 points, a
    /// point that is not finite or outside the shared bounds
    /// (scene/GeometryInputChecks.h), a reference or height that is not
    /// finite or beyond them, control points outside 3..kMaxLegTrimControlPoints,
    /// more than kMaxLegTrimSmoothingIterations passes, a short trace, or when
    /// memory runs out. Reads the mesh only; builds one or two cell locators; no state.
    static LegTrimLineResult generate(
        vtkPolyData* mesh, const std::array<double, 3>& reference, const LegTrimParams& params);
};
