#pragma once

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace testsupport {

/// Shape of a synthetic helmet liner: the upper part of an ellipsoid centred
/// at the origin, open below `rimZ` (the trimline), with optional round vent
/// openings.
struct CapLinerParams {
    double radiusX = 81.0; ///< a 75 × 90 × 70 mm head plus a 6 mm gap
    double radiusY = 96.0;
    double radiusZ = 76.0;
    double rimZ = -5.0;          ///< height of the trimline, must lie within ±radiusZ
    int targetTriangles = 20000; ///< reached within a few percent
    std::vector<std::array<double, 3>> ventCentres {}; ///< triangles with a corner this near are dropped
    double ventRadiusMm = 10.0;
};

/// A triangle fan at the crown and latitude rings down to the rim, outward
/// oriented, with exact rim points on the plane z = rimZ. Deterministic.
inline vtkSmartPointer<vtkPolyData> capLiner(const CapLinerParams& p = {})
{
    const double polarMax = std::acos(std::clamp(p.rimZ / p.radiusZ, -1.0, 1.0));
    const int rings = std::max(2, static_cast<int>(std::lround(std::sqrt(p.targetTriangles * polarMax / (4.0 * std::numbers::pi)))));
    const int segments = std::max(6, p.targetTriangles / (2 * rings));
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->InsertNextPoint(0.0, 0.0, p.radiusZ);
    for (int i = 1; i <= rings; ++i) {
        const double polar = polarMax * i / rings;
        for (int k = 0; k < segments; ++k) {
            const double azimuth = 2.0 * std::numbers::pi * k / segments;
            const double z = i == rings ? p.rimZ : p.radiusZ * std::cos(polar);
            points->InsertNextPoint(p.radiusX * std::sin(polar) * std::cos(azimuth),
                p.radiusY * std::sin(polar) * std::sin(azimuth), z);
        }
    }
    auto ringPoint = [&](int ring, int k) -> vtkIdType { return 1 + (ring - 1) * segments + (k % segments); };
    auto inVent = [&](std::initializer_list<vtkIdType> ids) {
        return std::any_of(p.ventCentres.begin(), p.ventCentres.end(), [&](const auto& c) {
            return std::any_of(ids.begin(), ids.end(), [&](vtkIdType id) {
                double q[3];
                points->GetPoint(id, q);
                return std::hypot(q[0] - c[0], q[1] - c[1], q[2] - c[2]) < p.ventRadiusMm;
            });
        });
    };
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto add = [&](vtkIdType a, vtkIdType b, vtkIdType c) {
        if (!inVent({a, b, c})) {
            const vtkIdType ids[3] = {a, b, c};
            polys->InsertNextCell(3, ids);
        }
    };
    for (int k = 0; k < segments; ++k)
        add(0, ringPoint(1, k), ringPoint(1, k + 1));
    for (int i = 1; i < rings; ++i) {
        for (int k = 0; k < segments; ++k) {
            const vtkIdType a = ringPoint(i, k), b = ringPoint(i, k + 1);
            const vtkIdType c = ringPoint(i + 1, k + 1), d = ringPoint(i + 1, k);
            add(a, d, c);
            add(a, c, b);
        }
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

} // namespace testsupport
