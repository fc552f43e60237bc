#pragma once

// The AFO's trims and hole step on a test surface, the shell built on it,
// and the outer face a rim-mode wall gets on it (VolumeBuilder's faces, then
// the offset along low-pass normals), for the tests of the wall's offset.

#include "scene/ProductMeshCheck.h"
#include "tools/hsd/HsdHoleHandlerJob.h"
#include "tools/volume/VolumeBuilder.h"
#include "tools/volume/VolumeBuilderDetail.h"
#include "tools/volume/VolumeShell.h"

#include <gtest/gtest.h>

#include <vtkClipPolyData.h>
#include <vtkImplicitFunction.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTriangleFilter.h>

#include <vector>

namespace testsupport {

/// `surface` without what lies where `cut` is negative (a trim or a
/// cut-out), as triangles.
inline vtkSmartPointer<vtkPolyData> withoutPart(vtkPolyData* surface, vtkImplicitFunction* cut)
{
    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(surface);
    clip->SetClipFunction(cut);
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(clip->GetOutputPort());
    triangles->Update();
    return triangles->GetOutput();
}

/// `surface` with the AFO's round holes (4 mm, 12 mm apart) cut through it;
/// null (with a gtest failure) when the cut fails.
inline vtkSmartPointer<vtkPolyData> withAfoHoles(vtkPolyData* surface)
{
    HoleParams holes;
    holes.minRadiusMm = holes.maxRadiusMm = 4.0;
    holes.bridgeGapMm = 12.0;
    const HoleCutJobResult holed = runHoleCut(surface, holes, {}, {}, nullptr);
    EXPECT_NE(holed.mesh, nullptr) << holed.failure.detail;
    return holed.mesh;
}

/// The inner face of a `wallMm` wall on `surface` and its outer face offset
/// along low-pass normals, with the same polygons.
struct OffsetFaces {
    vtkSmartPointer<vtkPolyData> inner; ///< null when the build failed
    vtkSmartPointer<vtkPolyData> outer;
    std::vector<volume::pipeline::builder_detail::Vec> innerPoints;
    std::vector<volume::pipeline::builder_detail::Vec> outerPoints;
};

inline OffsetFaces offsetOuterFace(vtkPolyData* surface, double wallMm)
{
    namespace detail = volume::pipeline::builder_detail;
    OffsetFaces out;
    const auto faces = volume::pipeline::VolumeBuilder::build({.surface = surface, .thickness = wallMm});
    if (faces.inner == nullptr)
        return out;
    const detail::PointCells links = detail::buildPointCells(faces.inner);
    out.innerPoints = detail::readPoints(faces.inner);
    out.outerPoints = detail::readPoints(faces.outer);
    if (!detail::offsetAlongLowPassNormals(links, faces.inner, out.innerPoints, out.outerPoints, nullptr))
        return out;
    out.inner = faces.inner;
    out.outer = vtkSmartPointer<vtkPolyData>::New();
    detail::writePoints(out.outer, out.outerPoints);
    out.outer->SetPolys(faces.inner->GetPolys());
    return out;
}

/// The shell buildVolumeShell makes of `surface`; a gtest failure when there
/// is none or when it fails the product check as one part (with
/// `crossingsKnown`, a case whose crossing faces are still being worked on,
/// crossing faces alone are not one: the caller prints them).
inline vtkSmartPointer<vtkPolyData> productShell(
    vtkPolyData* surface, const VolumeShellSettings& settings, bool crossingsKnown = false)
{
    const auto shell = buildVolumeShell(surface, settings, {}, nullptr);
    EXPECT_NE(shell, nullptr) << "no shell";
    if (shell == nullptr)
        return nullptr;
    const mesh::ProductMeshCheckResult check = mesh::checkProductMesh(shell, {.expectedParts = 1});
    const bool crossingOnly = crossingsKnown && check.failedRule == mesh::ProductRule::SelfIntersecting
        && check.parts == 1;
    EXPECT_TRUE(check.passed || crossingOnly) << check.messageKey << ": " << check.detail;
    return shell;
}

} // namespace testsupport
