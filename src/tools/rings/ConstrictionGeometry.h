#pragma once

#include "tools/rings/ConstrictionStation.h"

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <string>
#include <vector>

class vtkPolyData;

/// The ring tool's constriction of a limb scan: every point moves towards
/// the vertical limb axis (the mean station centre) in x and y by the
/// profile's fraction at its height, z unchanged, optionally followed by
/// Laplacian smoothing. Millimetres in the scan frame; heights are z.
namespace rings {

/// How the constriction varies with height.
struct ConstrictionProfile {
    std::vector<ConstrictionStation> stations; ///< in decreasing height (key)
    double entryMm = 20.0; ///< transition zone above the highest station, 0 .. geom::kMaxExtentMm
    int falloff = 1; ///< 0 linear, 1 smoothstep, 2 smootherstep, 3 power ease-in-out
    double soft = 0.5; ///< curve share (curves 1, 2) or exponent control (curve 3), 0 .. 1
};

/// Constriction fraction at height z (highest station first): 0 above the
/// entry zone, eased in over `entryMm` above the top station, eased between
/// neighbouring stations, the lowest station's fraction below it. 0 for an
/// empty profile.
double constrictionAt(const ConstrictionProfile& profile, double z);

/// Transition curve on t in [0, 1] selected by `falloff` (see
/// ConstrictionProfile): 2 smootherstep blended with linear by `soft`, 3
/// power ease-in-out with exponent (1 - soft) * 4 + 2, any other value but 0
/// smoothstep blended by `soft`.
double constrictionEase(int falloff, double soft, double t);

/// Largest number of smoothing iterations accepted.
inline constexpr int kMaxConstrictionSmoothing = 200;

struct ConstrictSurfaceParams {
    ConstrictionProfile profile;
    int smoothIterations = 3; ///< < 1 switches smoothing off; at most kMaxConstrictionSmoothing
    const std::atomic<bool>* cancel = nullptr; ///< optional, checked between phases
};

struct ConstrictSurfaceResult {
    bool ok = false;
    std::string message; ///< developer text of the refusal; empty when ok
    vtkSmartPointer<vtkPolyData> mesh; ///< the constricted copy; null unless ok
    std::array<double, 2> axisCentre {0.0, 0.0}; ///< the axis used (mean station centre), mm
};

/// The constricted copy of `undeformed` (only read). Refused (ok false, a
/// message, no mesh) for a null mesh or one without points, points that
/// are not usable (geom::pointsUsable), no station, a station whose centre
/// is not finite or beyond geom::kMaxCoordinateMm or whose fraction is not
/// finite or outside -1 .. 1, an entry, falloff softness or smoothing count
/// that is not finite or out of range, and on cancellation. A stray point
/// is moved like any other: the work is per point and does not grow with
/// the box. Never throws; any thread.
ConstrictSurfaceResult constrictSurface(vtkPolyData* undeformed, const ConstrictSurfaceParams& params);

} // namespace rings
