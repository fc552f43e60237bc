#include "support/SyntheticHead.h"

#include <vtkCellArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace testsupport {

namespace {

constexpr double kPi = std::numbers::pi;

/// The scanner pose of the head: a turn about z, then a tilt about x, then a
/// shift, as a head sits in front of a hand-held scanner.
constexpr double kPoseYawDeg = 30.0;
constexpr double kPoseTiltDeg = -15.0;
constexpr std::array<double, 3> kPoseShiftMm {35.0, -20.0, 140.0};

} // namespace

SyntheticHead::SyntheticHead(const SyntheticHeadParams& params)
    : params_(params)
{
    build();
}

SyntheticHeadParams SyntheticHead::brachycephalic()
{
    return {.halfWidthMm = 76.0, .halfLengthMm = 78.0, .halfHeightMm = 72.0};
}

SyntheticHeadParams SyntheticHead::plagiocephalic()
{
    return {.halfWidthMm = 70.0, .halfLengthMm = 88.0, .halfHeightMm = 72.0, .skew = 0.12};
}

void SyntheticHead::build()
{
    const double a = params_.halfWidthMm;
    const double b = params_.halfLengthMm;
    const double c = params_.halfHeightMm;
    const double k = params_.skew;

    // Rings of the skull at polar angles theta (0 at the crown), then rings of
    // the neck at the skull's last section. Spacing ~0.9 mm in both directions
    // for the default size; the equator lies half-way between two rings.
    const double skullArc = (params_.neckStartRad - params_.crownGapRad) * 0.5 * (std::max(a, b) + c);
    const double neckArc = params_.neckLengthMm;
    const double quadsPerRingRow = 2.0; // two triangles per quad
    // rings x lon x 2 = target, lon chosen so that quads are near square.
    const double perimeter = kPi * (a + b);
    const double rows
        = std::sqrt(params_.targetTriangles / quadsPerRingRow * (skullArc + neckArc) / perimeter);
    const int lon
        = std::max(16, static_cast<int>(std::lround(params_.targetTriangles / quadsPerRingRow / rows)));
    const double dTheta
        = (params_.neckStartRad - params_.crownGapRad) / (rows * skullArc / (skullArc + neckArc));
    const int aboveEquator
        = std::max(1, static_cast<int>(std::floor((kPi / 2 - params_.crownGapRad) / dTheta - 0.5)));
    const double theta0 = kPi / 2 - (aboveEquator + 0.5) * dTheta;
    const int skullRings = static_cast<int>(std::lround((params_.neckStartRad - theta0) / dTheta)) + 1;
    const double thetaNeck = theta0 + (skullRings - 1) * dTheta;
    const int neckRings = std::max(1, static_cast<int>(std::lround(rows - skullRings + 1)));

    std::vector<double> xyz;
    xyz.reserve(static_cast<std::size_t>((skullRings + neckRings) * lon * 3));
    auto ring = [&](double sigma, double z) {
        for (int j = 0; j < lon; ++j) {
            const double phi = 2.0 * kPi * j / lon;
            const double x = a * sigma * std::cos(phi);
            const double y = b * sigma * std::sin(phi) + k * x;
            xyz.insert(xyz.end(), {x, y, z});
        }
    };
    for (int i = 0; i < skullRings; ++i) {
        const double theta = theta0 + i * dTheta;
        ring(std::sin(theta), params_.centreHeightMm + c * std::cos(theta));
    }
    const double zNeck = params_.centreHeightMm + c * std::cos(thetaNeck);
    for (int i = 1; i <= neckRings; ++i)
        ring(std::sin(thetaNeck), zNeck - params_.neckLengthMm * i / neckRings);
    const int rings = skullRings + neckRings;

    // Counter-clockwise seen from outside: rings run downwards, phi anticlockwise from above.
    std::vector<vtkIdType> conn;
    conn.reserve(static_cast<std::size_t>(rings - 1) * lon * 6);
    auto id = [lon](int i, int j) { return static_cast<vtkIdType>(i * lon + (j % lon)); };
    for (int i = 0; i + 1 < rings; ++i)
        for (int j = 0; j < lon; ++j) {
            conn.insert(conn.end(), {id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            conn.insert(conn.end(), {id(i, j), id(i + 1, j + 1), id(i, j + 1)});
        }

    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(xyz.size() / 3));
    std::copy(xyz.begin(), xyz.end(), static_cast<double*>(points->GetVoidPointer(0)));
    const vtkIdType cells = static_cast<vtkIdType>(conn.size() / 3);
    auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
    offsets->SetNumberOfValues(cells + 1);
    for (vtkIdType i = 0; i <= cells; ++i)
        offsets->SetValue(i, 3 * i);
    auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
    connectivity->SetNumberOfValues(static_cast<vtkIdType>(conn.size()));
    std::copy(conn.begin(), conn.end(), connectivity->GetPointer(0));
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->SetData(offsets, connectivity);
    mesh_ = vtkSmartPointer<vtkPolyData>::New();
    mesh_->SetPoints(points);
    mesh_->SetPolys(polys);
}

std::array<double, 3> SyntheticHead::rightEar() const
{
    const double x = sectionScale(0.0) * params_.halfWidthMm;
    return {x, params_.skew * x, 0.0};
}

std::array<double, 3> SyntheticHead::leftEar() const
{
    const double x = sectionScale(0.0) * params_.halfWidthMm;
    return {-x, -params_.skew * x, 0.0};
}

std::array<double, 3> SyntheticHead::orbitale() const
{
    return {0.0, sectionScale(0.0) * params_.halfLengthMm, 0.0};
}

std::array<double, 3> SyntheticHead::skullNormal(const std::array<double, 3>& p) const
{
    // The skull is the ellipsoid's image under the shear S; normals map by S^-T.
    const double k = params_.skew;
    const double qx = p[0];
    const double qy = p[1] - k * p[0];
    const double gx = qx / (params_.halfWidthMm * params_.halfWidthMm);
    const double gy = qy / (params_.halfLengthMm * params_.halfLengthMm);
    const double gz = (p[2] - params_.centreHeightMm) / (params_.halfHeightMm * params_.halfHeightMm);
    const double n[3] = {gx - k * gy, gy, gz};
    const double length = std::hypot(n[0], n[1], n[2]);
    return {n[0] / length, n[1] / length, n[2] / length};
}

double SyntheticHead::sectionScale(double z) const
{
    const double t = (z - params_.centreHeightMm) / params_.halfHeightMm;
    return std::sqrt(std::max(0.0, 1.0 - t * t));
}

// The section at z is {s·A·(cos t, sin t)} with A = [[a, 0], [k·a, b]]:
// P = A·Aᵀ = [[a², k·a²], [k·a², k²a² + b²]], det P = a²b².
double SyntheticHead::apMm(double z) const
{
    return 2.0 * sectionScale(z) * params_.halfLengthMm;
}

double SyntheticHead::mlMm(double z) const
{
    // Half chord along v through the centre: s / sqrt(vᵀ P⁻¹ v).
    const double a = params_.halfWidthMm;
    const double b = params_.halfLengthMm;
    const double k = params_.skew;
    return 2.0 * sectionScale(z) * a * b / std::sqrt(k * k * a * a + b * b);
}

double SyntheticHead::widthMm(double z, double degrees) const
{
    // Width along w: 2·s·sqrt(wᵀ P w).
    const double a = params_.halfWidthMm;
    const double b = params_.halfLengthMm;
    const double k = params_.skew;
    const double wx = std::cos(degrees * kPi / 180.0);
    const double wy = std::sin(degrees * kPi / 180.0);
    const double q = a * a * wx * wx + 2.0 * k * a * a * wx * wy + (k * k * a * a + b * b) * wy * wy;
    return 2.0 * sectionScale(z) * std::sqrt(q);
}

double SyntheticHead::perimeterMm(double z) const
{
    const double a = params_.halfWidthMm;
    const double b = params_.halfLengthMm;
    const double k = params_.skew;
    constexpr int kNodes = 4096;
    double sum = 0.0;
    for (int i = 0; i < kNodes; ++i) {
        const double t = 2.0 * kPi * i / kNodes;
        const double dx = -a * std::sin(t);
        const double dy = -k * a * std::sin(t) + b * std::cos(t);
        sum += std::hypot(dx, dy);
    }
    return sectionScale(z) * sum * 2.0 * kPi / kNodes;
}

std::array<double, 3> SyntheticHead::toScan(const std::array<double, 3>& p) const
{
    const double yaw = kPoseYawDeg * kPi / 180.0;
    const double tilt = kPoseTiltDeg * kPi / 180.0;
    // Tilt about x, then turn about z, then shift.
    const double y1 = std::cos(tilt) * p[1] - std::sin(tilt) * p[2];
    const double z1 = std::sin(tilt) * p[1] + std::cos(tilt) * p[2];
    const double x2 = std::cos(yaw) * p[0] - std::sin(yaw) * y1;
    const double y2 = std::sin(yaw) * p[0] + std::cos(yaw) * y1;
    return {x2 + kPoseShiftMm[0], y2 + kPoseShiftMm[1], z1 + kPoseShiftMm[2]};
}

vtkSmartPointer<vtkPolyData> SyntheticHead::scan(double unitPerMm) const
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    const vtkIdType n = mesh_->GetNumberOfPoints();
    points->SetNumberOfPoints(n);
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        mesh_->GetPoint(i, p);
        const std::array<double, 3> s = toScan({p[0], p[1], p[2]});
        points->SetPoint(i, s[0] * unitPerMm, s[1] * unitPerMm, s[2] * unitPerMm);
    }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(points);
    out->SetPolys(mesh_->GetPolys());
    return out;
}

} // namespace testsupport
