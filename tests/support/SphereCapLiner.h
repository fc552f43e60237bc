#pragma once

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace testsupport {

/// An open ellipsoidal cap around +z, like the inner liner of a helmet: the
/// surface (a sinθ cosφ, b sinθ sinφ, c cosθ) + centre for θ from 0 to
/// `rimPolarDeg`, as rings of quads split into triangles and a fan at the
/// pole, outward oriented, about `targetTriangles` triangles. Its one open
/// edge (the trimline) is the ring at θ = rimPolarDeg.
struct SphereCapParams {
    double radiusX = 80.0;
    double radiusY = 95.0;
    double radiusZ = 75.0;
    double rimPolarDeg = 100.0;
    int targetTriangles = 20000;
    std::array<double, 3> centre {0.0, 0.0, 0.0};
};

inline vtkSmartPointer<vtkPolyData> sphereCapLiner(const SphereCapParams& p)
{
    const int segments = std::max(8, static_cast<int>(std::lround(std::sqrt(2.0 * p.targetTriangles))));
    const int rings = std::max(1, static_cast<int>(std::lround(p.targetTriangles / (2.0 * segments))));
    const double thetaMax = p.rimPolarDeg * std::numbers::pi / 180.0;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->InsertNextPoint(p.centre[0], p.centre[1], p.centre[2] + p.radiusZ);
    for (int r = 1; r <= rings; ++r) {
        const double theta = thetaMax * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double phi = 2.0 * std::numbers::pi * s / segments;
            points->InsertNextPoint(p.centre[0] + p.radiusX * std::sin(theta) * std::cos(phi),
                p.centre[1] + p.radiusY * std::sin(theta) * std::sin(phi),
                p.centre[2] + p.radiusZ * std::cos(theta));
        }
    }
    auto at = [segments](int ring, int s) -> vtkIdType { return 1 + (ring - 1) * segments + (s % segments); };
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int s = 0; s < segments; ++s) {
        const vtkIdType t[3] = {0, at(1, s), at(1, s + 1)};
        polys->InsertNextCell(3, t);
    }
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const vtkIdType a = at(r, s), b = at(r + 1, s), c = at(r + 1, s + 1), d = at(r, s + 1);
            const vtkIdType t1[3] = {a, b, c}, t2[3] = {a, c, d};
            polys->InsertNextCell(3, t1);
            polys->InsertNextCell(3, t2);
        }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

} // namespace testsupport
