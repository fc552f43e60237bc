#include "support/StandingBodyScan.h"

#include "support/RealScanTraits.h"
#include "support/SyntheticTorso.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyDataNormals.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <numbers>
#include <vector>

namespace testsupport {

namespace {

constexpr int kArmSegments = 72;
constexpr double kArmRingStepMm = 3.0;

/// Appends one arm (rings going up, a closed hand at the bottom) and the
/// strip joining its top ring to the trunk's shoulder ring.
void appendArm(vtkPoints* points, vtkCellArray* polys, const StandingBodyScan& body, double side,
    vtkIdType shoulderRing, int torsoSegments)
{
    const double cx = side * body.armCentreX();
    const int rings = static_cast<int>(std::lround((body.armTopZ - body.armBottomZ) / kArmRingStepMm)) + 1;
    const vtkIdType first = points->GetNumberOfPoints();
    for (int r = 0; r < rings; ++r) {
        const double z = body.armBottomZ + kArmRingStepMm * r;
        for (int s = 0; s < kArmSegments; ++s) {
            const double t = 2.0 * std::numbers::pi * s / kArmSegments;
            points->InsertNextPoint(cx + body.armRadiusMm * std::cos(t), body.armRadiusMm * std::sin(t), z);
        }
    }
    for (int r = 0; r + 1 < rings; ++r)
        for (int s = 0; s < kArmSegments; ++s) {
            const vtkIdType a = first + r * kArmSegments + s;
            const vtkIdType b = first + r * kArmSegments + (s + 1) % kArmSegments;
            const vtkIdType t1[3] = {a, b, b + kArmSegments}, t2[3] = {a, b + kArmSegments, a + kArmSegments};
            polys->InsertNextCell(3, t1);
            polys->InsertNextCell(3, t2);
        }
    // The hand: a fan to a point below the bottom ring.
    const vtkIdType hand = points->InsertNextPoint(cx, 0.0, body.armBottomZ - body.armRadiusMm * 0.5);
    for (int s = 0; s < kArmSegments; ++s) {
        const vtkIdType fan[3] = {hand, first + (s + 1) % kArmSegments, first + s};
        polys->InsertNextCell(3, fan);
    }
    // The shoulder: the arm's inner top vertices to the trunk's side vertex.
    const vtkIdType top = first + static_cast<vtkIdType>(rings - 1) * kArmSegments;
    const int inner = side > 0.0 ? kArmSegments / 2 : 0; // facing the trunk
    const vtkIdType trunkSide = shoulderRing * torsoSegments + (side > 0.0 ? 0 : torsoSegments / 2);
    for (int k = -3; k < 3; ++k) {
        const vtkIdType a = top + (inner + k + kArmSegments) % kArmSegments;
        const vtkIdType b = top + (inner + k + 1 + kArmSegments) % kArmSegments;
        const vtkIdType strip[3] = {a, b, trunkSide};
        polys->InsertNextCell(3, strip);
    }
}

/// Moves each point of `body` (its coordinates in `xyz`) along its normal by
/// a deviate of `sigmaMm`, at most 0.45 of its shortest edge.
void addNoiseAlongNormals(vtkPolyData* body, std::vector<double>& xyz, double sigmaMm, unsigned seed)
{
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(body);
    normals->SplittingOff();
    normals->ConsistencyOff();
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    normals->Update();
    vtkDataArray* n = normals->GetOutput()->GetPointData()->GetNormals();
    std::vector<double> shortest(xyz.size() / 3, std::numeric_limits<double>::max());
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    vtkCellArray* polys = body->GetPolys();
    for (polys->InitTraversal(); polys->GetNextCell(count, ids);)
        for (vtkIdType k = 0; k < count; ++k) {
            const auto a = static_cast<std::size_t>(ids[k]), b = static_cast<std::size_t>(ids[(k + 1) % count]);
            const double d = std::hypot(xyz[3 * a] - xyz[3 * b], xyz[3 * a + 1] - xyz[3 * b + 1],
                xyz[3 * a + 2] - xyz[3 * b + 2]);
            shortest[a] = std::min(shortest[a], d);
            shortest[b] = std::min(shortest[b], d);
        }
    std::mt19937 generator(seed);
    std::normal_distribution<double> deviate(0.0, sigmaMm);
    for (std::size_t i = 0; i < shortest.size(); ++i) {
        const double bound = shortest[i] < std::numeric_limits<double>::max() ? 0.45 * shortest[i] : 0.0;
        const double along = std::clamp(deviate(generator), -bound, bound);
        const double* normal = n->GetTuple3(static_cast<vtkIdType>(i));
        for (int k = 0; k < 3; ++k)
            xyz[3 * i + static_cast<std::size_t>(k)] += along * normal[k];
    }
}

} // namespace

vtkSmartPointer<vtkPolyData> StandingBodyScan::aligned() const
{
    vtkSmartPointer<vtkPolyData> trunk = torso.aligned();
    if (!arms)
        return trunk;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->DeepCopy(trunk->GetPoints());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->DeepCopy(trunk->GetPolys());
    const auto shoulderRing = static_cast<vtkIdType>(
        std::lround((armTopZ + 20.0 - SyntheticTorso::kBottomZ) / torso.ringStepMm));
    for (const double side : {1.0, -1.0})
        appendArm(points, polys, *this, side, shoulderRing, torso.segments);
    auto body = vtkSmartPointer<vtkPolyData>::New();
    body->SetPoints(points);
    body->SetPolys(polys);
    return body;
}

vtkSmartPointer<vtkPolyData> StandingBodyScan::scan() const
{
    vtkSmartPointer<vtkPolyData> body = aligned();
    std::vector<double> xyz(static_cast<std::size_t>(3 * body->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < body->GetNumberOfPoints(); ++i)
        body->GetPoint(i, &xyz[static_cast<std::size_t>(3 * i)]);
    if (noiseAlongNormals && noiseSigmaMm > 0.0)
        addNoiseAlongNormals(body, xyz, noiseSigmaMm, noiseSeed);
    else
        realscan::addNoise(xyz, noiseSigmaMm, noiseSeed);
    realscan::applyPose(xyz, torso.pose);
    if (strayVertex) {
        const Vec3 stray = torso.toScan({0.0, -600.0, 900.0});
        xyz.insert(xyz.end(), stray.begin(), stray.end());
    }
    const double scale = inMetres ? 0.001 : 1.0;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3)
        points->InsertNextPoint(scale * xyz[i], scale * xyz[i + 1], scale * xyz[i + 2]);
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(points);
    out->SetPolys(body->GetPolys());
    return out;
}

} // namespace testsupport
