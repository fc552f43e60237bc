// Main-thread time of the head slicer's automatic placement, per slice, on a
// closed head scan: taking a slice that a worker built on its copy of the
// scan (adoptSlice; BM_HeadSlicerAddSlice in HeadAnalysisBenchmark.cpp is
// what a slice cut and measured on the main thread costs), and the worker's
// part, all seven slices. Argument: triangles.
#include "support/MeshFactory.h"
#include "tools/headanalysis/HeadSlicer.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

#include <map>
#include <vector>

namespace {

const std::vector<double> kHeights {0.0, 10.0, 20.0, 30.0, 40.0, 52.0, 60.0};

vtkSmartPointer<vtkPolyData> head(benchmark::State& state)
{
    static std::map<int, vtkSmartPointer<vtkPolyData>> cache;
    auto& mesh = cache[static_cast<int>(state.range(0))];
    if (!mesh)
        mesh = testsupport::MeshFactory::ellipsoidHead(
            {.targetTriangles = static_cast<int>(state.range(0)), .noiseMm = 0.3});
    return mesh;
}

// One slice taken from the worker's engine: what is left on the main thread.
void BM_HeadSlicerAdoptSliceOnMainThread(benchmark::State& state)
{
    HeadSlicer worker;
    worker.setMesh(head(state), false);
    std::vector<HeadSlicer::SliceRecord> built;
    for (double z : kHeights)
        built.push_back(*worker.findSlice(worker.addSlice(z)));
    HeadSlicer engine;
    engine.setMesh(head(state), false);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.adoptSlice(built[i++ % built.size()]));
        state.PauseTiming();
        engine.clearSlices();
        state.ResumeTiming();
    }
}

// The worker's part: all seven slices built on its own engine.
void BM_HeadSlicerPlacementWorker(benchmark::State& state)
{
    for (auto _ : state) {
        HeadSlicer worker;
        worker.setMesh(head(state), false);
        for (double z : kHeights)
            benchmark::DoNotOptimize(worker.addSlice(z));
    }
}

} // namespace

BENCHMARK(BM_HeadSlicerAdoptSliceOnMainThread)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadSlicerPlacementWorker)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
