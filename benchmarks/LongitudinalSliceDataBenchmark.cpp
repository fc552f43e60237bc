#include "reports/cranial/EarShiftEstimate.h"
#include "reports/longitudinal/LongitudinalSliceData.h"
#include "support/MeshFactory.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

#include <map>

namespace {

// The follow-up report's slice-data stage on a series of three aligned
// synthetic heads (slightly different sizes, as a growing child) without
// slice rows: every scan is measured at the default levels and the current
// scan is scanned for its widest slice. Argument: triangles per head.

const CranialLongitudinalReportSnapshot& series(benchmark::State& state)
{
    static std::map<int, CranialLongitudinalReportSnapshot> cache;
    const int triangles = static_cast<int>(state.range(0));
    CranialLongitudinalReportSnapshot& snapshot = cache[triangles];
    if (snapshot.scans.isEmpty()) {
        for (int i = 0; i < 3; ++i) {
            CranialLongitudinalReportScan scan;
            scan.label = QStringLiteral("T%1").arg(i + 1);
            scan.frankfurtAligned = true;
            scan.mesh = testsupport::MeshFactory::ellipsoidHead({.radiusX = 68.0 + 2 * i,
                .radiusY = 84.0 + 2 * i,
                .radiusZ = 70.0 + i,
                .targetTriangles = triangles,
                .noiseMm = 0.3,
                .seed = static_cast<std::uint32_t>(i + 1)});
            snapshot.scans << scan;
        }
    }
    return snapshot;
}

// Cold: every mesh counts as edited before each run, so the head-analysis
// caches miss and every slice is cut again.
void BM_LongitudinalSliceDataCold(benchmark::State& state)
{
    const CranialLongitudinalReportSnapshot& snapshot = series(state);
    for (auto _ : state) {
        state.PauseTiming();
        for (const CranialLongitudinalReportScan& scan : snapshot.scans)
            scan.mesh->Modified();
        state.ResumeTiming();
        const cranialreport::LongitudinalSliceData data
            = cranialreport::prepareLongitudinalSliceData(snapshot, 2, 0);
        benchmark::DoNotOptimize(data.autoSliceMm);
    }
}
BENCHMARK(BM_LongitudinalSliceDataCold)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Warm: the same series again, every slice from the caches.
void BM_LongitudinalSliceDataWarm(benchmark::State& state)
{
    const CranialLongitudinalReportSnapshot& snapshot = series(state);
    cranialreport::prepareLongitudinalSliceData(snapshot, 2, 0);
    for (auto _ : state) {
        const cranialreport::LongitudinalSliceData data
            = cranialreport::prepareLongitudinalSliceData(snapshot, 2, 0);
        benchmark::DoNotOptimize(data.autoSliceMm);
    }
}
BENCHMARK(BM_LongitudinalSliceDataWarm)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The ear-shift estimate on one head of the series.
void BM_EstimateTpd(benchmark::State& state)
{
    const CranialLongitudinalReportSnapshot& snapshot = series(state);
    for (auto _ : state) {
        const auto estimate = cranialreport::internal::estimateTpd(snapshot.scans[2].mesh, 72.0, 140.0);
        benchmark::DoNotOptimize(estimate.shiftMm);
    }
    state.SetItemsProcessed(state.iterations() * snapshot.scans[2].mesh->GetNumberOfPoints());
}
BENCHMARK(BM_EstimateTpd)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
