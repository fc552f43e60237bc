#include "support/SyntheticHead.h"
#include "tools/hsd/geometry/HelmetLinesService.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

/// A head with a neck and ear landmarks of about `triangles` triangles, built once.
const testsupport::SyntheticHead& trimHeadOf(int triangles)
{
    static std::map<int, std::unique_ptr<testsupport::SyntheticHead>> cache;
    auto& head = cache[triangles];
    if (!head) {
        testsupport::SyntheticHeadParams params;
        params.targetTriangles = triangles;
        head = std::make_unique<testsupport::SyntheticHead>(params);
    }
    return *head;
}

/// The helmet trim line from the ear and front landmarks, as the crop step's
/// "Generate helmet lines" runs it on the main thread (slots and relaxation on).
void BM_HelmetTrimLineFromLandmarks(benchmark::State& state)
{
    const testsupport::SyntheticHead& head = trimHeadOf(static_cast<int>(state.range(0)));
    TrimLandmarks landmarks;
    landmarks.hasLeftEar = landmarks.hasRightEar = landmarks.hasFront = true;
    landmarks.leftEar = head.leftEar();
    landmarks.rightEar = head.rightEar();
    landmarks.front = head.orbitale();
    for (auto _ : state) {
        HelmetLinesResult line
            = HelmetLinesService::generateFromLandmarks(head.mesh(), landmarks, TrimParams {});
        if (!line.ok)
            state.SkipWithError("no trim line");
        benchmark::DoNotOptimize(line.points.data());
    }
}
BENCHMARK(BM_HelmetTrimLineFromLandmarks)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
