#include "support/MeshFactory.h"
#include "tools/alignment/geometry/PrincipalAxesAlignment.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

// The principal-axis turn of an imported scan, with the wider-end test and
// turn. Each pass reads and rewrites every point whatever the orientation,
// so repeating it on the same scan measures the full work. Arg: triangles.
static void BM_AlignToPrincipalAxes(benchmark::State& state)
{
    testsupport::MeshFactory::EllipsoidParams p;
    p.targetTriangles = static_cast<int>(state.range(0));
    vtkSmartPointer<vtkPolyData> head = testsupport::MeshFactory::ellipsoidHead(p);
    const PrincipalAxisAlignOptions options{.widerEndUp = true};
    for (auto _ : state) {
        alignToPrincipalAxes(options, head);
        benchmark::DoNotOptimize(head->GetPoints()->GetPoint(0));
    }
    state.counters["triangles"] = static_cast<double>(head->GetNumberOfCells());
}
BENCHMARK(BM_AlignToPrincipalAxes)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
