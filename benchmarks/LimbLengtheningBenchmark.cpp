#include "support/MeshFactory.h"
#include "tools/lowerextremity/geometry/LimbLengtheningGeometry.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

namespace {

/// An open leg tube (radius 50 mm, 400 mm long) of about 1,000,000 triangles.
vtkPolyData* denseLeg()
{
    static vtkSmartPointer<vtkPolyData> leg = testsupport::MeshFactory::openCylinder(50.0, 400.0, 1000, 500);
    return leg;
}

// One preview rebuild of the limb lengthening tool: cut, lowered part, bridge,
// merge and normals. Runs on every drag step that moves the handle.
void BM_BuildLengthenedMesh(benchmark::State& state)
{
    vtkPolyData* leg = denseLeg();
    for (auto _ : state) {
        auto longer = limb::buildLengthenedMesh(leg, 201.0, 20.0);
        if (!longer)
            state.SkipWithError("no result");
        benchmark::DoNotOptimize(longer.Get());
    }
    state.counters["triangles"] = static_cast<double>(leg->GetNumberOfCells());
}
BENCHMARK(BM_BuildLengthenedMesh)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
