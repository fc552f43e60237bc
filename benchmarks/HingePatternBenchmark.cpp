#include "support/HingeFixtures.h"
#include "tools/hsd/geometry/AutoHingeLine.h"
#include "tools/hsd/geometry/HingePattern.h"

#include <benchmark/benchmark.h>

#include <vtkActor.h>
#include <vtkPolyData.h>

namespace {

/// A cropped helmet band with ear arches of about 600,000 triangles.
vtkPolyData* hingeBenchBand()
{
    static vtkSmartPointer<vtkPolyData> band = [] {
        testsupport::HingeBandParams p;
        p.segments = 700;
        p.rings = 430;
        return testsupport::hingeBand(p);
    }();
    return band;
}

AutoHingeLine hingeBenchLine()
{
    return computeAutoHingeLine(hingeBenchBand(), true, false, 0.0, 60.0, 0.0, 0.0);
}

// The automatic line on the main thread (boundary loops and one plane section).
void BM_ComputeAutoHingeLine(benchmark::State& state)
{
    vtkPolyData* band = hingeBenchBand();
    for (auto _ : state) {
        const AutoHingeLine line = computeAutoHingeLine(band, true, false, 0.0, 60.0, 0.0, 0.0);
        if (!line.ok)
            state.SkipWithError("no line");
        benchmark::DoNotOptimize(line.p0.data());
    }
    state.counters["triangles"] = static_cast<double>(band->GetNumberOfCells());
}
BENCHMARK(BM_ComputeAutoHingeLine)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hinge preview on the main thread: the default pattern (8 slots, 10 holes) and its actors.
void BM_HingePreview(benchmark::State& state)
{
    vtkPolyData* band = hingeBenchBand();
    const AutoHingeLine line = hingeBenchLine();
    const HingePatternService service;
    const HingeParams params;
    std::size_t actors = 0;
    for (auto _ : state) {
        const HingePattern pattern = service.buildPattern(line.p0, line.p1, band, params, false);
        actors = service.buildPreviewActors(pattern, params).size();
        benchmark::DoNotOptimize(actors);
    }
    state.counters["triangles"] = static_cast<double>(band->GetNumberOfCells());
    state.counters["actors"] = static_cast<double>(actors);
}
BENCHMARK(BM_HingePreview)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the hinge worker does on Apply: the pattern with its slot samples and both cut passes.
void BM_HingeCut(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> band = hingeBenchBand();
    const AutoHingeLine line = hingeBenchLine();
    for (auto _ : state) {
        auto cut = HingePatternService {}.cutMesh(line.p0, line.p1, band, HingeParams {}, {}, nullptr);
        if (!cut)
            state.SkipWithError("cut failed");
        benchmark::DoNotOptimize(cut.Get());
    }
    state.counters["triangles"] = static_cast<double>(band->GetNumberOfCells());
}
BENCHMARK(BM_HingeCut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
