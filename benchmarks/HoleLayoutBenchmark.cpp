#include "support/HelmetShellFixtures.h"
#include "tools/hsd/geometry/HoleLayout.h"
#include "tools/hsd/HsdHoleHandlerJob.h"

#include <benchmark/benchmark.h>

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

namespace {

/// An open helmet-like band (70 mm hemisphere from the equator to 60°) of
/// about 600,000 triangles with point and cell normals, as the hole tool
/// hands its layouts.
vtkPolyData* helmetBand()
{
    static vtkSmartPointer<vtkPolyData> band = [] {
        testsupport::DomeParams p;
        p.latMaxDeg = 60.0;
        p.segments = 700;
        p.rings = 430;
        vtkNew<vtkPolyDataNormals> normals;
        normals->SetInputData(testsupport::openDome(p));
        normals->ComputeCellNormalsOn();
        normals->SplittingOff();
        normals->Update();
        return vtkSmartPointer<vtkPolyData>(normals->GetOutput());
    }();
    return band;
}

// The preview's layout on the main thread: lattice (arg 0) or spiral (arg 1).
void BM_ComputeHoleLayout(benchmark::State& state)
{
    vtkPolyData* band = helmetBand();
    HoleParams params;
    params.spiral = state.range(0) == 1;
    std::size_t holes = 0;
    for (auto _ : state) {
        const auto layout = computeHoleLayout(band, params, nullptr, {});
        holes = layout.size();
        benchmark::DoNotOptimize(layout.data());
    }
    state.counters["triangles"] = static_cast<double>(band->GetNumberOfCells());
    state.counters["holes"] = static_cast<double>(holes);
}
BENCHMARK(BM_ComputeHoleLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hole tool's worker on Apply, end to end: surface preparation, the
// lattice layout over the whole shell and PatternCuttingService::cut.
void BM_HoleWorkerEndToEnd(benchmark::State& state)
{
    vtkPolyData* band = helmetBand();
    const HoleParams params;
    vtkIdType cutTriangles = 0;
    for (auto _ : state) {
        auto cut = runHoleCutJob(band, params, {}, {}, nullptr);
        if (!cut) {
            state.SkipWithError("cut failed");
            break;
        }
        cutTriangles = cut->GetNumberOfCells();
        benchmark::DoNotOptimize(cut.Get());
    }
    state.counters["triangles"] = static_cast<double>(band->GetNumberOfCells());
    state.counters["cut_triangles"] = static_cast<double>(cutTriangles);
}
BENCHMARK(BM_HoleWorkerEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
