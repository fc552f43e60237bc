#include "support/ScoliosisE2ETorso.h"

#include "support/SyntheticTorso.h"

#include <vtkPoints.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace testsupport {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kGrooveSigmaMm = 6.0;
constexpr double kRidgeHeightMm = 12.0;
constexpr double kRidgeHalfWidthMm = 15.0; // tent: 0.8 mm per mm, steeper than any turn used here
constexpr double kColumnStepMm = 2.5; // the spine path's column step

// 1 up to `inner`, 0 from `outer` on, smoothstep between.
double fade(double distance, double inner, double outer)
{
    const double t = std::clamp((outer - distance) / (outer - inner), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Ridges stand on the back between the sacrum and the shoulders.
double ridgeHeight(double z)
{
    return kRidgeHeightMm * std::clamp((z - 20.0) / 30.0, 0.0, 1.0)
        * std::clamp((440.0 - z) / 30.0, 0.0, 1.0);
}

} // namespace

double ScoliosisE2ETorso::levelHeight(int level, double c7z)
{
    const double d = c7z - kS1Z;
    if (level <= 0)
        return c7z;
    if (level <= 12)
        return c7z - 0.62 * d * (level - 0.5) / 12.0;
    if (level <= 17)
        return kS1Z + 0.38 * d * (5.5 - (level - 12)) / 5.0;
    return kS1Z;
}

double ScoliosisE2ETorso::bumpCentre() const
{
    return 0.5 * (levelHeight(upperTiltLevel) + levelHeight(lowerTiltLevel));
}

double ScoliosisE2ETorso::bumpWidth() const
{
    return 2.0 * (levelHeight(upperTiltLevel) - levelHeight(lowerTiltLevel));
}

namespace {
double bumpWeight(double z, double centre, double width)
{
    const double u = (z - centre) / width;
    return std::abs(u) < 0.5 ? 0.5 * (1.0 + std::cos(2.0 * kPi * u)) : 0.0;
}
} // namespace

double ScoliosisE2ETorso::spineX(double z) const
{
    return shiftMm * bumpWeight(z, bumpCentre(), bumpWidth());
}

double ScoliosisE2ETorso::rotationDeg(double z) const
{
    return rotationDeg0 * bumpWeight(z, bumpCentre(), bumpWidth());
}

// The back before its turn. Within 65 mm of the spinous line the torso's
// ellipse is taken about the line, so the back is symmetric about it there;
// by 100 mm it is the plain ellipse again, which meets the front at x = +-a.
double ScoliosisE2ETorso::backY(double x, double z) const
{
    const auto [a, b] = SyntheticTorso::halfAxes(z);
    const double sx = spineX(z);
    const double r = x - sx;
    const double q = x - sx * fade(std::abs(r), 65.0, 100.0);
    const double u = std::clamp(q / a, -1.0, 1.0);
    const double g = r / kGrooveSigmaMm;
    const double tent = std::max(0.0, 1.0 - std::abs(std::abs(r) - ridgeOffsetMm) / kRidgeHalfWidthMm);
    return -b * std::sqrt(1.0 - u * u) + SyntheticTorso::grooveDepth(z) * std::exp(-0.5 * g * g)
        - ridgeHeight(z) * tent;
}

// The back turned about the spinous line: rigidly within 70 mm of it, not
// at all from 100 mm on. A positive turn moves the right side backwards.
std::array<double, 2> ScoliosisE2ETorso::backPoint(double x, double z) const
{
    const double sx = spineX(z);
    const double sy = backY(sx, z);
    const double y = backY(x, z);
    const double angle = -rotationDeg(z) * kPi / 180.0 * fade(std::abs(x - sx), 70.0, 100.0);
    const double c = std::cos(angle), s = std::sin(angle);
    return {sx + c * (x - sx) - s * (y - sy), sy + s * (x - sx) + c * (y - sy)};
}

ScoliosisE2ETorso::Vec3 ScoliosisE2ETorso::spinousPoint(double z) const
{
    const double sx = spineX(z);
    return {sx, backY(sx, z), z};
}

ScoliosisE2ETorso::Vec3 ScoliosisE2ETorso::landmark(int index) const
{
    if (index == 0)
        return spinousPoint(kC7Z);
    const double x = index == 1 ? -kAsisX : kAsisX;
    const auto [a, b] = SyntheticTorso::halfAxes(0.0);
    return {x, b * std::sqrt(1.0 - (x / a) * (x / a)), 0.0};
}

scoliosis::LandmarkSet ScoliosisE2ETorso::clickedLandmarks(bool inScan) const
{
    using scoliosis::LandmarkIndex;
    const auto place = [&](int i) { return inScan ? toScan(landmark(i)) : landmark(i); };
    scoliosis::LandmarkSet set;
    set.place(LandmarkIndex::C7, place(0));
    set.place(LandmarkIndex::AsisLeft, place(1));
    set.place(LandmarkIndex::AsisRight, place(2));
    return set;
}

vtkSmartPointer<vtkPolyData> ScoliosisE2ETorso::aligned() const
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    const double bottom = SyntheticTorso::kBottomZ, top = SyntheticTorso::kTopZ;
    const int rings = static_cast<int>(std::lround((top - bottom) / ringStepMm)) + 1;
    std::vector<double> xs(static_cast<std::size_t>(segments));
    for (int r = 0; r < rings; ++r) {
        const double z = bottom + ringStepMm * r;
        const auto [a, b] = SyntheticTorso::halfAxes(z);
        for (int s = 0; s < segments; ++s)
            xs[std::size_t(s)] = a * std::cos(2.0 * kPi * s / segments);
        // The back vertex nearest each ridge tip moves onto the tip (less
        // than half a vertex spacing), so the tips are sampled exactly.
        for (const double tip : {spineX(z) - ridgeOffsetMm, spineX(z) + ridgeOffsetMm}) {
            int nearest = -1;
            for (int s = segments / 2 + 1; s < segments; ++s)
                if (nearest < 0
                    || std::abs(xs[std::size_t(s)] - tip) < std::abs(xs[std::size_t(nearest)] - tip))
                    nearest = s;
            if (std::abs(tip) < a)
                xs[std::size_t(nearest)] = tip;
        }
        for (int s = 0; s < segments; ++s) {
            const double t = 2.0 * kPi * s / segments;
            if (s == 0 || 2 * s <= segments) {
                points->InsertNextPoint(xs[std::size_t(s)], b * std::sin(t), z);
            } else {
                const auto p = backPoint(xs[std::size_t(s)], z);
                points->InsertNextPoint(p[0], p[1], z);
            }
        }
    }
    return SyntheticTorso::ringTube(points, segments);
}

ScoliosisE2ETorso::Vec3 ScoliosisE2ETorso::toScan(const Vec3& p) const
{
    return pose.apply(p);
}

vtkSmartPointer<vtkPolyData> ScoliosisE2ETorso::scan() const
{
    vtkSmartPointer<vtkPolyData> mesh = aligned();
    vtkPoints* points = mesh->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        Vec3 p;
        points->GetPoint(i, p.data());
        points->SetPoint(i, toScan(p).data());
    }
    return mesh;
}

std::vector<ScoliosisE2ETorso::Vec3> ScoliosisE2ETorso::exactSpineLine(double c7z) const
{
    std::vector<Vec3> line;
    for (int level = 0; level <= 18; ++level)
        line.push_back(spinousPoint(levelHeight(level, c7z)));
    return line;
}

scoliosis::CurveSummary ScoliosisE2ETorso::expectedCurves(double c7z) const
{
    return scoliosis::classifySpineLine(exactSpineLine(c7z));
}

double ScoliosisE2ETorso::continuousCobbDeg() const
{
    return 2.0 * std::atan(kPi * std::abs(shiftMm) / bumpWidth()) * 180.0 / kPi;
}

// The spine path puts each of its rows on a column of a 2.5 mm grid, so a
// path point, and a level point interpolated between two, lies within
// e = 1.25 mm of the groove. The median of three and the two 1/4, 1/2, 1/4
// passes move no point by more than the largest error; the tilt at a level
// is the lean between the smoothed points one level above and below, and the
// two passes weigh the raw points there by (1, 4, 6, 4, 1) / 16 each, so the
// difference of the two weighs them by (1, 4, 5, 0, -5, -4, -1) / 16, whose
// positive part sums to 10/16: the lateral difference is off by at most
// 2 (10/16) e over 2 dz, dz = 0.62 D / 12 being the thoracic level step. The
// Cobb-like angle is the difference of the tilts at its two end levels,
// each off by at most atan(2 (10/16) e / (2 dz)): about 2 degrees each for
// D = 440 mm.
double ScoliosisE2ETorso::cobbBoundDeg(double c7z)
{
    const double dz = 0.62 * (c7z - kS1Z) / 12.0;
    const double lateral = 2.0 * (10.0 / 16.0) * 0.5 * kColumnStepMm;
    return 2.0 * std::atan(lateral / (2.0 * dz)) * 180.0 / kPi;
}

std::vector<double> ScoliosisE2ETorso::sectionHeights(double c7z)
{
    const double d = c7z - kS1Z;
    std::vector<double> heights;
    for (double z = kS1Z + 0.12 * d; z <= c7z - 0.12 * d; z += 15.0)
        heights.push_back(z);
    return heights;
}

ScoliosisE2ETorso::Atr ScoliosisE2ETorso::expectedAtr(double c7z) const
{
    Atr best;
    for (const double z : sectionHeights(c7z)) {
        const double angle = std::abs(rotationDeg(z));
        if (angle > best.angleDeg) {
            best.angleDeg = angle;
            best.z = z;
        }
    }
    best.humpMm = 2.0 * ridgeOffsetMm * std::sin(best.angleDeg * kPi / 180.0);
    best.rightProminent = rotationDeg0 >= 0.0;
    return best;
}

} // namespace testsupport
