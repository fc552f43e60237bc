#include "support/FlattenFixtures.h"
#include "tools/hsd/geometry/FlattenSolver.h"
#include "tools/hsd/HsdFlattenHandler.h"
#include "tools/hsd/geometry/InnerSurface.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

namespace {

/// A spherical cap (radius 100 mm, 70 degrees from the pole) of 60,001
/// points with two round holes of 15 mm, as the flatten tool hands the solver.
vtkPolyData* openCap()
{
    static vtkSmartPointer<vtkPolyData> cap = testsupport::capWithTwoHoles(100.0, 70.0, 300, 200, 15.0);
    return cap;
}

/// A volumised hemispherical helmet shell (outer radius 90, inner 85 mm) of
/// about 980,000 triangles.
vtkPolyData* volumisedShell()
{
    static vtkSmartPointer<vtkPolyData> shell = testsupport::hemisphericalShell(90.0, 85.0, 700, 350);
    return shell;
}

// The solver on the reduced inner skin: embedding, one factorisation, 40 iterations.
void BM_FlattenSurfaceToPlane(benchmark::State& state)
{
    vtkPolyData* cap = openCap();
    for (auto _ : state) {
        const FlattenResult flat = flattenSurfaceToPlane(cap, 40, nullptr);
        if (!flat.ok)
            state.SkipWithError(flat.statusKey.c_str());
        benchmark::DoNotOptimize(flat.uv.data());
    }
    state.counters["vertices"] = static_cast<double>(cap->GetNumberOfPoints());
}
BENCHMARK(BM_FlattenSurfaceToPlane)->Unit(benchmark::kMillisecond)->UseRealTime();

// Isolating the inner skin of a ~1M-triangle shell.
void BM_ExtractInnerSurface(benchmark::State& state)
{
    vtkPolyData* shell = volumisedShell();
    for (auto _ : state) {
        auto inner = extractInnerSurface(shell, 0.0);
        if (!inner)
            state.SkipWithError("no inner skin");
        benchmark::DoNotOptimize(inner.Get());
    }
    state.counters["triangles"] = static_cast<double>(shell->GetNumberOfCells());
}
BENCHMARK(BM_ExtractInnerSurface)->Unit(benchmark::kMillisecond)->UseRealTime();

// The flatten tool's whole worker run on the same shell: isolation, reduction
// to 60,000 points, 40 iterations, contours and the 300 DPI page.
void BM_FlattenPipeline(benchmark::State& state)
{
    vtkPolyData* shell = volumisedShell();
    HsdFlattenGenerateRequestedEvent request;
    request.captionFormat = "%1 × %2 mm  ·  distortion avg %3% / peak %4%  ·  %5 holes";
    for (auto _ : state) {
        const HsdFlattenOutcome outcome = runFlattenPipeline(shell, request, nullptr);
        if (!outcome.ok)
            state.SkipWithError(outcome.statusKey.c_str());
        benchmark::DoNotOptimize(outcome.image.constBits());
    }
}
BENCHMARK(BM_FlattenPipeline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
