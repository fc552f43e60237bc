#include "app/HeadClinicalController.h"
#include "support/MeshFactory.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

namespace {

// The volume table of the head slicer for seven slice heights plus the base
// on a closed head scan (z from -70 to 70 mm). Argument: triangles.
void BM_ComputeSliceVolumes(benchmark::State& state)
{
    const auto head = testsupport::MeshFactory::ellipsoidHead(
        {.targetTriangles = static_cast<int>(state.range(0)), .noiseMm = 0.5});
    double bounds[6];
    head->GetBounds(bounds);
    const std::vector<double> heights {0.0, 10.0, 20.0, 30.0, 40.0, 52.0, 60.0};
    for (auto _ : state) {
        auto result = application::computeSliceVolumes(head, heights, {bounds[4], bounds[5]});
        benchmark::DoNotOptimize(result.volumes.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComputeSliceVolumes)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
