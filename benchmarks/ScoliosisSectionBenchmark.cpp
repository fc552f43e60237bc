#include "support/SyntheticTorso.h"
#include "tools/geom/scoliosis/CastingMould.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

// The horizontal section of the torso that the scoliosis section view and the
// report ask for on the main thread: one cut at the thoracic apex height of
// the synthetic torso scan. Arg: triangles, about 300k or 1M.
static void BM_TorsoSectionContour(benchmark::State& state)
{
    const testsupport::SyntheticTorso torso;
    // 2 * segments * (rings - 1) triangles over the 700 mm tube.
    const bool large = state.range(0) >= 1000000;
    const vtkSmartPointer<vtkPolyData> scan = torso.build(large ? 1000 : 600, large ? 1.4 : 2.8);
    std::size_t points = 0;
    for (auto _ : state) {
        const auto contour = scoliosis::sectionContourAt(scan, testsupport::SyntheticTorso::kHumpZ + 0.3);
        points = contour.size();
        benchmark::DoNotOptimize(contour);
    }
    state.counters["triangles"] = static_cast<double>(scan->GetNumberOfCells());
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_TorsoSectionContour)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
