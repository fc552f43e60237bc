#include "BenchmarkInputs.h"
#include "compare/ComparePairRules.h"
#include "compare/ScanSliceMeasurement.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>


namespace {

// One comparison scan measured as the workspace's background job does it:
// the five default levels plus two levels that another scan's cloud rows
// brought (35 and 45 mm). Arguments: triangles, and 1 for the scan-like head
// (random point order, slivers, noise) in place of the generated one.
QList<int> comparisonLevels()
{
    return mergeSliceLevels(defaultSliceLevels(), {35, 45});
}

vtkPolyData* comparisonHead(benchmark::State& state)
{
    if (state.range(1) != 0)
        return benchinputs::scanLike270k(0);
    return benchinputs::noisyEllipsoidHead(static_cast<int>(state.range(0)));
}

void BM_MeasureSliceRows(benchmark::State& state)
{
    vtkPolyData* mesh = comparisonHead(state);
    const QList<int> levels = levelsWithinMesh(mesh, comparisonLevels(), 4.0);
    for (auto _ : state) {
        const QList<HeadSlicerSliceRow> rows = measureSliceRows(mesh, levels);
        benchmark::DoNotOptimize(rows.constData());
    }
    state.counters["rows"] = double(measureSliceRows(mesh, levels).size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MeasureSliceRows)
    ->Args({300000, 0})
    ->Args({1000000, 0})
    ->Args({270000, 1})
    ->ArgNames({"triangles", "scanLike"})
    ->Unit(benchmark::kMillisecond);

} // namespace
