#pragma once

#include "tools/scoliosis/geometry/CastingMould.h"
#include "tools/scoliosis/geometry/CorrectionField.h"
#include "tools/scoliosis/geometry/CurveAnalysis.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/TrimHeights.h"

#include <array>
#include <vector>

class vtkPolyData;

/// The colour map data of the brace map: the rectified torso's deviation and
/// the scan's own shape unrolled into angle x height grids (SurfaceMap) that
/// share rows and columns, with the heights the map draws as lines (spine
/// levels, landmarks, trim edges) and the apexes of the two main curves.
///
/// Millimetres, in the aligned torso frame after the correction (the
/// corrected landmarks and profile of the rectified torso). A record is built
/// once, on whichever thread runs the mould job, and never changed after it
/// was handed on: readers share it through a pointer to const. Pure
/// functions of their arguments; inputs are never modified; nothing throws.
namespace scoliosis {

struct BraceMapData {
    bool valid = false; ///< `deviation` has at least one row
    /// The rectified torso's kDeviationArray: negative presses in, positive relieves.
    SurfaceMap deviation;
    /// Distance of the scan from its own torso axis minus the axis radius:
    /// positive a prominence, negative a hollow.
    SurfaceMap anatomy;
    std::vector<double> rowRadius; ///< corrected axis radius at the middle of each `deviation` row
    std::array<double, kSpineLevelCount> levelZ {}; ///< 0 C7, 1-12 T1-T12, 13-17 L1-L5, 18 S1
    double axillaLeftZ = 0.0;
    double axillaRightZ = 0.0;
    double asisZ = 0.0; ///< mean of both ASIS
    double pubisZ = 0.0;
    double xiphoidZ = 0.0;
    double crestLeftZ = 0.0;
    double crestRightZ = 0.0;
    double trochanterLeftZ = 0.0;
    double trochanterRightZ = 0.0;
    double scapulaZ = 0.0; ///< mean of both scapulae
    TrimHeights trim; ///< trimHeights of the corrected landmarks and the design's trim block
    int mainThoracicApex = 8; ///< spine level of the main thoracic apex (T8 until known)
    int thoracolumbarApex = 14; ///< spine level of the thoracolumbar/lumbar apex (L2 until known)
    bool mainThoracicRight = true; ///< the main thoracic curve is convex to the right
    bool thoracolumbarRight = false; ///< the thoracolumbar/lumbar curve is convex to the right
};

/// Rows and columns of the panel's map and of the report's coarser one.
inline constexpr int kPanelMapColumns = 180;
inline constexpr double kPanelMapRowMm = 5.0;
inline constexpr int kReportMapColumns = 90;
inline constexpr double kReportMapRowMm = 8.0;

/// The deviation part of a map of `rectified`: `deviation` sampled from its
/// `fullTorso` around its corrected profile over the z range of the faces of
/// `fullTorso` (stray vertices do not count)
/// in `columns` angle bins and `rowMm` rows, `rowRadius` per row, `levelZ`
/// of its corrected landmarks (spineLevelHeight) and `valid`. Every other field keeps its
/// default. The default record when `rectified` has an error, no `torso` or
/// no `fullTorso`.
BraceMapData deviationMapData(const RectifiedTorso& rectified, int columns, double rowMm);

/// The whole panel map of a mould job: deviationMapData at the panel's
/// resolution, `anatomy` of `scan` around `scanProfile` on the same rows and
/// columns, the landmark heights, `trim` from `trim`, and the curve apexes
/// of `curves`. The default record without a usable `rectified` (see
/// deviationMapData) or without `scan`.
BraceMapData braceMapData(const RectifiedTorso& rectified, vtkPolyData* scan, const TorsoProfile& scanProfile,
    const BraceTrim& trim, const CurveSummary& curves);

} // namespace scoliosis
