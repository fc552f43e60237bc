// Peak memory of the volume tool's worker job: the shell step that builds the
// AFO wall and the socket wall. Each case reports its time and the growth of
// the process's resident peak (VmHWM, reset through /proc/self/clear_refs
// before the job) over the resident size it started from. Run one case per
// process (--benchmark_filter) for figures that earlier cases' freed heap
// does not hide.
#include "PeakMemory.h"
#include "support/MeshFactory.h"
#include "tools/lowerextremity/geometry/AnchorExtensionGeometry.h"
#include "tools/volume/AnchorExtensionPart.h"
#include "tools/volume/VolumeCompositionStrategy.h"
#include "tools/volume/VolumeHandler.h"
#include "tools/volume/VolumeShell.h"

#include <benchmark/benchmark.h>

#include <vtkAppendPolyData.h>
#include <vtkCubeSource.h>
#include <vtkPolyData.h>

#include <utility>

namespace {

using benchmemory::resetPeakMiB;
using benchmemory::statusMiB;

/// The volume job on `scan`, split and composed by `strategy` when given (as the tool runs it).
void runShellJob(benchmark::State& state, vtkPolyData* scan, IVolumeCompositionStrategy* strategy = nullptr)
{
    const VolumeShellSettings settings; // 3 mm wall, no finish chain
    vtkIdType cells = 0;
    double growth = 0.0;
    for (auto _ : state) {
        const double start = resetPeakMiB();
        auto [base, extra] = strategy
            ? strategy->splitInput(scan)
            : std::pair<vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>> {scan, nullptr};
        // Densified as the tool densifies it: to the scan's own detail.
        const VolumeJobOutcome outcome = runVolumeJob(base, extra, settings,
            volumeJobEdgeLengthMm(base, settings, VolumeHandler::kMaxEdgeLengthMm), {},
            strategy ? strategy->workerComposer() : VolumeWorkerComposer {}, nullptr);
        growth = statusMiB("VmHWM") - start;
        if (!outcome.shell)
            state.SkipWithError("no shell");
        cells = outcome.shell ? outcome.shell->GetNumberOfCells() : 0;
    }
    state.counters["input_triangles"] = static_cast<double>(scan->GetNumberOfCells());
    state.counters["shell_triangles"] = static_cast<double>(cells);
    state.counters["peak_growth_MiB"] = growth;
}

// The AFO shell: a leg standing on its foot of 180,000 triangles (288
// segments x 312 rings), thickened whole.
void BM_ShellPeakMemoryAfoLeg(benchmark::State& state)
{
    static const vtkSmartPointer<vtkPolyData> leg = [] {
        testsupport::MeshFactory::LegParams p;
        p.segments = 288;
        p.rings = 312;
        return testsupport::MeshFactory::taperedLegWithFoot(p);
    }();
    runShellJob(state, leg);
}
BENCHMARK(BM_ShellPeakMemoryAfoLeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The socket shell: the residual limb of the socket workspaces (dome of
// 40 mm, 250 mm long), thickened whole.
void BM_ShellPeakMemorySocket(benchmark::State& state)
{
    static const vtkSmartPointer<vtkPolyData> limb = testsupport::MeshFactory::residualLimb();
    runShellJob(state, limb);
}
BENCHMARK(BM_ShellPeakMemorySocket)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same socket with an applied anchor extension (a 20 x 20 x 3 mm block
// 8 mm below the stump and its connection shell), fused with the wall by the
// lower-extremity strategy on the worker.
void BM_ShellPeakMemorySocketWithAnchor(benchmark::State& state)
{
    static const vtkSmartPointer<vtkPolyData> extended = [] {
        vtkSmartPointer<vtkPolyData> limb = testsupport::MeshFactory::residualLimb();
        double b[6];
        limb->GetBounds(b);
        const double cx = (b[0] + b[1]) / 2, cy = (b[2] + b[3]) / 2, blockTop = b[4] - 8.0 + 3.0;
        vtkNew<vtkCubeSource> block;
        block->SetCenter(cx, cy, blockTop - 1.5);
        block->SetXLength(20.0);
        block->SetYLength(20.0);
        block->SetZLength(3.0);
        block->Update();
        auto rings = AnchorRingBuilder().buildLoftRings(
            AnchorContourFinder().findCutContour(limb, b[4] + 0.2 * (b[5] - b[4]), blockTop), cx, cy, 10.0,
            10.0, blockTop);
        vtkNew<vtkAppendPolyData> append;
        append->AddInputData(tagAnchorExtensionPart(limb, 0));
        append->AddInputData(tagAnchorExtensionPart(block->GetOutput(), 1));
        append->AddInputData(tagAnchorExtensionPart(
            AnchorShellBuilder().buildConnectionShell(limb, rings, cx, cy, 10.0, 10.0), 1));
        append->Update();
        auto out = vtkSmartPointer<vtkPolyData>::New();
        out->DeepCopy(append->GetOutput());
        return out;
    }();
    LEVolumeCompositionStrategy strategy;
    runShellJob(state, extended, &strategy);
}
BENCHMARK(BM_ShellPeakMemorySocketWithAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
