// Local smoothing, inflation and density brushes on 300k and 1M triangle head
// scans with a 10 mm brush (density brush: 0.7 mm target edge length).

#include "scene/Mesh.h"
#include "support/MeshFactory.h"
#include "tools/sculpt/Brush.h"
#include "tools/sidetools/LocalBrushToolFrame.h"
#include "tools/sidetools/LocalInflateEngine.h"
#include "tools/sidetools/LocalRemeshEngine.h"
#include "tools/sidetools/LocalSmoothEngine.h"

#include <benchmark/benchmark.h>

#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkStaticPointLocator.h>

#include <array>
#include <cmath>
#include <map>

namespace {

using Centre = std::array<double, 3>;

/// One scan with point normals per size, built once.
vtkSmartPointer<vtkPolyData> brushScan(int triangles)
{
    static std::map<int, vtkSmartPointer<vtkPolyData>> cache;
    auto& scan = cache[triangles];
    if (!scan) {
        vtkNew<vtkPolyDataNormals> normals;
        normals->SetInputData(
            testsupport::MeshFactory::ellipsoidHead({.targetTriangles = triangles, .noiseMm = 0.2}));
        normals->SplittingOff();
        normals->Update();
        scan = normals->GetOutput();
    }
    return scan;
}

/// The scan point farthest along `direction` (a point on the surface).
Centre surfacePoint(vtkPolyData* scan, const Centre& direction)
{
    Centre best {0, 0, 0};
    double bestDot = -1e300;
    for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i) {
        Centre p;
        scan->GetPoint(i, p.data());
        const double d = p[0] * direction[0] + p[1] * direction[1] + p[2] * direction[2];
        if (d > bestDot)
            bestDot = d, best = p;
    }
    return best;
}

/// Two stamp centres about 20 mm apart on the crown, so no stamp is skipped.
std::array<Centre, 2> crownCentres(vtkPolyData* scan)
{
    return {surfacePoint(scan, {0, 0, 1}), surfacePoint(scan, {0, 0.3, 1})};
}

Brush tenMillimetreBrush(double strength)
{
    Brush brush;
    brush.type = BrushType::Smooth;
    brush.size = 10.0f;
    brush.strength = strength;
    return brush;
}

} // namespace

static void BM_LocalSmoothApplyStamp(benchmark::State& state)
{
    Mesh mesh(brushScan(static_cast<int>(state.range(0))));
    const auto centres = crownCentres(mesh.polyData);
    Brush brush = tenMillimetreBrush(4.0);
    LocalSmoothEngine engine;
    engine.bindBrush(&brush);
    engine.beginStroke(&mesh);
    engine.applyStamp(&mesh, &brush, centres[1]); // topology and locator built outside the loop
    std::size_t i = 0;
    for (auto _ : state)
        engine.applyStamp(&mesh, &brush, centres[i++ % 2]);
}
BENCHMARK(BM_LocalSmoothApplyStamp)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_LocalInflateComputeStamp(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> scan = brushScan(static_cast<int>(state.range(0)));
    const auto centres = crownCentres(scan);
    vtkNew<vtkStaticPointLocator> locator;
    locator->SetDataSet(scan);
    locator->BuildLocator();
    std::array<std::vector<vtkIdType>, 2> ids;
    for (std::size_t c = 0; c < 2; ++c) {
        vtkNew<vtkIdList> found;
        double centre[3] = {centres[c][0], centres[c][1], centres[c][2]};
        locator->FindPointsWithinRadius(10.0, centre, found);
        ids[c].assign(found->GetPointer(0), found->GetPointer(0) + found->GetNumberOfIds());
    }
    LocalInflateEngine engine;
    engine.computeStamp(
        scan, ids[1], centres[1], 10.0, 1.5, 0.2); // neighbourhood cache built outside the loop
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t c = i++ % 2;
        benchmark::DoNotOptimize(engine.computeStamp(scan, ids[c], centres[c], 10.0, 1.5, 0.2));
    }
}
BENCHMARK(BM_LocalInflateComputeStamp)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_LocalRemeshWorkingCopy(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> scan = brushScan(static_cast<int>(state.range(0)));
    Brush brush = tenMillimetreBrush(0.0);
    LocalRemeshEngine engine;
    for (auto _ : state) {
        engine.bindBrush(&brush);
        engine.buildFromMesh(scan);
    }
}
BENCHMARK(BM_LocalRemeshWorkingCopy)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_LocalRemeshComputeStamp(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> scan = brushScan(static_cast<int>(state.range(0)));
    const auto centres = crownCentres(scan);
    Brush brush = tenMillimetreBrush(0.0);
    LocalRemeshEngine engine;
    for (auto _ : state) {
        state.PauseTiming();
        engine.bindBrush(&brush);
        engine.buildFromMesh(scan);
        state.ResumeTiming();
        benchmark::DoNotOptimize(engine.computeStamp(scan, &brush, 0.7, centres[0]));
    }
}
BENCHMARK(BM_LocalRemeshComputeStamp)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_LocalRemeshApplyStampResult(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> scan = brushScan(static_cast<int>(state.range(0)));
    const auto centres = crownCentres(scan);
    Brush brush = tenMillimetreBrush(0.0);
    LocalRemeshEngine engine;
    vtkSmartPointer<vtkPolyData> live;
    LocalRemeshStampResult result;
    for (auto _ : state) {
        // A fresh live copy per round; copies and frees stay outside the timing.
        state.PauseTiming();
        live = vtkSmartPointer<vtkPolyData>::New();
        live->DeepCopy(scan);
        engine.bindBrush(&brush);
        result = engine.computeStamp(live, &brush, 0.7, centres[0]);
        state.ResumeTiming();
        benchmark::DoNotOptimize(LocalRemeshEngine::applyStampResult(live, result));
        state.PauseTiming();
        live = nullptr;
        result = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LocalRemeshApplyStampResult)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_LocalRemeshBuildOutputMesh(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> scan = brushScan(static_cast<int>(state.range(0)));
    const auto centres = crownCentres(scan);
    Brush brush = tenMillimetreBrush(0.0);
    LocalRemeshEngine engine;
    engine.bindBrush(&brush);
    engine.computeStamp(scan, &brush, 0.7, centres[0]);
    engine.computeStamp(scan, &brush, 0.7, centres[1]);
    if (!engine.modified()) {
        state.SkipWithError("the stamps changed nothing");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.buildOutputMesh());
}
BENCHMARK(BM_LocalRemeshBuildOutputMesh)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The first pick of a stroke: the private copy of the surface and its cell
// locator, built on the stamp worker (later picks of the stroke reuse them).
static void BM_LocalBrushFirstPick(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> scan = brushScan(static_cast<int>(state.range(0)));
    const Centre top = crownCentres(scan)[0];
    LocalBrushPickRay ray;
    ray.from = {top[0], top[1], top[2] + 100.0};
    ray.to = {top[0], top[1], top[2] - 100.0};
    ray.valid = true;
    LocalBrushPickSurface surface;
    std::array<double, 3> hit {};
    for (auto _ : state) {
        surface.reset();
        benchmark::DoNotOptimize(surface.pick(scan, ray, hit));
    }
}
BENCHMARK(BM_LocalBrushFirstPick)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
