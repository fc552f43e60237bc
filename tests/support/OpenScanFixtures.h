#pragma once

#include "support/RealScanTraits.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <vector>

/// Open scans as a scanner may hand them over: with their triangles wound
/// inward, and with the noise of real scans. Millimetres.
namespace testsupport::openscan {

/// A deep copy of `mesh` with double points and every triangle's winding
/// reversed (corners 0, 2, 1), point and cell data left out.
inline vtkSmartPointer<vtkPolyData> insideOut(vtkPolyData* mesh)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->DeepCopy(mesh->GetPoints());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType* ids = nullptr;
    vtkIdType n = 0;
    for (mesh->GetPolys()->InitTraversal(); mesh->GetPolys()->GetNextCell(n, ids);) {
        std::vector<vtkIdType> reversed(ids, ids + n);
        std::reverse(reversed.begin() + 1, reversed.end());
        polys->InsertNextCell(n, reversed.data());
    }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(points);
    out->SetPolys(polys);
    return out;
}

/// A deep copy of `mesh` (points and triangles only) with 0.2 mm noise per
/// axis and, when asked, a stray vertex; no pose, so a mesh in its own frame
/// stays measurable there.
inline vtkSmartPointer<vtkPolyData> noisyCopy(vtkPolyData* mesh, bool strayVertex = true)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->DeepCopy(mesh->GetPoints());
    out->SetPoints(points);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->DeepCopy(mesh->GetPolys());
    out->SetPolys(polys);
    realscan::makeScanLike(
        out, 0.2, {.axis = {0.0, 0.0, 1.0}, .angleDeg = 0.0, .shift = {0.0, 0.0, 0.0}}, strayVertex);
    return out;
}

/// A gently curved open sheet, `cells` × `cells` squares of 1 mm split in
/// two, z = sagMm · (u² − v²) on u, v in [−1, 1]: a saddle with no outer side.
inline vtkSmartPointer<vtkPolyData> saddleSheet(int cells = 60, double sagMm = 2.0)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const double u = 2.0 * i / cells - 1.0, v = 2.0 * j / cells - 1.0;
            points->InsertNextPoint(i, j, sagMm * (u * u - v * v));
        }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const vtkIdType a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
            const vtkIdType t1[3] = {a, b, d}, t2[3] = {a, d, c};
            polys->InsertNextCell(3, t1);
            polys->InsertNextCell(3, t2);
        }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(points);
    out->SetPolys(polys);
    return out;
}

/// One way a scan-like residual limb (realscan::residualLimb) is handed over.
struct LimbScanCase {
    const char* what;
    double noiseMm;
    double tiltDeg; ///< turn of the scanner pose (its default axis)
    std::array<double, 3> shift;
    bool strayVertex;
};

/// As built; with 0.2 mm noise, a shift and a stray vertex; and tilted 10
/// degrees from the leg axis besides.
inline std::vector<LimbScanCase> limbScanCases()
{
    return {{"clean, aligned", 0.0, 0.0, {0, 0, 0}, false},
        {"noise, shift, stray vertex", 0.2, 0.0, {120, -40, 300}, true},
        {"tilted 10 degrees", 0.2, 10.0, {120, -40, 300}, true}};
}

/// The residual limb handed over as `c` says; `pose` receives its pose.
inline vtkSmartPointer<vtkPolyData> scanLikeLimb(const LimbScanCase& c, realscan::ScannerPose& pose)
{
    auto limb = realscan::residualLimb();
    pose = {};
    pose.angleDeg = c.tiltDeg;
    pose.shift = c.shift;
    realscan::makeScanLike(limb, c.noiseMm, pose, c.strayVertex);
    return limb;
}

} // namespace testsupport::openscan
