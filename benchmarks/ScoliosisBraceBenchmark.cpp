/*
 * Times three steps of the brace job separately: applying the correction field to the scan, the
 * whole rectification, and planning the feature layout. braceJobInput prepares the same kind of
 * input for all three, going from scan and placed landmarks to curves, design and profile, outside
 * the timed loops. The layout benchmark also rectifies the torso once beforehand, because
 * planLayout takes the rectified surface.
 */
#include "support/SyntheticTorso.h"
#include "tools/scoliosis/geometry/BraceTemplates.h"
#include "tools/scoliosis/geometry/CorrectionField.h"
#include "tools/scoliosis/geometry/CurveAnalysis.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/TorsoRectification.h"
#include "tools/scoliosis/BraceFeatureCutter.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

// The first steps of the scoliosis mould job on a synthetic torso scan: the
// correction field applied to the scan, the rectification with a
// rigo_cheneau design (field, pads, two normal passes, trim clip and flare),
// and the feature layout of a fine honeycomb that reaches the 1500-hole cap.
// Arg: triangles, about 300k or 1M.
namespace {

struct BraceJobInput {
    scoliosis::RectifyInput rectify;
    scoliosis::TorsoProfile profile;
};

BraceJobInput braceJobInput(benchmark::State& state)
{
    const testsupport::SyntheticTorso torso;
    // 2 * segments * (rings - 1) triangles over the 700 mm tube.
    const bool large = state.range(0) >= 1000000;
    BraceJobInput in;
    // The second value is the ring spacing in mm: 700 / 2.8 gives 250 gaps and 2 * 600 * 250 =
    // 300,000 triangles, while 700 / 1.4 gives 500 gaps and 2 * 1000 * 500 = 1,000,000.
    in.rectify.scan = torso.build(large ? 1000 : 600, large ? 1.4 : 2.8);
    scoliosis::LandmarkSet clicks;
    clicks.place(scoliosis::LandmarkIndex::C7, torso.landmark(0));
    clicks.place(scoliosis::LandmarkIndex::AsisLeft, torso.landmark(1));
    clicks.place(scoliosis::LandmarkIndex::AsisRight, torso.landmark(2));
    // The order from here matters: curves are classified from the estimated landmarks, the design
    // is generated from the curves, and the profile needs both scan and landmarks.
    in.rectify.landmarks = scoliosis::estimateLandmarks(in.rectify.scan, clicks);
    in.rectify.curves = scoliosis::classifyCurves(in.rectify.landmarks);
    in.rectify.design = scoliosis::generateTemplateDesign("rigo_cheneau", in.rectify.curves, {});
    in.rectify.profile = scoliosis::buildTorsoProfile(in.rectify.scan, in.rectify.landmarks, 10.0);
    in.rectify.trim = true;
    return in;
}

} // namespace

static void BM_CorrectionFieldApply(benchmark::State& state)
{
    const BraceJobInput in = braceJobInput(state);
    const scoliosis::RectifyInput& r = in.rectify;
    for (auto _ : state) {
        // Built anew in each pass, so the time covers setting up the field as well as applying it.
        const scoliosis::CorrectionField field(r.profile, r.landmarks, r.curves, r.design.correction);
        benchmark::DoNotOptimize(field.apply(r.scan));
    }
    state.counters["triangles"] = static_cast<double>(r.scan->GetNumberOfCells());
}
BENCHMARK(BM_CorrectionFieldApply)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_RectifyTorso(benchmark::State& state)
{
    const BraceJobInput in = braceJobInput(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(scoliosis::rectifyTorso(in.rectify));
    state.counters["triangles"] = static_cast<double>(in.rectify.scan->GetNumberOfCells());
}
BENCHMARK(BM_RectifyTorso)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_PlanBraceLayout(benchmark::State& state)
{
    const BraceJobInput in = braceJobInput(state);
    const scoliosis::RectifiedTorso rectified = scoliosis::rectifyTorso(in.rectify);
    // A copy, so the dense perforation set below reaches planLayout only; the torso above was
    // rectified with the template's own design.
    scoliosis::BraceDesign design = in.rectify.design;
    design.perforation.pattern = scoliosis::PerforationPattern::Hexagonal;
    design.perforation.diameter = 3.0;
    design.perforation.spacing = 6.0;
    int holes = 0;
    for (auto _ : state) {
        const auto layout = scoliosis::BraceFeatureCutter::planLayout(
            rectified.torso, rectified, in.rectify.curves, design);
        holes = layout.holeCount;
        benchmark::DoNotOptimize(layout);
    }
    // Counts the rectified torso, whose size can differ from the scan's after trimming; with no
    // torso it reports 0.
    state.counters["triangles"]
        = static_cast<double>(rectified.torso ? rectified.torso->GetNumberOfCells() : 0);
    state.counters["holes"] = holes;
}
BENCHMARK(BM_PlanBraceLayout)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
