#pragma once

#include "support/MeshFactory.h"
#include "support/ScannedLimb.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <map>

namespace benchinputs {

/// The 270k-triangle scan-like head (testsupport::MeshFactory::scanLikeHead:
/// irregular triangulation with slivers, near points and points numbered in
/// no spatial order, 0.2 mm noise) with `holes` small ragged holes (0 to 4;
/// 0 is closed). Built once per hole count and kept for the whole run, as one
/// takes about a minute to triangulate; benchmarks only read it.
inline vtkPolyData* scanLike270k(int holes)
{
    static std::map<int, vtkSmartPointer<vtkPolyData>> built;
    auto& mesh = built[holes];
    if (!mesh)
        mesh = testsupport::MeshFactory::scanLikeHead({.targetTriangles = 270000, .holes = holes});
    return mesh;
}

/// The generated ellipsoid head (MeshFactory::ellipsoidHead, z from -70 to
/// 70 mm) with `triangles` triangles and 0.5 mm radial noise, built once per
/// size and kept for the whole run; benchmarks only read it.
inline vtkPolyData* noisyEllipsoidHead(int triangles)
{
    static std::map<int, vtkSmartPointer<vtkPolyData>> built;
    auto& mesh = built[triangles];
    if (!mesh)
        mesh = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = triangles, .noiseMm = 0.5});
    return mesh;
}

/// A transtibial residual limb as a scanner hands it over, with about
/// `triangles` triangles of a real limb's even size
/// (testsupport::realscan::scannedResidualLimb: a closed hemispherical end,
/// an open rim cut obliquely, 0.15 mm noise along the limb's normals that
/// leaves the surface without crossings, the scanner's default pose and a
/// stray vertex). Built once per size and kept for the whole run; benchmarks
/// only read it.
inline vtkPolyData* scanLikeLimb(int triangles)
{
    static std::map<int, vtkSmartPointer<vtkPolyData>> built;
    auto& mesh = built[triangles];
    if (!mesh)
        mesh = testsupport::realscan::scannedResidualLimb(triangles);
    return mesh;
}

} // namespace benchinputs
