#include "support/MeshFactory.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

// Building a head-sized ellipsoid and computing its point normals: the floor
// under every kernel benchmark that starts from a factory mesh.
static void BM_EllipsoidWithNormals(benchmark::State& state)
{
    testsupport::MeshFactory::EllipsoidParams p;
    p.targetTriangles = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto mesh = testsupport::MeshFactory::ellipsoidHead(p);
        auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
        normals->SetInputData(mesh);
        normals->SplittingOff();
        normals->ComputePointNormalsOn();
        normals->Update();
        benchmark::DoNotOptimize(normals->GetOutput()->GetNumberOfPoints());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EllipsoidWithNormals)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
