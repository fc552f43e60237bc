#pragma once

#include "support/HelmetShellFixtures.h"
#include "support/MeshMeasures.h"
#include "tools/hsd/geometry/LidSeamGeometry.h"

#include <vtkFeatureEdges.h>
#include <vtkNew.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace testsupport {

/// A cropped helmet band: the open sheet of a sphere of radius 70 mm about
/// the origin between the latitudes 12° and 52° (bottom rim near z = 14.6,
/// top rim near z = 55.2), open at both rims. x is the patient's left-right
/// axis (+x right), y front-back, z up. Edges about 1.2 mm long.
inline vtkSmartPointer<vtkPolyData> lidBand(
    double latMinDeg = 12.0, double latMaxDeg = 52.0, int segments = 360, int rings = 40)
{
    DomeParams p;
    p.rx = p.ry = p.rz = 70.0;
    p.latMinDeg = latMinDeg;
    p.latMaxDeg = latMaxDeg;
    p.segments = segments;
    p.rings = rings;
    return openDome(p);
}

/// A triangulated sheet over the (u, v) rectangle [u0, u1] × [v0, v1] with
/// nu × nv cells, mapped by `at`; faces turn towards ∂at/∂u × ∂at/∂v.
inline vtkSmartPointer<vtkPolyData> parametricSheet(int nu, int nv, double u0, double u1, double v0,
    double v1, const std::function<std::array<double, 3>(double, double)>& at)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i)
            points->InsertNextPoint(at(u0 + (u1 - u0) * i / nu, v0 + (v1 - v0) * j / nv).data());
    auto id = [&](int i, int j) { return static_cast<vtkIdType>(j * (nu + 1) + i); };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const vtkIdType t0[3] = {id(i, j), id(i + 1, j), id(i + 1, j + 1)};
            const vtkIdType t1[3] = {id(i, j), id(i + 1, j + 1), id(i, j + 1)};
            cells->InsertNextCell(3, t0);
            cells->InsertNextCell(3, t1);
        }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(cells);
    return mesh;
}

/// A flat plate in the plane z = `z` over [x0, x1] × [y0, y1], cells of about
/// `spacing` mm, facing +z.
inline vtkSmartPointer<vtkPolyData> lidPlate(
    double x0, double x1, double y0, double y1, double z = 0.0, double spacing = 0.5)
{
    const int nu = std::max(1, static_cast<int>(std::lround((x1 - x0) / spacing)));
    const int nv = std::max(1, static_cast<int>(std::lround((y1 - y0) / spacing)));
    return parametricSheet(nu, nv, x0, x1, y0, y1, [z](double u, double v) {
        return std::array<double, 3> {u, v, z};
    });
}

/// The section of `band` by the plane y = 0 on the right side (x > 0).
inline SeamPolyline lidRightSection(vtkPolyData* band)
{
    for (const SeamPolyline& line : seamPlaneSections(band, {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}))
        if (line.front()[0] > 0.0)
            return line;
    return {};
}

/// Open plus non-manifold edges of `mesh`: 0 for a closed manifold.
inline int openOrNonManifoldEdgeCount(vtkPolyData* mesh)
{
    return static_cast<int>(openOrNonManifoldEdges(mesh));
}

} // namespace testsupport
