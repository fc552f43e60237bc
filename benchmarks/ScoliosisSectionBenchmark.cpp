/*
 * Times two computations on a synthetic torso: cutting one horizontal contour, and mapping the
 * deviation of a rectified torso onto a coarse grid. Both take their scan from torsoScan. The
 * contour is cut from the raw scan, while the map first needs landmarks, curves, design, profile
 * and rectification, which run before its timed loop.
 */
#include "support/SyntheticTorso.h"
#include "tools/scoliosis/geometry/BraceMapData.h"
#include "tools/scoliosis/geometry/BraceTemplates.h"
#include "tools/scoliosis/geometry/CastingMould.h"
#include "tools/scoliosis/geometry/CurveAnalysis.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/TorsoRectification.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

// What the scoliosis section view and the report compute on the main thread
// from the synthetic torso scan: one horizontal section at the thoracic
// apex height, and the report's coarse pressure map of the rectified torso.
// Arg: triangles, about 300k or 1M.
namespace {

vtkSmartPointer<vtkPolyData> torsoScan(benchmark::State& state)
{
    // 2 * segments * (rings - 1) triangles over the 700 mm tube.
    const bool large = state.range(0) >= 1000000;
    // An argument of 300000 gives 600 segments and 250 ring gaps, 1000000 gives 1000 and 500; any
    // value below 1000000 gets the smaller torso.
    return testsupport::SyntheticTorso().build(large ? 1000 : 600, large ? 1.4 : 2.8);
}

} // namespace

static void BM_TorsoSectionContour(benchmark::State& state)
{
    const vtkSmartPointer<vtkPolyData> scan = torsoScan(state);
    std::size_t points = 0;
    for (auto _ : state) {
        const auto contour = scoliosis::sectionContourAt(scan, testsupport::SyntheticTorso::kHumpZ + 0.3);
        points = contour.size();
        benchmark::DoNotOptimize(contour);
    }
    state.counters["triangles"] = static_cast<double>(scan->GetNumberOfCells());
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_TorsoSectionContour)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_ReportPressureMap(benchmark::State& state)
{
    // Default-built like the torso in torsoScan, so its landmark positions belong to the same
    // shape as the scan.
    const testsupport::SyntheticTorso model;
    scoliosis::RectifyInput in;
    in.scan = torsoScan(state);
    scoliosis::LandmarkSet clicks;
    clicks.place(scoliosis::LandmarkIndex::C7, model.landmark(0));
    clicks.place(scoliosis::LandmarkIndex::AsisLeft, model.landmark(1));
    clicks.place(scoliosis::LandmarkIndex::AsisRight, model.landmark(2));
    in.landmarks = scoliosis::estimateLandmarks(in.scan, clicks);
    in.curves = scoliosis::classifyCurves(in.landmarks);
    in.design = scoliosis::generateTemplateDesign("rigo_cheneau", in.curves, {});
    in.profile = scoliosis::buildTorsoProfile(in.scan, in.landmarks, 10.0);
    in.trim = true;
    // Runs once untimed, so the loop measures the map alone; every field of the input has to be
    // set before this call.
    const scoliosis::RectifiedTorso rectified = scoliosis::rectifyTorso(in);
    int rows = 0;
    for (auto _ : state) {
        // Column count and row height are constants, so the grid does not get finer with the
        // scan's triangle count.
        const scoliosis::BraceMapData map = scoliosis::deviationMapData(
            rectified, scoliosis::kReportMapColumns, scoliosis::kReportMapRowMm);
        rows = map.deviation.rows;
        benchmark::DoNotOptimize(map);
    }
    state.counters["triangles"] = static_cast<double>(in.scan->GetNumberOfCells());
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ReportPressureMap)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
