#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "tools/geom/StrapSlotGeometry.h"
#include "tools/splint/RegionSplineEditor.h"

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkTriangleFilter.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <vector>

// Strap slots and pattern regions on a leg-sized open shell: a tube of radius
// 60 mm and length 400 mm with 2 x 500 x 300 = 300k triangles, mean edge
// estimate 1.003 mm.
//
// cutStrapSlots refines the whole mesh until its mean edge is near a quarter
// of the smallest slot dimension: the default 25 x 4 slot (target 1 mm) cuts
// the shell as it is; a 2-mm-wide slot (target 0.5 mm) needs
// ceil(log2(1.003 / 0.5)) = 2 passes, 16 times the triangles (4.8M). The
// "peakRssMB" counter is the process's peak resident memory after the run
// (getrusage): it only grows, so run one case at a time with
// --benchmark_filter to read each case's own peak.
//
// Seen on the development machine (shared, 4 parallel jobs elsewhere), one
// case per run:
//   cutStrapSlots, default slot      0.49 s   300k cells out   peak 152 MB
//   cutStrapSlots, 2-mm-wide slot    42.8 s   4.8M cells out   peak 1.01 GB
//   addStrapSlots, 79k-cell sphere   2.6 s    (Boolean union)
//   collectEnclosedPointIds, 300k    0.22 s   1.4k points inside a 40 x 60 mm oval
// The whole-mesh refinement dominates the narrow slot: refining only the cells
// near the slots would keep it near the default case.

namespace {

constexpr double kShellRadius = 60.0;

vtkPolyData* legShell()
{
    static vtkSmartPointer<vtkPolyData> shell
        = testsupport::MeshFactory::openCylinder(kShellRadius, 400.0, 500, 300);
    return shell;
}

double peakRssMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

StrapSlot slotOnShell(double widthMm)
{
    StrapSlot slot;
    slot.position = {kShellRadius, 0.0, 200.0};
    slot.normal = {1.0, 0.0, 0.0};
    slot.direction = {0.0, 0.0, 1.0};
    slot.widthMm = widthMm;
    return slot;
}

void BM_CutStrapSlots(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> shell = legShell();
    const std::vector<StrapSlot> slotList {slotOnShell(static_cast<double>(state.range(0)))};
    vtkIdType cells = 0;
    for (auto _ : state) {
        vtkSmartPointer<vtkPolyData> cut = splint::cutStrapSlots(shell, slotList);
        cells = cut ? cut->GetNumberOfCells() : 0;
        benchmark::DoNotOptimize(cells);
    }
    state.counters["cells"] = static_cast<double>(cells);
    state.counters["peakRssMB"] = peakRssMegabytes();
}
BENCHMARK(BM_CutStrapSlots)->Arg(4)->Arg(2)->ArgName("widthMm")->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AddStrapSlotsToClosedSolid(benchmark::State& state)
{
    vtkNew<vtkSphereSource> sphere;
    sphere->SetRadius(50.0);
    sphere->SetThetaResolution(200);
    sphere->SetPhiResolution(200);
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(sphere->GetOutputPort());
    triangles->Update();
    vtkSmartPointer<vtkPolyData> solid = triangles->GetOutput();
    StrapSlot slot;
    slot.position = {0.0, 0.0, 50.0};
    slot.direction = {1.0, 0.0, 0.0};
    const std::vector<StrapSlot> slotList {slot};
    splint::loadStrapSlotTemplate(); // decoded once per process, outside the timing
    for (auto _ : state)
        benchmark::DoNotOptimize(splint::addStrapSlots(solid, slotList));
    state.counters["inputCells"] = static_cast<double>(solid->GetNumberOfCells());
}
BENCHMARK(BM_AddStrapSlotsToClosedSolid)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CollectEnclosedPointIds(benchmark::State& state)
{
    MeshModule scene;
    scene.getMeshHandler()->setMesh("default", Mesh(legShell()));
    RegionSplineEditor editor(nullptr, &scene, static_cast<vtkRenderer*>(nullptr));
    // An oval of 40 x 60 mm on the tube's side.
    std::vector<RegionControlPoint> outline;
    for (int j = 0; j < 16; ++j) {
        const double t = 2.0 * M_PI * j / 16;
        const double angle = 20.0 * std::cos(t) / kShellRadius;
        outline.push_back({kShellRadius * std::cos(angle), kShellRadius * std::sin(angle),
            200.0 + 30.0 * std::sin(t), -1, 0});
    }
    Mesh* mesh = scene.getMeshHandler()->meshes["default"].get();
    editor.setSplines({regionspline::buildRegionSpline(outline, 0, mesh->polyData)});
    std::size_t count = 0;
    for (auto _ : state) {
        count = editor.collectEnclosedPointIds(3.0).size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["enclosedPoints"] = static_cast<double>(count);
}
BENCHMARK(BM_CollectEnclosedPointIds)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
