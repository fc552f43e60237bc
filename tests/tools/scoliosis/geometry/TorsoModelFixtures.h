#pragma once

#include "tools/scoliosis/geometry/BraceShell.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/TorsoFrame.h"

#include "support/RealScanTraits.h"
#include "support/SyntheticTorso.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <string>
#include <vector>

/// Helpers of the scoliosis model tests: the synthetic torso's clicks, point
/// sets, the torso turned or made scan-like, and the torso with its estimate
/// built once per suite.
namespace scoliosis_test {

using scoliosis::LandmarkIndex;
using scoliosis::LandmarkSet;
using scoliosis::TorsoLandmarks;
using scoliosis::Vec3;
using testsupport::SyntheticTorso;

/// C7 and both ASIS of the torso as a clinician clicks them, and the pubis when asked.
inline LandmarkSet clickedLandmarks(const SyntheticTorso& torso, bool pubis = false)
{
    LandmarkSet set;
    set.place(LandmarkIndex::C7, torso.landmark(0));
    set.place(LandmarkIndex::AsisLeft, torso.landmark(1));
    set.place(LandmarkIndex::AsisRight, torso.landmark(2));
    if (pubis)
        set.place(LandmarkIndex::Pubis, torso.landmark(3));
    return set;
}

/// The points as a polydata without faces.
inline vtkSmartPointer<vtkPolyData> pointSet(const std::vector<Vec3>& points)
{
    auto vtkPts = vtkSmartPointer<vtkPoints>::New();
    vtkPts->SetDataTypeToDouble();
    for (const Vec3& p : points)
        vtkPts->InsertNextPoint(p.data());
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(vtkPts);
    return mesh;
}

inline std::vector<double> coordinates(vtkPolyData* mesh)
{
    std::vector<double> xyz(std::size_t(3 * mesh->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        mesh->GetPoint(i, &xyz[std::size_t(3 * i)]);
    return xyz;
}

/// A copy of `mesh` (faces and all) with the points `xyz`; points beyond the
/// mesh's own are appended unused, as a scanner's stray vertices are.
inline vtkSmartPointer<vtkPolyData> withCoordinates(vtkPolyData* mesh, const std::vector<double>& xyz)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(mesh);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3)
        points->InsertNextPoint(xyz[i], xyz[i + 1], xyz[i + 2]);
    out->SetPoints(points);
    return out;
}

inline vtkSmartPointer<vtkPolyData> posed(vtkPolyData* mesh, const testsupport::realscan::ScannerPose& pose)
{
    std::vector<double> xyz = coordinates(mesh);
    testsupport::realscan::applyPose(xyz, pose);
    return withCoordinates(mesh, xyz);
}

inline LandmarkSet posed(const LandmarkSet& set, const testsupport::realscan::ScannerPose& pose)
{
    LandmarkSet out = set;
    for (std::size_t i = 0; i < scoliosis::kLandmarkCount; ++i)
        if (out.placed[i])
            out.point[i] = pose.apply(set.point[i]);
    return out;
}

/// `mesh` with scanner noise of `sigmaMm` on every point, then `pose`, and a
/// stray vertex at `stray` (after the pose) that no face uses.
inline vtkSmartPointer<vtkPolyData> scanLike(
    vtkPolyData* mesh, double sigmaMm, const testsupport::realscan::ScannerPose& pose, const Vec3& stray)
{
    std::vector<double> xyz = coordinates(mesh);
    testsupport::realscan::addNoise(xyz, sigmaMm);
    testsupport::realscan::applyPose(xyz, pose);
    xyz.insert(xyz.end(), stray.begin(), stray.end());
    return withCoordinates(mesh, xyz);
}

/// The pose that leaves a scan where it is.
inline testsupport::realscan::ScannerPose unmoved()
{
    return {{0.0, 0.0, 1.0}, 0.0, {0.0, 0.0, 0.0}};
}

inline void expectNear(const Vec3& actual, const Vec3& expected, double tolerance, const std::string& what)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[std::size_t(k)], expected[std::size_t(k)], tolerance)
            << what << " coordinate " << k;
}

/// A scan run through the model as the workflow runs it: aligned on the
/// three clicks, then the landmark estimate on the aligned scan.
struct AlignedEstimate {
    scoliosis::TorsoFrame frame;
    vtkSmartPointer<vtkPolyData> aligned;
    TorsoLandmarks estimate;
};
inline AlignedEstimate alignAndEstimate(vtkPolyData* scan, const LandmarkSet& clicks)
{
    AlignedEstimate run;
    run.frame = scoliosis::torsoFrame(scan, scoliosis::principalFrame(scan), clicks, 4);
    EXPECT_TRUE(run.frame.valid) << run.frame.error;
    const scoliosis::FrameMatrix matrix = scoliosis::frameToMatrix(run.frame);
    run.aligned = scoliosis::transformPolyData(scan, matrix);
    run.estimate = scoliosis::estimateLandmarks(run.aligned, scoliosis::transformLandmarks(matrix, clicks));
    EXPECT_TRUE(run.estimate.ready);
    return run;
}

/// A suite on the synthetic torso and its landmark estimate, built once.
class EstimatedTorsoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        mesh_ = SyntheticTorso().build();
        estimate_ = scoliosis::estimateLandmarks(mesh_, clickedLandmarks(SyntheticTorso()));
    }
    static void TearDownTestSuite() { mesh_ = nullptr; }

    inline static vtkSmartPointer<vtkPolyData> mesh_;
    inline static TorsoLandmarks estimate_;
    SyntheticTorso torso_;
};

} // namespace scoliosis_test
