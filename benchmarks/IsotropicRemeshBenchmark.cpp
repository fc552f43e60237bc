#include "support/MeshFactory.h"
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

} // namespace
