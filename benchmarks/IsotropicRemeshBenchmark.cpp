#include "CgalReference.h"
#include "support/MeshFactory.h"
#include "tools/geom/HoleFilling.h"
#include "tools/remesh/IsotropicRemesh.h"
#include "tools/remesh/RemeshAndSmooth.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

namespace {

vtkSmartPointer<vtkPolyData> scan(int triangles)
{
    return testsupport::MeshFactory::ellipsoidHead({.targetTriangles = triangles, .noiseMm = 0.3});
}

// The uniform remesh tool's call: automatic target, 2 iterations (cut to 1 above 200k triangles).
void BM_IsotropicRemeshAuto(benchmark::State& state)
{
    const auto mesh = scan(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        IsotropicRemeshStats stats {};
        auto result = isotropicRemesh({.iterations = 2}, mesh, &stats);
        benchmark::DoNotOptimize(result->GetNumberOfCells());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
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

// Three iterations at the scan's own edge length, as three calls (the
// remesher runs at most one iteration per call above 200k triangles).
// Argument: triangles.
void BM_IsotropicRemeshThreeIterations(benchmark::State& state)
{
    const auto mesh = scan(static_cast<int>(state.range(0)));
    const double target = geom::referenceEdgeLength(mesh);
    for (auto _ : state) {
        vtkSmartPointer<vtkPolyData> current = mesh;
        for (int call = 0; call < 3; ++call) {
            IsotropicRemeshStats stats {};
            current = isotropicRemesh({.iterations = 1, .targetEdgeLength = target}, current, &stats);
        }
        benchmark::DoNotOptimize(current->GetNumberOfCells());
    }
}
BENCHMARK(BM_IsotropicRemeshThreeIterations)->Arg(300000)->Unit(benchmark::kMillisecond);

// Reference: CGAL's isotropic_remeshing, 3 iterations at the same target
// (the conversion to a Surface_mesh is not timed).
void BM_IsotropicRemeshReference_Cgal(benchmark::State& state)
{
    const auto mesh = scan(static_cast<int>(state.range(0)));
    const double target = geom::referenceEdgeLength(mesh);
    const cgalreference::CgalSurface source(mesh);
    for (auto _ : state) {
        state.PauseTiming();
        cgalreference::CgalSurface surface(source);
        state.ResumeTiming();
        surface.isotropicRemesh(target, 3);
        benchmark::DoNotOptimize(surface.faceCount());
    }
}
BENCHMARK(BM_IsotropicRemeshReference_Cgal)->Arg(300000)->Unit(benchmark::kMillisecond);

} // namespace
