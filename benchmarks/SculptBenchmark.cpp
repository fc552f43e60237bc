// Sculpt brushes and lasso cleanup on 300k and 1M triangle head scans.

#include "scene/Mesh.h"
#include "support/MeshFactory.h"
#include "tools/sculpt/Brush.h"
#include "tools/sculpt/SculptKernels.h"
#include "tools/sculpt/SculptPaintService.h"
#include "tools/sculpt/SculptSmoothingService.h"
#include "tools/sculpt/SculptSpatialIndex.h"
#include "tools/sidetools/LassoCleanup.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <cmath>
#include <map>
#include <memory>

namespace {

/// One scan per size, built once (the factory is slow at 1M triangles).
vtkSmartPointer<vtkPolyData> headScan(int triangles, bool coloured = false)
{
    static std::map<std::pair<int, bool>, vtkSmartPointer<vtkPolyData>> cache;
    auto& scan = cache[{triangles, coloured}];
    if (!scan) {
        scan = coloured ? testsupport::MeshFactory::coloredMesh(triangles)
                        : testsupport::MeshFactory::ellipsoidHead({.targetTriangles = triangles, .noiseMm = 0.2});
    }
    return scan;
}

/// A brush whose painted region is the cap above `height` mm (a few thousand points).
Brush capBrush(vtkPolyData* scan, double height)
{
    Brush brush;
    brush.strength = 3.0;
    PaintedRegion region;
    for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i) {
        if (scan->GetPoint(i)[2] > height)
            region.ids.push_back(i);
    }
    brush.regions = {region};
    return brush;
}

template <vtkSmartPointer<vtkPolyData> (*Kernel)(vtkSmartPointer<vtkPolyData>, const Brush&)>
void BM_SculptKernel(benchmark::State& state)
{
    const auto scan = headScan(static_cast<int>(state.range(0)));
    const Brush brush = capBrush(scan, 67.5);
    for (auto _ : state)
        benchmark::DoNotOptimize(Kernel(scan, brush)->GetNumberOfPoints());
    state.counters["painted"] = static_cast<double>(brush.regions[0].ids.size());
}
BENCHMARK_TEMPLATE(BM_SculptKernel, standardSculptKernel)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SculptKernel, insoleSculptKernel)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The background index build: topology, point locator and cell locator.
void BM_SculptIndexBuild(benchmark::State& state)
{
    const auto scan = headScan(static_cast<int>(state.range(0)));
    scan->BuildLinks();
    for (auto _ : state) {
        auto topology = buildSculptTopology(scan, scan->GetNumberOfPoints());
        auto points = buildPointLocator(scan);
        auto cells = buildCellLocator(scan);
        benchmark::DoNotOptimize(topology.neighbours.data());
        benchmark::DoNotOptimize(points.Get());
        benchmark::DoNotOptimize(cells.Get());
    }
}
BENCHMARK(BM_SculptIndexBuild)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One Raise dab (10 mm brush) with the locator built; the mask push (or the
// colour blend of a vertex-coloured scan) touches every point. Arguments:
// triangles, coloured.
void BM_SculptPaintDab(benchmark::State& state)
{
    auto source = headScan(static_cast<int>(state.range(0)), state.range(1) != 0);
    Mesh mesh(source);
    auto brush = std::make_shared<Brush>();
    SculptPaintService service;
    service.ensureLocator(mesh.polyData);
    int i = 0;
    for (auto _ : state) {
        service.endStroke(brush.get()); // single dabs, no fill-in samples
        const double angle = 0.3 * (i++ % 20);
        service.paintDab(&mesh, brush.get(), 40.0 * std::cos(angle), 40.0 * std::sin(angle), 50.0);
    }
}
BENCHMARK(BM_SculptPaintDab)->Args({300000, 0})->Args({1000000, 0})->Args({1000000, 1})->Unit(benchmark::kMillisecond);

// One Smooth dab (10 mm brush, at most ~1200 points move) with topology and
// locator installed; the locator is rebuilt every ninth dab, as in a stroke.
void BM_SculptSmoothDab(benchmark::State& state)
{
    Mesh mesh(headScan(static_cast<int>(state.range(0))));
    auto brush = std::make_shared<Brush>();
    brush->type = BrushType::Smooth;
    brush->strength = 4.0;
    SculptSmoothingService service;
    const vtkIdType n = mesh.polyData->GetNumberOfPoints();
    service.setTopology(buildSculptTopology(mesh.polyData, n));
    service.setLocator(mesh.polyData, buildPointLocator(mesh.polyData), n);
    int i = 0;
    for (auto _ : state) {
        service.endStroke(brush.get());
        const double angle = 0.3 * (i++ % 20);
        service.smoothDab(&mesh, brush.get(), 40.0 * std::cos(angle), 40.0 * std::sin(angle), 50.0);
    }
}
BENCHMARK(BM_SculptSmoothDab)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The lasso cleanup of a 200-point loop over the top view of the head (an
// orthographic 400 x 400 view of +-100 mm), about a quarter of the scan inside.
void BM_LassoCleanup(benchmark::State& state)
{
    const auto scan = headScan(static_cast<int>(state.range(0)));
    LassoCleanupParams params;
    params.projection.worldToView = {0.01, 0, 0, 0, 0, 0.01, 0, 0, 0, 0, 0.01, 0, 0, 0, 0, 1};
    params.projection.scaleX = params.projection.scaleY = 200.0;
    params.projection.offsetX = params.projection.offsetY = 200.0;
    for (int k = 0; k < 200; ++k) {
        const double a = 2.0 * M_PI * k / 200.0;
        params.lasso.push_back({200.0 + 60.0 * std::cos(a) + 40.0, 200.0 + 60.0 * std::sin(a)});
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(removeCellsInLasso(scan, params).mesh.Get());
}
BENCHMARK(BM_LassoCleanup)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
