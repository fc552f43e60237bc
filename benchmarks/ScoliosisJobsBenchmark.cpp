#include "support/ScoliosisJobScene.h"
#include "support/SyntheticTorso.h"
#include "tools/scoliosis/geometry/BraceMapData.h"
#include "tools/scoliosis/BraceEmboss.h"
#include "tools/scoliosis/ScoliosisJobBodies.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

#include <memory>

// The two background jobs of the scoliosis workflow end to end, as the
// handler runs them on a worker: the mould job after every design edit
// (rectify, feature layout, area, pad and strap heights, both colour maps,
// mould numbers: the edit-to-preview time) and the shell build (features
// cut, densified to 900,000 triangles, wall offset, rim, embossed text: the
// build time). Arg: triangles of the synthetic torso, about 300k or 1M.
namespace {

const testsupport::ScoliosisJobScene& sceneOf(benchmark::State& state)
{
    // 2 * segments * (rings - 1) triangles over the 700 mm tube.
    static std::unique_ptr<testsupport::ScoliosisJobScene> small, large;
    auto& scene = state.range(0) >= 1000000 ? large : small;
    if (!scene)
        scene = std::make_unique<testsupport::ScoliosisJobScene>(state.range(0) >= 1000000
                ? testsupport::SyntheticTorso().build(1000, 1.4)
                : testsupport::SyntheticTorso().build(600, 2.8));
    return *scene;
}

} // namespace

static void BM_MouldJobBody(benchmark::State& state)
{
    const auto& scene = sceneOf(state);
    const scoliosis::RectifyInput input = scene.mouldInput();
    scoliosis::MouldJobResult result;
    for (auto _ : state) {
        result = scoliosis::runMouldJob(input, 1);
        benchmark::DoNotOptimize(result.rectified.torso.GetPointer());
    }
    state.counters["triangles"] = static_cast<double>(scene.scan->GetNumberOfCells());
    state.counters["features"] = static_cast<double>(result.layout.features.size());
    state.counters["mapped"] = result.mapData && result.mapData->valid ? 1.0 : 0.0;
}
BENCHMARK(BM_MouldJobBody)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_ShellJobBody(benchmark::State& state)
{
    const auto& scene = sceneOf(state);
    scoliosis::BraceDesign design = scene.design;
    design.emboss.enabled = true;
    design.emboss.text = "ORTIVEX 2026";
    const scoliosis::MouldJobResult mould = scoliosis::runMouldJob(scene.mouldInput(design), 1);
    const scoliosis::ShellJobInput input = scoliosis::makeShellJobInput(mould.rectified, mould.layout, design,
        scoliosis::embossTextOutlines(design.emboss.text, design.emboss.letterHeight));
    scoliosis::ShellJobOutcome out;
    for (auto _ : state) {
        out = scoliosis::runShellJob(input, {}, nullptr);
        benchmark::DoNotOptimize(out.result.shell.GetPointer());
    }
    state.counters["triangles"] = static_cast<double>(scene.scan->GetNumberOfCells());
    state.counters["surface"] = input.surface ? static_cast<double>(input.surface->GetNumberOfCells()) : 0.0;
    state.counters["features"] = static_cast<double>(input.layout.features.size());
    state.counters["shell"] = static_cast<double>(out.result.shellTriangles);
    state.counters["watertight"] = out.result.watertight ? 1.0 : 0.0;
    state.counters["embossed"] = out.embossFailed ? 0.0 : 1.0;
}
BENCHMARK(BM_ShellJobBody)->Arg(300000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
