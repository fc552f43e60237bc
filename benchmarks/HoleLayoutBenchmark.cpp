#include "support/HelmetShellFixtures.h"
#include "tools/hsd/HoleLayout.h"
#include "tools/hsd/PatternCuttingService.h"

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

// What the hole tool's worker does on Apply: the lattice layout, then the cut.
void BM_HoleLayoutAndCut(benchmark::State& state)
{
    vtkPolyData* band = helmetBand();
    const HoleParams params;
    for (auto _ : state) {
        const auto layout = computeHoleLayout(band, params, nullptr, {});
        auto cut = PatternCuttingService {}.cut(band, layout, params.minRadiusMm, params.minRadiusMm, 0.0,
            static_cast<PatternShape>(params.shapeSides), {}, nullptr);
        if (!cut)
            state.SkipWithError("cut failed");
        benchmark::DoNotOptimize(cut.Get());
    }
    state.counters["triangles"] = static_cast<double>(band->GetNumberOfCells());
}
BENCHMARK(BM_HoleLayoutAndCut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
