#pragma once

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <functional>

namespace testsupport {

/// A right foot standing sole down in world millimetres, toes along +x and
/// the medial side at +y, as two open tubes in one polydata:
/// - the foot: an elliptic tube along x from 0 to 250, half axes 45 (y) and
///   30 (z) around (., 0, 30), so the sole touches z = 0;
/// - the leg: a round tube along z from 60 to 300 around (80, 0), its radius
///   r(z) = 35 + 0.002 (z - 160)^2, narrowest (35) at z = 160.
/// `segments` points per ring and `rings` rings per tube set the density
/// (2 * segments * (rings + 1) points).
struct SyntheticFoot {
    static constexpr double kLegX = 80.0;
    static constexpr double kNarrowestLegZ = 160.0;

    static double legRadius(double z) { return 35.0 + 0.002 * (z - kNarrowestLegZ) * (z - kNarrowestLegZ); }

    static vtkSmartPointer<vtkPolyData> build(int segments = 96, int rings = 100)
    {
        vtkNew<vtkPoints> points;
        points->SetDataTypeToDouble();
        vtkNew<vtkCellArray> polys;
        const auto tube = [&](const std::function<void(double t, double a, double p[3])>& place) {
            const vtkIdType base = points->GetNumberOfPoints();
            for (int r = 0; r <= rings; ++r)
                for (int s = 0; s < segments; ++s) {
                    double p[3];
                    place(double(r) / rings, 2.0 * M_PI * s / segments, p);
                    points->InsertNextPoint(p);
                }
            for (int r = 0; r < rings; ++r)
                for (int s = 0; s < segments; ++s) {
                    const vtkIdType a = base + r * segments + s, b = base + r * segments + (s + 1) % segments;
                    const vtkIdType t1[3] = {a, b, b + segments}, t2[3] = {a, b + segments, a + segments};
                    polys->InsertNextCell(3, t1);
                    polys->InsertNextCell(3, t2);
                }
        };
        tube([](double t, double a, double p[3]) {
            p[0] = 250.0 * t;
            p[1] = 45.0 * std::cos(a);
            p[2] = 30.0 + 30.0 * std::sin(a);
        });
        tube([](double t, double a, double p[3]) {
            const double z = 60.0 + 240.0 * t;
            p[0] = kLegX + legRadius(z) * std::cos(a);
            p[1] = legRadius(z) * std::sin(a);
            p[2] = z;
        });
        auto out = vtkSmartPointer<vtkPolyData>::New();
        out->SetPoints(points);
        out->SetPolys(polys);
        return out;
    }
};

} // namespace testsupport
