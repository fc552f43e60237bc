#include "support/CapLiner.h"
#include "support/MeshFactory.h"
#include "tools/helmet/geometry/SolidHelmetBuilder.h"
#include "tools/helmet/geometry/TrimlineFlare.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

#include <map>

namespace {

using namespace helmet::shell;

/// A cap liner of about `triangles` triangles (the decimated liner of a
/// 75 × 90 × 70 mm head, 6 mm gap, rim 5 mm below the widest section), built once.
vtkPolyData* linerOf(int triangles)
{
    static std::map<int, vtkSmartPointer<vtkPolyData>> cache;
    auto& mesh = cache[triangles];
    if (!mesh)
        mesh = testsupport::capLiner({.rimZ = -5.0, .targetTriangles = triangles});
    return mesh;
}

vtkPolyData* head300k()
{
    static const auto mesh
        = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 300000, .noiseMm = 0.3});
    return mesh;
}

void BM_TrimlineFlare(benchmark::State& state)
{
    vtkPolyData* liner = linerOf(static_cast<int>(state.range(0)));
    const TrimlineLoop loop = extractTrimlineLoop(liner);
    for (auto _ : state)
        benchmark::DoNotOptimize(applyTrimlineFlare(liner, loop, {}).ok);
    state.counters["triangles"] = static_cast<double>(liner->GetNumberOfCells());
}
BENCHMARK(BM_TrimlineFlare)->Arg(60000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The shell build job's values: flare 15°, wall 3 → 4 mm over 25 mm, 16 rim
// rows, growth estimated from the circumference; self-intersections off.
void BM_SolidHelmetBuild(benchmark::State& state)
{
    vtkPolyData* liner = linerOf(static_cast<int>(state.range(0)));
    vtkPolyData* head = head300k();
    for (auto _ : state)
        benchmark::DoNotOptimize(SolidHelmetBuilder::build(liner, head, {.headCircumferenceCm = 52.0}).ok);
    state.counters["triangles"] = static_cast<double>(liner->GetNumberOfCells());
}
BENCHMARK(BM_SolidHelmetBuild)->Arg(60000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
