#include "support/MeshFactory.h"
#include "tools/density/MeshDensityService.h"
#include "tools/geom/EdgeSubdivision.h"

#include <benchmark/benchmark.h>

#include <vtkAdaptiveSubdivisionFilter.h>
#include <vtkPolyData.h>

namespace {

// The first densification pass of the volume job on the 300,000-triangle open
// socket (radius 50 mm, 300 mm long; edges 0.63 x 1 mm) to 0.6 mm edges:
// vtkAdaptiveSubdivisionFilter as the density service ran it (range(0) = 0)
// or the parallel, cancellable pass that gives the same mesh (range(0) = 1).
void BM_AdaptiveSubdivisionPass(benchmark::State& state)
{
    static const vtkSmartPointer<vtkPolyData> socket
        = testsupport::MeshFactory::openCylinder(50.0, 300.0, 500, 300);
    const bool kernel = state.range(0) != 0;
    vtkIdType cells = 0;
    for (auto _ : state) {
        if (kernel) {
            const auto pass = geom::subdivideLongEdges(socket, {.maxEdgeLength = 0.6});
            cells = pass.mesh ? pass.mesh->GetNumberOfCells() : 0;
        } else {
            auto filter = vtkSmartPointer<vtkAdaptiveSubdivisionFilter>::New();
            filter->SetInputData(socket);
            filter->SetMaximumEdgeLength(0.6);
            filter->SetMaximumTriangleArea(1e299);
            filter->SetMaximumNumberOfPasses(1);
            filter->Update();
            cells = filter->GetOutput()->GetNumberOfCells();
        }
    }
    state.counters["input_triangles"] = static_cast<double>(socket->GetNumberOfCells());
    state.counters["output_triangles"] = static_cast<double>(cells);
}
BENCHMARK(BM_AdaptiveSubdivisionPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole densification of the same socket to 0.6 mm (passes, merge,
// orientation), as the volume job runs it.
void BM_DensitySubdivideToEdgeLength(benchmark::State& state)
{
    static const vtkSmartPointer<vtkPolyData> socket
        = testsupport::MeshFactory::openCylinder(50.0, 300.0, 500, 300);
    const MeshDensityService service;
    vtkIdType cells = 0;
    for (auto _ : state) {
        const auto dense = service.subdivideToEdgeLength(socket, 0.6);
        cells = dense->GetNumberOfCells();
    }
    state.counters["output_triangles"] = static_cast<double>(cells);
}
BENCHMARK(BM_DensitySubdivideToEdgeLength)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
