#include "app/HeadClinicalController.h"
#include "support/MeshFactory.h"
#include "tools/headanalysis/ClippedSlabVolume.h"
#include "tools/headanalysis/SlabVolumeIntegration.h"

#include <benchmark/benchmark.h>

#include <tbb/global_control.h>

#include <vtkPolyData.h>

#include <algorithm>
#include <map>

namespace {

// The volume table of the head slicer for seven slice heights plus the base
// on a closed head scan (z from -70 to 70 mm): six slabs, each with its four
// quadrants. Argument: triangles.
const std::vector<double> kHeights {0.0, 10.0, 20.0, 30.0, 40.0, 52.0, 60.0};

vtkPolyData* head(benchmark::State& state)
{
    static std::map<int, vtkSmartPointer<vtkPolyData>> cache;
    const int triangles = static_cast<int>(state.range(0));
    auto& mesh = cache[triangles];
    if (!mesh)
        mesh = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = triangles, .noiseMm = 0.5});
    return mesh;
}

// The program's table: direct integration, all cores.
void BM_ComputeSliceVolumes(benchmark::State& state)
{
    vtkPolyData* mesh = head(state);
    double bounds[6];
    mesh->GetBounds(bounds);
    for (auto _ : state) {
        auto result = application::computeSliceVolumes(mesh, kHeights, {bounds[4], bounds[5]});
        benchmark::DoNotOptimize(result.volumes.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComputeSliceVolumes)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Reference: the same divergence-theorem integration on one thread.
void BM_SliceVolumesReference_IntegrationOneThread(benchmark::State& state)
{
    vtkPolyData* mesh = head(state);
    double bounds[6];
    mesh->GetBounds(bounds);
    headanalysis::SlabVolumeParams params;
    for (std::size_t i = 0; i + 1 < kHeights.size(); ++i)
        params.slabs.emplace_back(std::max(bounds[4], kHeights[i]), std::min(bounds[5], kHeights[i + 1]));
    tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(headanalysis::integrateSlabVolumes(mesh, params).slabs.data());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SliceVolumesReference_IntegrationOneThread)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Reference: the clip-and-cap measurement (five vtkClipClosedSurface passes
// per slab), which the open-surface path still uses.
void BM_SliceVolumesReference_VtkClipClosedSurface(benchmark::State& state)
{
    vtkPolyData* mesh = head(state);
    for (auto _ : state) {
        double sum = 0.0;
        for (std::size_t i = 0; i + 1 < kHeights.size(); ++i)
            sum += headanalysis::clippedSlabAndQuadrants(mesh, kHeights[i], kHeights[i + 1], 0.0, 0.0).q1VolumeMm3;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SliceVolumesReference_VtkClipClosedSurface)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
