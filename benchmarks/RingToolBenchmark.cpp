#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/RingHandler.h"
#include "support/MeshFactory.h"
#include "support/SceneViewSpy.h"
#include "tools/rings/ConstrictionCommand.h"
#include "tools/rings/VtkRingTool.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

#include <cmath>

// The constriction deformation as the ring tool runs it on every change of a
// ring or a setting: restore the undeformed limb, move every point by the
// profile of five rings (smoothstep falloff), three Laplacian passes.
// Arg: target number of limb points (an open cylinder of a thigh-sized limb).
static void BM_RingToolRefresh(benchmark::State& state)
{
    const auto target = static_cast<double>(state.range(0));
    const int segments = static_cast<int>(std::sqrt(target));
    const int rows = static_cast<int>(target / segments);
    auto limb = testsupport::MeshFactory::openCylinder(60.0, 400.0, segments, rows);

    VtkRingTool tool(nullptr, nullptr, nullptr);
    tool.target = limb;
    tool.smooth = 3;
    tool.falloff = 1;
    const double heights[] = {350.0, 300.0, 250.0, 200.0, 150.0};
    for (int i = 0; i < 5; ++i) {
        ConstrictionStation s;
        s.centreX = 0.5 * i;
        s.centreZ = heights[i];
        s.key = heights[i];
        s.fraction = 0.02 * (i + 1);
        s.ringId = i + 1;
        tool.profile.push_back(s);
    }
    tool.activate();

    for (auto _ : state) {
        tool.refresh();
        benchmark::DoNotOptimize(limb->GetPoints()->GetPoint(0));
    }
    state.counters["points"] = static_cast<double>(limb->GetNumberOfPoints());
    state.SetItemsProcessed(state.iterations() * limb->GetNumberOfPoints());
}
BENCHMARK(BM_RingToolRefresh)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One whole constriction apply as the Apply button runs it: snapshot of the
// limb for undo, deformation of a ~1M-triangle leg from its base copy by five
// rings, shrinking, relabelling and re-cutting every ring on the result.
static void BM_RingConstrictionApply(benchmark::State& state)
{
    EventBus::SetInstance(nullptr);
    MeshModule scene;
    scene.getMeshHandler()->setMesh("default", Mesh(testsupport::MeshFactory::openCylinder(60.0, 400.0, 710, 704)));
    Mesh* leg = scene.getMeshHandler()->meshes.at("default").get();
    RingHandler* rings = scene.getRingHandler();
    const double heights[] = {350.3, 300.3, 250.3, 200.3, 150.3};
    for (int i = 0; i < 5; ++i) {
        rings->createRing(i + 1, {60.0, 0.0, heights[i]}, leg, 2.0);
        rings->rings[i + 1]->constrictionPercent = 2.0 * (i + 1);
    }
    testsupport::SceneViewSpy view;
    VtkRingTool tool(nullptr, &scene, &view);
    for (auto _ : state) {
        ConstrictionCommand command(rings, &scene, &view, &tool);
        benchmark::DoNotOptimize(command.execute());
    }
    state.counters["triangles"] = static_cast<double>(leg->polyData->GetNumberOfCells());
}
BENCHMARK(BM_RingConstrictionApply)->Unit(benchmark::kMillisecond)->Iterations(5);
