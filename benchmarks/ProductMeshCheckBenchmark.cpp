#include "scene/ProductMeshCheck.h"
#include "support/MeshFactory.h"
#include "support/TransformedMesh.h"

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

// The same on a shell: the noisy head with a second noisy head 4 mm inside
// it turned inward, a helmet-like wall of 4 mm judged at a 3 mm minimum.
// Args: triangles of each face.
static void BM_ProductMeshCheckNoisyShell(benchmark::State& state)
{
    testsupport::MeshFactory::EllipsoidParams outer;
    outer.targetTriangles = static_cast<int>(state.range(0));
    outer.noiseMm = 0.3;
    testsupport::MeshFactory::EllipsoidParams inner = outer;
    inner.radiusX -= 4.0;
    inner.radiusY -= 4.0;
    inner.radiusZ -= 4.0;
    inner.seed = 11;
    const vtkSmartPointer<vtkPolyData> shell = testsupport::joined(testsupport::MeshFactory::ellipsoidHead(outer),
        testsupport::turnedInward(testsupport::MeshFactory::ellipsoidHead(inner)));
    mesh::ProductMeshCheckResult r;
    for (auto _ : state) {
        r = mesh::checkProductMesh(shell, {.expectedParts = 2, .minThicknessMm = 3.0});
        benchmark::DoNotOptimize(r.triangles);
    }
    state.counters["triangles"] = static_cast<double>(shell->GetNumberOfCells());
    state.counters["passed"] = r.passed ? 1.0 : 0.0;
    state.counters["thinFaces"] = static_cast<double>(r.thinFaces);
}
BENCHMARK(BM_ProductMeshCheckNoisyShell)->Arg(150000)->Arg(500000)->Unit(benchmark::kMillisecond);
