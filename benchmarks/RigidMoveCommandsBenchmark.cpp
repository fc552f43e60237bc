#include "scene/HeadMarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "tools/alignment/RotateMeshCommand.h"
#include "tools/alignment/TranslateMeshCommand.h"
#include "viewport/BodyPreviewLayer.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

#include <memory>

namespace {

/// A head scan of about `triangles` triangles as "default", the six head
/// landmarks on it and an active body preview of a third of its size.
struct RigidMoveScene {
    explicit RigidMoveScene(int triangles)
    {
        testsupport::MeshFactory::EllipsoidParams p;
        p.targetTriangles = triangles;
        module.getMeshHandler()->meshes["default"] =
            std::make_shared<Mesh>(testsupport::MeshFactory::ellipsoidHead(p));
        for (int type = 0; type < 6; ++type)
            module.getHeadMarkerHandler()->placeMarker(type, 10.0 * type, 80.0, 0.0);
        p.targetTriangles = triangles / 3;
        layer.polyData = testsupport::MeshFactory::ellipsoidHead(p);
        layer.mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        layer.active = true;
    }
    MeshModule module;
    BodyPreviewLayer layer;
};

} // namespace

// The end of a translate drag as the user waits for it: bake, copies before
// and after, then one undo (copies only). Arg: scan triangles.
static void BM_TranslateMeshExecuteUndo(benchmark::State& state)
{
    RigidMoveScene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TranslateMeshCommand command(&scene.module, nullptr, &scene.layer, 0.0, 5.0, 0.0);
        command.execute();
        command.undo();
        benchmark::DoNotOptimize(command.snapshots().meshAfter.Get());
    }
    state.counters["triangles"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_TranslateMeshExecuteUndo)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The end of a head ring drag: the same with a rotation about the scan centre.
static void BM_RotateMeshExecuteUndo(benchmark::State& state)
{
    RigidMoveScene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        RotateMeshCommand command(&scene.module, nullptr, &scene.layer, 2, 12.5, 0.0, 0.0, 0.0);
        command.execute();
        command.undo();
        benchmark::DoNotOptimize(command.snapshots().meshAfter.Get());
    }
    state.counters["triangles"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RotateMeshExecuteUndo)->Arg(1000000)->Unit(benchmark::kMillisecond);
