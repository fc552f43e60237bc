#include "tools/import/ImportMeshService.h"

#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"
#include "support/PunchedHead.h"
#include "support/SyntheticHead.h"
#include "support/TransformedMesh.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/HoleFilling.h"
#include "tools/import/LimbScan.h"

#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <thread>
#include <vector>

namespace {

using testsupport::MeshFactory;

/// Open end of about 400 mm (radius 64) and one hole of two quads, about 36 mm round.
vtkSmartPointer<vtkPolyData> limbWithOneHole()
{
    return testsupport::limbScan(64.0, 300.0, 64, 60, {{30, 10, 1, 2}});
}

/// 200 x 200 mm flat scan (its rim, 800 mm, is an open end at threshold 150)
/// cut by a 20 mm slit along y = 100: the slit's rim points are all on one
/// line, so it has no area and the lattice filler cannot close it.
vtkSmartPointer<vtkPolyData> flatScanWithSlit()
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    // 0 P0, 1 P1, 2 P2, 3 P3, 4 L, 5 R, 6 a, 7 t1, 8 t2, 9 b, 10 s1
    for (auto [x, y] : std::initializer_list<std::pair<double, double>> {{0, 0}, {200, 0}, {200, 200},
             {0, 200}, {0, 100}, {200, 100}, {90, 100}, {95, 100}, {105, 100}, {110, 100}, {100, 100}})
        points->InsertNextPoint(x, y, 0.0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (auto tri : std::initializer_list<std::array<vtkIdType, 3>> {{4, 6, 3}, {6, 7, 3}, {7, 2, 3},
             {7, 8, 2}, {8, 9, 2}, {9, 5, 2}, // above the slit
             {0, 6, 4}, {0, 10, 6}, {0, 1, 10}, {1, 9, 10}, {1, 5, 9}}) // below it
        polys->InsertNextCell(3, tri.data());
    auto scan = vtkSmartPointer<vtkPolyData>::New();
    scan->SetPoints(points);
    scan->SetPolys(polys);
    return scan;
}

int holes(vtkPolyData* mesh, double threshold, int* openEnds = nullptr)
{
    return ImportMeshService {}.countHoles(mesh, openEnds, threshold);
}

TEST(ImportMeshServiceTest, CountsComponents)
{
    const ImportMeshService service;
    EXPECT_EQ(service.countComponents(nullptr), 0);
    EXPECT_EQ(service.countComponents(vtkSmartPointer<vtkPolyData>::New()), 0);
    EXPECT_EQ(service.countComponents(MeshFactory::cube()), 1);
    EXPECT_EQ(service.countComponents(MeshFactory::nestedShells(80.0, 2.0, 2000)), 2);
}

TEST(ImportMeshServiceTest, LongLoopsAreOpenEndsOnlyWithAThreshold)
{
    auto limb = limbWithOneHole();
    int openEnds = -1;
    EXPECT_EQ(holes(limb, 150.0, &openEnds), 1);
    EXPECT_EQ(openEnds, 1);
    EXPECT_EQ(holes(limb, 0.0, &openEnds), 2);
    EXPECT_EQ(openEnds, 0);
    EXPECT_EQ(holes(limb, 150.0), 1); // open-end count not wanted

    EXPECT_EQ(holes(MeshFactory::cube(), 150.0, &openEnds), 0);
    EXPECT_EQ(holes(MeshFactory::cube(), 0.0), 0);
    EXPECT_EQ(holes(nullptr, 150.0, &openEnds), 0);
    EXPECT_EQ(openEnds, 0);
}

TEST(ImportMeshServiceTest, PatchClosesTheHolesButKeepsTheOpenEnd)
{
    const ImportMeshService service;
    auto limb = limbWithOneHole();
    const vtkIdType cellsBefore = limb->GetNumberOfCells();

    const HolePatchResult kept = service.buildHolePatch(limb, 1000.0, 150.0);
    ASSERT_TRUE(kept.error.empty());
    ASSERT_NE(kept.patch, nullptr);
    EXPECT_GT(kept.patch->GetNumberOfCells(), 0);
    EXPECT_EQ(kept.patch->GetPointData()->GetArray(geom::kHoleFillInteriorArray), nullptr);
    auto merged = service.appendPatch(limb, kept.patch);
    ASSERT_NE(merged, nullptr);
    int openEnds = 0;
    EXPECT_EQ(holes(merged, 150.0, &openEnds), 0);
    EXPECT_EQ(openEnds, 1);
    EXPECT_EQ(service.countComponents(merged), 1); // the patch joined the scan's points

    const HolePatchResult all = service.buildHolePatch(limb, 1000.0, 0.0);
    ASSERT_TRUE(all.error.empty());
    merged = service.appendPatch(limb, all.patch);
    EXPECT_TRUE(geom::findBoundaryLoops(merged, false, 3).empty());
    EXPECT_EQ(limb->GetNumberOfCells(), cellsBefore);
}

std::vector<vtkIdType> connectivity(vtkPolyData* mesh)
{
    std::vector<vtkIdType> ids;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        mesh->GetCellPoints(c, npts, pts);
        ids.push_back(npts);
        ids.insert(ids.end(), pts, pts + npts);
    }
    return ids;
}

/// A 40k-triangle noisy head with three holes, cleaned as an imported scan
/// is: large enough for the build to measure its triangles' normals in the
/// one-pass median.
vtkSmartPointer<vtkPolyData> cleanPunchedHead()
{
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(testsupport::punchedHead(40000, 3, 9.0));
    clean->Update();
    auto scan = vtkSmartPointer<vtkPolyData>::New();
    scan->DeepCopy(clean->GetOutput());
    return scan;
}

/// The point normals of `mesh` as raw bits.
std::vector<std::uint32_t> normalBits(vtkPolyData* mesh)
{
    auto* normals = vtkFloatArray::SafeDownCast(mesh->GetPointData()->GetNormals());
    if (!normals)
        return {};
    std::vector<std::uint32_t> bits(static_cast<std::size_t>(normals->GetNumberOfValues()));
    std::memcpy(bits.data(), normals->GetPointer(0), bits.size() * sizeof(float));
    return bits;
}

/// The merge of the patch built of `scan`, the build's findings trusted,
/// checked against the merge of the bare patch: the same points, triangles
/// and point normals (to the bit: the trusted merge starts from the normals
/// the build measured), and no hole left. Null when either merge failed.
vtkSmartPointer<vtkPolyData> trustedMerge(vtkPolyData* scan, const HolePatchResult& built)
{
    EXPECT_NE(built.cleanScan.normalSums, nullptr);
    const ImportMeshService service;
    const auto marked = service.appendPatch(scan, built);
    const auto unmarked = service.appendPatch(scan, built.patch);
    if (!marked || !unmarked) {
        ADD_FAILURE() << "no merge";
        return nullptr;
    }
    EXPECT_TRUE(geom::findBoundaryLoops(marked, false, 3).empty());
    EXPECT_EQ(testsupport::pointTriples(marked), testsupport::pointTriples(unmarked));
    EXPECT_EQ(connectivity(marked), connectivity(unmarked));
    EXPECT_FALSE(normalBits(marked).empty());
    EXPECT_EQ(normalBits(marked), normalBits(unmarked));
    return marked;
}

// A scan the patch build found clean is merged without being checked again,
// with the same result. Once the scan is modified (here one point moved onto
// another) the build's finding no longer holds: the merge checks the scan
// again and joins the two points, as the general merge does.
TEST(ImportMeshServiceTest, MergeTrustsTheBuildsChecksOnlyWhileTheScanIsUnchanged)
{
    const auto scan = cleanPunchedHead();
    const ImportMeshService service;
    const HolePatchResult built = service.buildHolePatch(scan, 1000.0, 0.0);
    ASSERT_EQ(built.cleanScan.mesh, scan.Get());
    const auto marked = trustedMerge(scan, built);
    ASSERT_NE(marked, nullptr);

    double p[3];
    scan->GetPoint(1, p);
    scan->GetPoints()->SetPoint(0, p);
    scan->GetPoints()->Modified();
    const auto after = service.appendPatch(scan, built);
    const auto general = service.appendPatch(scan, built.patch);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetNumberOfPoints(), marked->GetNumberOfPoints() - 1);
    EXPECT_EQ(testsupport::pointTriples(after), testsupport::pointTriples(general));
    EXPECT_EQ(connectivity(after), connectivity(general));
}

// A clean scan whose cells are stored with 32-bit ids is read in place as
// well: the trusted merge equals the merge of the bare patch, and both equal
// the merge of the same scan stored with 64-bit ids.
TEST(ImportMeshServiceTest, MergeOfATrustedScanWithNarrowCellIds)
{
    const auto wide = cleanPunchedHead();
    auto narrow = vtkSmartPointer<vtkPolyData>::New();
    narrow->DeepCopy(wide);
    ASSERT_TRUE(narrow->GetPolys()->ConvertTo32BitStorage());
    const ImportMeshService service;
    const HolePatchResult built = service.buildHolePatch(narrow, 1000.0, 0.0);
    ASSERT_EQ(built.cleanScan.mesh, narrow.Get());
    const auto merged = trustedMerge(narrow, built);
    ASSERT_NE(merged, nullptr);
    const auto reference = service.appendPatch(wide, service.buildHolePatch(wide, 1000.0, 0.0));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(testsupport::pointTriples(merged), testsupport::pointTriples(reference));
    EXPECT_EQ(connectivity(merged), connectivity(reference));
}

// A scan the build had to renumber (points in no order of use; one point
// used by no triangle, far out, which widens the merge's tolerance) is merged
// from the build's renumbered view of it: the same surface, point for point
// and triangle for triangle, as the merge of the scan itself.
TEST(ImportMeshServiceTest, MergeFromTheBuildsViewGivesTheMergeOfTheScan)
{
    const auto shuffled = testsupport::withShuffledPointIds(cleanPunchedHead(), 11u);
    auto stray = vtkSmartPointer<vtkPolyData>::New();
    stray->DeepCopy(shuffled);
    stray->GetPoints()->InsertNextPoint(900.0, -700.0, 400.0);
    for (vtkPolyData* scan : {shuffled.Get(), stray.Get()}) {
        const HolePatchResult built = ImportMeshService().buildHolePatch(scan, 1000.0, 0.0);
        ASSERT_EQ(built.cleanScan.mesh, scan);
        ASSERT_NE(built.cleanScan.view, nullptr);
        EXPECT_NE(trustedMerge(scan, built), nullptr);
    }
}

// The holes are patched side by side, each with a triangulator of its own:
// the patch is the same, to the bit, on one thread and on all of them.
TEST(ImportMeshServiceTest, PatchDoesNotDependOnTheThreadCount)
{
    const auto scan = testsupport::punchedHead(60000, 10, 9.0);
    const ImportMeshService service;
    vtkSmartPointer<vtkPolyData> alone;
    {
        tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
        alone = service.buildHolePatch(scan, 1000.0, 0.0).patch;
    }
    ASSERT_NE(alone, nullptr);
    for (int run = 0; run < 3; ++run) {
        const auto together = service.buildHolePatch(scan, 1000.0, 0.0).patch;
        ASSERT_NE(together, nullptr);
        EXPECT_EQ(testsupport::pointTriples(together), testsupport::pointTriples(alone)) << run;
        EXPECT_EQ(connectivity(together), connectivity(alone)) << run;
    }
}

TEST(ImportMeshServiceTest, NothingToCloseIsAnEmptyPatchWithoutError)
{
    const ImportMeshService service;
    for (auto mesh : {MeshFactory::cube(50.0, 2), testsupport::limbScan(64.0, 300.0, 64, 60, {})}) {
        const HolePatchResult result = service.buildHolePatch(mesh, 1000.0, 150.0);
        EXPECT_TRUE(result.error.empty());
        EXPECT_TRUE(result.patch == nullptr || result.patch->GetNumberOfCells() == 0);
    }
}

TEST(ImportMeshServiceTest, UnusableInputIsReported)
{
    const ImportMeshService service;
    EXPECT_EQ(service.buildHolePatch(nullptr, 1000.0, 0.0).error, "null input");
    auto triangle = MeshFactory::flatGrid(1, 1);
    triangle->GetPolys()->Reset();
    const vtkIdType tri[] = {0, 1, 3};
    triangle->GetPolys()->InsertNextCell(3, tri); // point 2 unused: 3 points after cleaning
    EXPECT_EQ(service.buildHolePatch(triangle, 1000.0, 0.0).error, "empty mesh");
    EXPECT_EQ(service.appendPatch(nullptr, triangle), nullptr);
    EXPECT_EQ(service.appendPatch(triangle, nullptr), nullptr);
}

TEST(ImportMeshServiceTest, FallbackFillerNeverCapsAnOpenEnd)
{
    // The slit defeats the lattice filler, so VTK's filler takes over. It
    // cannot close the zero-area slit either, but it would cap the 800 mm rim,
    // which is an open end here: no patch may come back.
    const HolePatchResult kept = ImportMeshService {}.buildHolePatch(flatScanWithSlit(), 1000.0, 150.0);
    EXPECT_TRUE(kept.error.empty());
    EXPECT_TRUE(kept.patch == nullptr || kept.patch->GetNumberOfCells() == 0);

    // Without a threshold the rim is a hole like any other and is closed.
    const HolePatchResult all = ImportMeshService {}.buildHolePatch(flatScanWithSlit(), 1000.0, 0.0);
    EXPECT_TRUE(all.error.empty());
    ASSERT_NE(all.patch, nullptr);
    EXPECT_GT(all.patch->GetNumberOfCells(), 0);
}

TEST(ImportMeshServiceTest, DensityIsMeasuredWithTheDefaultSettings)
{
    const ImportMeshService service;
    const MeshDensityStats stats = service.measureDensity(MeshFactory::flatGrid(5, 5, 2.0));
    EXPECT_NEAR(stats.meanEdgeLength, 2.0, 1e-9);
    EXPECT_EQ(stats.triangleCount, 50);
    EXPECT_EQ(stats.pointCount, 36);
    EXPECT_EQ(stats.level, MeshDensityLevel::Low);
    EXPECT_EQ(service.measureDensity(nullptr).level, MeshDensityLevel::Fine);
}

// The scan's statistics are counted on the main thread while workers read
// the same mesh. VTK filters walk a cell array through its one shared cursor;
// the counts must not depend on it.
TEST(ImportMeshServiceTest, CountsStayExactWhileAnotherThreadWalksTheSameCells)
{
    testsupport::SyntheticHeadParams params;
    params.targetTriangles = 20000;
    const testsupport::SyntheticHead head(params); // neck opening and crown gap
    vtkPolyData* scan = head.mesh();
    std::atomic<bool> stop {false};
    std::thread walker([scan, &stop] {
        vtkCellArray* polys = scan->GetPolys();
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        while (!stop.load()) {
            for (polys->InitTraversal(); polys->GetNextCell(npts, pts);) { }
        }
    });
    const ImportMeshService service;
    int wrong = 0;
    for (int round = 0; round < 40; ++round) {
        int openEnds = -1;
        if (service.countHoles(scan, &openEnds, 0.0) != 2 || service.countComponents(scan) != 1)
            ++wrong;
    }
    stop.store(true);
    walker.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
