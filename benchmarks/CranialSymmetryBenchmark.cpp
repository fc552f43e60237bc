#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/DentedHead.h"
#include "support/MeshFactory.h"
#include "tools/cranial/CranialEvents.h"
#include "tools/cranial/CranialSymmetryHandler.h"
#include "tools/cranial/SymmetricHeadShape.h"
#include "tools/cranial/SymmetryDistanceField.h"
#include "tools/helmet/geometry/SymmetryPlane.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

#include <map>

namespace {

// The cranial symmetry work on synthetic heads with a 5 mm flattened right
// side. Argument: triangles (600k is about 300k vertices; 1M).

vtkPolyData* head(benchmark::State& state)
{
    static std::map<int, vtkSmartPointer<vtkPolyData>> cache;
    const int triangles = static_cast<int>(state.range(0));
    auto& mesh = cache[triangles];
    if (!mesh) {
        mesh = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = triangles, .noiseMm = 0.3});
        testsupport::dentRightSide(mesh, 5.0);
    }
    return mesh;
}

// Plane detection with the helmet target's settings (1200 samples, 60 evaluations).
void BM_DetectSymmetryPlane(benchmark::State& state)
{
    vtkPolyData* mesh = head(state);
    for (auto _ : state) {
        auto result = helmet::detectSymmetryPlane(mesh, {}, nullptr, nullptr, helmet::SymmetryPlaneOptions{});
        benchmark::DoNotOptimize(result.score);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DetectSymmetryPlane)->Arg(600000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The display array against the mirror image and a synthesised target.
void BM_ComputeCranialSymmetryArray(benchmark::State& state)
{
    vtkPolyData* mesh = head(state);
    const auto mirror = cranial::mirrorPolyDataAcrossPlane(mesh, {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0});
    cranial::SymmetricShapeParams params;
    params.ratio = 0.5;
    params.targetCephalicIndex = 85.0;
    params.cutHeight = -20.0;
    const auto target = cranial::synthesizeSymmetricHeadShape(mesh, params, 0.0);
    cranial::SymmetryDistanceField field;
    for (auto _ : state)
        cranial::computeCranialSymmetryArray(field, mesh, mirror, target, nullptr);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComputeCranialSymmetryArray)->Arg(600000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_SynthesizeSymmetricHeadShape(benchmark::State& state)
{
    vtkPolyData* mesh = head(state);
    cranial::SymmetricShapeParams params;
    params.ratio = 0.5;
    params.local = 0.5;
    params.targetCephalicIndex = 85.0;
    params.cutHeight = -20.0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cranial::synthesizeSymmetricHeadShape(mesh, params, 0.0).Get());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SynthesizeSymmetricHeadShape)->Arg(600000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One brush sample in the dent (locator and fields built beforehand, as at a
// stroke start). The samples repeat at one spot: after a few the vertices
// reach the symmetric surface or the stroke limit, but the work of a sample
// (the locator query and the deviations) stays.
void BM_PaintSandSample(benchmark::State& state)
{
    EventBus bus;
    MeshModule module;
    CommandManager commands;
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(head(state));
    module.getMeshHandler()->setMesh("default", Mesh(copy));
    CranialSymmetryHandler handler({&bus, &module, nullptr, &commands});
    handler.subscribeToEvents();
    bus.publish(HsdCranialStepActiveChangedEvent{true});
    bus.publish(HsdSymmetryToggleRequestedEvent{true});
    handler.beginSandStroke();
    for (auto _ : state)
        handler.paintSandAt({70.0, 0.0, 5.0});
    handler.endSandStroke();
}
BENCHMARK(BM_PaintSandSample)->Arg(600000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
