#include "reports/cranial/ScanReportModel.h"
#include "support/MeshFactory.h"

#include <benchmark/benchmark.h>

#include <map>
#include <utility>

namespace {

// The A/B report model of two aligned synthetic heads (the later one slightly
// larger, as a growing child) with slicer rows at 30-70 mm: contours of every
// row, the common levels, the widest slice, ear shift, volumes and frontal
// angle. Argument: triangles per head.

HeadSlicerSliceRow reportRow(int level, double circumference)
{
    HeadSlicerSliceRow row;
    row.roundedHeightMm = level;
    row.apChordMm = 160.0;
    row.mlChordMm = 130.0;
    row.diagonal1Mm = 150.0;
    row.diagonal2Mm = 144.0;
    row.hullPerimeterMm = circumference;
    row.slabVolumeMm3 = 100000.0;
    row.q1VolumeMm3 = row.q2VolumeMm3 = row.q3VolumeMm3 = row.q4VolumeMm3 = 25000.0;
    return row;
}

const std::pair<cranialreport::ScanReportInput, cranialreport::ScanReportInput>& inputs(
    benchmark::State& state)
{
    static std::map<int, std::pair<cranialreport::ScanReportInput, cranialreport::ScanReportInput>> cache;
    const int triangles = static_cast<int>(state.range(0));
    auto& pair = cache[triangles];
    if (!pair.first.mesh) {
        for (int i = 0; i < 2; ++i) {
            cranialreport::ScanReportInput& input = i == 0 ? pair.first : pair.second;
            input.label = QStringLiteral("T%1").arg(i + 1);
            input.scanDate = QDate(2025, 3 + 3 * i, 1);
            input.mesh = testsupport::MeshFactory::ellipsoidHead({.radiusX = 68.0 + 2 * i,
                .radiusY = 84.0 + 2 * i,
                .radiusZ = 100.0 + 2 * i,
                .targetTriangles = triangles,
                .noiseMm = 0.3,
                .seed = static_cast<std::uint32_t>(i + 7)});
            // The earlier scan has rows at 30-60 mm, the later one at 40-70 mm,
            // so each gets the other's levels measured.
            for (int level = 30 + 10 * i; level <= 60 + 10 * i; level += 10)
                input.metrics << reportRow(level, 480.0 - level);
        }
    }
    return pair;
}

CranialPatientDemographics patient()
{
    CranialPatientDemographics p;
    p.birthDate = QDate(2024, 12, 1);
    p.gender = QStringLiteral("Kadın");
    return p;
}

// Cold: both meshes count as edited before each run, so the head-analysis
// caches miss and every slice and the widest-slice scan are cut again.
void BM_AssembleComparisonModelCold(benchmark::State& state)
{
    const auto& [previous, current] = inputs(state);
    const CranialPatientDemographics record = patient();
    for (auto _ : state) {
        state.PauseTiming();
        previous.mesh->Modified();
        current.mesh->Modified();
        state.ResumeTiming();
        const cranialreport::ScanReportModel model
            = cranialreport::assembleComparisonModel(record, previous, current);
        benchmark::DoNotOptimize(model.currentSummaryLevel);
    }
}
BENCHMARK(BM_AssembleComparisonModelCold)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Warm: the same pair again, every slice and the widest slice from the caches.
void BM_AssembleComparisonModelWarm(benchmark::State& state)
{
    const auto& [previous, current] = inputs(state);
    const CranialPatientDemographics record = patient();
    cranialreport::assembleComparisonModel(record, previous, current);
    for (auto _ : state) {
        const cranialreport::ScanReportModel model
            = cranialreport::assembleComparisonModel(record, previous, current);
        benchmark::DoNotOptimize(model.currentSummaryLevel);
    }
}
BENCHMARK(BM_AssembleComparisonModelWarm)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
