#include "tools/scoliosis/BraceShellPipeline.h"

#include "tools/volume/VolumeBuilder.h"

#include "support/MeshFactory.h"
#include "support/RealScanTraits.h"
#include "support/SyntheticTorso.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace brace_shell_pipeline_test {

using scoliosis::ShellParams;
using scoliosis::ShellResult;
using testsupport::MeshFactory;

constexpr double kPi = 3.14159265358979323846;

/// A strip of a cylinder of radius 100 about the z axis, from -30 to 30
/// degrees (facing +x), 200 mm tall, with one open rim around it.
vtkSmartPointer<vtkPolyData> arcFacingPlusX(int columns = 30, int rows = 40)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c) {
            const double a = (-30.0 + 60.0 * c / columns) * kPi / 180.0;
            points->InsertNextPoint(100.0 * std::cos(a), 100.0 * std::sin(a), 200.0 * r / rows);
        }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const vtkIdType a = r * (columns + 1) + c, b = a + 1, d = a + columns + 1, e = d + 1;
            const vtkIdType t1[3] = {a, b, e}, t2[3] = {a, e, d};
            polys->InsertNextCell(3, t1);
            polys->InsertNextCell(3, t2);
        }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

double meanRadius(vtkPolyData* mesh)
{
    double sum = 0.0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        sum += std::hypot(mesh->GetPoint(i)[0], mesh->GetPoint(i)[1]);
    return sum / static_cast<double>(mesh->GetNumberOfPoints());
}

/// Largest distance from the z axis of the shell points within [zLo, zHi].
double outerRadiusBetween(vtkPolyData* mesh, double zLo, double zHi)
{
    double r = 0.0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double* p = mesh->GetPoint(i);
        if (p[2] >= zLo && p[2] <= zHi)
            r = std::max(r, std::hypot(p[0], p[1]));
    }
    return r;
}

TEST(BraceShellPipelineTest, OpenCylinderBecomesAClosedShellInFiveStages)
{
    auto tube = MeshFactory::openCylinder(50.0, 200.0, 96, 80);
    const auto mtime = tube->GetMTime();
    std::vector<std::pair<int, std::string>> reports;
    ShellParams params;
    params.wall = 4.0;
    params.edgeWall = 4.0;
    const ShellResult r = scoliosis::runShellPipeline(
        tube, params, [&](int percent, const std::string& key) { reports.emplace_back(percent, key); });
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_TRUE(r.shell);
    EXPECT_TRUE(r.watertight);
    EXPECT_EQ(scoliosis::countBoundaryEdges(r.shell), 0);
    EXPECT_EQ(r.boundaryLoops, 2);
    EXPECT_EQ(r.inputTriangles, tube->GetNumberOfCells());
    EXPECT_EQ(r.shellTriangles, r.shell->GetNumberOfCells());
    // The wall went outwards by its thickness (the rim strip's smoothing moves it a little).
    EXPECT_NEAR(outerRadiusBetween(r.shell, 80.0, 120.0), 54.0, 0.3);
    EXPECT_EQ(reports,
        (std::vector<std::pair<int, std::string>> {{10, "scs_shell_stage_cleanup"},
            {35, "scs_shell_stage_densify"}, {65, "scs_shell_stage_offset"}, {90, "scs_shell_stage_rim"},
            {100, "scs_shell_stage_validate"}}));
    EXPECT_EQ(tube->GetMTime(), mtime);
}

TEST(BraceShellPipelineTest, WallThinsTowardsTheRims)
{
    auto tube = MeshFactory::openCylinder(50.0, 200.0, 96, 100);
    ShellParams params;
    params.wall = 4.0;
    params.edgeWall = 1.5;
    params.edgeFalloff = 40.0;
    const ShellResult r = scoliosis::runShellPipeline(tube, params);
    ASSERT_TRUE(r.shell) << r.error;
    EXPECT_TRUE(r.watertight);
    const double middle = outerRadiusBetween(r.shell, 90.0, 110.0) - 50.0;
    const double nearRim = outerRadiusBetween(r.shell, 6.0, 10.0) - 50.0;
    EXPECT_NEAR(middle, 4.0, 0.3);
    // 6-10 mm from the rim the smoothstep is at most 0.2 of the way: about 1.8 mm.
    EXPECT_LT(nearRim, 2.5);
    EXPECT_GT(nearRim, 1.2);
    // The shell states where it eases: it passes its own check, which the
    // same shell judged at the middle's minimum everywhere fails at a rim.
    const mesh::ProductMeshCheckParams own = scoliosis::braceProductCheck(params.wall, r.shell);
    EXPECT_EQ(own.thinnerTowardsRims.minThicknessMm, 1.5 - scoliosis::kBraceWallToleranceMm);
    const mesh::ProductMeshCheckResult judged = mesh::checkProductMesh(r.shell, own);
    EXPECT_TRUE(judged.passed) << judged.detail;
    mesh::ProductMeshCheckParams unstated = own;
    unstated.thinnerTowardsRims = {};
    const mesh::ProductMeshCheckResult refused = mesh::checkProductMesh(r.shell, unstated);
    ASSERT_EQ(refused.failedRule, mesh::ProductRule::TooThin) << refused.detail;
    EXPECT_TRUE(refused.place[2] < 40.0 || refused.place[2] > 160.0) << "not beside a rim: " << refused.detail;

    // An edge wall within 0.001 of the wall, or no falloff, is a constant wall.
    for (auto [edgeWall, falloff] : {std::pair {3.9995, 40.0}, std::pair {1.5, 0.0}}) {
        params.edgeWall = edgeWall;
        params.edgeFalloff = falloff;
        const ShellResult constant = scoliosis::runShellPipeline(tube, params);
        ASSERT_TRUE(constant.shell) << constant.error;
        EXPECT_NEAR(outerRadiusBetween(constant.shell, 6.0, 10.0) - 50.0, 4.0, 0.3);
        EXPECT_TRUE(mesh::statedThinnerTowardsRims(constant.shell).rimPoints.empty());
        const mesh::ProductMeshCheckResult whole
            = mesh::checkProductMesh(constant.shell, scoliosis::braceProductCheck(params.wall, constant.shell));
        EXPECT_TRUE(whole.passed) << whole.detail;
    }
}

TEST(BraceShellPipelineTest, AnOffsetThatWentInwardsIsRebuiltOutwards)
{
    auto arc = arcFacingPlusX();
    // The builder's own orientation turns this strip's faces towards the axis.
    volume::pipeline::VolumeBuildInput plain;
    plain.surface = arc;
    plain.thickness = 4.0;
    const auto inward = volume::pipeline::VolumeBuilder::build(plain);
    ASSERT_TRUE(inward.outer);
    ASSERT_LT(meanRadius(inward.outer), meanRadius(inward.inner));

    const ShellResult r = scoliosis::runShellPipeline(arc, ShellParams {});
    ASSERT_TRUE(r.shell) << r.error;
    EXPECT_TRUE(r.watertight);
    EXPECT_EQ(r.boundaryLoops, 1);
    double b[6];
    r.shell->GetBounds(b);
    EXPECT_NEAR(b[1], 104.0, 0.5); // outside radius 100, never inside it
    EXPECT_GT(outerRadiusBetween(r.shell, 90.0, 110.0), 103.5);
}

TEST(BraceShellPipelineTest, CoarseSurfacesAreDensifiedWithinTheBudget)
{
    ShellParams params;
    params.targetTriangles = 10000; // budget 15,000
    // 94,000 mm² over 10,000 triangles: a target edge of 8.7 mm; edges of 20 mm are coarse.
    auto coarse = MeshFactory::openCylinder(50.0, 300.0, 16, 15);
    const ShellResult dense = scoliosis::runShellPipeline(coarse, params);
    ASSERT_TRUE(dense.shell) << dense.error;
    EXPECT_GT(dense.densifiedTriangles, 4 * dense.inputTriangles);
    EXPECT_LT(dense.densifiedTriangles, 15000);
    // Fine edges are left alone.
    auto fine = MeshFactory::openCylinder(50.0, 300.0, 96, 60);
    const ShellResult kept = scoliosis::runShellPipeline(fine, params);
    ASSERT_TRUE(kept.shell) << kept.error;
    EXPECT_EQ(kept.densifiedTriangles, kept.inputTriangles);
}

TEST(BraceShellPipelineTest, ScanLikeTorsoStripGivesAShell)
{
    // Noise, a scanner pose and a stray vertex: the stray point is dropped by
    // cleaning and the pose moves the axis off the origin.
    auto tube = MeshFactory::openCylinder(120.0, 250.0, 120, 60);
    testsupport::realscan::ScannerPose pose;
    pose.angleDeg = 8.0;
    pose.axis = {1.0, 0.3, 0.0};
    pose.shift = {30.0, -20.0, 900.0};
    testsupport::realscan::makeScanLike(tube, 0.2, pose, true);
    const ShellResult r = scoliosis::runShellPipeline(tube, ShellParams {});
    ASSERT_TRUE(r.shell) << r.error;
    EXPECT_TRUE(r.watertight);
    EXPECT_EQ(r.boundaryLoops, 2);
}

TEST(BraceShellPipelineTest, TorsoShellMetricsAgreeWithItsSurface)
{
    // The synthetic torso's 170k triangles are fine against a 100k target: no densification.
    auto torso = testsupport::SyntheticTorso().build();
    ShellParams params;
    params.wall = 4.0;
    params.edgeWall = 2.5;
    params.edgeFalloff = 25.0;
    params.targetTriangles = 100000;
    const ShellResult r = scoliosis::runShellPipeline(torso, params);
    ASSERT_TRUE(r.shell) << r.error;
    EXPECT_TRUE(r.watertight);
    EXPECT_EQ(r.boundaryLoops, 2);
    EXPECT_EQ(r.densifiedTriangles, r.inputTriangles);
    const auto metrics = scoliosis::computeBraceMetrics(r.shell, params.wall, 0.9);
    EXPECT_TRUE(metrics.watertight);
    // One side of a 4 mm wall about a torso of radius 90-185 mm is within 4 %
    // of the surface; its weight within 6 % of area x wall x density (the rims are thinner).
    const double areaCm2 = scoliosis::polygonSurfaceArea(torso) * 0.01;
    EXPECT_NEAR(metrics.areaCm2, areaCm2, 0.04 * areaCm2);
    EXPECT_NEAR(metrics.weightG, areaCm2 * 0.4 * 0.9, 0.06 * areaCm2 * 0.4 * 0.9);
    EXPECT_NEAR(metrics.heightMm, 700.0, 3.0);
    EXPECT_GT(metrics.maxGirthMm, scoliosis::maxGirth(torso, 24, 180));
}

TEST(BraceShellPipelineTest, CancelAtEveryStageGivesIptalAndNoShell)
{
    auto tube = MeshFactory::openCylinder(50.0, 200.0, 64, 40);
    for (int stage : {10, 35, 65, 90}) {
        std::atomic<bool> cancel {false};
        const ShellResult r = scoliosis::runShellPipeline(
            tube, ShellParams {},
            [&](int percent, const std::string&) {
                if (percent == stage)
                    cancel = true;
            },
            &cancel);
        EXPECT_EQ(r.error, "iptal") << "stage " << stage;
        EXPECT_FALSE(r.shell) << "stage " << stage;
        EXPECT_EQ(r.inputTriangles, tube->GetNumberOfCells());
    }
    // Set before the start: stopped after the cleanup.
    std::atomic<bool> cancel {true};
    int last = 0;
    const ShellResult r = scoliosis::runShellPipeline(
        tube, ShellParams {}, [&](int percent, const std::string&) { last = percent; }, &cancel);
    EXPECT_EQ(r.error, "iptal");
    EXPECT_EQ(last, 10);
}

TEST(BraceShellPipelineTest, RefusesEmptyAndUnusableSurfaces)
{
    EXPECT_EQ(scoliosis::runShellPipeline(nullptr, {}).error, "scs_shell_err_empty");
    EXPECT_EQ(
        scoliosis::runShellPipeline(vtkSmartPointer<vtkPolyData>::New(), {}).error, "scs_shell_err_empty");

    auto lines = vtkSmartPointer<vtkPolyData>::New();
    auto pts = vtkSmartPointer<vtkPoints>::New();
    pts->InsertNextPoint(0, 0, 0);
    pts->InsertNextPoint(1, 0, 0);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ids[2] = {0, 1};
    cells->InsertNextCell(2, ids);
    lines->SetPoints(pts);
    lines->SetLines(cells);
    const ShellResult noTriangles = scoliosis::runShellPipeline(lines, {});
    EXPECT_EQ(noTriangles.error, "scs_shell_err_no_triangles");
    EXPECT_EQ(noTriangles.inputTriangles, 0);

    auto broken = MeshFactory::openCylinder(50.0, 200.0, 32, 10);
    broken->GetPoints()->SetPoint(3, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);
    const ShellResult refused = scoliosis::runShellPipeline(broken, {});
    EXPECT_EQ(refused.error, "scs_scan_not_usable");
    EXPECT_FALSE(refused.shell);
}

} // namespace brace_shell_pipeline_test
