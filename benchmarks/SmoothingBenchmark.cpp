#include "BenchmarkInputs.h"
#include "support/MeshFactory.h"
#include "tools/geom/PointRings.h"
#include "tools/smoothing/MeasurementPreservingSmoother.h"
#include "tools/smoothing/MeshNeighbourhood.h"
#include "tools/smoothing/SmoothingStrategies.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkPolyData.h>
#include <vtkWindowedSincPolyDataFilter.h>

namespace {

vtkSmartPointer<vtkPolyData> noisyScan(int triangles)
{
    return testsupport::MeshFactory::ellipsoidHead({.targetTriangles = triangles, .noiseMm = 0.5});
}

/// Argument 0: triangles of the generated head, or 270000 for the scan-like
/// head with four holes.
vtkSmartPointer<vtkPolyData> smoothingInput(const benchmark::State& state)
{
    if (state.range(0) == 270000)
        return benchinputs::scanLike270k(4);
    return noisyScan(static_cast<int>(state.range(0)));
}

// Arguments: triangles, preset (0 = standard Medium, 1 = leg Max).
void BM_MeasurementPreservingSmooth(benchmark::State& state)
{
    const auto source = smoothingInput(state);
    MeasurementPreservingSmoother smoother;
    smoother.setParameters(state.range(1) == 0 ? StandardSmoothingStrategy().parametersForLevel(1)
                                               : LegSmoothingStrategy().parametersForLevel(3));
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    for (auto _ : state) {
        state.PauseTiming();
        mesh->DeepCopy(source); // the smoother works in place
        state.ResumeTiming();
        smoother.smooth(mesh);
        benchmark::DoNotOptimize(mesh->GetPoints());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MeasurementPreservingSmooth)
    ->Args({300000, 0})
    ->Args({300000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Args({270000, 0})
    ->Args({270000, 1})
    ->Unit(benchmark::kMillisecond);

// Reference: VTK's windowed-sinc filter alone at the preset's iteration count
// and pass band (other settings at VTK's defaults), on the same scan.
// Arguments as above.
void BM_MeasurementPreservingSmoothReference_VtkWindowedSinc(benchmark::State& state)
{
    const auto source = smoothingInput(state);
    const SmoothingParameters p = state.range(1) == 0 ? StandardSmoothingStrategy().parametersForLevel(1)
                                                      : LegSmoothingStrategy().parametersForLevel(3);
    for (auto _ : state) {
        auto filter = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
        filter->SetInputData(source);
        filter->SetNumberOfIterations(p.iterations);
        filter->SetPassBand(p.passBand);
        filter->Update();
        benchmark::DoNotOptimize(filter->GetOutput()->GetPoints());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MeasurementPreservingSmoothReference_VtkWindowedSinc)
    ->Args({300000, 0})
    ->Args({300000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Args({270000, 0})
    ->Args({270000, 1})
    ->Unit(benchmark::kMillisecond);

// The point rings the smoother builds first (polygons and edges around every
// point). Argument as above, preset not used.
void BM_SmoothingPointRings(benchmark::State& state)
{
    const auto source = smoothingInput(state);
    for (auto _ : state) {
        geom::PointRings rings;
        benchmark::DoNotOptimize(
            geom::buildPointRings(source->GetPolys(), source->GetNumberOfPoints(), rings));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SmoothingPointRings)->Arg(1000000)->Arg(270000)->Unit(benchmark::kMillisecond);

void BM_EstimateSurfaceNoise(benchmark::State& state)
{
    const auto mesh = noisyScan(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(estimateSurfaceNoise(mesh));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EstimateSurfaceNoise)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
