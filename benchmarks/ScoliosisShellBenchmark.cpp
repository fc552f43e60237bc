#include "support/SyntheticTorso.h"
#include "tools/scoliosis/geometry/CastingMould.h"
#include "tools/scoliosis/BraceFeatureCutter.h"
#include "tools/scoliosis/BraceShellPipeline.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

#include <cmath>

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

namespace {

/// About 300 hexagonal holes (radius 6 mm) on the torso's back and sides
/// between 60 and 380 mm, each on the analytic surface with its outward normal.
scoliosis::BraceFeatureLayout torsoHoles()
{
    const testsupport::SyntheticTorso torso;
    scoliosis::BraceFeatureLayout layout;
    for (double z = 60.0; z <= 380.0; z += 16.0)
        for (int k = 0; k < 15; ++k) {
            const double t = -2.6 + 0.15 * k; // from the left side over the back
            const auto p = torso.surfacePoint(t, z);
            const auto q = torso.surfacePoint(t + 0.01, z);
            const double tx = q[0] - p[0], ty = q[1] - p[1], len = std::hypot(tx, ty);
            scoliosis::BraceFeature f;
            f.kind = scoliosis::FeatureShape::Hexagon;
            f.center = {p[0], p[1], p[2]};
            // Counter-clockwise tangent turned clockwise: outward.
            f.normal = {ty / len, -tx / len, 0.0};
            f.up = {0.0, 0.0, 1.0};
            f.radius = 6.0;
            f.halfLength = 6.0;
            layout.features.push_back(f);
        }
    layout.holeCount = static_cast<int>(layout.features.size());
    return layout;
}

} // namespace

static void BM_BraceFeatureCut(benchmark::State& state)
{
    const auto surface = torsoOf(state);
    const auto layout = torsoHoles();
    vtkSmartPointer<vtkPolyData> cut;
    for (auto _ : state) {
        cut = scoliosis::BraceFeatureCutter::cut(surface, layout, nullptr);
        benchmark::DoNotOptimize(cut.GetPointer());
    }
    state.counters["triangles"] = static_cast<double>(surface->GetNumberOfCells());
    state.counters["features"] = static_cast<double>(layout.features.size());
    state.counters["rims"] = static_cast<double>(scoliosis::countBoundaryLoops(cut));
}
BENCHMARK(BM_BraceFeatureCut)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
