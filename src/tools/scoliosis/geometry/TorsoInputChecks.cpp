/*
 * Screens a scan, and optionally the placed landmarks, before geometry is computed from them;
 * landmarks are tested first, so their error wins when both are unusable.
 */
#include "tools/scoliosis/geometry/TorsoInputChecks.h"

#include "scene/GeometryInputChecks.h"

#include <vtkPolyData.h>

namespace scoliosis {

// A null scan is no error: callers get an empty result and must test the mesh separately.
CheckedScan checkedScan(vtkPolyData* scan)
{
    if (!scan)
        return {};
    geom::NearMesh near = geom::withoutFarPoints(scan);
    if (!near.mesh)
        return {nullptr, kScanNotUsable};
    return {near.mesh, nullptr};
}

namespace {

bool placedLandmarksUsable(const LandmarkSet& landmarks)
{
    for (int i = 0; i < kLandmarkCount; ++i) {
        if (landmarks.placed[static_cast<std::size_t>(i)]
            && !geom::usablePoint(landmarks.point[static_cast<std::size_t>(i)]))
            return false;
    }
    return true;
}

} // namespace

CheckedScan checkedScan(vtkPolyData* scan, const LandmarkSet& landmarks)
{
    if (!placedLandmarksUsable(landmarks))
        return {nullptr, kLandmarkNotUsable};
    return checkedScan(scan);
}

} // namespace scoliosis
