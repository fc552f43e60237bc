/*
 * Computes curvature and zone point arrays for a helmet mesh and keeps copies in a
 * HelmetZoneArrayCache, so that a repeated request with matching keys is answered by attaching
 * copies instead of computing again. The zone step builds on the curvature step and calls it first
 * on a cache miss. Both take the cache's mutex just for lookup and store, so the computation
 * itself runs unlocked. Results are stored after success, and a failed run leaves the entries of
 * its own step as they were.
 */
#include "tools/helmet/geometry/HelmetZoneArrays.h"

#include "scene/GeometryInputChecks.h"

#include "tools/helmet/geometry/CurvatureFields.h"
#include "tools/helmet/HelmetPipelineMeshes.h"

#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <array>

namespace {

constexpr std::array<const char*, 5> kCurvatureArrays {
    "curvatureK", "curvatureH", "curvatureK1", "curvatureK2", "curvatureAmixed"};
constexpr std::array<const char*, 4> kZoneArrays {
    "helmetZoneId", "helmetClearanceMm", "helmetZoneType", "helmetGrowthMm"};

bool hasPoints(vtkPolyData* mesh) { return mesh && mesh->GetNumberOfPoints() > 0; }

// AddArray replaces an array of the same name, so attaching to a mesh that already carries these
// fields does not duplicate them. Each array is copied again here, which keeps the cached one
// separate from the one handed to the mesh.
void putArrays(vtkPolyData* mesh, const std::vector<vtkSmartPointer<vtkDataArray>>& arrays)
{
    if (!mesh->GetPointData())
        return;
    for (const auto& array : arrays)
        mesh->GetPointData()->AddArray(copyDataArray(array));
}

/// Copies of the named point arrays, or an empty list unless all exist.
template <std::size_t N>
std::vector<vtkSmartPointer<vtkDataArray>> copiesOf(vtkPolyData* mesh, const std::array<const char*, N>& names)
{
    std::vector<vtkSmartPointer<vtkDataArray>> copies;
    if (!mesh->GetPointData())
        return {};
    for (const char* name : names) {
        vtkDataArray* array = mesh->GetPointData()->GetArray(name);
        // One missing name discards the whole list, so callers never cache a partial set.
        if (!array)
            return {};
        copies.push_back(copyDataArray(array));
    }
    return copies;
}

// Exact comparison of origin and axes only; the head mesh is compared separately through its
// fingerprint.
bool sameFrame(const HelmetHeadFrame& a, const HelmetHeadFrame& b)
{
    return a.origin == b.origin && a.lateralAxis == b.lateralAxis && a.forwardAxis == b.forwardAxis
        && a.upAxis == b.upAxis;
}

/// Value for value; NaN never equals.
bool sameParams(const HelmetZoneParams& a, const HelmetZoneParams& b)
{
    return a.activeMinMm == b.activeMinMm && a.activeMaxMm == b.activeMaxMm && a.passiveMinMm == b.passiveMinMm
        && a.passiveMaxMm == b.passiveMaxMm && a.smoothSigmaMm == b.smoothSigmaMm
        && a.growthLowMm == b.growthLowMm && a.growthHighMm == b.growthHighMm;
}

} // namespace

bool ensureCurvature(vtkPolyData* mesh, const MeshStateKey& targetKey, HelmetZoneArrayCache& cache)
{
    if (!hasPoints(mesh))
        return false;
    {
        std::lock_guard lock(cache.mutex);
        if (cache.curvatureKey.matches(targetKey) && !cache.curvatureArrays.empty()) {
            putArrays(mesh, cache.curvatureArrays);
            mesh->Modified();
            return true;
        }
    }
    CurvatureParams params;
    params.smoothFirst = true;
    params.smoothIterations = 10;
    params.smoothPassBand = 0.1;
    params.cotangentClamp = 10000.0;
    params.minArea = 1e-9;
    params.skipBoundary = true;
    const bool ok = computeCurvatureFields(params, mesh).ok;
    // A failed computation is not cached, so the next call tries again.
    if (ok) {
        auto copies = copiesOf(mesh, kCurvatureArrays);
        if (!copies.empty()) {
            std::lock_guard lock(cache.mutex);
            cache.curvatureKey = targetKey;
            cache.curvatureArrays = std::move(copies);
        }
    }
    return ok;
}

bool computeZonesAndClearance(vtkPolyData* target, const HelmetZoneParams& params, const HelmetHeadFrame& frame,
    const MeshStateKey& targetKey, HelmetZoneArrayCache& cache, std::string& errorKey)
{
    if (!hasPoints(target)) {
        errorKey = "hel_zone_err_no_helmet";
        return false;
    }
    // Runs before the cache lookup, so even a request that would hit must pass it.
    if (!geom::pointsUsable(target) || !geom::pointsUsable(frame.headMesh)) {
        errorKey = "hel_err_invalid_coordinates";
        return false;
    }
    {
        std::lock_guard lock(cache.mutex);
        // A hit needs the same target, head, frame and parameters. If only growthHighMm changes,
        // this misses, but ensureCurvature can still hit on the unchanged targetKey, so just the
        // zone part is recomputed.
        const bool hit = cache.zonesTargetKey.matches(targetKey) && cache.zonesHeadKey.matches(frame.headMeshFingerprint)
            && sameFrame(cache.zonesFrame, frame) && sameParams(cache.zonesParams, params)
            && !cache.zoneArrays.empty() && !cache.curvatureArrays.empty();
        if (hit) {
            putArrays(target, cache.curvatureArrays);
            putArrays(target, cache.zoneArrays);
            target->Modified();
            return true;
        }
    }
    // Takes the cache mutex itself, which is why the lookup above sits in its own scope and has
    // released it by now.
    if (!ensureCurvature(target, targetKey, cache)) {
        errorKey = "hel_err_curvature";
        return false;
    }
    if (!classifyHelmetZones(target, frame, ZoneSectorParams {60.0, 50.0, 0.35}, params)) {
        errorKey = "hel_err_zone_map";
        return false;
    }
    // The arrays are written only if the growth field succeeded; either failure reports the same
    // key.
    if (!computeHelmetGrowthField(target, frame.headMesh) || !writeHelmetZoneArrays(target, params)) {
        errorKey = "hel_err_growth_field";
        return false;
    }
    smoothHelmetClearanceField(target, params);
    target->Modified();
    if (!target->GetPointData() || !target->GetPointData()->GetArray("helmetClearanceMm")) {
        errorKey = "hel_err_clearance_field";
        return false;
    }
    // Copied after smoothing, so a later hit restores the finished fields and skips that step too.
    auto copies = copiesOf(target, kZoneArrays);
    if (!copies.empty()) {
        std::lock_guard lock(cache.mutex);
        cache.zonesTargetKey = targetKey;
        cache.zonesHeadKey = frame.headMeshFingerprint;
        // Only the fields sameFrame compares are stored, so the cached frame is not given the head
        // mesh.
        cache.zonesFrame.origin = frame.origin;
        cache.zonesFrame.lateralAxis = frame.lateralAxis;
        cache.zonesFrame.forwardAxis = frame.forwardAxis;
        cache.zonesFrame.upAxis = frame.upAxis;
        cache.zonesParams = params;
        cache.zoneArrays = std::move(copies);
    }
    return true;
}
