#include "support/MeshFactory.h"
#include "tools/rings/VtkRingTool.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

#include <cmath>

// The constriction deformation as the ring tool runs it on every change of a
// ring or a setting: restore the undeformed limb, move every point by the
// profile of five rings (smoothstep falloff), three Laplacian passes.
// Arg: target number of limb points (an open cylinder of a thigh-sized limb).
static void BM_RingToolRefresh(benchmark::State& state)
{
    const auto target = static_cast<double>(state.range(0));
    const int segments = static_cast<int>(std::sqrt(target));
    const int rows = static_cast<int>(target / segments);
    auto limb = testsupport::MeshFactory::openCylinder(60.0, 400.0, segments, rows);

    VtkRingTool tool(nullptr, nullptr, nullptr);
    tool.target = limb;
    tool.smooth = 3;
    tool.falloff = 1;
    const double heights[] = {350.0, 300.0, 250.0, 200.0, 150.0};
    for (int i = 0; i < 5; ++i) {
        ConstrictionStation s;
        s.centreX = 0.5 * i;
        s.centreZ = heights[i];
        s.key = heights[i];
        s.fraction = 0.02 * (i + 1);
        s.ringId = i + 1;
        tool.profile.push_back(s);
    }
    tool.activate();

    for (auto _ : state) {
        tool.refresh();
        benchmark::DoNotOptimize(limb->GetPoints()->GetPoint(0));
    }
    state.counters["points"] = static_cast<double>(limb->GetNumberOfPoints());
    state.SetItemsProcessed(state.iterations() * limb->GetNumberOfPoints());
}
BENCHMARK(BM_RingToolRefresh)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
