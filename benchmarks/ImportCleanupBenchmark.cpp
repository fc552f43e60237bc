#include "support/MeshFactory.h"
#include "tools/import/CleanupMaskPaint.h"

#include <benchmark/benchmark.h>

#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>

namespace {

/// A 250 x 250 mm scan surface of 1M points (0.25 mm spacing, about 3200
/// points under the default 8 mm brush), with its mask, locator and links.
struct CleanupScene {
    vtkSmartPointer<vtkPolyData> mesh = testsupport::MeshFactory::flatGrid(999, 999, 0.25);
    vtkSmartPointer<vtkStaticPointLocator> locator;
    CleanupScene()
    {
        ensureCleanupMask(mesh);
        locator = buildCleanupLocator(mesh);
        mesh->BuildLinks();
    }
};

CleanupScene& scene1M()
{
    static CleanupScene scene;
    return scene;
}

} // namespace

// The per-stroke cost: one static point locator over the 1M points.
static void BM_CleanupStrokeLocator_1M(benchmark::State& state)
{
    vtkPolyData* mesh = scene1M().mesh;
    for (auto _ : state)
        benchmark::DoNotOptimize(buildCleanupLocator(mesh).Get());
}
BENCHMARK(BM_CleanupStrokeLocator_1M)->Unit(benchmark::kMillisecond);

// One paint step (radius query plus mask update) with the 8 mm brush:
// 0 marks, 1 erases, 2 smooths.
static void BM_CleanupPaintStep_1M(benchmark::State& state)
{
    CleanupScene& scene = scene1M();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    CleanupBrushDab dab;
    dab.radius = 8.0;
    dab.erase = state.range(0) == 1;
    dab.smooth = state.range(0) == 2;
    double x = 20.0;
    for (auto _ : state) {
        dab.centre = {x, 125.0, 0.0};
        x = x > 230.0 ? 20.0 : x + 1.5; // a stroke moving across the surface
        benchmark::DoNotOptimize(paintCleanupMask(scene.mesh, scene.locator, dab, ids));
    }
}
BENCHMARK(BM_CleanupPaintStep_1M)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
