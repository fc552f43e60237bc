#pragma once

#include "support/MeshFactory.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace testsupport {

/// A noisy closed head (MeshFactory::ellipsoidHead, noise 0.4 mm) with `count`
/// round holes of radius `radiusMm` punched into its upper half: every
/// triangle whose centroid lies that near a hole centre is removed, which
/// leaves jagged rims like a scanner's. Large radii let holes run together.
inline vtkSmartPointer<vtkPolyData> punchedHead(int triangles, int count, double radiusMm)
{
    auto head = MeshFactory::ellipsoidHead({.targetTriangles = triangles, .noiseMm = 0.4});
    std::vector<std::array<double, 3>> centres;
    for (int k = 0; k < count; ++k) {
        const double phi = 2.0 * std::numbers::pi * k / count;
        const double theta = 0.35 + 0.9 * (k % 3) / 3.0; // from the top down to near the equator
        centres.push_back({75.0 * std::sin(theta) * std::cos(phi), 90.0 * std::sin(theta) * std::sin(phi),
            70.0 * std::cos(theta)});
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto it = vtk::TakeSmartPointer(head->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        double c[3] = {0, 0, 0};
        for (vtkIdType i = 0; i < n; ++i) {
            double p[3];
            head->GetPoint(ids[i], p);
            for (int k = 0; k < 3; ++k)
                c[k] += p[k] / static_cast<double>(n);
        }
        const bool inHole = std::any_of(centres.begin(), centres.end(), [&](const auto& h) {
            return std::hypot(c[0] - h[0], c[1] - h[1], c[2] - h[2]) < radiusMm;
        });
        if (!inHole)
            polys->InsertNextCell(n, ids);
    }
    auto scan = vtkSmartPointer<vtkPolyData>::New();
    scan->SetPoints(head->GetPoints());
    scan->SetPolys(polys);
    return scan;
}

} // namespace testsupport
