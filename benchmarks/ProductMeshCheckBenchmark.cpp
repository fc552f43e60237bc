#include "scene/ProductMeshCheck.h"
#include "support/MeshFactory.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

// The product check an export runs on its file read back: a closed shell of
// about 300k and 1M triangles, its crossing faces searched, and with a
// stated minimum wall (the second argument, mm; 0: none) one inward segment
// per face, read again at the wall's scale where it finds a thin place.
// Args: triangles, minimum wall. The noise spikes the fans at the synthetic
// head's poles, where thousands of faces read thin along their own normals:
// the wall's second reading runs there, and the head passes (thinFaces 0).
static void BM_ProductMeshCheck(benchmark::State& state)
{
    testsupport::MeshFactory::EllipsoidParams shell;
    shell.targetTriangles = static_cast<int>(state.range(0));
    shell.noiseMm = 0.3;
    const vtkSmartPointer<vtkPolyData> mesh = testsupport::MeshFactory::ellipsoidHead(shell);
    mesh::ProductMeshCheckResult r;
    for (auto _ : state) {
        r = mesh::checkProductMesh(mesh, {.minThicknessMm = static_cast<double>(state.range(1))});
        benchmark::DoNotOptimize(r.triangles);
    }
    state.counters["triangles"] = static_cast<double>(mesh->GetNumberOfCells());
    state.counters["passed"] = r.passed ? 1.0 : 0.0;
    state.counters["thinFaces"] = static_cast<double>(r.thinFaces);
}
BENCHMARK(BM_ProductMeshCheck)
    ->Args({300000, 0})
    ->Args({1000000, 0})
    ->Args({300000, 3})
    ->Args({1000000, 3})
    ->Unit(benchmark::kMillisecond);
