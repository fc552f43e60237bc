#include "support/SyntheticTorso.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/TorsoFrame.h"
#include "tools/scoliosis/geometry/TorsoProfile.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

// The scoliosis model's ground on a synthetic torso scan: the principal and
// landmark frames (a far-point check, two passes over 40,000 samples and one
// over all points), the landmark estimate (height buckets, the section
// table, the spine path's dynamic program, the rib hump's bands) and the
// torso profile with the rotation profile. Arg: triangles, about 300k or 1M.
namespace {

vtkSmartPointer<vtkPolyData> torsoOf(benchmark::State& state)
{
    // 2 * segments * (rings - 1) triangles over the 700 mm tube.
    const bool large = state.range(0) >= 1000000;
    return testsupport::SyntheticTorso().build(large ? 1000 : 600, large ? 1.4 : 2.8);
}

scoliosis::LandmarkSet clickedTriplet()
{
    const testsupport::SyntheticTorso torso;
    scoliosis::LandmarkSet set;
    set.place(scoliosis::LandmarkIndex::C7, torso.landmark(0));
    set.place(scoliosis::LandmarkIndex::AsisLeft, torso.landmark(1));
    set.place(scoliosis::LandmarkIndex::AsisRight, torso.landmark(2));
    set.place(scoliosis::LandmarkIndex::Pubis, torso.landmark(3));
    return set;
}

} // namespace

static void BM_TorsoFrame(benchmark::State& state)
{
    const auto scan = torsoOf(state);
    const auto landmarks = clickedTriplet();
    for (auto _ : state) {
        const auto principal = scoliosis::principalFrame(scan);
        benchmark::DoNotOptimize(scoliosis::torsoFrame(scan, principal, landmarks, 4));
    }
    state.counters["triangles"] = static_cast<double>(scan->GetNumberOfCells());
}
BENCHMARK(BM_TorsoFrame)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_EstimateTorsoLandmarks(benchmark::State& state)
{
    const auto scan = torsoOf(state);
    const auto landmarks = clickedTriplet();
    for (auto _ : state)
        benchmark::DoNotOptimize(scoliosis::estimateLandmarks(scan, landmarks));
    state.counters["triangles"] = static_cast<double>(scan->GetNumberOfCells());
}
BENCHMARK(BM_EstimateTorsoLandmarks)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_TorsoProfileAndRotation(benchmark::State& state)
{
    const auto scan = torsoOf(state);
    const auto estimate = scoliosis::estimateLandmarks(scan, clickedTriplet());
    for (auto _ : state) {
        benchmark::DoNotOptimize(scoliosis::buildTorsoProfile(scan, estimate, 10.0));
        benchmark::DoNotOptimize(scoliosis::sectionRotationProfile(scan, estimate));
    }
    state.counters["triangles"] = static_cast<double>(scan->GetNumberOfCells());
}
BENCHMARK(BM_TorsoProfileAndRotation)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
