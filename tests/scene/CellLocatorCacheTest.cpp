/*
 * Uses flat quad grids and a cell picker to check when a cache of cell locators builds, reuses,
 * replaces and drops an entry. Each test makes its own picker and cache, hands meshes over with
 * offer and then reads size and locatorFor, so no state passes between tests.
 */
#include "scene/CellLocatorCache.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkCellPicker.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace {

/// A flat quad grid with exactly nx * ny cells.
vtkSmartPointer<vtkPolyData> grid(int nx, int ny) { return testsupport::MeshFactory::quadMesh(nx, ny); }

} // namespace

TEST(CellLocatorCache, BuildsLocatorsOnlyAbove4095Cells)
{
    vtkNew<vtkCellPicker> picker;
    CellLocatorCache cache;
    // 63 * 65 gives 4095 cells and 64 * 64 gives 4096, one on each side of the limit.
    auto small = grid(63, 65);
    auto large = grid(64, 64);
    ASSERT_EQ(small->GetNumberOfCells(), 4095);
    ASSERT_EQ(large->GetNumberOfCells(), 4096);
    cache.offer(picker, small);
    EXPECT_EQ(cache.size(), 0);
    cache.offer(picker, large);
    EXPECT_EQ(cache.size(), 1);
    EXPECT_NE(cache.locatorFor(large), nullptr);
    cache.offer(picker, nullptr);
    cache.offer(nullptr, large);
    EXPECT_EQ(cache.size(), 1);
}

TEST(CellLocatorCache, RebuildsOnlyWhenTheGeometryChanges)
{
    vtkNew<vtkCellPicker> picker;
    CellLocatorCache cache;
    auto mesh = grid(64, 64);
    cache.offer(picker, mesh);
    vtkStaticCellLocator* first = cache.locatorFor(mesh);
    cache.offer(picker, mesh);
    EXPECT_EQ(cache.locatorFor(mesh), first); // unchanged geometry keeps the locator

    double p[3];
    mesh->GetPoints()->GetPoint(0, p);
    mesh->GetPoints()->SetPoint(0, p[0], p[1], p[2] + 1.0);
    // SetPoint leaves the modification time of vtkPoints alone, so the change has to be announced
    // here.
    mesh->GetPoints()->Modified();
    cache.offer(picker, mesh);
    EXPECT_NE(cache.locatorFor(mesh), first);
    EXPECT_EQ(cache.size(), 1);
}

TEST(CellLocatorCache, KeepsAtMostEightDroppingTheOldest)
{
    vtkNew<vtkCellPicker> picker;
    CellLocatorCache cache;
    std::vector<vtkSmartPointer<vtkPolyData>> meshes;
    // The vector keeps all nine meshes alive, so the first one's entry can only go because of the
    // limit.
    for (int i = 0; i < 9; ++i) {
        meshes.push_back(grid(64, 64));
        cache.offer(picker, meshes.back());
    }
    EXPECT_EQ(cache.size(), 8);
    EXPECT_EQ(cache.locatorFor(meshes.front()), nullptr);
    EXPECT_NE(cache.locatorFor(meshes.back()), nullptr);
}

TEST(CellLocatorCache, FreesTheLocatorOfADeletedMeshAtTheNextOffer)
{
    vtkNew<vtkCellPicker> picker;
    CellLocatorCache cache;
    auto kept = grid(64, 64);
    auto deleted = grid(64, 64);
    cache.offer(picker, deleted);
    cache.offer(picker, kept);
    // The raw address holds no reference, so the mesh can be asked for later without being kept
    // alive.
    vtkPolyData* gone = deleted;
    deleted = nullptr; // only its locator still references it
    EXPECT_EQ(cache.size(), 2);
    cache.offer(picker, kept);
    EXPECT_EQ(cache.size(), 1);
    EXPECT_EQ(cache.locatorFor(gone), nullptr);
}
