#include "support/SyntheticTorso.h"
#include "tools/geom/scoliosis/CastingMould.h"
#include "tools/scoliosis/BraceShellPipeline.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

// The brace shell's manufacturing steps on the synthetic torso tube, which
// stands in for the trimmed brace surface. Arg: triangles of the torso,
// about 100k, 300k or 1M. The 100k torso's mean edge (3.4 mm) is coarse
// against the 2.25 mm target of 900,000 triangles, so its shell build
// densifies to about 900k first; the finer ones go straight to the offset.
namespace {

vtkSmartPointer<vtkPolyData> torsoOf(benchmark::State& state)
{
    // 2 * segments * (rings - 1) triangles over the 700 mm tube.
    if (state.range(0) >= 1000000)
        return testsupport::SyntheticTorso().build(1000, 1.4);
    if (state.range(0) >= 300000)
        return testsupport::SyntheticTorso().build(600, 2.8);
    return testsupport::SyntheticTorso().build(350, 4.9);
}

} // namespace

static void BM_BraceShellPipeline(benchmark::State& state)
{
    const auto surface = torsoOf(state);
    scoliosis::ShellParams params;
    params.wall = 4.0;
    params.edgeWall = 2.5;
    params.edgeFalloff = 25.0;
    scoliosis::ShellResult result;
    for (auto _ : state) {
        result = scoliosis::runShellPipeline(surface, params);
        benchmark::DoNotOptimize(result.shell.GetPointer());
    }
    state.counters["triangles"] = static_cast<double>(surface->GetNumberOfCells());
    state.counters["densified"] = static_cast<double>(result.densifiedTriangles);
    state.counters["shell"] = static_cast<double>(result.shellTriangles);
    state.counters["watertight"] = result.watertight ? 1.0 : 0.0;
}
BENCHMARK(BM_BraceShellPipeline)
    ->Arg(100000)
    ->Arg(300000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

namespace {

scoliosis::RectifiedTorso rectifiedOf(benchmark::State& state)
{
    scoliosis::RectifiedTorso r;
    r.fullTorso = torsoOf(state);
    r.torso = r.fullTorso;
    for (double z = testsupport::SyntheticTorso::kBottomZ; z <= testsupport::SyntheticTorso::kTopZ; z += 10.0)
        r.profile.push_back({z, 0.0, 0.0, 140.0});
    r.trimHeights.lower = {20, 10, 0, 10, 20, 30, 40, 30};
    r.trimHeights.upper = {380, 400, 420, 400, 380, 390, 400, 390};
    return r;
}

} // namespace

static void BM_BuildMouldForExport(benchmark::State& state)
{
    const auto r = rectifiedOf(state);
    const scoliosis::BraceDesign design;
    scoliosis::MouldResult m;
    for (auto _ : state) {
        m = scoliosis::buildMould(r, design, true);
        benchmark::DoNotOptimize(m.mould.GetPointer());
    }
    state.counters["triangles"] = static_cast<double>(r.fullTorso->GetNumberOfCells());
    state.counters["watertight"] = m.watertight ? 1.0 : 0.0;
}
BENCHMARK(BM_BuildMouldForExport)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_SampleSurfaceMap(benchmark::State& state)
{
    const auto r = rectifiedOf(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            scoliosis::sampleSurfaceMap(r.fullTorso, r.profile, nullptr, 180, 5.0, -60.0, 440.0));
    state.counters["triangles"] = static_cast<double>(r.fullTorso->GetNumberOfCells());
}
BENCHMARK(BM_SampleSurfaceMap)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
