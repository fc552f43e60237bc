#pragma once

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

/// What real surface scans have and synthetic fixtures lack, applied to a
/// fixture's points: scanner noise, the pose the scanner hands the scan over
/// in, and a stray vertex. Deterministic for a given seed, so a failure
/// repeats. Millimetres; points as x, y, z triples.
namespace testsupport::realscan {

/// Rigid pose: a turn of `angleDeg` about `axis` (through the origin, need
/// not be unit length) and then a shift.
struct ScannerPose {
    std::array<double, 3> axis {1.0, 1.0, 0.2};
    double angleDeg = 35.0;
    std::array<double, 3> shift {120.0, -40.0, 300.0};

    std::array<double, 3> apply(const std::array<double, 3>& p) const
    {
        const double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        const double k[3] = {axis[0] / len, axis[1] / len, axis[2] / len};
        const double a = angleDeg * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
        const double kp = k[0] * p[0] + k[1] * p[1] + k[2] * p[2];
        const double kxp[3]
            = {k[1] * p[2] - k[2] * p[1], k[2] * p[0] - k[0] * p[2], k[0] * p[1] - k[1] * p[0]};
        std::array<double, 3> out {};
        for (int i = 0; i < 3; ++i)
            out[i] = p[i] * c + kxp[i] * s + k[i] * kp * (1.0 - c) + shift[i];
        return out;
    }
};

/// Moves every point by a normal deviate of `sigmaMm` per axis.
inline void addNoise(std::vector<double>& xyz, double sigmaMm, unsigned seed = 7)
{
    std::mt19937 generator(seed);
    std::normal_distribution<double> deviate(0.0, sigmaMm);
    for (double& v : xyz)
        v += deviate(generator);
}

inline void applyPose(std::vector<double>& xyz, const ScannerPose& pose)
{
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) {
        const auto q = pose.apply({xyz[i], xyz[i + 1], xyz[i + 2]});
        xyz[i] = q[0];
        xyz[i + 1] = q[1];
        xyz[i + 2] = q[2];
    }
}

/// Appends a vertex no triangle uses, `offsetMm` beyond the first point along
/// x: the lone point a scanner leaves in the air. Returns its id.
inline int addStrayVertex(std::vector<double>& xyz, double offsetMm = 400.0)
{
    xyz.insert(xyz.end(), {xyz[0] + offsetMm, xyz[1], xyz[2]});
    return int(xyz.size() / 3) - 1;
}

/// The same three steps on a polydata's points, in place (double points).
inline void makeScanLike(vtkPolyData* mesh, double sigmaMm, const ScannerPose& pose, bool strayVertex)
{
    std::vector<double> xyz(std::size_t(3 * mesh->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        mesh->GetPoint(i, &xyz[std::size_t(3 * i)]);
    addNoise(xyz, sigmaMm);
    applyPose(xyz, pose);
    if (strayVertex)
        addStrayVertex(xyz);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (std::size_t i = 0; i < xyz.size(); i += 3)
        points->InsertNextPoint(xyz[i], xyz[i + 1], xyz[i + 2]);
    mesh->SetPoints(points);
}

/// The triangles of a closed-ended tube of points numbered from its pole
/// (point 0), then `rings` rings of `segments` points each: a fan round the
/// pole, then two triangles per segment between each ring and the next,
/// facing outward when the rings run counter-clockwise about the axis.
inline void appendRingTriangles(int segments, int rings, vtkCellArray* polys)
{
    for (int s = 0; s < segments; ++s) {
        const vtkIdType fan[3] = {0, 1 + (s + 1) % segments, 1 + s};
        polys->InsertNextCell(3, fan);
    }
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const vtkIdType a = 1 + (r - 1) * segments + s, b = 1 + (r - 1) * segments + (s + 1) % segments;
            const vtkIdType t1[3] = {a, b, b + segments}, t2[3] = {a, b + segments, a + segments};
            polys->InsertNextCell(3, t1);
            polys->InsertNextCell(3, t2);
        }
}

/// A transtibial residual limb as a scanner gives it, before the pose: a
/// closed hemispherical distal end of radius 50 mm (z from -50 to 0), then a
/// cylinder of radius 50 up to the open rim cut obliquely at
/// z = 250 + 30·cos θ (highest at the front, +x). `segments` points per ring;
/// `rings` rings on the cylinder, 25 on the end. Triangles face outward.
inline vtkSmartPointer<vtkPolyData> residualLimb(int segments = 160, int rings = 120)
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr int kEndRings = 25;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    points->InsertNextPoint(0.0, 0.0, -50.0);
    for (int r = 1; r <= kEndRings + rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const double t = 2.0 * kPi * s / segments;
            double radius = 50.0, z = (250.0 + 30.0 * std::cos(t)) * double(r - kEndRings) / rings;
            if (r <= kEndRings) {
                const double phi = 0.5 * kPi * r / kEndRings;
                radius = 50.0 * std::sin(phi);
                z = -50.0 * std::cos(phi);
            }
            points->InsertNextPoint(radius * std::cos(t), radius * std::sin(t), z);
        }
    appendRingTriangles(segments, kEndRings + rings, polys);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

} // namespace testsupport::realscan
