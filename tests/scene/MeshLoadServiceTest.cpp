#include "scene/MeshLoadService.h"

#include "scene/Lang.h"
#include "support/MeshFactory.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkSelectEnclosedPoints.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <mutex>

using testsupport::MeshFactory;

namespace {

vtkSmartPointer<vtkPolyData> appended(std::initializer_list<vtkPolyData*> parts)
{
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    for (vtkPolyData* p : parts)
        append->AddInputData(p);
    append->Update();
    return append->GetOutput();
}

vtkSmartPointer<vtkPolyData> moved(vtkPolyData* mesh, double dx, double dy, double dz)
{
    auto t = vtkSmartPointer<vtkTransform>::New();
    t->Translate(dx, dy, dz);
    auto f = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    f->SetInputData(mesh);
    f->SetTransform(t);
    f->Update();
    return f->GetOutput();
}

/// A closed cube of 13068 triangles plus a flat fragment of 2 × nx × ny
/// triangles far outside it.
vtkSmartPointer<vtkPolyData> cubeWithFragment(int nx, int ny)
{
    auto cube = MeshFactory::cube(100.0, 33);
    return appended({cube, moved(MeshFactory::flatGrid(nx, ny, 1.0), 300, 0, 0)});
}

/// An outer head surface with a complete inner copy 2 mm inside it that has
/// fewer cells (a typical scanner artefact).
vtkSmartPointer<vtkPolyData> headWithInnerCopy()
{
    auto outer = MeshFactory::ellipsoidHead({.radiusX = 100, .radiusY = 80, .radiusZ = 70, .targetTriangles = 20000});
    auto inner = MeshFactory::ellipsoidHead({.radiusX = 98, .radiusY = 78, .radiusZ = 68, .targetTriangles = 5000});
    return appended({outer, inner});
}

TEST(MeshLoadServiceShellTest, ASingleSurfaceIsOneFullShell)
{
    auto cube = MeshFactory::cube(100.0, 4);
    mesh::MeshLoadService service;
    const mesh::ShellAnalysis a = service.analyzeShells(cube);
    EXPECT_EQ(a.shellCount, 1);
    ASSERT_EQ(a.shells.size(), 1u);
    EXPECT_EQ(a.shells[0].cellCount, cube->GetNumberOfCells());
    EXPECT_DOUBLE_EQ(a.shells[0].cellFraction, 1.0);
    EXPECT_NEAR(a.shells[0].surfaceArea, 6 * 100.0 * 100.0, 1e-6);
    EXPECT_NEAR(a.shells[0].centroid[0], 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(a.largestShellPercent, 100.0);
    EXPECT_DOUBLE_EQ(a.secondaryShellsPercent, 0.0);
    EXPECT_FALSE(a.hasSignificantSecondaryShells);
    EXPECT_FALSE(a.hasEnclosedShells);

    auto copy = service.fixDuplicateShells(cube, mesh::ShellFixStrategy::RemoveEnclosed);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.Get(), cube.Get());
    EXPECT_EQ(copy->GetNumberOfCells(), cube->GetNumberOfCells());
}

TEST(MeshLoadServiceShellTest, AnInnerCopyIsEnclosedAndRemovedByBothStrategies)
{
    auto scan = headWithInnerCopy();
    const vtkIdType cellsBefore = scan->GetNumberOfCells();
    const vtkMTimeType stampBefore = scan->GetMTime();
    mesh::MeshLoadService service;
    const mesh::ShellAnalysis a = service.analyzeShells(scan);
    ASSERT_EQ(a.shells.size(), 2u);
    EXPECT_GT(a.shells[0].cellCount, a.shells[1].cellCount);
    EXPECT_NEAR(a.shells[0].bounds[1], 100.0, 1.0); // the outer one comes first
    EXPECT_FALSE(a.shells[0].insideLargest);
    EXPECT_TRUE(a.shells[1].insideLargest);
    EXPECT_TRUE(a.hasEnclosedShells);
    EXPECT_TRUE(a.hasSignificantSecondaryShells);
    EXPECT_NEAR(a.largestShellPercent + a.secondaryShellsPercent, 100.0, 1e-9);

    for (auto strategy : {mesh::ShellFixStrategy::RemoveEnclosed, mesh::ShellFixStrategy::KeepLargest}) {
        auto fixed = service.fixDuplicateShells(scan, strategy);
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(fixed->GetNumberOfCells(), a.shells[0].cellCount);
        EXPECT_TRUE(service.lastError.empty());
    }
    EXPECT_EQ(scan->GetNumberOfCells(), cellsBefore);
    EXPECT_EQ(scan->GetMTime(), stampBefore);
}

TEST(MeshLoadServiceShellTest, OutsideFragmentsAreNeverEnclosedAndCountFromOnePercent)
{
    const struct {
        int nx, ny;
        bool significant;
    } cases[] = {{3, 11, false}, {6, 11, true}}; // 66 of 13134 cells (0.5 %), 132 of 13200 (exactly 1 %)
    mesh::MeshLoadService service;
    for (const auto& c : cases) {
        auto scan = cubeWithFragment(c.nx, c.ny);
        const mesh::ShellAnalysis a = service.analyzeShells(scan);
        ASSERT_EQ(a.shells.size(), 2u);
        EXPECT_EQ(a.shells[1].cellCount, 2 * c.nx * c.ny);
        EXPECT_EQ(a.hasSignificantSecondaryShells, c.significant) << c.nx * c.ny;
        EXPECT_FALSE(a.hasEnclosedShells);
        EXPECT_FALSE(a.shells[1].insideLargest);

        auto keepAll = service.fixDuplicateShells(scan, mesh::ShellFixStrategy::RemoveEnclosed);
        auto keepLargest = service.fixDuplicateShells(scan, mesh::ShellFixStrategy::KeepLargest);
        ASSERT_NE(keepAll, nullptr);
        ASSERT_NE(keepLargest, nullptr);
        EXPECT_EQ(keepAll->GetNumberOfCells(), scan->GetNumberOfCells());
        EXPECT_EQ(keepLargest->GetNumberOfCells(), 13068);
    }
}

TEST(MeshLoadServiceShellTest, RegionNumbersAndMeasuresMatchTheExtractedShells)
{
    // Several shells discovered in an order unlike their sizes: region
    // numbers must address the same shells in extractShellRegion.
    auto scan = appended({MeshFactory::flatGrid(3, 2, 1.0), headWithInnerCopy(), moved(MeshFactory::cube(10.0, 2), 400, 0, 0)});
    const mesh::ShellAnalysis a = mesh::MeshLoadService().analyzeShells(scan);
    ASSERT_EQ(a.shellCount, 4);
    ASSERT_EQ(a.shells.size(), 4u);
    for (const mesh::ShellInfo& shell : a.shells) {
        SCOPED_TRACE(shell.regionId);
        auto extracted = mesh::MeshLoadService::extractShellRegion(scan, shell.regionId);
        EXPECT_EQ(shell.cellCount, extracted->GetNumberOfCells());
        EXPECT_EQ(shell.pointCount, extracted->GetNumberOfPoints());
        double b[6];
        extracted->GetBounds(b);
        for (int k = 0; k < 6; ++k)
            EXPECT_DOUBLE_EQ(shell.bounds[std::size_t(k)], b[k]);
    }
    EXPECT_EQ(a.shells.back().cellCount, 12); // the 3 x 2 grid
}

TEST(MeshLoadServiceShellTest, EnclosureMatchesProbingTheCleanedLargestShell)
{
    // The largest shell carries a collapsed triangle and unused twin points;
    // the other shells sit at its centre, just inside its wall, and inside
    // its bounding box but outside the surface. A few shells are probed
    // against the triangles directly, many through a cell locator.
    auto head
        = MeshFactory::ellipsoidHead({.radiusX = 60, .radiusY = 50, .radiusZ = 40, .targetTriangles = 4000});
    const vtkIdType collapsed[3] = {5, 5, 9};
    head->GetPolys()->InsertNextCell(3, collapsed);
    head->GetPoints()->InsertNextPoint(head->GetPoint(3));
    auto cube = MeshFactory::cube(4.0, 1);
    using Offset = std::array<double, 3>;
    std::vector<Offset> many;
    for (int k = 0; k < 16; ++k)
        many.push_back({k % 2 ? 52.0 : 6.0 * (k - 8), k % 2 ? 42.0 : 4.0, 0.0}); // odd k: outside corner
    const struct {
        std::vector<Offset> offsets;
        int inside;
    } cases[] = {{{{0, 0, 0}, {55, 0, 0}, {52, 42, 0}, {0, 0, -37}}, 3}, {many, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offsets.size());
        auto append = vtkSmartPointer<vtkAppendPolyData>::New();
        append->AddInputData(head);
        std::vector<vtkSmartPointer<vtkPolyData>> parts;
        for (const Offset& o : c.offsets) {
            parts.push_back(moved(cube, o[0], o[1], o[2]));
            append->AddInputData(parts.back());
        }
        append->Update();
        vtkPolyData* scan = append->GetOutput();
        const mesh::ShellAnalysis a = mesh::MeshLoadService().analyzeShells(scan);
        ASSERT_EQ(a.shells.size(), c.offsets.size() + 1);

        auto largest = mesh::MeshLoadService::extractShellRegion(scan, a.shells[0].regionId);
        auto probe = vtkSmartPointer<vtkPolyData>::New();
        auto centroids = vtkSmartPointer<vtkPoints>::New();
        for (std::size_t k = 1; k < a.shells.size(); ++k)
            centroids->InsertNextPoint(a.shells[k].centroid.data());
        probe->SetPoints(centroids);
        auto enclosed = vtkSmartPointer<vtkSelectEnclosedPoints>::New();
        enclosed->SetInputData(probe);
        enclosed->SetSurfaceData(largest);
        enclosed->SetTolerance(1e-6);
        enclosed->Update();
        int inside = 0;
        for (std::size_t k = 1; k < a.shells.size(); ++k) {
            SCOPED_TRACE(a.shells[k].regionId);
            EXPECT_EQ(a.shells[k].insideLargest, enclosed->IsInside(vtkIdType(k - 1)) != 0);
            inside += a.shells[k].insideLargest ? 1 : 0;
        }
        EXPECT_EQ(inside, c.inside); // the corner cubes alone lie outside
    }
}

TEST(MeshLoadServiceShellTest, UnusableInputGivesNeutralAnalysesAndTranslatedErrors)
{
    mesh::MeshLoadService service;
    for (vtkPolyData* input : {static_cast<vtkPolyData*>(nullptr), vtkPolyData::New()}) {
        const mesh::ShellAnalysis a = service.analyzeShells(input);
        EXPECT_EQ(a.shellCount, 0);
        EXPECT_TRUE(a.shells.empty());
        EXPECT_DOUBLE_EQ(a.largestShellPercent, 100.0);
        for (auto strategy : {mesh::ShellFixStrategy::KeepLargest, mesh::ShellFixStrategy::RemoveEnclosed}) {
            EXPECT_EQ(service.fixDuplicateShells(input, strategy), nullptr);
            EXPECT_EQ(service.lastError, Lang::tr("sys_mesh_repair_empty").toStdString());
        }
        if (input)
            input->Delete();
    }
    EXPECT_EQ(service.fixDuplicateShells(MeshFactory::cube(), static_cast<mesh::ShellFixStrategy>(7)), nullptr);
    EXPECT_EQ(service.lastError, "Bilinmeyen strateji.");

    EXPECT_EQ(mesh::MeshLoadService::extractShellRegion(nullptr, 0), nullptr);
    auto beyond = mesh::MeshLoadService::extractShellRegion(MeshFactory::cube(), 5);
    ASSERT_NE(beyond, nullptr);
    EXPECT_EQ(beyond->GetNumberOfCells(), 0);
}

// ---- self-intersections -------------------------------------------------------

struct ProgressLog {
    std::mutex mutex;
    std::vector<int> values;
    std::function<void(int)> callback()
    {
        return [this](int p) {
            std::lock_guard lock(mutex);
            values.push_back(p);
        };
    }
};

/// Pairs of triangles whose bounds overlap (the first widened by 1e-6),
/// counted by brute force.
std::int64_t candidatePairs(vtkPolyData* mesh)
{
    std::vector<std::array<vtkIdType, 3>> tris;
    std::vector<std::array<double, 6>> boxes;
    const vtkIdType* ids = nullptr;
    vtkIdType n = 0;
    for (mesh->GetPolys()->InitTraversal(); mesh->GetPolys()->GetNextCell(n, ids);) {
        tris.push_back({ids[0], ids[1], ids[2]});
        std::array<double, 6> b{1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
        for (int k = 0; k < 3; ++k) {
            double p[3];
            mesh->GetPoint(ids[k], p);
            for (int a = 0; a < 3; ++a) {
                b[2 * a] = std::min(b[2 * a], p[a]);
                b[2 * a + 1] = std::max(b[2 * a + 1], p[a]);
            }
        }
        boxes.push_back(b);
    }
    std::int64_t count = 0;
    for (std::size_t i = 0; i < tris.size(); ++i)
        for (std::size_t j = i + 1; j < tris.size(); ++j) {
            bool overlap = true;
            for (int a = 0; a < 3; ++a)
                overlap = overlap && boxes[i][2 * a] - 1e-6 <= boxes[j][2 * a + 1]
                          && boxes[j][2 * a] <= boxes[i][2 * a + 1] + 1e-6;
            count += overlap;
        }
    return count;
}

TEST(MeshLoadServiceIntersectionTest, ACubeHasNoIntersectionsAndEveryCandidateIsTestedOnce)
{
    auto cube = MeshFactory::cube(100.0, 1);
    ProgressLog log;
    const mesh::SelfIntersectionReport r = mesh::MeshLoadService().detectSelfIntersections(cube, log.callback());
    EXPECT_FALSE(r.hasIntersections);
    EXPECT_EQ(r.intersectingPairs, 0);
    EXPECT_EQ(r.processedTriangles, 12);
    EXPECT_EQ(r.testedPairs, candidatePairs(cube));
    EXPECT_GT(r.testedPairs, 0);
    ASSERT_FALSE(log.values.empty());
    EXPECT_EQ(log.values.back(), 100);
}

/// Triangles as a polydata, point ids as given.
vtkSmartPointer<vtkPolyData> triangles(
    const std::vector<std::array<double, 3>>& points, const std::vector<std::array<vtkIdType, 3>>& faces)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto p = vtkSmartPointer<vtkPoints>::New();
    for (const auto& x : points)
        p->InsertNextPoint(x.data());
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& f : faces)
        cells->InsertNextCell(3, f.data());
    mesh->SetPoints(p);
    mesh->SetPolys(cells);
    return mesh;
}

TEST(MeshLoadServiceIntersectionTest, NeighboursCountWhereTheyMeetBeyondWhatTheyShare)
{
    const struct {
        const char* name;
        std::vector<std::array<double, 3>> points;
        std::vector<std::array<vtkIdType, 3>> faces;
        std::int64_t pairs;
    } cases[] = {
        // Sharing corner 0; the second crosses the first's middle.
        {"corner, pierced", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {2, 2, -5}, {2, 2, 5}},
            {{0, 1, 2}, {0, 3, 4}}, 1},
        // Sharing corner 0, the second standing beside the first.
        {"corner, apart", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {-2, -2, -5}, {-2, -2, 5}},
            {{0, 1, 2}, {0, 3, 4}}, 0},
        // Sharing edge 0-1, the second folded flat onto the first.
        {"edge, folded onto", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {5, 4, 0}}, {{0, 1, 2}, {1, 0, 3}}, 1},
        // Sharing edge 0-1, flat and on the other side: a plain sheet.
        {"edge, flat sheet", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {5, -4, 0}}, {{0, 1, 2}, {1, 0, 3}}, 0},
        // Sharing edge 0-1 at a fold of 90 degrees.
        {"edge, bent", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {5, 0, 4}}, {{0, 1, 2}, {1, 0, 3}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const mesh::SelfIntersectionReport r
            = mesh::MeshLoadService().detectSelfIntersections(triangles(c.points, c.faces), {});
        EXPECT_EQ(r.intersectingPairs, c.pairs);
        EXPECT_EQ(r.hasIntersections, c.pairs > 0);
    }
}

TEST(MeshLoadServiceIntersectionTest, PiercingSurfacesIntersectAndProgressClimbsInSteps)
{
    auto shells = MeshFactory::piercingShells(50.0, 60.0, 20000);
    ProgressLog log;
    const mesh::SelfIntersectionReport r = mesh::MeshLoadService().detectSelfIntersections(shells, log.callback());
    EXPECT_TRUE(r.hasIntersections);
    EXPECT_GT(r.intersectingPairs, 0);
    EXPECT_EQ(r.processedTriangles, shells->GetNumberOfCells());
    EXPECT_GE(r.elapsedMs, 0.0);
    ASSERT_GE(log.values.size(), 2u);
    EXPECT_EQ(log.values.back(), 100);
    for (std::size_t k = 1; k + 1 < log.values.size(); ++k)
        EXPECT_GE(log.values[k] - log.values[k - 1], 2) << k;
    EXPECT_GE(log.values[log.values.size() - 1], log.values[log.values.size() - 2]);

    // Separated, the same surfaces do not touch.
    auto apart = MeshFactory::piercingShells(50.0, 150.0, 5000);
    EXPECT_FALSE(mesh::MeshLoadService().detectSelfIntersections(apart, {}).hasIntersections);
}

TEST(MeshLoadServiceIntersectionTest, UnusableInputAndCancelGiveTheZeroReport)
{
    ProgressLog log;
    mesh::MeshLoadService service;
    EXPECT_EQ(service.detectSelfIntersections(nullptr, log.callback()).processedTriangles, 0);
    EXPECT_TRUE(log.values.empty());

    const mesh::SelfIntersectionReport quads = service.detectSelfIntersections(MeshFactory::quadMesh(), log.callback());
    EXPECT_EQ(quads.processedTriangles, 0);
    EXPECT_FALSE(quads.hasIntersections);
    EXPECT_EQ(log.values, std::vector<int>{100});

    std::atomic<bool> cancel{true};
    log.values.clear();
    const mesh::SelfIntersectionReport cancelled
        = service.detectSelfIntersections(MeshFactory::piercingShells(), log.callback(), &cancel);
    EXPECT_EQ(cancelled.processedTriangles, 0);
    EXPECT_FALSE(cancelled.hasIntersections);
    EXPECT_TRUE(log.values.empty());
}

// ---- voxel repair --------------------------------------------------------------

TEST(MeshLoadServiceVoxelTest, RepairBuildsOneClosedShellHalfAVoxelOutside)
{
    auto scan = headWithInnerCopy(); // longest edge 200 mm: voxel 0.78125 mm
    const vtkIdType cellsBefore = scan->GetNumberOfCells();
    mesh::MeshLoadService service;
    auto repaired = service.repairSelfIntersectionsVoxel(scan);
    ASSERT_NE(repaired, nullptr);
    EXPECT_TRUE(service.lastError.empty());
    EXPECT_EQ(scan->GetNumberOfCells(), cellsBefore);

    auto regions = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    regions->SetInputData(repaired);
    regions->SetExtractionModeToAllRegions();
    regions->Update();
    EXPECT_EQ(regions->GetNumberOfExtractedRegions(), 1);
    double in[6], out[6];
    scan->GetBounds(in);
    repaired->GetBounds(out);
    // The new surface lies half a voxel (0.39 mm) outside; the contour is
    // accurate to a fraction of a voxel.
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(in[2 * axis] - out[2 * axis], 0.39, 0.25) << axis;
        EXPECT_NEAR(out[2 * axis + 1] - in[2 * axis + 1], 0.39, 0.25) << axis;
    }
}

TEST(MeshLoadServiceVoxelTest, UnusableInputFailsWithAReason)
{
    mesh::MeshLoadService service;
    EXPECT_EQ(service.repairSelfIntersectionsVoxel(nullptr), nullptr);
    EXPECT_EQ(service.lastError, Lang::tr("sys_mesh_repair_empty").toStdString());

    auto collapsed = vtkSmartPointer<vtkPolyData>::New(); // one triangle on a single point
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 3; ++i)
        points->InsertNextPoint(5, 5, 5);
    collapsed->SetPoints(points);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType tri[3] = {0, 1, 2};
    polys->InsertNextCell(3, tri);
    collapsed->SetPolys(polys);
    EXPECT_EQ(service.repairSelfIntersectionsVoxel(collapsed), nullptr);
    EXPECT_EQ(service.lastError, Lang::tr("sys_mesh_voxel_invalid_bounds").toStdString());
}

} // namespace
