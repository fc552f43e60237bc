#pragma once

#include "tools/scoliosis/geometry/TorsoFrame.h"

#include <vtkSmartPointer.h>

class vtkPolyData;

/// The entry check every scoliosis model function that reads a scan runs,
/// built on the program-wide checks (scene/GeometryInputChecks.h). Pure; any
/// thread; reads its input only.
namespace scoliosis {

/// A scan fit to measure on: `mesh` is the scan itself, or a copy without the
/// points far from its bulk (a stray scanner vertex would otherwise become a
/// trochanter or stretch the principal extent). `mesh` is null for a null
/// scan (error null) and for one whose points are not finite or out of scale
/// (error kScanNotUsable). O(points); copies only when far points exist.
struct CheckedScan {
    vtkSmartPointer<vtkPolyData> mesh;
    const char* error = nullptr;
};
CheckedScan checkedScan(vtkPolyData* scan);

/// checkedScan after the landmarks: error kLandmarkNotUsable (mesh null) when
/// a placed landmark is not finite or beyond the coordinate bound, so that a
/// function reading both refuses through one check.
CheckedScan checkedScan(vtkPolyData* scan, const LandmarkSet& landmarks);

} // namespace scoliosis
