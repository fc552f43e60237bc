#include "scene/ProductMeshCheck.h"
#include "support/MeshFactory.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

// The product check an export runs on its file read back: a closed shell of
// about 300k and 1M triangles. Args: triangles.
static void BM_ProductMeshCheck(benchmark::State& state)
{
    testsupport::MeshFactory::EllipsoidParams shell;
    shell.targetTriangles = static_cast<int>(state.range(0));
    shell.noiseMm = 0.3;
    const vtkSmartPointer<vtkPolyData> mesh = testsupport::MeshFactory::ellipsoidHead(shell);
    bool passed = false;
    for (auto _ : state) {
        const mesh::ProductMeshCheckResult r = mesh::checkProductMesh(mesh);
        passed = r.passed;
        benchmark::DoNotOptimize(r.triangles);
    }
    state.counters["triangles"] = static_cast<double>(mesh->GetNumberOfCells());
    state.counters["passed"] = passed ? 1.0 : 0.0;
}
BENCHMARK(BM_ProductMeshCheck)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
