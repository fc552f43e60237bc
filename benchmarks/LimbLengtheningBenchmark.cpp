#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/WorkspaceStepEvents.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "support/QueuedDispatcher.h"
#include "support/SceneViewSpy.h"
#include "tools/lowerextremity/LimbLengtheningHandler.h"
#include "tools/lowerextremity/geometry/LimbLengtheningGeometry.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

#include <functional>
#include <vector>

namespace {

/// An open leg tube (radius 50 mm, 400 mm long) of about 1,000,000 triangles.
vtkPolyData* denseLeg()
{
    static vtkSmartPointer<vtkPolyData> leg = testsupport::MeshFactory::openCylinder(50.0, 400.0, 1000, 500);
    return leg;
}

// One preview rebuild of the limb lengthening tool: cut, lowered part, bridge,
// merge and normals. Runs on a worker for every change of the cut or the gap.
void BM_BuildLengthenedMesh(benchmark::State& state)
{
    vtkPolyData* leg = denseLeg();
    for (auto _ : state) {
        auto longer = limb::buildLengthenedMesh(leg, 201.0, 20.0);
        if (!longer)
            state.SkipWithError("no result");
        benchmark::DoNotOptimize(longer.Get());
    }
    state.counters["triangles"] = static_cast<double>(leg->GetNumberOfCells());
}
BENCHMARK(BM_BuildLengthenedMesh)->Unit(benchmark::kMillisecond)->UseRealTime();

// What entering the limb lengthening step holds the main thread for on a leg
// with a foot of about 1,280,000 triangles: the cut plane, the arrows and the
// surface copy the worker builds the preview from (the build itself is not
// run here). Goal: well under 100 ms.
void BM_LimbLengtheningStepEntry(benchmark::State& state)
{
    testsupport::MeshFactory::LegParams params;
    params.segments = 800;
    params.rings = 800;
    EventBus bus;
    MeshModule scene;
    scene.getMeshHandler()->setMesh("default", Mesh(testsupport::MeshFactory::taperedLegWithFoot(params)));
    CommandManager commands;
    testsupport::SceneViewSpy view;
    testsupport::QueuedDispatcher dispatcher;
    std::vector<std::function<void()>> held;
    LimbLengtheningToolContext context {&bus, &scene, &commands, &view};
    context.dispatcher = &dispatcher;
    context.launch = [&held](std::function<void()> work) { held.push_back(std::move(work)); };
    LimbLengtheningHandler handler(context);
    handler.subscribeToEvents();
    for (auto _ : state) {
        bus.publish(WorkflowStepEnteredEvent {"LE", "limb_lengthening"});
        state.PauseTiming();
        if (!handler.isBuildingPreview())
            state.SkipWithError("no preview build started");
        bus.publish(WorkflowStepEnteredEvent {"LE", "export"});
        held.clear();
        dispatcher.runAll();
        state.ResumeTiming();
    }
    state.counters["triangles"]
        = static_cast<double>(scene.getMeshHandler()->meshes.at("default")->polyData->GetNumberOfCells());
}
BENCHMARK(BM_LimbLengtheningStepEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
