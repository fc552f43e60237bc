#include "reports/longitudinal/LongitudinalPayload.h"
#include "support/FollowUpHeadSeries.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

#include <map>
#include <utility>

namespace {

// The follow-up payload of a series of growing synthetic heads without slice
// rows: every scan is measured at the series' levels, the current scan is
// scanned for its widest slice, and each scan gets its mirror check, ear-level
// shift and axial outlines. Arguments: scans, triangles per head.

const CranialLongitudinalReportSnapshot& payloadSeries(benchmark::State& state)
{
    static std::map<std::pair<int, int>, CranialLongitudinalReportSnapshot> cache;
    const int scans = static_cast<int>(state.range(0));
    const int triangles = static_cast<int>(state.range(1));
    CranialLongitudinalReportSnapshot& snapshot = cache[{scans, triangles}];
    if (snapshot.scans.isEmpty())
        snapshot = testsupport::followUpHeadSeries({.scans = scans, .trianglesPerHead = triangles});
    return snapshot;
}

void seriesArguments(benchmark::internal::Benchmark* b)
{
    for (int triangles : {300000, 1000000})
        for (int scans : {3, 6})
            b->Args({scans, triangles});
}

// Cold: every mesh counts as edited before each run, so the head-analysis
// caches miss and every slice is cut again.
void BM_LongitudinalPayloadCold(benchmark::State& state)
{
    const CranialLongitudinalReportSnapshot& snapshot = payloadSeries(state);
    const CranialPatientDemographics patient = testsupport::followUpPatient();
    for (auto _ : state) {
        state.PauseTiming();
        for (const CranialLongitudinalReportScan& scan : snapshot.scans)
            scan.mesh->Modified();
        state.ResumeTiming();
        const QJsonObject payload
            = cranialreport::buildLongitudinalPayload(patient, snapshot, cranialreport::Lang::En);
        benchmark::DoNotOptimize(payload.size());
    }
}
BENCHMARK(BM_LongitudinalPayloadCold)->Apply(seriesArguments)->Unit(benchmark::kMillisecond);

// Warm: the same series again; only the ear-shift slice is cut anew.
void BM_LongitudinalPayloadWarm(benchmark::State& state)
{
    const CranialLongitudinalReportSnapshot& snapshot = payloadSeries(state);
    const CranialPatientDemographics patient = testsupport::followUpPatient();
    cranialreport::buildLongitudinalPayload(patient, snapshot, cranialreport::Lang::En);
    for (auto _ : state) {
        const QJsonObject payload
            = cranialreport::buildLongitudinalPayload(patient, snapshot, cranialreport::Lang::En);
        benchmark::DoNotOptimize(payload.size());
    }
}
BENCHMARK(BM_LongitudinalPayloadWarm)->Apply(seriesArguments)->Unit(benchmark::kMillisecond);

} // namespace
