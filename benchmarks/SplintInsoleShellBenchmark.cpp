#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "scene/ProductMeshCheck.h"
#include "support/MeasuredFoot.h"
#include "support/MeshFactory.h"
#include "support/RecordingSceneView.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/hsd/ApplyPatternCommand.h"
#include "tools/hsd/geometry/HoleLayout.h"
#include "tools/hsd/HsdHoleHandlerJob.h"
#include "tools/import/ImportMeshService.h"
#include "tools/insoles/ApplyInsolesShellCommand.h"
#include "tools/insoles/ClosedInsole.h"
#include "tools/insoles/InsolesShellCreatorService.h"
#include "tools/volume/ApplyVolumePolyDataCommand.h"
#include "tools/volume/VolumeCompositionStrategy.h"
#include "tools/volume/VolumeHandler.h"
#include "tools/volume/VolumeShell.h"

#include <benchmark/benchmark.h>

#include <vtkActor.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The splint and insole shells on 300k-triangle inputs, each step the way
// the program runs it, with the part that blocks the main thread timed on
// its own.
//
// Splint: a flat hand with four fingers on its forearm (handWithFingers on a
// 0.73 mm grid, 300,470 triangles, open at the elbow cut), perforated by the
// hole tool's worker with holes of one size (4 mm radius, 12 mm apart), then
// thickened by the volume tool's worker with a 3 mm wall.
// Main thread of the hole step: the preview (surface preparation and layout
// on Generate), and on Apply the copy handed to the worker and the undoable
// replacement of the surface. Main thread of the volume step: the copy and
// split on Apply, the replacement of the surface by the shell, then the
// import step's recount of the new surface and the first render of it.
//
// Insole: the measured foot's plantar surface over its footprint (299,568
// triangles). The shell step (ApplyInsolesShellCommand) runs wholly on the
// main thread, as does the closed insole the export page writes.
//
// Closedness of each result is checked once, outside the timing:
// "closed_manifold" is 1 for a closed manifold surface and 0 otherwise, with
// its open and non-manifold edge counts beside it, and "product_check" is 1
// when the export's product check (one part) passes it.
//
// Seen on the development machine (15 cores shared with other builds, load
// 14-27; medians of 3 repetitions, the render under xvfb-run):
//   hole cut, worker                     1.1 s   413k triangles, 199 holes
//   hole preview, main thread            0.37 s
//   hole apply, main thread              5 ms
//   shell worker, plain / perforated     26 s / 36 s   3.6M / 6.9M triangles
//   shell apply, main thread             4.5 ms / 6.3 ms
//   recount after the shell, main        0.74 s / 1.5 s
//   first render of the shell, main      1.7 s / 3.6 s (software renderer)
//   insole shell step, main thread       0.46 s  20.8k triangles
//   closed insole for export, main       0.81 s  305k triangles, closed
// Both shells are closed and manifold and pass the product check as one part
// (the worker rows measured again at load 25-30: 28 s / 49 s).

namespace {

/// The splint hand of about 300k triangles; built once per process.
vtkPolyData* splintHand()
{
    static const vtkSmartPointer<vtkPolyData> hand = [] {
        testsupport::MeshFactory::HandParams p;
        p.cellMm = 0.73;
        p.wallLayers = 10;
        return testsupport::MeshFactory::handWithFingers(p);
    }();
    return hand;
}

/// The splint page's perforation: holes of one size, as a clinician sets
/// them for a splint (the tool's defaults are the helmet's small vents).
HoleParams splintHoleParams()
{
    HoleParams params;
    params.minRadiusMm = 4.0;
    params.maxRadiusMm = 4.0;
    params.bridgeGapMm = 12.0;
    return params;
}

/// The hand after the hole tool's cut; cut once per process (null when the
/// cut failed).
vtkPolyData* perforatedHand()
{
    static const vtkSmartPointer<vtkPolyData> cut
        = runHoleCutJob(splintHand(), splintHoleParams(), {}, {}, nullptr);
    return cut;
}

/// The 300k-triangle cropped sole of the insole rows: the measured foot's
/// plantar surface over its footprint (240 x 90 mm) on a grid of 632 x 237
/// cells of 0.38 mm. It rests on the heel and the metatarsal heads and rises
/// towards its rim, as a sole cropped from a scan does.
vtkPolyData* insoleSole()
{
    static const vtkSmartPointer<vtkPolyData> sole = [] {
        using testsupport::MeasuredFoot;
        auto grid = testsupport::MeshFactory::flatGrid(632, 237, 0.38);
        vtkPoints* points = grid->GetPoints();
        for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
            double p[3];
            points->GetPoint(i, p);
            p[1] -= 237 * 0.38 / 2.0;
            p[2] = MeasuredFoot::soleHeight(p[0], p[1]);
            points->SetPoint(i, p);
        }
        return grid;
    }();
    return sole;
}

/// Closedness counters of `mesh` (edges by how many polygons use them, and
/// connected parts), named after `what` on standard error when it is not a
/// closed manifold surface.
void reportClosedness(benchmark::State& state, vtkPolyData* mesh, const char* what)
{
    std::vector<geom::DirectedEdge> edges = geom::collectPolygonEdges(mesh).edges;
    for (auto& [a, b] : edges)
        if (a > b)
            std::swap(a, b);
    std::sort(edges.begin(), edges.end());
    long long open = 0, nonManifold = 0;
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i;
        while (j < edges.size() && edges[j] == edges[i])
            ++j;
        open += j - i == 1;
        nonManifold += j - i > 2;
        i = j;
    }
    vtkNew<vtkPolyDataConnectivityFilter> parts;
    parts->SetInputData(mesh);
    parts->SetExtractionModeToAllRegions();
    parts->Update();
    const bool closed = !edges.empty() && open == 0 && nonManifold == 0;
    state.counters["closed_manifold"] = closed ? 1.0 : 0.0;
    state.counters["open_edges"] = static_cast<double>(open);
    state.counters["nonmanifold_edges"] = static_cast<double>(nonManifold);
    state.counters["parts"] = static_cast<double>(parts->GetNumberOfExtractedRegions());
    if (!closed)
        std::fprintf(stderr, "%s: NOT closed and manifold (%lld open, %lld non-manifold edges)\n", what, open,
            nonManifold);
    const mesh::ProductMeshCheckResult product = mesh::checkProductMesh(mesh, {.expectedParts = 1});
    state.counters["product_check"] = product.passed ? 1.0 : 0.0;
    if (!product.passed)
        std::fprintf(stderr, "%s: product check failed: %s\n", what, product.detail.c_str());
}

double openLoopCount(vtkPolyData* mesh)
{
    return static_cast<double>(geom::findBoundaryLoops(mesh, false, 3).size());
}

/// A scene whose "default" mesh is a copy of `surface`.
std::unique_ptr<MeshModule> sceneWithDefault(vtkPolyData* surface)
{
    auto model = std::make_unique<MeshModule>();
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(surface);
    model->getMeshHandler()->setMesh("default", Mesh(copy));
    return model;
}

// ---- splint -----------------------------------------------------------------------------------

// The hole tool's worker on Apply: surface preparation, layout over the
// whole hand and the cut.
void BM_SplintPerforationWorker(benchmark::State& state)
{
    vtkPolyData* hand = splintHand();
    const HoleParams params = splintHoleParams();
    vtkSmartPointer<vtkPolyData> cut;
    for (auto _ : state) {
        cut = runHoleCutJob(hand, params, {}, {}, nullptr);
        if (!cut) {
            state.SkipWithError("cut failed");
            break;
        }
    }
    if (!cut)
        return;
    state.counters["input_triangles"] = static_cast<double>(hand->GetNumberOfCells());
    state.counters["cut_triangles"] = static_cast<double>(cut->GetNumberOfCells());
    state.counters["holes"] = openLoopCount(cut) - openLoopCount(hand);
}
BENCHMARK(BM_SplintPerforationWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The hole tool's Generate, all on the main thread: the prepared surface and
// the layout of the preview.
void BM_SplintHolePreviewMainThread(benchmark::State& state)
{
    vtkPolyData* hand = splintHand();
    const HoleParams params = splintHoleParams();
    std::size_t holes = 0;
    for (auto _ : state) {
        const vtkSmartPointer<vtkPolyData> surface = prepareHoleMesh(hand);
        const auto layout = computeHoleLayout(surface, params, nullptr, {});
        holes = layout.size();
        benchmark::DoNotOptimize(layout.data());
    }
    state.counters["input_triangles"] = static_cast<double>(hand->GetNumberOfCells());
    state.counters["holes"] = static_cast<double>(holes);
}
BENCHMARK(BM_SplintHolePreviewMainThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The hole tool's Apply on the main thread: the deep copy handed to the
// worker, and ApplyPatternCommand with the cut (the copy of the old surface
// for undo and the install).
void BM_SplintPerforationMainThread(benchmark::State& state)
{
    vtkPolyData* cut = perforatedHand();
    if (!cut) {
        state.SkipWithError("cut failed");
        return;
    }
    testsupport::RecordingSceneView view;
    for (auto _ : state) {
        state.PauseTiming();
        const std::unique_ptr<MeshModule> model = sceneWithDefault(splintHand());
        auto result = vtkSmartPointer<vtkPolyData>::New();
        result->DeepCopy(cut);
        state.ResumeTiming();
        auto work = vtkSmartPointer<vtkPolyData>::New();
        work->DeepCopy(scene::defaultMesh(model.get())->polyData);
        ApplyPatternCommand command(model.get(), &view, result);
        if (!command.execute())
            state.SkipWithError("the cut was not installed");
        benchmark::DoNotOptimize(work.Get());
    }
    state.counters["input_triangles"] = static_cast<double>(splintHand()->GetNumberOfCells());
    state.counters["cut_triangles"] = static_cast<double>(cut->GetNumberOfCells());
}
BENCHMARK(BM_SplintPerforationMainThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// The hand as the volume step gets it: perforated (arg 1) or not (arg 0).
vtkPolyData* volumeInput(const benchmark::State& state)
{
    return state.range(0) != 0 ? perforatedHand() : splintHand();
}

/// The rows over the volume step's input: the hand as it is (0) and
/// perforated (1), in milliseconds of wall time.
void onEachSplintInput(benchmark::internal::Benchmark* row)
{
    row->Arg(0)->Arg(1)->ArgName("perforated")->Unit(benchmark::kMillisecond)->UseRealTime();
}

/// The volume step's 3 mm wall with the splint workspace's settings.
VolumeShellSettings splintWallSettings()
{
    VolumeShellSettings settings;
    settings.wallThickness = 3.0;
    return settings;
}

/// The last shell the worker row built per input (unperforated, perforated),
/// so the main-thread rows need not build it again.
vtkSmartPointer<vtkPolyData>& lastSplintShell(const benchmark::State& state)
{
    static vtkSmartPointer<vtkPolyData> shells[2];
    return shells[state.range(0) != 0 ? 1 : 0];
}

/// The splint shell of the row's input, built by the volume tool's worker
/// when no row has built it yet; null (and the row skipped) when none can be.
vtkPolyData* splintShellFor(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData>& shell = lastSplintShell(state);
    if (!shell && volumeInput(state))
        shell = runVolumeJob(volumeInput(state), nullptr, splintWallSettings(),
            volumeJobEdgeLengthMm(volumeInput(state), splintWallSettings(), VolumeHandler::kMaxEdgeLengthMm), {},
            {}, nullptr)
                    .shell;
    if (!shell)
        state.SkipWithError("no shell");
    return shell;
}

// The volume tool's worker with the splint workspace's strategy and a 3 mm
// wall: densification to the surface's own detail, the wall and its rim
// closing.
void BM_SplintShellWorker(benchmark::State& state)
{
    vtkPolyData* surface = volumeInput(state);
    if (!surface) {
        state.SkipWithError("cut failed");
        return;
    }
    const std::unique_ptr<IVolumeCompositionStrategy> strategy = createVolumeCompositionStrategy("Splint");
    const VolumeShellSettings settings = splintWallSettings();
    vtkSmartPointer<vtkPolyData> shell;
    for (auto _ : state) {
        auto [base, extra] = strategy->splitInput(surface);
        const VolumeJobOutcome outcome = runVolumeJob(base, extra, settings,
            volumeJobEdgeLengthMm(base, settings, VolumeHandler::kMaxEdgeLengthMm), {}, {}, nullptr);
        shell = outcome.shell;
        if (!shell) {
            const std::string why = outcome.openEdges > 0
                ? "no shell: " + std::to_string(outcome.openEdges) + " open edges"
                : "no shell: " + outcome.failure.key + " (" + outcome.failure.detail + ")";
            state.SkipWithError(why.c_str());
            break;
        }
    }
    if (!shell)
        return;
    lastSplintShell(state) = shell;
    state.counters["input_triangles"] = static_cast<double>(surface->GetNumberOfCells());
    state.counters["shell_triangles"] = static_cast<double>(shell->GetNumberOfCells());
    reportClosedness(state, shell, state.range(0) != 0 ? "splint shell, perforated" : "splint shell");
}
BENCHMARK(BM_SplintShellWorker)->Apply(onEachSplintInput)->Iterations(1);

// The volume tool's main-thread part: on Apply the deep copy of the surface
// and the strategy's split; when the worker is done, the composition and
// ApplyVolumePolyDataCommand (the copy of the old mesh for undo and the
// install of the shell).
void BM_SplintShellMainThread(benchmark::State& state)
{
    vtkPolyData* surface = volumeInput(state);
    if (!surface) {
        state.SkipWithError("cut failed");
        return;
    }
    vtkPolyData* shell = splintShellFor(state);
    if (!shell)
        return;
    const std::unique_ptr<IVolumeCompositionStrategy> strategy = createVolumeCompositionStrategy("Splint");
    testsupport::RecordingSceneView view;
    for (auto _ : state) {
        state.PauseTiming();
        const std::unique_ptr<MeshModule> model = sceneWithDefault(surface);
        auto result = vtkSmartPointer<vtkPolyData>::New();
        result->DeepCopy(shell);
        state.ResumeTiming();
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(scene::defaultMesh(model.get())->polyData);
        auto [base, extra] = strategy->splitInput(copy);
        benchmark::DoNotOptimize(base.Get());
        ApplyVolumePolyDataCommand command(model.get(), &view, strategy->compose(result, extra));
        if (!command.execute())
            state.SkipWithError("the shell was not installed");
    }
    state.counters["input_triangles"] = static_cast<double>(surface->GetNumberOfCells());
    state.counters["shell_triangles"] = static_cast<double>(shell->GetNumberOfCells());
}
BENCHMARK(BM_SplintShellMainThread)->Apply(onEachSplintInput)->Iterations(3);

// What the import step, present in the splint workspace, recounts on the
// main thread once the shell has replaced the surface (it is queued by the
// surface-replaced event): components, holes and open ends (150 mm, as in
// the limb workspaces) for the scan overlay, and the mesh density.
void BM_SplintShellStatisticsMainThread(benchmark::State& state)
{
    vtkPolyData* shell = splintShellFor(state);
    if (!shell)
        return;
    const ImportMeshService service;
    int holes = 0;
    for (auto _ : state) {
        int openEnds = 0;
        benchmark::DoNotOptimize(service.countComponents(shell));
        holes = service.countHoles(shell, &openEnds, 150.0);
        benchmark::DoNotOptimize(service.measureDensity(shell).meanEdgeLength);
    }
    state.counters["shell_triangles"] = static_cast<double>(shell->GetNumberOfCells());
    state.counters["holes"] = static_cast<double>(holes);
}
BENCHMARK(BM_SplintShellStatisticsMainThread)->Apply(onEachSplintInput)->Iterations(2);

// The first render after the volume step installed the shell, on the main
// thread: the mapper turns the whole new surface into buffers for the GPU.
// Needs an X display (xvfb-run: Mesa's software renderer, so the drawing
// itself is slower than on a graphics card; the buffer building is the same
// work).
void BM_SplintShellFirstRender(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display (run under xvfb-run)");
        return;
    }
    vtkPolyData* shell = splintShellFor(state);
    if (!shell)
        return;
    vtkNew<vtkRenderWindow> window;
    window->SetOffScreenRendering(1);
    window->SetSize(1280, 800);
    vtkNew<vtkRenderer> renderer;
    window->AddRenderer(renderer);
    window->Render();
    for (auto _ : state) {
        state.PauseTiming();
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputData(shell);
        vtkNew<vtkActor> actor;
        actor->SetMapper(mapper);
        renderer->AddActor(actor);
        renderer->ResetCamera();
        state.ResumeTiming();
        window->Render();
        window->WaitForCompletion();
        state.PauseTiming();
        renderer->RemoveActor(actor);
        state.ResumeTiming();
    }
    state.counters["shell_triangles"] = static_cast<double>(shell->GetNumberOfCells());
}
BENCHMARK(BM_SplintShellFirstRender)->Apply(onEachSplintInput)->Iterations(2);

// ---- insole -----------------------------------------------------------------------------------

// The insole shell step as Apply Shell runs it, wholly on the main thread:
// ApplyInsolesShellCommand builds the walls and base under the sole
// (subdivided once) and shows them as the shell mesh. That mesh is open
// along the sole by design (the sole is its top); the closed surface is the
// export's, below.
void BM_InsoleShellStep(benchmark::State& state)
{
    vtkPolyData* sole = insoleSole();
    const InsolesShellCreatorService service;
    testsupport::RecordingSceneView view;
    double shellTriangles = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::unique_ptr<MeshModule> model = sceneWithDefault(sole);
        state.ResumeTiming();
        ApplyInsolesShellCommand command(
            model.get(), &view, &service, InsolesShellParameters {true, 1e-6, 1}, "default", "insoles_shell");
        if (!command.execute()) {
            state.SkipWithError("no shell");
            break;
        }
        const Mesh* shell = scene::findMesh(model.get(), "insoles_shell");
        shellTriangles
            = shell && shell->polyData ? static_cast<double>(shell->polyData->GetNumberOfCells()) : 0.0;
    }
    state.counters["sole_triangles"] = static_cast<double>(sole->GetNumberOfCells());
    state.counters["shell_triangles"] = shellTriangles;
}
BENCHMARK(BM_InsoleShellStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The closed insole the export page writes (sole, walls and base in one
// surface), built on the main thread before the save dialog.
void BM_ClosedInsoleExport(benchmark::State& state)
{
    vtkPolyData* sole = insoleSole();
    const InsolesShellCreatorService service;
    vtkSmartPointer<vtkPolyData> insole;
    for (auto _ : state) {
        insole = insoles::closedInsole(sole, service);
        if (!insole) {
            state.SkipWithError("no closed insole");
            break;
        }
    }
    if (!insole)
        return;
    state.counters["sole_triangles"] = static_cast<double>(sole->GetNumberOfCells());
    state.counters["insole_triangles"] = static_cast<double>(insole->GetNumberOfCells());
    reportClosedness(state, insole, "closed insole");
}
BENCHMARK(BM_ClosedInsoleExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
