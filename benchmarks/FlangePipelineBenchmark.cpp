#include "tools/flange/FlangePipeline.h"

#include <benchmark/benchmark.h>

#include <cmath>

// The solid flange of one open run along a 400-point socket rim (an ellipse
// of 60 x 45 mm tilted a little, upward normals), as Apply Flange builds it:
// sweep, thickening, rounded tip and assembly, with free-end fades.
static void BM_FlangeBuildFull(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<flange::pipeline::Vec3> points;
    std::vector<flange::pipeline::Vec3> normals;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        points.push_back({60.0 * std::sin(a), 45.0 * std::cos(a), 300.0 + 5.0 * std::sin(2.0 * a)});
        normals.push_back({0.0, 0.0, 1.0});
    }
    FlangeProfileConfig config;
    flange::pipeline::FlangeProfileFields fields;
    fields.taperStart = 0.04;
    fields.taperEnd = 0.04;
    fields.height = [](double v) { return 2.0 * v * v; };
    for (auto _ : state) {
        auto result = flange::pipeline::FlangePipeline::buildFull(points, normals, config, fields, false);
        benchmark::DoNotOptimize(result.polyData.Get());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FlangeBuildFull)->Arg(400)->Unit(benchmark::kMillisecond);
