#include "BenchmarkInputs.h"
#include "CgalReference.h"
#include "support/MeshFactory.h"
#include "support/PunchedHead.h"
#include "support/TransformedMesh.h"
#include "tools/density/MeshDensityService.h"
#include "tools/export/ExportStrategy.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/import/ImportMeshService.h"
#include "tools/import/LimbScan.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace {

/// A limb scan of about 2 x segments x rings triangles: a tube of 400 mm
/// circumference closed at the proximal end, open at the distal end, with ten
/// small holes (about 12 mm round) spread over its wall.
vtkSmartPointer<vtkPolyData> limbWithTenHoles(int segments, int rings)
{
    std::vector<testsupport::LimbHole> holes;
    for (int k = 0; k < 10; ++k)
        holes.push_back({rings / 12 + k * (rings * 8 / 100), (k * segments) / 10, 3, 4});
    return testsupport::limbScan(64.0, 400.0, segments, rings, holes);
}

vtkPolyData* limb1M()
{
    static vtkSmartPointer<vtkPolyData> mesh = limbWithTenHoles(1000, 500);
    return mesh;
}

} // namespace

// Closed boundary loops of a 1M-triangle limb scan (the open end and ten holes).
static void BM_FindBoundaryLoops_Limb1M(benchmark::State& state)
{
    vtkPolyData* mesh = limb1M();
    for (auto _ : state)
        benchmark::DoNotOptimize(geom::findBoundaryLoops(mesh, false, 3).size());
}
BENCHMARK(BM_FindBoundaryLoops_Limb1M)->Unit(benchmark::kMillisecond);

// Hole count for the statistics overlay with the limb workspaces' open-end threshold.
static void BM_CountHoles_Limb1M(benchmark::State& state)
{
    vtkPolyData* mesh = limb1M();
    const ImportMeshService service;
    const double threshold = static_cast<double>(state.range(0));
    for (auto _ : state) {
        int openEnds = 0;
        benchmark::DoNotOptimize(service.countHoles(mesh, &openEnds, threshold));
    }
}
BENCHMARK(BM_CountHoles_Limb1M)->Arg(150)->Arg(0)->Unit(benchmark::kMillisecond);

// The one patch closing the ten holes (the open end is kept).
static void BM_BuildHolePatch_Limb1M(benchmark::State& state)
{
    vtkPolyData* mesh = limb1M();
    const ImportMeshService service;
    for (auto _ : state)
        benchmark::DoNotOptimize(service.buildHolePatch(mesh, 1000.0, 150.0).patch.Get());
}
BENCHMARK(BM_BuildHolePatch_Limb1M)->Unit(benchmark::kMillisecond);

// Watertight CNC export of a 300k-triangle limb scan: the open end and the
// holes are patched and relaxed, the rest filled, the largest piece oriented.
static void BM_CncMakeWatertight_300k(benchmark::State& state)
{
    auto mesh = limbWithTenHoles(600, 250);
    const CncWatertightExportStrategy strategy;
    for (auto _ : state)
        benchmark::DoNotOptimize(strategy.makeWatertight(mesh, {}).Get());
}
BENCHMARK(BM_CncMakeWatertight_300k)->Unit(benchmark::kMillisecond);

static void BM_DensityMeasure_1M(benchmark::State& state)
{
    auto mesh = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 1000000});
    const MeshDensityService service;
    for (auto _ : state)
        benchmark::DoNotOptimize(service.measure(mesh).meanEdgeLength);
}
BENCHMARK(BM_DensityMeasure_1M)->Unit(benchmark::kMillisecond);

// Decimation of a 1M-triangle scan to a quarter of its vertices.
static void BM_DensityDecimateToCount_1M(benchmark::State& state)
{
    auto mesh = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 1000000});
    const MeshDensityService service;
    const vtkIdType points = mesh->GetNumberOfPoints();
    for (auto _ : state)
        benchmark::DoNotOptimize(service.decimateToCount(mesh, points / 4, points).Get());
}
BENCHMARK(BM_DensityDecimateToCount_1M)->Unit(benchmark::kMillisecond)->Iterations(1);

namespace {

/// A 1M-triangle noisy head with ten round holes (about 18 mm across),
/// cleaned as an imported scan is (no unused points).
vtkPolyData* punchedHead1M()
{
    static vtkSmartPointer<vtkPolyData> mesh = [] {
        auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
        clean->SetInputData(testsupport::punchedHead(1000000, 10, 9.0));
        clean->Update();
        return vtkSmartPointer<vtkPolyData>(clean->GetOutput());
    }();
    return mesh;
}

/// The same head with its points in a random order (as a scanner that writes
/// its vertex list apart from its faces may leave them).
vtkPolyData* shuffledPunchedHead1M()
{
    static vtkSmartPointer<vtkPolyData> mesh = testsupport::withShuffledPointIds(punchedHead1M(), 20240213u);
    return mesh;
}

/// The head as punched, uncleaned: the points of the removed triangles stay,
/// used by no cell.
vtkPolyData* unreferencedPunchedHead1M()
{
    static vtkSmartPointer<vtkPolyData> mesh = testsupport::punchedHead(1000000, 10, 9.0);
    return mesh;
}

/// The same ten holes in a 100k-triangle head (holes of the same size, ten
/// times larger triangles): the path's fixed costs per call.
vtkPolyData* punchedHead100k()
{
    static vtkSmartPointer<vtkPolyData> mesh = [] {
        auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
        clean->SetInputData(testsupport::punchedHead(100000, 10, 9.0));
        clean->Update();
        return vtkSmartPointer<vtkPolyData>(clean->GetOutput());
    }();
    return mesh;
}

/// Argument 0: points in first-use order; 1: shuffled; 2: unused points kept;
/// 3: the 270k scan-like head with four ragged holes; 4: the 100k head.
vtkPolyData* punchedHeadVariant(std::int64_t variant)
{
    return variant == 1 ? shuffledPunchedHead1M()
        : variant == 2  ? unreferencedPunchedHead1M()
        : variant == 3  ? benchinputs::scanLike270k(4)
        : variant == 4  ? punchedHead100k()
                        : punchedHead1M();
}

} // namespace

// The import fill-holes path: one patch for all ten holes, merged into the scan.
static void BM_FillHolesPath_Head1M(benchmark::State& state)
{
    vtkPolyData* mesh = punchedHeadVariant(state.range(0));
    const ImportMeshService service;
    vtkSmartPointer<vtkPolyData> filled;
    for (auto _ : state) {
        const HolePatchResult patch = service.buildHolePatch(mesh, 1000.0, 0.0);
        filled = service.appendPatch(mesh, patch);
        benchmark::DoNotOptimize(filled.Get());
    }
    state.counters["holes"] = static_cast<double>(geom::findBoundaryLoops(mesh, false, 3).size());
    state.counters["open"]
        = filled ? static_cast<double>(geom::findBoundaryLoops(filled, false, 3).size()) : -1.0;
}
BENCHMARK(BM_FillHolesPath_Head1M)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

// The apply alone, as the user's click runs it on the main thread: the
// patch the preview built merged into the scan, the build's findings trusted.
static void BM_FillHolesApply_Head1M(benchmark::State& state)
{
    vtkPolyData* mesh = punchedHeadVariant(state.range(0));
    const ImportMeshService service;
    const HolePatchResult patch = service.buildHolePatch(mesh, 1000.0, 0.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(service.appendPatch(mesh, patch).Get());
}
BENCHMARK(BM_FillHolesApply_Head1M)->Arg(0)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

// Reference: CGAL's triangulate_refine_and_fair_hole on each of the same ten
// holes (the conversion to a Surface_mesh is not timed). Arguments as above.
static void BM_FillHolesPathReference_CgalRefineAndFair_Head1M(benchmark::State& state)
{
    const cgalreference::CgalSurface source(punchedHeadVariant(state.range(0)));
    int closed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cgalreference::CgalSurface surface(source);
        state.ResumeTiming();
        closed = surface.fillHolesRefineAndFair();
        benchmark::DoNotOptimize(closed);
    }
    state.counters["closed"] = closed;
}
BENCHMARK(BM_FillHolesPathReference_CgalRefineAndFair_Head1M)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond);
