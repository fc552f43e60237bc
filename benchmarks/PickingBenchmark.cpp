/*
 * Times picking on a synthetic head scan through two entry points, MeshHandler::pickPointOnMesh
 * and MeshModule::pickSceneAt, each with a stale locator and with a reusable one. PickScene
 * supplies the window, renderer and mesh, and the benchmarks call no Render themselves. The
 * first-pick runs call touch() before each pick; the repeated runs make one untimed pick and then
 * step through the pickX and pickY positions.
 */
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"

#include <benchmark/benchmark.h>

#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

namespace {

/// A head-like scan of `triangles` triangles in a 800 x 600 view from the front.
struct PickScene {
    explicit PickScene(int triangles)
    {
        testsupport::MeshFactory::EllipsoidParams p;
        p.targetTriangles = triangles;
        p.noiseMm = 0.5;
        mesh = std::make_shared<Mesh>(testsupport::MeshFactory::ellipsoidHead(p));
        window->SetSize(800, 600);
        window->AddRenderer(renderer);
        renderer->AddActor(mesh->actor);
        renderer->GetActiveCamera()->SetPosition(0, -400, 0);
        renderer->GetActiveCamera()->SetFocalPoint(0, 0, 0);
        renderer->GetActiveCamera()->SetViewUp(0, 0, 1);
        // Comes last because the range is fitted to the actors already added and to the camera as
        // placed above. No Render follows that would set the near and far planes for the pick ray.
        renderer->ResetCameraClippingRange();
    }
    /// Marks the geometry changed, so the next pick rebuilds its locator.
    void touch() { mesh->polyData->GetPoints()->Modified(); }

    vtkNew<vtkGenericOpenGLRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
    std::shared_ptr<Mesh> mesh;
};

/// Display positions spread over the face of the scan.
double pickX(int i) { return 360.0 + (i * 7) % 80; }
// 7 and 11 share no factor with 80, so x covers 360 to 439, y covers 260 to 339, and the pairs
// repeat after 80 picks. For i = 12, 84 % 80 gives x = 364 and 132 % 80 gives y = 312.
double pickY(int i) { return 260.0 + (i * 11) % 80; }

} // namespace

// The first pick after the geometry changed: locator build plus one ray cast.
static void BM_PickPointOnMeshFirstPick(benchmark::State& state)
{
    PickScene scene(static_cast<int>(state.range(0)));
    MeshHandler handler;
    for (auto _ : state) {
        // Timed with the pick, but it only raises the points' modification time; without it, later
        // passes would reuse the locator.
        scene.touch();
        benchmark::DoNotOptimize(handler.pickPointOnMesh(scene.mesh.get(), scene.renderer, 400, 300));
    }
}
BENCHMARK(BM_PickPointOnMeshFirstPick)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Repeated picks on unchanged geometry reuse the locator.
static void BM_PickPointOnMeshRepeated(benchmark::State& state)
{
    PickScene scene(static_cast<int>(state.range(0)));
    MeshHandler handler;
    handler.pickPointOnMesh(scene.mesh.get(), scene.renderer, 400, 300);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(handler.pickPointOnMesh(scene.mesh.get(), scene.renderer, pickX(i), pickY(i)));
        ++i;
    }
}
BENCHMARK(BM_PickPointOnMeshRepeated)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

static void BM_PickSceneAtFirstPick(benchmark::State& state)
{
    PickScene scene(static_cast<int>(state.range(0)));
    MeshModule module;
    // The module shares the scene's mesh, so touch() reaches the same points that the module picks
    // on.
    module.getMeshHandler()->meshes["default"] = scene.mesh;
    for (auto _ : state) {
        scene.touch();
        benchmark::DoNotOptimize(module.pickSceneAt(400, 300, scene.renderer)->GetCellId());
    }
}
BENCHMARK(BM_PickSceneAtFirstPick)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_PickSceneAtRepeated(benchmark::State& state)
{
    PickScene scene(static_cast<int>(state.range(0)));
    MeshModule module;
    module.getMeshHandler()->meshes["default"] = scene.mesh;
    module.pickSceneAt(400, 300, scene.renderer);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(module.pickSceneAt(pickX(i), pickY(i), scene.renderer)->GetCellId());
        ++i;
    }
}
BENCHMARK(BM_PickSceneAtRepeated)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
