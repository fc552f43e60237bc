#include "scene/ProductMeshCheck.h"
#include "support/MeshFactory.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

// The product check an export runs on its file read back: a closed shell of
// about 300k and 1M triangles, its crossing faces searched, and with a
// stated minimum wall (the second argument, mm; 0: none) one inward segment
// per face. Args: triangles, minimum wall. With a wall asked the noisy
// synthetic head is refused where its noise folds the fans at its poles
// (passed 0): those rows measure the time.
static void BM_ProductMeshCheck(benchmark::State& state)
{
    testsupport::MeshFactory::EllipsoidParams shell;
    shell.targetTriangles = static_cast<int>(state.range(0));
    shell.noiseMm = 0.3;
    const vtkSmartPointer<vtkPolyData> mesh = testsupport::MeshFactory::ellipsoidHead(shell);
    bool passed = false;
    for (auto _ : state) {
        const mesh::ProductMeshCheckResult r
            = mesh::checkProductMesh(mesh, {.minThicknessMm = static_cast<double>(state.range(1))});
        passed = r.passed;
        benchmark::DoNotOptimize(r.triangles);
    }
    state.counters["triangles"] = static_cast<double>(mesh->GetNumberOfCells());
    state.counters["passed"] = passed ? 1.0 : 0.0;
}
BENCHMARK(BM_ProductMeshCheck)
    ->Args({300000, 0})
    ->Args({1000000, 0})
    ->Args({300000, 3})
    ->Args({1000000, 3})
    ->Unit(benchmark::kMillisecond);
