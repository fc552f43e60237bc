#include "support/MeshFactory.h"
#include "tools/geom/ScalarFieldSmoothing.h"

#include <benchmark/benchmark.h>

#include <vtkFloatArray.h>
#include <vtkPolyData.h>

namespace {

// Diffusing a per-point field over a scan of about 1M points (2M triangles).
void BM_SmoothPointScalarField(benchmark::State& state)
{
    const auto mesh = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 2000000});
    auto field = vtkSmartPointer<vtkFloatArray>::New();
    field->SetNumberOfTuples(mesh->GetNumberOfPoints());
    for (auto _ : state) {
        state.PauseTiming();
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
            field->SetValue(i, mesh->GetPoint(i)[2] > 0.0 ? 1.0f : 0.0f);
        state.ResumeTiming();
        const auto r
            = geom::smoothPointScalarField(mesh, field, {.radius = 3.0, .lambda = 0.5, .maxIterations = 50});
        benchmark::DoNotOptimize(r.iterations);
    }
    state.SetItemsProcessed(state.iterations() * mesh->GetNumberOfPoints());
}
BENCHMARK(BM_SmoothPointScalarField)->Unit(benchmark::kMillisecond);

} // namespace
