#pragma once

#include "support/MeshMeasures.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>
#include <vtkTriangle.h>

#include <cmath>

namespace testsupport {

/// Area-weighted mean distance from the triangles of `from` (at their
/// centroids) to the surface `to`, in the meshes' units: how far a surface
/// strays from the other between its vertices, where a remesher's chords
/// leave the scan. 0 when `from` has no area.
inline double meanCentroidDistance(vtkPolyData* from, vtkPolyData* to)
{
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(to);
    locator->BuildLocator();
    double weighted = 0.0, area = 0.0;
    forEachTriangle(from, [&](const double* a, const double* b, const double* c) {
        const double centroid[3]
            = {(a[0] + b[0] + c[0]) / 3.0, (a[1] + b[1] + c[1]) / 3.0, (a[2] + b[2] + c[2]) / 3.0};
        double closest[3], d2 = 0.0;
        vtkIdType cell = -1;
        int sub = 0;
        locator->FindClosestPoint(centroid, closest, cell, sub, d2);
        const double w = vtkTriangle::TriangleArea(a, b, c);
        weighted += w * std::sqrt(d2);
        area += w;
    });
    return area > 0.0 ? weighted / area : 0.0;
}

} // namespace testsupport
