#pragma once

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace testsupport {

/// A standing torso in the aligned torso frame, millimetres: +x to the
/// patient's right, +y anterior, +z up, the ASIS midpoint height at z = 0.
/// An open tube of rings from z = -200 (upper thighs) to 500 (neck), each
/// ring an ellipse x = a(z) cos t, y = b(z) sin t whose half axes follow the
/// knots of `halfAxes` (hips widest at the trochanters, waist, chest,
/// shoulders, neck). On the back (y < 0) two known features are carved:
/// - the spine groove: a Gaussian dent of kGrooveDepth (sigma 12 mm) centred
///   on the lateral curve spineX(z), a C curve to the right of amplitude
///   spineAmplitude between S1 (z = kS1Z) and C7 (z = kC7Z), fading out
///   just below S1 and just below C7;
/// - the rib hump: the right back raised posteriorly by up to humpHeight
///   (Gaussian, centred at x = 55 and z = kHumpZ), so the right side of the
///   back is the more posterior one there.
/// Landmarks lie on the surface at known places (landmark()).
struct SyntheticTorso {
    using Point = std::array<double, 3>;

    static constexpr double kPi = 3.14159265358979323846;
    static constexpr double kC7Z = 450.0;
    static constexpr double kS1Z = 10.0;
    static constexpr double kGrooveDepth = 6.0;
    static constexpr double kHumpZ = 260.0;
    static constexpr double kAsisX = 95.0;
    static constexpr double kPubisZ = -70.0;
    static constexpr double kCrestZ = 55.0;
    static constexpr double kTrochanterZ = -90.0;
    static constexpr double kAxillaZ = 360.0;
    static constexpr double kBottomZ = -200.0;
    static constexpr double kTopZ = 500.0;

    double spineAmplitude = 15.0; ///< mm, lateral reach of the C curve (to the right when positive)
    double humpHeight = 10.0; ///< mm, posterior raise of the right back at the hump

    /// Half axes (a lateral, b antero-posterior) at height z, linear between knots.
    static std::array<double, 2> halfAxes(double z)
    {
        static constexpr double knots[][3]
            = {{-200, 140, 95}, {-90, 155, 100}, {0, 140, 95}, {55, 135, 92}, {120, 125, 88}, {280, 140, 100},
                {360, 150, 100}, {420, 185, 80}, {450, 120, 70}, {465, 55, 55}, {500, 55, 55}};
        constexpr int n = sizeof(knots) / sizeof(knots[0]);
        if (z <= knots[0][0])
            return {knots[0][1], knots[0][2]};
        for (int k = 1; k < n; ++k) {
            if (z <= knots[k][0]) {
                const double t = (z - knots[k - 1][0]) / (knots[k][0] - knots[k - 1][0]);
                return {knots[k - 1][1] + t * (knots[k][1] - knots[k - 1][1]),
                    knots[k - 1][2] + t * (knots[k][2] - knots[k - 1][2])};
            }
        }
        return {knots[n - 1][1], knots[n - 1][2]};
    }

    /// The lateral position of the spinous processes at height z (0 outside S1 .. C7).
    double spineX(double z) const
    {
        if (z < kS1Z || z > kC7Z)
            return 0.0;
        return spineAmplitude * std::sin(kPi * (z - kS1Z) / (kC7Z - kS1Z));
    }

    static double grooveDepth(double z)
    {
        if (z < -30.0 || z > 455.0)
            return 0.0;
        if (z < -10.0)
            return kGrooveDepth * (z + 30.0) / 20.0;
        if (z > 440.0)
            return kGrooveDepth * (455.0 - z) / 15.0;
        return kGrooveDepth;
    }

    /// How far the rib hump raises the back posteriorly at (x, z), mm.
    double hump(double x, double z) const
    {
        const double dz = (z - kHumpZ) / 45.0, dx = (x - 55.0) / 22.0;
        return humpHeight * std::exp(-0.5 * dz * dz) * std::exp(-0.5 * dx * dx);
    }

    /// y of the surface at (x, z) on the front (front = true) or the back;
    /// x must lie within the half axis a(z).
    double surfaceY(double x, double z, bool front) const
    {
        const auto [a, b] = halfAxes(z);
        const double u = std::clamp(x / a, -1.0, 1.0);
        const double plain = b * std::sqrt(1.0 - u * u);
        if (front)
            return plain;
        const double g = (x - spineX(z)) / 12.0;
        return -plain + grooveDepth(z) * std::exp(-0.5 * g * g) - hump(x, z);
    }

    /// The surface point of ring angle t (atan2 convention) at height z.
    Point surfacePoint(double t, double z) const
    {
        const auto [a, b] = halfAxes(z);
        const double x = a * std::cos(t), y = b * std::sin(t);
        if (y >= 0.0)
            return {x, y, z};
        return {x, surfaceY(x, z, false), z};
    }

    /// The landmark of index 0-9 (C7, ASIS-L, ASIS-R, pubis, axilla L/R,
    /// crest L/R, trochanter L/R) where a clinician would click it.
    Point landmark(int index) const
    {
        const auto lateral = [](double z, double side) { return Point {side * halfAxes(z)[0], 0.0, z}; };
        switch (index) {
        case 0:
            return {0.0, surfaceY(0.0, kC7Z, false), kC7Z};
        case 1:
            return {-kAsisX, surfaceY(-kAsisX, 0.0, true), 0.0};
        case 2:
            return {kAsisX, surfaceY(kAsisX, 0.0, true), 0.0};
        case 3:
            return {0.0, surfaceY(0.0, kPubisZ, true), kPubisZ};
        case 4:
            return lateral(kAxillaZ, -1.0);
        case 5:
            return lateral(kAxillaZ, 1.0);
        case 6:
            return lateral(kCrestZ, -1.0);
        case 7:
            return lateral(kCrestZ, 1.0);
        case 8:
            return lateral(kTrochanterZ, -1.0);
        default:
            return lateral(kTrochanterZ, 1.0);
        }
    }

    /// The tube with `segments` points per ring and rings every `ringStepMm`;
    /// triangles face outward. The defaults give about 85,000 points.
    vtkSmartPointer<vtkPolyData> build(int segments = 240, double ringStepMm = 2.0) const
    {
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataTypeToDouble();
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        const int rings = static_cast<int>(std::lround((kTopZ - kBottomZ) / ringStepMm)) + 1;
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < segments; ++s) {
                const Point p = surfacePoint(2.0 * kPi * s / segments, kBottomZ + ringStepMm * r);
                points->InsertNextPoint(p.data());
            }
        for (int r = 0; r + 1 < rings; ++r)
            for (int s = 0; s < segments; ++s) {
                const vtkIdType a = r * segments + s, b = r * segments + (s + 1) % segments;
                const vtkIdType t1[3] = {a, b, b + segments}, t2[3] = {a, b + segments, a + segments};
                polys->InsertNextCell(3, t1);
                polys->InsertNextCell(3, t2);
            }
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->SetPoints(points);
        mesh->SetPolys(polys);
        return mesh;
    }
};

} // namespace testsupport
