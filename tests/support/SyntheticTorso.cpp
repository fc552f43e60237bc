/*
 * Computes the torso surface in closed form and samples it into a mesh. The ellipse from halfAxes
 * is the base; surfaceY adds the groove and the hump to it, on the back only. Mesh points and
 * landmarks come from these same formulas, so they agree. build stores its points ring by ring,
 * the order ringTube needs to find neighbours by index.
 */
#include "SyntheticTorso.h"

namespace testsupport {

std::array<double, 2> SyntheticTorso::halfAxes(double z)
{
    // Each knot is {z, a, b}. z must rise strictly: the search takes the first knot at or above z
    // and divides by the gap to the one before.
    static constexpr double knots[][3]
        = {{-200, 140, 95}, {-90, 155, 100}, {0, 140, 95}, {55, 135, 92}, {120, 125, 88}, {280, 140, 100},
            {360, 150, 100}, {420, 185, 80}, {450, 120, 70}, {465, 55, 55}, {500, 55, 55}};
    constexpr int n = sizeof(knots) / sizeof(knots[0]);
    if (z <= knots[0][0])
        return {knots[0][1], knots[0][2]};
    for (int k = 1; k < n; ++k) {
        if (z <= knots[k][0]) {
            // At z = 27.5, between the knots 0 and 55, t = 0.5 gives a = 137.5 and b = 93.5.
            const double t = (z - knots[k - 1][0]) / (knots[k][0] - knots[k - 1][0]);
            return {knots[k - 1][1] + t * (knots[k][1] - knots[k - 1][1]),
                knots[k - 1][2] + t * (knots[k][2] - knots[k - 1][2])};
        }
    }
    return {knots[n - 1][1], knots[n - 1][2]};
}

double SyntheticTorso::spineX(double z) const
{
    // The sine is zero at both ends, so the curve meets this 0 without a step; it peaks half-way,
    // at z = 230.
    if (z < kS1Z || z > kC7Z)
        return 0.0;
    return spineAmplitude * std::sin(kPi * (z - kS1Z) / (kC7Z - kS1Z));
}

SyntheticTorso::Point SyntheticTorso::spinousPoint(double z) const
{
    const double x = spineX(z);
    return {x, surfaceY(x, z, false), z};
}

double SyntheticTorso::grooveDepth(double z)
{
    if (z < -30.0 || z > 455.0)
        return 0.0;
    // The linear fades avoid a step in the surface: z = -20 gives 3 mm, and 2 mm remain at z =
    // 450.
    if (z < -10.0)
        return kGrooveDepth * (z + 30.0) / 20.0;
    if (z > 440.0)
        return kGrooveDepth * (455.0 - z) / 15.0;
    return kGrooveDepth;
}

double SyntheticTorso::hump(double x, double z) const
{
    const double dz = (z - kHumpZ) / 45.0, dx = (x - 55.0) / 22.0;
    return humpHeight * std::exp(-0.5 * dz * dz) * std::exp(-0.5 * dx * dx);
}

double SyntheticTorso::surfaceY(double x, double z, bool front) const
{
    const auto [a, b] = halfAxes(z);
    // Keeps the square root real if x lies past the half axis.
    const double u = std::clamp(x / a, -1.0, 1.0);
    const double plain = b * std::sqrt(1.0 - u * u);
    if (front)
        return plain;
    const double g = (x - spineX(z)) / 12.0;
    // y is negative on the back, so adding the groove moves the surface inwards and subtracting
    // the hump moves it outwards.
    return -plain + grooveDepth(z) * std::exp(-0.5 * g * g) - hump(x, z);
}

SyntheticTorso::Point SyntheticTorso::surfacePoint(double t, double z) const
{
    const auto [a, b] = halfAxes(z);
    const double x = a * std::cos(t), y = b * std::sin(t);
    if (y >= 0.0)
        return {x, y, z};
    return {x, surfaceY(x, z, false), z};
}

SyntheticTorso::Point SyntheticTorso::landmark(int index) const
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

vtkSmartPointer<vtkPolyData> SyntheticTorso::build(int segments, double ringStepMm) const
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    // The extra ring closes the range: 700 / 2 + 1 = 351 rings, the last at kTopZ. A step that
    // does not divide 700 mm ends elsewhere, 3 mm at z = 499.
    const int rings = static_cast<int>(std::lround((kTopZ - kBottomZ) / ringStepMm)) + 1;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const Point p = surfacePoint(2.0 * kPi * s / segments, kBottomZ + ringStepMm * r);
            points->InsertNextPoint(p.data());
        }
    return ringTube(points, segments);
}

vtkSmartPointer<vtkPolyData> SyntheticTorso::ringTube(vtkPoints* points, int segments)
{
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType rings = points->GetNumberOfPoints() / segments;
    for (vtkIdType r = 0; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // The modulo joins a ring's last point to its first, so no seam point is stored twice.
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

SyntheticTorso::Atr SyntheticTorso::sectionAtr(double thetaDeg, double dMm)
{
    return {thetaDeg, 2.0 * dMm * std::sin(thetaDeg * kPi / 180.0)};
}

double SyntheticTorso::cobbLikeAngle(double amplitudeMm, double spanMm)
{
    // 15 mm over 440 mm gives an end slope of 0.107, a tilt of 6.1 degrees and an angle of 12.2
    // degrees.
    return 2.0 * std::atan(kPi * amplitudeMm / spanMm) * 180.0 / kPi;
}

double SyntheticTorso::spineCobbAngle() const
{
    return cobbLikeAngle(spineAmplitude, kC7Z - kS1Z);
}

} // namespace testsupport
