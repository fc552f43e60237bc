#include "BenchmarkInputs.h"
#include "PeakMemory.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/AnchorExtensionFixture.h"
#include "support/HelmetShellFixtures.h"
#include "support/MeshFactory.h"
#include "support/QueuedDispatcher.h"
#include "support/RecordingSceneView.h"
#include "tools/hsd/HsdHoleHandlerJob.h"
#include "tools/hsd/LidLockPlacement.h"
#include "tools/volume/BooleanMeshOps.h"
#include "tools/volume/VolumeCompositionStrategy.h"
#include "tools/volume/VolumeEvents.h"
#include "tools/volume/VolumeHandler.h"
#include "tools/volume/VolumeRequestEvents.h"
#include "tools/volume/VolumeShell.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace {

// The volume tool's whole worker job on an open socket of 300,000 triangles
// (radius 50 mm, 300 mm long; edges 0.63 x 1 mm): densification to 0.6 mm
// edges, the 3 mm wall, rim closing.
void BM_VolumeJobOpenSocket(benchmark::State& state)
{
    static const vtkSmartPointer<vtkPolyData> socket
        = testsupport::MeshFactory::openCylinder(50.0, 300.0, 500, 300);
    VolumeShellSettings settings;
    settings.finishChain = state.range(0) != 0;
    vtkIdType cells = 0;
    for (auto _ : state) {
        const VolumeJobOutcome outcome
            = runVolumeJob(socket, nullptr, settings, VolumeHandler::kMaxEdgeLengthMm, {}, {}, nullptr);
        if (!outcome.shell)
            state.SkipWithError("no shell");
        cells = outcome.shell ? outcome.shell->GetNumberOfCells() : 0;
    }
    state.counters["input_triangles"] = static_cast<double>(socket->GetNumberOfCells());
    state.counters["shell_triangles"] = static_cast<double>(cells);
}
BENCHMARK(BM_VolumeJobOpenSocket)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The same job on the scan of the limb workspaces: a leg standing on its foot
// of about 300,000 triangles (384 segments x 390 rings), thickened whole.
void BM_VolumeJobLegWithFoot(benchmark::State& state)
{
    static const vtkSmartPointer<vtkPolyData> leg = [] {
        testsupport::MeshFactory::LegParams p;
        p.segments = 384;
        p.rings = 390;
        return testsupport::MeshFactory::taperedLegWithFoot(p);
    }();
    const VolumeShellSettings settings;
    vtkIdType cells = 0;
    for (auto _ : state) {
        const VolumeJobOutcome outcome
            = runVolumeJob(leg, nullptr, settings, VolumeHandler::kMaxEdgeLengthMm, {}, {}, nullptr);
        if (!outcome.shell)
            state.SkipWithError("no shell");
        cells = outcome.shell ? outcome.shell->GetNumberOfCells() : 0;
    }
    state.counters["input_triangles"] = static_cast<double>(leg->GetNumberOfCells());
    state.counters["shell_triangles"] = static_cast<double>(cells);
}
BENCHMARK(BM_VolumeJobLegWithFoot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The volume tool's job on the scan-like residual limb of the socket wall's
// benchmark (245k triangles), densified to its own detail as the tool does:
// where the rim closing reports faults left, the job searches the kept
// shell for crossing faces, and judges it as a product where it has some.
// rim_closing_faults is the closing's count, shell_judged whether the
// product check ran, shell_crossing_pairs what it found.
void BM_VolumeJobScanLikeLimb(benchmark::State& state)
{
    vtkPolyData* limb = benchinputs::scanLikeLimb(static_cast<int>(state.range(0)));
    const VolumeShellSettings settings;
    const double edge = volumeJobEdgeLengthMm(limb, settings, VolumeHandler::kMaxEdgeLengthMm);
    VolumeJobOutcome outcome;
    for (auto _ : state) {
        outcome = runVolumeJob(limb, nullptr, settings, edge, {}, {}, nullptr);
        if (!outcome.shell)
            state.SkipWithError("no shell");
    }
    state.counters["shell_triangles"] = outcome.shell ? static_cast<double>(outcome.shell->GetNumberOfCells()) : 0.0;
    state.counters["rim_closing_faults"] = static_cast<double>(outcome.faultsLeft.pairs);
    state.counters["shell_judged"] = outcome.shellCheck ? 1.0 : 0.0;
    state.counters["shell_crossing_pairs"]
        = outcome.shellCheck ? static_cast<double>(outcome.shellCheck->crossingPairs) : 0.0;
}
BENCHMARK(BM_VolumeJobScanLikeLimb)->Arg(245000)->ArgName("triangles")->Unit(benchmark::kMillisecond)->UseRealTime();

// How long the volume job takes to answer a cancel set `range(0)` ms after
// it started, on the 300,000-triangle open socket (range(1) = 0) or on a
// residual limb of about 300,000 triangles with the anchor tool's block and
// connection shell, fused on the worker (range(1) = 1). stop_ms is the time
// from the cancel to the job's return; compose_start_ms when the fusion
// began (-1: not reached). A job that ends before the cancel reports
// finished = 1.
void BM_VolumeJobCancel(benchmark::State& state)
{
    static const vtkSmartPointer<vtkPolyData> socket
        = testsupport::MeshFactory::openCylinder(50.0, 300.0, 500, 300);
    static const vtkSmartPointer<vtkPolyData> anchored = [] {
        testsupport::MeshFactory::ResidualLimbParams p;
        p.segments = 480;
        p.rings = 300;
        return testsupport::withAnchorExtension(testsupport::MeshFactory::residualLimb(p), 0.0);
    }();
    const bool anchor = state.range(1) != 0;
    const auto delay = std::chrono::milliseconds(state.range(0));
    double stopMs = 0.0, composeStartMs = -1.0;
    bool finished = false;
    for (auto _ : state) {
        LEVolumeCompositionStrategy strategy;
        auto [base, extra] = anchor
            ? strategy.splitInput(anchored)
            : std::pair<vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>> {socket, nullptr};
        const VolumeWorkerComposer fuse = anchor ? strategy.workerComposer() : VolumeWorkerComposer {};
        std::atomic<bool> cancel {false};
        const auto start = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point setAt;
        std::atomic<long long> composeStart {-1};
        std::thread canceller([&] {
            std::this_thread::sleep_for(delay);
            setAt = std::chrono::steady_clock::now();
            cancel = true;
        });
        const VolumeWorkerComposer composer = !fuse
            ? VolumeWorkerComposer {}
            : VolumeWorkerComposer {[&](vtkSmartPointer<vtkPolyData> shell, vtkSmartPointer<vtkPolyData> part,
                                        const std::atomic<bool>* flag) {
                  composeStart = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                                     .count();
                  return fuse(std::move(shell), std::move(part), flag);
              }};
        const VolumeJobOutcome outcome
            = runVolumeJob(base, extra, {}, VolumeHandler::kMaxEdgeLengthMm, {}, composer, &cancel);
        const auto done = std::chrono::steady_clock::now();
        canceller.join();
        finished = !outcome.cancelled;
        stopMs = std::chrono::duration<double, std::milli>(done - setAt).count();
        composeStartMs = static_cast<double>(composeStart.load());
    }
    state.counters["stop_ms"] = stopMs;
    state.counters["compose_start_ms"] = composeStartMs;
    state.counters["finished"] = finished ? 1.0 : 0.0;
}
BENCHMARK(BM_VolumeJobCancel)
    ->ArgsProduct(
        {{100, 300, 600, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 5000, 6000, 7000, 8000, 9000, 10000}, {0}})
    ->ArgsProduct(
        {{100, 1000, 3000, 5000, 7000, 9000, 10000, 11000, 12000, 13000, 14000, 16000, 18000, 20000}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Apply Volume of the helmet workspace (tapered rims) through the volume
// tool's handler, on a vented cap of about 300,000 triangles: Arg 0 the first
// apply (4 mm) on the surface, Arg 1 a second apply (5 mm) on the walled cap,
// which builds the wall again from the surface before the first one and so
// should take the time of the first. Each apply runs from the request to the
// installed shell; the first wall of Arg 1 is built outside the timing.
void BM_VolumeApplyFirstAndSecond(benchmark::State& state)
{
    static const vtkSmartPointer<vtkPolyData> vented = [] {
        testsupport::DomeParams p;
        p.latMinDeg = 12.0;
        p.latMaxDeg = 70.0;
        p.segments = 600;
        p.rings = 250;
        HoleParams holes;
        holes.minRadiusMm = 3.0;
        holes.maxRadiusMm = 5.0;
        holes.bridgeGapMm = 8.0;
        return runHoleCutJob(testsupport::openDome(p), holes, {}, {}, nullptr);
    }();
    if (!vented) {
        state.SkipWithError("no vents were cut");
        return;
    }
    const bool second = state.range(0) != 0;
    EventBus::SetInstance(nullptr);
    vtkIdType cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto bus = std::make_shared<EventBus>();
        MeshModule module;
        CommandManager commands;
        testsupport::QueuedDispatcher dispatcher;
        testsupport::RecordingSceneView view;
        auto surface = vtkSmartPointer<vtkPolyData>::New();
        surface->DeepCopy(vented);
        module.getMeshHandler()->setMesh("default", Mesh(surface));
        VolumeHandler handler(VolumeToolContext {bus.get(), &module, nullptr, &commands, &dispatcher, &view});
        handler.subscribeToEvents();
        handler.setWorkspace("Head Socket Design");
        bool built = false;
        bus->subscribe<VolumeApplyFinishedEvent>([&built](VolumeApplyFinishedEvent& e) { built = e.success; });
        const auto apply = [&](double wallMm) {
            built = false;
            bus->publish(VolumeWallThicknessChangedEvent {wallMm});
            bus->publish(VolumeApplyRequestedEvent {});
            handler.waitForJob();
            dispatcher.runAll();
            return built;
        };
        if (second && !apply(4.0)) {
            state.SkipWithError("the first wall was not built");
            break;
        }
        state.ResumeTiming();
        const bool ok = apply(second ? 5.0 : 4.0);
        state.PauseTiming();
        if (!ok) {
            state.SkipWithError("the wall was not built");
            break;
        }
        cells = module.getMeshHandler()->meshes.at("default")->polyData->GetNumberOfCells();
        bus->publish(WorkspaceTeardownEvent {});
        state.ResumeTiming();
    }
    state.counters["surface_triangles"] = static_cast<double>(vented->GetNumberOfCells());
    state.counters["shell_triangles"] = static_cast<double>(cells);
}
BENCHMARK(BM_VolumeApplyFirstAndSecond)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// A closed helmet wall of about 1,000,000 triangles (4 mm, outer radius
// 74 mm, from 12° to 52° latitude).
vtkSmartPointer<vtkPolyData> helmetWall()
{
    testsupport::DomeParams p;
    p.latMinDeg = 12.0;
    p.latMaxDeg = 52.0;
    p.segments = 1000;
    p.rings = 250;
    return testsupport::thickDome(p);
}

// The helmet composition with two lid seats (right and left) on a closed
// helmet wall of about 1,000,000 triangles: two lock fits, the closed-shell
// check and the exact union of the frames, pads and keepers with the wall.
void BM_ComposeWithLidSeatsHelmet(benchmark::State& state)
{
    static const vtkSmartPointer<vtkPolyData> shell = helmetWall();
    std::vector<LidSeatEntry> seats;
    {
        auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
        locator->SetDataSet(shell);
        locator->BuildLocator();
        const double lat = 32.0 * std::numbers::pi / 180.0;
        for (const double side : {1.0, -1.0}) {
            LidSeatEntry entry;
            entry.seat.rightSide = side > 0.0;
            entry.seat.anchor = {side * 74.0 * std::cos(lat), 0.0, 74.0 * std::sin(lat)};
            entry.seat.seamNormal = {0.0, 1.0, 0.0};
            entry.seat.cutWidthMm = 0.8;
            entry.seat.frame = computeLidLockFrame(shell, locator, entry.seat.anchor, entry.seat.seamNormal);
            seats.push_back(entry);
        }
    }
    vtkIdType cells = 0;
    for (auto _ : state) {
        vtkSmartPointer<vtkPolyData> composed = composeWithLidSeats(seats, {}, shell);
        if (!composed)
            state.SkipWithError("composition failed");
        cells = composed ? composed->GetNumberOfCells() : 0;
    }
    state.counters["shell_triangles"] = static_cast<double>(shell->GetNumberOfCells());
    state.counters["result_triangles"] = static_cast<double>(cells);
    clearLidLockMeshes();
}
BENCHMARK(BM_ComposeWithLidSeatsHelmet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One union of a 12 mm ball through the outer sheet of a closed helmet wall
// of about 1,000,000 faces: the whole wall corefined (range(0) = 0) or only
// its faces near the ball (range(0) = 1, what composeSolids does).
void BM_UnionIntoLargeWall(benchmark::State& state)
{
    static const vtkSmartPointer<vtkPolyData> shell = helmetWall();
    static const vtkSmartPointer<vtkPolyData> ball = [] {
        const double lat = 32.0 * std::numbers::pi / 180.0;
        auto source = vtkSmartPointer<vtkSphereSource>::New();
        source->SetCenter(76.0 * std::cos(lat), 0.0, 76.0 * std::sin(lat));
        source->SetRadius(6.0);
        source->SetThetaResolution(48);
        source->SetPhiResolution(32);
        source->Update();
        return vtkSmartPointer<vtkPolyData>(source->GetOutput());
    }();
    const bool near = state.range(0) != 0;
    vtkIdType cells = 0;
    for (auto _ : state) {
        const auto united = near ? volume::composeSolids(shell, nullptr, {ball})
                                 : volume::detail::composeSolidsUnitingWhole(shell, nullptr, {ball});
        if (!united)
            state.SkipWithError("union failed");
        cells = united ? united->GetNumberOfCells() : 0;
    }
    state.counters["shell_triangles"] = static_cast<double>(shell->GetNumberOfCells());
    state.counters["result_triangles"] = static_cast<double>(cells);
}
BENCHMARK(BM_UnionIntoLargeWall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

/// The scan-like limb of the socket wall benchmark at 245k triangles, as a
/// hostile scan hands it over: `repeated` with every face listed twice, else
/// scaled about its centre to 1 mm long (a scan in metres read as millimetres
/// the other way round, its edges a few thousandths of a millimetre).
vtkSmartPointer<vtkPolyData> hostileLimb(bool repeated)
{
    vtkPolyData* limb = benchinputs::scanLikeLimb(245000);
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(limb);
    if (repeated) {
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        for (int copy = 0; copy < 2; ++copy) {
            vtkIdType n = 0;
            const vtkIdType* ids = nullptr;
            for (vtkIdType c = 0; c < limb->GetNumberOfPolys(); ++c) {
                limb->GetPolys()->GetCellAtId(c, n, ids);
                polys->InsertNextCell(n, ids);
            }
        }
        out->SetPolys(polys);
        return out;
    }
    double b[6];
    limb->GetBounds(b);
    // The stray vertex stays out of the extent: the surface's own length is 1 mm.
    double lo[3] = {b[1], b[3], b[5]}, hi[3] = {b[0], b[2], b[4]};
    for (vtkIdType i = 0; i + 1 < limb->GetNumberOfPoints(); ++i) {
        const double* p = limb->GetPoint(i);
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    const double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(limb->GetNumberOfPoints());
    for (vtkIdType i = 0; i < limb->GetNumberOfPoints(); ++i) {
        const double* p = limb->GetPoint(i);
        double q[3];
        for (int a = 0; a < 3; ++a)
            q[a] = 0.5 * (lo[a] + hi[a]) + (p[a] - 0.5 * (lo[a] + hi[a])) / extent;
        points->SetPoint(i, q);
    }
    out->SetPoints(points);
    return out;
}

// The volume job on bad input, as the volume tool runs it (default settings,
// 0.6 mm densification): the 245k-triangle scan-like limb with every face
// repeated (range(0) = 0) and scaled to 1 mm (range(0) = 1). Both must end
// within bounded memory and time, with a shell or a reason: the first is
// built without its copies, the second refused before any wall work (its
// 1 mm scan is shorter than twice its 3 mm wall is thick).
// peak_growth_MiB is the growth of the resident peak over the job (run one
// case per process, --benchmark_filter, for a figure earlier cases' freed
// heap does not hide); shell_built is 1 when a shell came back, refused 1
// when the job gave a reason instead and open_edges counts the edges of a
// wall that could not be closed.
void BM_VolumeJobOnBadInput(benchmark::State& state)
{
    const bool repeated = state.range(0) == 0;
    static const vtkSmartPointer<vtkPolyData> twice = hostileLimb(true);
    static const vtkSmartPointer<vtkPolyData> tiny = hostileLimb(false);
    const vtkSmartPointer<vtkPolyData> limb = repeated ? twice : tiny;
    const VolumeShellSettings settings;
    double growth = 0.0;
    vtkIdType cells = 0;
    bool refused = false;
    long long openEdges = 0;
    for (auto _ : state) {
        const double start = benchmemory::resetPeakMiB();
        const VolumeJobOutcome outcome
            = runVolumeJob(limb, nullptr, settings, VolumeHandler::kMaxEdgeLengthMm, {}, {}, nullptr);
        growth = benchmemory::statusMiB("VmHWM") - start;
        cells = outcome.shell ? outcome.shell->GetNumberOfCells() : 0;
        refused = !outcome.shell && !outcome.failure.empty();
        openEdges = outcome.openEdges;
    }
    state.counters["input_triangles"] = static_cast<double>(limb->GetNumberOfPolys());
    state.counters["shell_triangles"] = static_cast<double>(cells);
    state.counters["shell_built"] = cells > 0 ? 1.0 : 0.0;
    state.counters["refused"] = refused ? 1.0 : 0.0;
    state.counters["open_edges"] = static_cast<double>(openEdges);
    state.counters["peak_growth_MiB"] = growth;
}
BENCHMARK(BM_VolumeJobOnBadInput)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("scaled_to_1mm")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
