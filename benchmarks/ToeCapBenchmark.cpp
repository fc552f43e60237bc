#include "support/MeshFactory.h"
#include "support/ToeCapFixtures.h"
#include "tools/lowerextremity/geometry/ToeCapBox.h"
#include "tools/lowerextremity/geometry/ToeCapJoin.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkTransform.h>

namespace {

/// The foot-like block of the toe cap tests at about 480,000 triangles.
vtkPolyData* denseFoot()
{
    static vtkSmartPointer<vtkPolyData> foot = [] {
        auto block = testsupport::MeshFactory::cube(1.0, 200);
        vtkNew<vtkTransform> t;
        t->Translate(0.0, 120.0, 30.0);
        t->Scale(90.0, 240.0, 60.0);
        transformPolyDataInPlace(block, t);
        return block;
    }();
    return foot;
}

// What the toe cap tool recomputes after every pick and parameter change:
// the box (about 1.2M voxels) and its preview join to the foot.
void BM_ToeCapBoxAndJoin(benchmark::State& state)
{
    vtkPolyData* foot = denseFoot();
    const testsupport::ToeCapPlane plane;
    for (auto _ : state) {
        auto box = toecap::buildToeCapBox(
            foot, plane.origin, plane.across, plane.normal, {}, &plane.centroidOffset);
        auto joined = box
            ? toecap::joinToeCapToFoot(foot, box, plane.origin, plane.normal, plane.across, 15.0, false)
            : nullptr;
        if (!joined)
            state.SkipWithError("no toe cap");
        benchmark::DoNotOptimize(joined.Get());
    }
    state.counters["triangles"] = static_cast<double>(foot->GetNumberOfCells());
}
BENCHMARK(BM_ToeCapBoxAndJoin)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
