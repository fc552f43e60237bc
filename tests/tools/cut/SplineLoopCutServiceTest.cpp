#include "tools/cut/SplineLoopCutService.h"
#include "support/MeshFactory.h"
#include "tools/cut/CutTestShapes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::MeshFactory;

/// Number of connected pieces of `mesh` (cells joined through shared points).
int regionCount(vtkPolyData* mesh)
{
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputData(mesh);
    connectivity->SetExtractionModeToAllRegions();
    connectivity->Update();
    return connectivity->GetNumberOfExtractedRegions();
}

double area(vtkPolyData* mesh)
{
    double total = 0.0;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        for (vtkIdType k = 2; k < ids->GetNumberOfIds(); ++k) {
            double a[3], b[3], p[3];
            mesh->GetPoint(ids->GetId(0), a);
            mesh->GetPoint(ids->GetId(k - 1), b);
            mesh->GetPoint(ids->GetId(k), p);
            const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double v[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
            total += 0.5 * std::hypot(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]);
        }
    }
    return total;
}

TEST(SplineLoopCutServiceTest, ClosedLoopCracksATubeIntoTwoSides)
{
    auto tube = MeshFactory::openCylinder(50.0, 300.0, 64, 60);
    std::vector<int> progress;
    auto result = SplineLoopCutService::cut(
        tube, cuttest::circleCurve(0, 0, 152.5, 55.0, 200, true), [&](int p) { progress.push_back(p); }, 0.0);
    ASSERT_TRUE(result);
    EXPECT_EQ(progress, (std::vector<int> {2, 8, 18, 25, 32, 45, 62, 76, 85, 92}));
    EXPECT_EQ(regionCount(result), 2);
    // The clipped band cells replace the crossed ones: the surface is kept whole.
    EXPECT_NEAR(area(result), area(tube), 1e-6 * area(tube));
    // Connectivity runs through shared points, so two regions also mean that
    // every point on the cut exists once per side.
    EXPECT_GT(result->GetNumberOfPoints(), tube->GetNumberOfPoints());
}

TEST(SplineLoopCutServiceTest, ClosedLoopCutsADiscOutOfASheet)
{
    auto sheet = MeshFactory::flatGrid(60, 60, 1.0);
    auto result = SplineLoopCutService::cut(sheet, cuttest::circleCurve(30.3, 29.7, 0, 12, 120, true), {}, 0.0);
    ASSERT_TRUE(result);
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputData(result);
    connectivity->SetExtractionModeToClosestPointRegion();
    connectivity->SetClosestPoint(30, 30, 0);
    connectivity->Update();
    EXPECT_EQ(regionCount(result), 2);
    // The disc keeps about the area of a circle of radius 12.
    EXPECT_NEAR(area(connectivity->GetOutput()), M_PI * 144.0, 1.5); // clipped linearly per cell along a 120-gon
}

/// A closed curve on the ellipsoid head's upper half: (x, y) from `planar` at
/// `count` steps of t over a full turn, lifted onto the surface, first point repeated.
template <typename Planar> vtkSmartPointer<vtkPolyData> loopOnTheCrown(Planar planar, int count = 240)
{
    std::vector<std::array<double, 3>> points;
    for (int i = 0; i <= count; ++i) {
        const double t = 2.0 * M_PI * (i % count) / count;
        const auto [x, y] = planar(t);
        const double rest = 1.0 - (x / 75.0) * (x / 75.0) - (y / 90.0) * (y / 90.0);
        points.push_back({x, y, 70.0 * std::sqrt(std::max(0.0, rest))});
    }
    return cuttest::curveThrough(points);
}

// A loop with no inside (a figure-eight, one closed from two points) is refused before the
// head is cut, as the cut sees the loop draped across the surface; loops with an inside cut,
// a long narrow one over the crown among them. The head is scan-like: noisy.
TEST(SplineLoopCutServiceTest, OnlyLoopsWithAnInsideCutTheHead)
{
    MeshFactory::EllipsoidParams params;
    params.targetTriangles = 8000;
    params.noiseMm = 0.4;
    const auto head = MeshFactory::ellipsoidHead(params);
    const struct {
        const char* name;
        vtkSmartPointer<vtkPolyData> loop;
        bool cuts;
    } cases[] = {
        {"circle on the crown", loopOnTheCrown([](double t) {
             return std::pair {30 * std::cos(t), 30 * std::sin(t)};
         }),
            true},
        {"long narrow loop from brow to back", loopOnTheCrown([](double t) {
             return std::pair {12 * std::cos(t), 80 * std::sin(t)};
         }),
            true},
        {"figure-eight", loopOnTheCrown([](double t) {
             return std::pair {40 * std::sin(t), 25 * std::sin(2 * t)};
         }),
            false},
        {"long figure-eight from brow to back", loopOnTheCrown([](double t) {
             return std::pair {15 * std::sin(2 * t), 80 * std::sin(t)};
         }),
            false},
        {"closed from two points (A, B, A)", loopOnTheCrown([](double t) {
             return std::pair {40 * std::cos(t), 0.0};
         }),
            false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vtkSmartPointer<vtkPolyData> result = SplineLoopCutService::cut(head, c.loop, {}, 0.0);
        EXPECT_EQ(static_cast<bool>(result), c.cuts);
        if (result)
            EXPECT_EQ(regionCount(result), 2);
    }
}

TEST(SplineLoopCutServiceTest, OpenLineFromBorderToBorderCutsAKerf)
{
    auto sheet = MeshFactory::flatGrid(60, 40, 1.0);
    auto line = cuttest::straightCurve({30.3, 0.5, 0}, {30.3, 39.5, 0}, 60);
    auto result = SplineLoopCutService::cut(sheet, line, {}, 4.0);
    ASSERT_TRUE(result);
    EXPECT_EQ(regionCount(result), 2);
    // The 4 mm gap along the whole 40 mm height is gone; no point lies in it.
    EXPECT_NEAR(area(result), 60.0 * 40.0 - 4.0 * 40.0, 1.0);
    for (vtkIdType i = 0; i < result->GetNumberOfPoints(); ++i)
        EXPECT_GE(std::abs(result->GetPoint(i)[0] - 30.3), 2.0 - 1e-3);

    // Width 0 (a crop along an open line): a hair-line of 2 x 1e-3 x diagonal
    // and the points of the removed cells stay.
    auto hairline = SplineLoopCutService::cut(sheet, line, {}, 0.0);
    ASSERT_TRUE(hairline);
    EXPECT_GE(hairline->GetNumberOfPoints(), sheet->GetNumberOfPoints());
    const double diagonal = std::hypot(60.0, 40.0);
    EXPECT_NEAR(area(hairline), 60.0 * 40.0 - 2e-3 * diagonal * 40.0, 0.05);
}

TEST(SplineLoopCutServiceTest, BadInputGivesNullWithoutProgress)
{
    auto sheet = MeshFactory::flatGrid(10, 10, 1.0);
    std::vector<int> progress;
    auto record = [&](int p) { progress.push_back(p); };
    EXPECT_FALSE(SplineLoopCutService::cut(sheet, cuttest::curveThrough({{1, 1, 0}, {5, 5, 0}}), record, 0));
    EXPECT_FALSE(SplineLoopCutService::cut(nullptr, cuttest::circleCurve(5, 5, 0, 2, 20, true), record, 0));
    EXPECT_TRUE(progress.empty());
    const double seed[3] = {5, 5, 0};
    EXPECT_TRUE(SplineLoopCutService::partitionBySeed(sheet, nullptr, seed).seedSide.empty());
}

TEST(SplineLoopCutServiceTest, PartitionBySeedSplitsAroundTheBand)
{
    auto sheet = MeshFactory::flatGrid(40, 40, 1.0);
    auto loop = cuttest::circleCurve(20.2, 19.8, 0, 8, 80, true);
    const double inside[3] = {20, 20, 0};
    const auto partition = SplineLoopCutService::partitionBySeed(sheet, loop, inside);
    ASSERT_FALSE(partition.seedSide.empty());
    const std::set<vtkIdType> seedSide(partition.seedSide.begin(), partition.seedSide.end());
    const std::set<vtkIdType> otherSide(partition.otherSide.begin(), partition.otherSide.end());
    EXPECT_TRUE(std::is_sorted(partition.seedSide.begin(), partition.seedSide.end()));
    EXPECT_LT(seedSide.size() + otherSide.size(), static_cast<std::size_t>(sheet->GetNumberOfCells()));
    for (vtkIdType c : partition.seedSide) {
        double b[6];
        sheet->GetCell(c)->GetBounds(b);
        EXPECT_LE(std::hypot(0.5 * (b[0] + b[1]) - 20.2, 0.5 * (b[2] + b[3]) - 19.8), 8.0) << c;
        EXPECT_EQ(otherSide.count(c), 0u);
    }
    EXPECT_EQ(SplineLoopCutService::seedSideCells(sheet, loop, inside), partition.seedSide);
}

/// Names of the files in `dir` that end with `suffix`.
std::vector<std::string> filesEndingWith(const std::string& dir, const std::string& suffix)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(name);
    }
    return names;
}

TEST(SplineLoopCutServiceTest, DumpsAreWrittenOnlyWhenAsked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString();
    auto sheet = MeshFactory::flatGrid(20, 20, 1.0);
    ::setenv("CRACK_DUMP_IN", path.c_str(), 1);
    auto result = SplineLoopCutService::cut(sheet, cuttest::circleCurve(10, 10, 0, 4, 40, true), {}, 0.0);
    ::unsetenv("CRACK_DUMP_IN");
    EXPECT_TRUE(result);
    EXPECT_TRUE(std::filesystem::exists(path + "/crop_in_mesh.vtp"));
    EXPECT_TRUE(std::filesystem::exists(path + "/crop_in_spline.vtp"));

    // An open cut numbers its band and ribbon dumps.
    QTemporaryDir openDir;
    const std::string openPath = openDir.path().toStdString();
    ::setenv("CRACK_DUMP_OPEN", openPath.c_str(), 1);
    auto kerf = SplineLoopCutService::cut(sheet, cuttest::straightCurve({3, 10.2, 0}, {17, 10.2, 0}, 15), {}, 2.0);
    ::unsetenv("CRACK_DUMP_OPEN");
    EXPECT_TRUE(kerf);
    EXPECT_EQ(filesEndingWith(openPath, "_band.vtp").size(), 1u);
    EXPECT_EQ(filesEndingWith(openPath, "_open_ribbon.vtp").size(), 1u);
    EXPECT_EQ(filesEndingWith(openPath, "_open_mesh_f.vtp").size(), 1u);

    // Unset: nothing more is written.
    SplineLoopCutService::cut(sheet, cuttest::straightCurve({3, 10.2, 0}, {17, 10.2, 0}, 15), {}, 2.0);
    EXPECT_EQ(filesEndingWith(openPath, ".vtp").size(), 3u);
}

} // namespace
