#include "support/MeshFactory.h"
#include "tools/lowerextremity/geometry/AnchorExtensionGeometry.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

namespace {

/// An open limb tube (radius 50 mm, 400 mm long) of about 1,000,000 triangles.
vtkPolyData* denseLimb()
{
    static vtkSmartPointer<vtkPolyData> limb = testsupport::MeshFactory::openCylinder(50.0, 400.0, 1000, 500);
    return limb;
}

// The connection shell the anchor tool rebuilds on every slide step: contour
// at a fifth of the height, 512-sample rings, 20 layers with clearance pushes
// (one distance structure per shell).
void BM_BuildConnectionShell(benchmark::State& state)
{
    vtkPolyData* limb = denseLimb();
    const double blockTop = -3.0;
    const double cut = 80.0;
    for (auto _ : state) {
        auto contour = AnchorContourFinder().findCutContour(limb, cut, blockTop);
        auto rings = AnchorRingBuilder().buildLoftRings(std::move(contour), 0.0, 0.0, 20.0, 20.0, blockTop);
        auto shell = AnchorShellBuilder().buildConnectionShell(limb, rings, 0.0, 0.0, 20.0, 20.0);
        if (!shell)
            state.SkipWithError("no shell");
        benchmark::DoNotOptimize(shell.Get());
    }
    state.counters["triangles"] = static_cast<double>(limb->GetNumberOfCells());
}
BENCHMARK(BM_BuildConnectionShell)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
