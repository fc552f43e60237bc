#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/HelmetShellFixtures.h"
#include "support/QueuedDispatcher.h"
#include "support/RecordingSceneView.h"
#include "tools/hsd/HsdHoleEvents.h"
#include "tools/hsd/HsdHoleHandler.h"
#include "tools/hsd/geometry/HoleLayout.h"
#include "tools/hsd/HsdHoleHandlerJob.h"

#include <benchmark/benchmark.h>

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <functional>
#include <future>
#include <utility>

namespace {

/// An open helmet-like band (70 mm hemisphere from the equator to 60°) of
/// about 600,000 triangles with point and cell normals, as the hole tool
/// hands its layouts.
vtkPolyData* helmetBand()
{
    static vtkSmartPointer<vtkPolyData> band = [] {
        testsupport::DomeParams p;
        p.latMaxDeg = 60.0;
        p.segments = 700;
        p.rings = 430;
        vtkNew<vtkPolyDataNormals> normals;
        normals->SetInputData(testsupport::openDome(p));
        normals->ComputeCellNormalsOn();
        normals->SplittingOff();
        normals->Update();
        return vtkSmartPointer<vtkPolyData>(normals->GetOutput());
    }();
    return band;
}

// The preview's layout on the main thread: lattice (arg 0) or spiral (arg 1).
void BM_ComputeHoleLayout(benchmark::State& state)
{
    vtkPolyData* band = helmetBand();
    HoleParams params;
    params.spiral = state.range(0) == 1;
    std::size_t holes = 0;
    for (auto _ : state) {
        const auto layout = computeHoleLayout(band, params, nullptr, {});
        holes = layout.size();
        benchmark::DoNotOptimize(layout.data());
    }
    state.counters["triangles"] = static_cast<double>(band->GetNumberOfCells());
    state.counters["holes"] = static_cast<double>(holes);
}
BENCHMARK(BM_ComputeHoleLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hole tool's worker on Apply, end to end: surface preparation, the
// lattice layout over the whole shell and PatternCuttingService::cut.
void BM_HoleWorkerEndToEnd(benchmark::State& state)
{
    vtkPolyData* band = helmetBand();
    const HoleParams params;
    vtkIdType cutTriangles = 0;
    for (auto _ : state) {
        auto cut = runHoleCutJob(band, params, {}, {}, nullptr);
        if (!cut) {
            state.SkipWithError("cut failed");
            break;
        }
        cutTriangles = cut->GetNumberOfCells();
        benchmark::DoNotOptimize(cut.Get());
    }
    state.counters["triangles"] = static_cast<double>(band->GetNumberOfCells());
    state.counters["cut_triangles"] = static_cast<double>(cutTriangles);
}
BENCHMARK(BM_HoleWorkerEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// What Generate holds the main thread for in the hole tool on that band:
// everything when the layout is made where it is asked for (arg 0, a host
// without a dispatcher), or, as in the program, the copy handed to the worker
// and showing the holes it laid out (arg 1; the worker's part untimed).
void BM_HolePreviewMainThread(benchmark::State& state)
{
    EventBus bus;
    MeshModule module;
    auto band = vtkSmartPointer<vtkPolyData>::New();
    band->DeepCopy(helmetBand());
    module.getMeshHandler()->setMesh("default", Mesh(band));
    CommandManager commands;
    testsupport::QueuedDispatcher dispatcher;
    testsupport::RecordingSceneView view;
    HsdHoleContext context;
    context.commands = &commands;
    context.bus = &bus;
    context.meshModule = &module;
    context.sceneView = &view;
    context.dispatcher = state.range(0) == 1 ? &dispatcher : nullptr;
    HsdHoleHandler handler(&context);
    std::function<void()> held;
    handler.setWorkerLauncherForTesting([&held](std::function<void()> job) {
        held = std::move(job);
        std::promise<void> done;
        done.set_value();
        return done.get_future();
    });
    handler.subscribeToEvents();
    int holes = 0;
    const auto count = bus.subscribe<HsdHolePreviewReadyEvent>([&holes](auto& e) { holes = e.holeCount; });
    for (auto _ : state) {
        bus.publish(HsdHoleGenerateRequestedEvent {});
        state.PauseTiming();
        if (auto job = std::exchange(held, {}))
            job();
        state.ResumeTiming();
        dispatcher.runAll();
    }
    bus.unsubscribe(count);
    state.counters["holes"] = holes;
}
BENCHMARK(BM_HolePreviewMainThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
