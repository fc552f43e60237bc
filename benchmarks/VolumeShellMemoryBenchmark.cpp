// Peak memory of the volume tool's worker job: the shell step that builds the
// AFO wall and the socket wall. Each case reports its time and the growth of
// the process's resident peak (VmHWM, reset through /proc/self/clear_refs
// before the job) over the resident size it started from. Run one case per
// process (--benchmark_filter) for figures that earlier cases' freed heap
// does not hide.
#include "support/MeshFactory.h"
#include "tools/volume/VolumeHandler.h"
#include "tools/volume/VolumeShell.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <vtkPolyData.h>

#include <fstream>
#include <string>

namespace {

/// VmRSS or VmHWM of this process in MiB; 0 when /proc cannot be read.
double statusMiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size())) / 1024.0; // kB
    return 0.0;
}

/// Hands freed heap back and starts a new resident peak at the current size.
double resetPeakMiB()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusMiB("VmRSS");
}

void runShellJob(benchmark::State& state, vtkPolyData* scan)
{
    const VolumeShellSettings settings; // 3 mm wall, no finish chain
    vtkIdType cells = 0;
    double growth = 0.0;
    for (auto _ : state) {
        const double start = resetPeakMiB();
        const VolumeJobOutcome outcome
            = runVolumeJob(scan, nullptr, settings, VolumeHandler::kMaxEdgeLengthMm, {}, {}, nullptr);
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

} // namespace
