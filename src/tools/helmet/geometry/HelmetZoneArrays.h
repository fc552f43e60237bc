#pragma once

#include "tools/helmet/geometry/HelmetZoneMap.h"

#include <vtkSmartPointer.h>

#include <mutex>
#include <string>
#include <vector>

class vtkDataArray;
class vtkPolyData;

/// Curvature and zone arrays of the last zone runs, so that a repeated
/// request on an unchanged target skips the work. Shared by pointer between
/// the pipeline handler and its workers; `mutex` guards every other field and
/// is held only to compare keys and swap array lists, never while computing.
struct HelmetZoneArrayCache {
    std::mutex mutex;
    MeshStateKey curvatureKey; ///< target state the curvature arrays belong to
    std::vector<vtkSmartPointer<vtkDataArray>> curvatureArrays; ///< the five curvature arrays
    MeshStateKey zonesTargetKey; ///< target state the zone arrays belong to
    MeshStateKey zonesHeadKey;   ///< scan state they belong to
    HelmetHeadFrame zonesFrame;  ///< frame they were made with (origin and axes only)
    HelmetZoneParams zonesParams; ///< parameters they were made with
    std::vector<vtkSmartPointer<vtkDataArray>> zoneArrays; ///< zone id, clearance, zone type, growth
};

/// Puts the five curvature arrays on `mesh`: from the cache when `targetKey`
/// matches its curvature key, else computed (Taubin-smoothed copy, 10
/// iterations, pass band 0.1) and stored in the cache when all five exist.
/// False for a null or empty mesh or when the curvature fails. Worker thread;
/// `mesh` must be the caller's own copy.
bool ensureCurvature(vtkPolyData* mesh, const MeshStateKey& targetKey, HelmetZoneArrayCache& cache);

/// Zones, growth and smoothed clearance on `target` (the caller's own copy):
/// copied from the cache when target, scan, frame and parameters all match,
/// else computed and cached. On failure returns false with `errorKey` one of
/// "hel_zone_err_no_helmet", "hel_err_invalid_coordinates" (a point of the
/// target or the scan not finite or out of scale), "hel_err_curvature", "hel_err_zone_map",
/// "hel_err_growth_field", "hel_err_clearance_field". Worker thread.
bool computeZonesAndClearance(vtkPolyData* target, const HelmetZoneParams& params, const HelmetHeadFrame& frame,
    const MeshStateKey& targetKey, HelmetZoneArrayCache& cache, std::string& errorKey);
