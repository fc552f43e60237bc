#pragma once

#include "support/RealScanTraits.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace testsupport::realscan {

/// A transtibial residual limb as a scanner hands it over, with about
/// `triangles` triangles of nearly even size, as a real limb's skin has: a
/// closed hemispherical distal end of radius 50 mm, then a cylinder up to the
/// open rim cut obliquely at z = 250 + 30·cos θ, in the scanner's pose
/// (`pose`), with a stray vertex after the surface's points.
///
/// The scanner's noise, a normal deviate of `noiseMm`, moves each point along
/// the limb's own (smooth) normal, at most 0.45 of its shortest edge: the
/// surface stays a height field over the limb, so it never crosses itself,
/// however fine its triangles (a scan's surface does not cross itself; noise
/// per axis about an edge long does). Deterministic for a given `seed`.
/// Triangles face outward; double points.
inline vtkSmartPointer<vtkPolyData> scannedResidualLimb(
    int triangles, double noiseMm = 0.15, const ScannerPose& pose = {}, unsigned seed = 7)
{
    constexpr double kPi = 3.14159265358979323846, kRadius = 50.0, kLength = 250.0;
    // Two triangles per square of side h over the limb's area.
    const double area = 2.0 * kPi * kRadius * kLength + 2.0 * kPi * kRadius * kRadius;
    const double h = std::sqrt(2.0 * area / std::max(triangles, 1000));
    const int segments = std::max(8, static_cast<int>(std::lround(2.0 * kPi * kRadius / h)));
    const int endRings = std::max(4, static_cast<int>(std::lround(0.5 * kPi * kRadius / h)));
    // A fan, then endRings + rings - 1 bands of two triangles per segment.
    const int rings = std::max(1,
        static_cast<int>(std::lround((double(triangles) / segments - 1.0) / 2.0)) - endRings + 1);

    // Points on the limb with their normals, ring by ring from the pole.
    std::vector<std::array<double, 3>> at, normal;
    at.push_back({0.0, 0.0, -kRadius});
    normal.push_back({0.0, 0.0, -1.0});
    for (int r = 1; r <= endRings + rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const double t = 2.0 * kPi * s / segments, c = std::cos(t), sn = std::sin(t);
            if (r <= endRings) {
                const double phi = 0.5 * kPi * r / endRings;
                at.push_back({kRadius * std::sin(phi) * c, kRadius * std::sin(phi) * sn, -kRadius * std::cos(phi)});
                normal.push_back({std::sin(phi) * c, std::sin(phi) * sn, -std::cos(phi)});
            } else {
                const double z = (kLength + 30.0 * c) * double(r - endRings) / rings;
                at.push_back({kRadius * c, kRadius * sn, z});
                normal.push_back({c, sn, 0.0});
            }
        }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->AllocateEstimate(segments * (2 * (endRings + rings) - 1), 3);
    appendRingTriangles(segments, endRings + rings, polys);

    // The shortest edge at each point, before the noise.
    std::vector<double> shortest(at.size(), std::numeric_limits<double>::max());
    const auto distance = [&](vtkIdType i, vtkIdType j) {
        double d = 0.0;
        for (int k = 0; k < 3; ++k)
            d += (at[std::size_t(i)][k] - at[std::size_t(j)][k]) * (at[std::size_t(i)][k] - at[std::size_t(j)][k]);
        return std::sqrt(d);
    };
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    polys->InitTraversal();
    while (polys->GetNextCell(count, ids))
        for (int k = 0; k < 3; ++k) {
            const double d = distance(ids[k], ids[(k + 1) % 3]);
            for (const vtkIdType id : {ids[k], ids[(k + 1) % 3]})
                shortest[std::size_t(id)] = std::min(shortest[std::size_t(id)], d);
        }
    std::mt19937 generator(seed);
    std::normal_distribution<double> deviate(0.0, std::max(noiseMm, 1e-12));
    std::vector<double> xyz;
    xyz.reserve(3 * at.size() + 3);
    for (std::size_t i = 0; i < at.size(); ++i) {
        const double bound = 0.45 * shortest[i];
        const double along = noiseMm > 0.0 ? std::clamp(deviate(generator), -bound, bound) : 0.0;
        for (int k = 0; k < 3; ++k)
            xyz.push_back(at[i][k] + along * normal[i][k]);
    }
    applyPose(xyz, pose);
    addStrayVertex(xyz);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(vtkIdType(xyz.size() / 3));
    for (std::size_t i = 0; i < xyz.size(); i += 3)
        points->SetPoint(vtkIdType(i / 3), xyz[i], xyz[i + 1], xyz[i + 2]);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

/// scannedResidualLimb with a window cut into its side at mid-shaft, as a
/// scanner that missed a patch of skin hands it over: the triangles whose
/// middle lies within 6 mm of z = 125 and beyond y = 44 (the limb's own
/// frame, before the pose), a window about 48 × 12 mm with square corners.
/// There the limb's rings climb towards its oblique rim, so the window's
/// upper and lower edges step across them: teeth of one triangle and
/// notches of one ring's height. The window is a second rim; the limb keeps
/// its stray vertex. Deterministic for a given `seed`.
inline vtkSmartPointer<vtkPolyData> scannedLimbWithWindow(
    int triangles, double noiseMm = 0.15, const ScannerPose& pose = {}, unsigned seed = 7)
{
    constexpr double kWindowZ = 125.0, kHalfHeight = 6.0, kBeyondY = 44.0;
    const vtkSmartPointer<vtkPolyData> limb
        = scannedResidualLimb(triangles, noiseMm, {.axis = {0.0, 0.0, 1.0}, .angleDeg = 0.0, .shift = {}}, seed);
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    kept->AllocateEstimate(limb->GetNumberOfPolys(), 3);
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    vtkCellArray* polys = limb->GetPolys();
    polys->InitTraversal();
    while (polys->GetNextCell(count, ids)) {
        double middle[3] = {0.0, 0.0, 0.0}, p[3];
        for (vtkIdType k = 0; k < count; ++k) {
            limb->GetPoint(ids[k], p);
            for (int a = 0; a < 3; ++a)
                middle[a] += p[a] / double(count);
        }
        if (!(std::abs(middle[2] - kWindowZ) < kHalfHeight && middle[1] > kBeyondY))
            kept->InsertNextCell(count, ids);
    }
    std::vector<double> xyz(std::size_t(3 * limb->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < limb->GetNumberOfPoints(); ++i)
        limb->GetPoint(i, &xyz[std::size_t(3 * i)]);
    applyPose(xyz, pose);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(limb->GetNumberOfPoints());
    for (vtkIdType i = 0; i < limb->GetNumberOfPoints(); ++i)
        points->SetPoint(i, &xyz[std::size_t(3 * i)]);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(kept);
    return mesh;
}

} // namespace testsupport::realscan
