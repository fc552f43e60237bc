#include "support/MeshFactory.h"
#include "support/CapLiner.h"
#include "tools/helmet/geometry/HelmetAssembly.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

namespace {

using testsupport::MeshFactory;

/// A 300k-triangle head (75 × 90 × 70 mm) and a cap liner 6 mm outside it of
/// about `linerTriangles` triangles.
struct AssemblyScene {
    explicit AssemblyScene(int linerTriangles)
        : head(MeshFactory::ellipsoidHead({.targetTriangles = 300000, .noiseMm = 0.3}))
        , liner(testsupport::capLiner({.targetTriangles = linerTriangles}))
    {
    }
    vtkSmartPointer<vtkPolyData> head;
    vtkSmartPointer<vtkPolyData> liner;
};

/// Sixteen vents requested and two strap slots at the ears, solid built.
void BM_AssembleHelmetShell(benchmark::State& state)
{
    const AssemblyScene scene(static_cast<int>(state.range(0)));
    helmet::shell::AssemblyOptions options;
    options.earPoints = {{-80.3, 0.0, 10.0}, {80.3, 0.0, 10.0}}; // 15 mm above the trimline
    int vents = 0, slots = 0;
    bool valid = false;
    for (auto _ : state) {
        const auto result = helmet::shell::assembleHelmetShell(scene.liner, options, scene.head);
        vents = result.ventCount;
        slots = result.keptStrapSlots;
        valid = result.valid;
        benchmark::DoNotOptimize(result.shell);
    }
    state.counters["vents"] = vents;
    state.counters["slots"] = slots;
    state.counters["valid"] = valid ? 1 : 0;
    state.counters["linerTriangles"] = static_cast<double>(scene.liner->GetNumberOfCells());
}
BENCHMARK(BM_AssembleHelmetShell)->Arg(60000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
