#include "CgalReference.h"
#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"
#include "support/SurfaceDistance.h"
#include "tools/geom/HoleFilling.h"
#include "tools/remesh/IsotropicRemesh.h"
#include "tools/remesh/RemeshAndSmooth.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace {

vtkSmartPointer<vtkPolyData> scan(int triangles)
{
    return testsupport::MeshFactory::ellipsoidHead({.targetTriangles = triangles, .noiseMm = 0.3});
}

using CgalRemesh = void (cgalreference::CgalSurface::*)(double, int);

/// Runs CGAL's remeshing `remesh` on a fresh copy of `mesh` in every round
/// (the conversion to a Surface_mesh and the copy are not timed); the last
/// round's result.
vtkSmartPointer<vtkPolyData> remeshedWithCgal(
    benchmark::State& state, vtkPolyData* mesh, CgalRemesh remesh, double target, int iterations)
{
    const cgalreference::CgalSurface source(mesh);
    std::unique_ptr<cgalreference::CgalSurface> surface;
    for (auto _ : state) {
        state.PauseTiming();
        surface = std::make_unique<cgalreference::CgalSurface>(source);
        state.ResumeTiming();
        (surface.get()->*remesh)(target, iterations);
        benchmark::DoNotOptimize(surface->faceCount());
    }
    return surface ? surface->toPolyData() : vtkSmartPointer<vtkPolyData>::New();
}

void reportQuality(benchmark::State& state, vtkPolyData* result);
void reportDistance(benchmark::State& state, vtkPolyData* input, vtkPolyData* result, double target);

// The uniform remesh tool's call: automatic target, 2 iterations in one job
// (two kernel calls above 200k triangles, the second projecting onto the scan).
void BM_IsotropicRemeshAuto(benchmark::State& state)
{
    const auto mesh = scan(static_cast<int>(state.range(0)));
    vtkSmartPointer<vtkPolyData> result;
    for (auto _ : state) {
        IsotropicRemeshStats stats {};
        result = isotropicRemeshAllIterations({.iterations = 2}, mesh, &stats);
        benchmark::DoNotOptimize(result->GetNumberOfCells());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    reportQuality(state, result);
}
BENCHMARK(BM_IsotropicRemeshAuto)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Helmet smoothing: a head-sized surface of 300k triangles remeshed at 2 mm and smoothed.
void BM_RemeshAndSmoothSurface(benchmark::State& state)
{
    const auto mesh = scan(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto result = remeshAndSmoothSurface(mesh);
        benchmark::DoNotOptimize(result.Get());
    }
}
BENCHMARK(BM_RemeshAndSmoothSurface)->Arg(300000)->Unit(benchmark::kMillisecond);

// Three iterations at the scan's own edge length, as the remesher spreads
// them over calls above 200k triangles (one iteration each), every call
// projecting onto the scan itself. Argument: triangles.
void BM_IsotropicRemeshThreeIterations(benchmark::State& state)
{
    const auto mesh = scan(static_cast<int>(state.range(0)));
    const double target = geom::referenceEdgeLength(mesh);
    vtkSmartPointer<vtkPolyData> current;
    for (auto _ : state) {
        IsotropicRemeshStats stats {};
        current = isotropicRemeshAllIterations({.iterations = 3, .targetEdgeLength = target}, mesh, &stats);
        benchmark::DoNotOptimize(current->GetNumberOfCells());
    }
    reportQuality(state, current);
    reportDistance(state, mesh, current, target);
}
BENCHMARK(BM_IsotropicRemeshThreeIterations)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Reference: CGAL's isotropic_remeshing, 3 iterations at the same target
// (the conversion to a Surface_mesh is not timed).
void BM_IsotropicRemeshReference_Cgal(benchmark::State& state)
{
    const auto mesh = scan(static_cast<int>(state.range(0)));
    const double target = geom::referenceEdgeLength(mesh);
    const auto result
        = remeshedWithCgal(state, mesh, &cgalreference::CgalSurface::isotropicRemesh, target, 3);
    reportQuality(state, result);
    reportDistance(state, mesh, result, target);
}
BENCHMARK(BM_IsotropicRemeshReference_Cgal)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Quality on scanner-like input: an irregular, randomly sampled head
// (slivers, needles, caps, varying density), closed (argument 2 = 0) or with
// four small holes (1). Three iterations at the scan's own edge length (rows
// "scan_edge") or at 2.5 times it (rows "coarse", as a dense scan is remeshed
// coarser); the counters are the result's smallest angle, edge-length spread
// (std / mean), share of triangles with a corner under 10 degrees and its
// mean distances to the scan and back. Argument 1: triangles.
// Built once per argument pair (a 270k scan takes about a minute to triangulate).
vtkSmartPointer<vtkPolyData> scanLike(const benchmark::State& state)
{
    static std::map<std::pair<std::int64_t, std::int64_t>, vtkSmartPointer<vtkPolyData>> built;
    auto& mesh = built[{state.range(0), state.range(1)}];
    if (!mesh)
        mesh = testsupport::MeshFactory::scanLikeHead({.targetTriangles = static_cast<int>(state.range(0)),
            .holes = static_cast<int>(state.range(1)) * 4});
    return mesh;
}

/// Mean distance of the result to the input (centroids, area-weighted) and of
/// the input to the result, in units of the target edge length.
void reportDistance(benchmark::State& state, vtkPolyData* input, vtkPolyData* result, double target)
{
    state.counters["distToInputL"] = testsupport::meanCentroidDistance(result, input) / target;
    state.counters["inputToResultL"] = testsupport::meanCentroidDistance(input, result) / target;
}

void reportQuality(benchmark::State& state, vtkPolyData* result)
{
    const auto q = testsupport::triangleQuality(result);
    state.counters["minAngleDeg"] = q.minAngleDeg;
    state.counters["angleP1Deg"] = q.smallestAngleP1Deg;
    state.counters["edgeSpread"] = q.edgeSpread;
    state.counters["under10Deg"] = q.shareBelow10Deg;
    state.counters["triangles"] = static_cast<double>(result->GetNumberOfCells());
}

void BM_IsotropicRemeshScanLike(benchmark::State& state, double targetScale)
{
    const auto mesh = scanLike(state);
    const double target = geom::referenceEdgeLength(mesh) * targetScale;
    vtkSmartPointer<vtkPolyData> current;
    for (auto _ : state) {
        // As many calls as the size caps need for three iterations in all,
        // each projecting onto the scan itself.
        IsotropicRemeshStats stats {};
        current = isotropicRemeshAllIterations({.iterations = 3, .targetEdgeLength = target}, mesh, &stats);
        benchmark::DoNotOptimize(current->GetNumberOfCells());
    }
    reportQuality(state, current);
    reportDistance(state, mesh, current, target);
}
BENCHMARK_CAPTURE(BM_IsotropicRemeshScanLike, scan_edge, 1.0)
    ->Args({65000, 0})
    ->Args({65000, 1})
    ->Args({270000, 0})
    ->Args({270000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IsotropicRemeshScanLike, coarse, 2.5)->Args({270000, 1})->Unit(benchmark::kMillisecond);

// Three iterations of a CGAL remeshing call on the scan-like head (the
// conversion to a Surface_mesh is not timed).
void remeshScanLikeWithCgal(benchmark::State& state, CgalRemesh remesh, double targetScale)
{
    const auto mesh = scanLike(state);
    const double target = geom::referenceEdgeLength(mesh) * targetScale;
    const auto result = remeshedWithCgal(state, mesh, remesh, target, 3);
    reportQuality(state, result);
    reportDistance(state, mesh, result, target);
}

void BM_IsotropicRemeshScanLikeReference_Cgal(benchmark::State& state, double targetScale)
{
    remeshScanLikeWithCgal(state, &cgalreference::CgalSurface::isotropicRemesh, targetScale);
}
BENCHMARK_CAPTURE(BM_IsotropicRemeshScanLikeReference_Cgal, scan_edge, 1.0)
    ->Args({65000, 0})
    ->Args({65000, 1})
    ->Args({270000, 0})
    ->Args({270000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IsotropicRemeshScanLikeReference_Cgal, coarse, 2.5)
    ->Args({270000, 1})
    ->Unit(benchmark::kMillisecond);

// Reference on the scans with holes: CGAL held to the program's rule for the
// scan's rim, whose vertices stay where they are and whose edges may be split
// but never collapsed (on a closed scan this is the call above).
void BM_IsotropicRemeshScanLikeReference_CgalRimKept(benchmark::State& state, double targetScale)
{
    remeshScanLikeWithCgal(state, &cgalreference::CgalSurface::isotropicRemeshKeepingBorder, targetScale);
}
BENCHMARK_CAPTURE(BM_IsotropicRemeshScanLikeReference_CgalRimKept, scan_edge, 1.0)
    ->Args({65000, 1})
    ->Args({270000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IsotropicRemeshScanLikeReference_CgalRimKept, coarse, 2.5)
    ->Args({270000, 1})
    ->Unit(benchmark::kMillisecond);

// The uniform remesh tool's own call path on the scan-like head with holes:
// automatic target (the scan's mean edge), the tool's 2 iterations in one
// job, every call projecting onto the scan; beside CGAL's remeshing at the
// target the tool used, with the same iterations and the rim kept. Distances
// in units of that target.
void BM_UniformRemeshToolPath(benchmark::State& state)
{
    const auto mesh = scanLike(state);
    vtkSmartPointer<vtkPolyData> current;
    IsotropicRemeshStats stats {};
    for (auto _ : state) {
        stats = {};
        current = isotropicRemeshAllIterations({.iterations = 2}, mesh, &stats);
        benchmark::DoNotOptimize(current->GetNumberOfCells());
    }
    reportQuality(state, current);
    reportDistance(state, mesh, current, stats.targetEdgeLength);
    state.counters["targetMm"] = stats.targetEdgeLength;
}
BENCHMARK(BM_UniformRemeshToolPath)->Args({270000, 1})->Unit(benchmark::kMillisecond);

void BM_UniformRemeshToolPathReference_CgalRimKept(benchmark::State& state)
{
    const auto mesh = scanLike(state);
    IsotropicRemeshStats stats {};
    isotropicRemesh({.iterations = 0}, mesh, &stats); // the tool's automatic target
    const double target = stats.targetEdgeLength;
    const auto result
        = remeshedWithCgal(state, mesh, &cgalreference::CgalSurface::isotropicRemeshKeepingBorder, target, 2);
    reportQuality(state, result);
    reportDistance(state, mesh, result, target);
    state.counters["targetMm"] = target;
}
BENCHMARK(BM_UniformRemeshToolPathReference_CgalRimKept)->Args({270000, 1})->Unit(benchmark::kMillisecond);

} // namespace
