#pragma once

#include "scene/ControlCurve.h"
#include "scene/FlangeProfileConfig.h"
#include "ui/components/PieChartRegionSelector.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class vtkPolyData;
class vtkPolyDataNormals;

/// One stretch of the flange's rim: consecutive loop points in the same
/// angular region (or a transition bridging the gap between two regions),
/// with the flange values that apply along it. Millimetres and degrees.
struct RunExtraction {
    using Point = std::array<double, 3>;
    using Along = std::function<double(double)>; ///< t in [0, 1] along the run

    std::int32_t regionIndex = -1; ///< -1 for none and for transitions
    std::vector<Point> points; ///< mesh points, loop order
    std::vector<Point> normals; ///< mesh point normals, one per point
    std::array<std::uint8_t, 3> color {80, 160, 255};
    bool closed = false; ///< the run is the whole loop
    bool transition = false; ///< fills a gap between two regions
    double flareAngleDeg = 30.0;
    double curveAngleDeg = 0.0;
    double extensionLengthMm = 6.0;
    double wallThicknessMm = 1.2;
    double chamferRadiusMm = 0.6;
    Along flareAlong, curveAlong, extensionAlong, wallAlong, chamferAlong; ///< transitions only
    ControlCurve bendingProfile {};
    bool startOpen = true; ///< the first point is a free end
    bool endOpen = true; ///< the last point is a free end
    bool fillTransition = false;
};

namespace flange::pipeline {

/// The varying part of a run's profile; empty functions mean "use the
/// constant". `height` is the bending offset across the flange (v: rim 0, tip 1).
struct FlangeProfileFields {
    std::function<double(double)> height;
    std::function<double(double)> flareAlong, curveAlong, extensionAlong, wallAlong, chamferAlong;
    double taperStart = 0.0; ///< fraction of the run fading in at its start
    double taperEnd = 0.0; ///< fraction of the run fading out at its end
};

} // namespace flange::pipeline

/// What the flange geometry sweeps along one run: the settings with the run's
/// own values, and its functions.
struct RunProfile {
    FlangeProfileConfig config;
    flange::pipeline::FlangeProfileFields fields;
};

/// Splits the boundary loop `loop` (mesh point ids in order) of `mesh` into
/// runs by the angular regions (only the first angle map, angle -> point id,
/// is read). Gaps between regions become blending transitions; with no
/// regions the whole loop is one closed run. Empty (refused) for a mesh
/// without points or whose points are not usable (geom::pointsUsable), a
/// loop of fewer than three ids or with an id that is not a point of the
/// mesh, or failing normals. Regions whose angles are not finite match no
/// point. Pure function.
std::vector<RunExtraction> extractRuns(vtkPolyData* mesh, const std::vector<std::int64_t>& loop,
    const std::vector<std::map<double, std::int64_t>>& angleMaps, const std::vector<EdgeRegion>& regions);

/// The profile the geometry sweeps for `run`: the settings with the run's
/// values where the run has a region, is a transition or carries functions;
/// the bending profile as height (constant when flat, none when flat at 0);
/// free-end fades of `taperFraction` (at most 0.5) for open, ordinary runs.
RunProfile buildRunProfile(const FlangeProfileConfig& config, const RunExtraction& run);

/// Index of the first region that covers `angleDeg`, -1 when none does.
int regionIndexForAngle(const std::vector<EdgeRegion>& regions, double angleDeg);

namespace flange {

/// The flange's point normal settings: point normals only, no splitting,
/// consistent and outward auto-oriented, not flipped.
void setUpPointNormals(vtkPolyDataNormals& filter);

} // namespace flange
