#include "support/MeshFactory.h"
#include "tools/headanalysis/HeadSlicer.h"
#include "tools/headanalysis/MaxCircumferenceScan.h"
#include "tools/headanalysis/MeshVolumeMetrics.h"
#include "tools/headanalysis/SliceContour.h"

#include <benchmark/benchmark.h>

#include <vtkMassProperties.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <map>

namespace {

// Slicing and measuring a synthetic head raised so that z = 0 lies 20 mm
// below its widest section (the ear plane of an aligned scan): z from -50 to
// 90 mm. Argument: triangles (300k and 1M).
vtkSmartPointer<vtkPolyData> head(benchmark::State& state)
{
    static std::map<int, vtkSmartPointer<vtkPolyData>> cache;
    const int triangles = static_cast<int>(state.range(0));
    auto& mesh = cache[triangles];
    if (!mesh) {
        auto centred = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = triangles, .noiseMm = 0.5});
        mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->DeepCopy(centred);
        vtkPoints* points = mesh->GetPoints();
        for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
            double p[3];
            points->GetPoint(i, p);
            points->SetPoint(i, p[0], p[1], p[2] + 20.3);
        }
    }
    return mesh;
}

void BM_SlicePolyDataByPlane(benchmark::State& state)
{
    const auto mesh = head(state);
    const double origin[3] = {0.0, 0.0, 40.0};
    const double normal[3] = {0.0, 0.0, 1.0};
    for (auto _ : state)
        benchmark::DoNotOptimize(headanalysis::slicePolyDataByPlane(mesh, origin, normal).GetPointer());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SlicePolyDataByPlane)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The whole widest-slice scan (a cut every 2 mm over 60 % of the height).
void BM_ScanMaxCircumference(benchmark::State& state)
{
    const auto mesh = head(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(headanalysis::scanMaxCircumference(mesh).heightMm);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScanMaxCircumference)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same head 10^5 mm above its frame: refused after the head is measured
// alone, before a single slice (the cost must not grow with the coordinates).
void BM_ScanMaxCircumferenceFarAboveTheFrame(benchmark::State& state)
{
    auto far = vtkSmartPointer<vtkPolyData>::New();
    far->DeepCopy(head(state));
    vtkPoints* points = far->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0], p[1], p[2] + 1e5);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(headanalysis::scanMaxCircumference(far).found);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScanMaxCircumferenceFarAboveTheFrame)->Arg(300000)->Unit(benchmark::kMillisecond);

// One slice of the head slicer: the cut, its contour and the 722 chord queries.
void BM_HeadSlicerAddSlice(benchmark::State& state)
{
    HeadSlicer slicer;
    slicer.setMesh(head(state), false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(slicer.addSlice(40.0));
        state.PauseTiming();
        slicer.clearSlices();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HeadSlicerAddSlice)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The slice table of five slices: measurements are done, the slab and
// quadrant volumes are what it costs.
void BM_CollectSliceRowsFiveSlices(benchmark::State& state)
{
    HeadSlicer slicer;
    slicer.setMesh(head(state), false);
    for (double z : {10.0, 25.0, 40.0, 55.0, 70.0})
        slicer.addSlice(z);
    for (auto _ : state)
        benchmark::DoNotOptimize(slicer.collectSliceRows().data());
}
BENCHMARK(BM_CollectSliceRowsFiveSlices)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ComputeMeshVolumeMetrics(benchmark::State& state)
{
    const auto mesh = head(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(headanalysis::computeMeshVolumeMetrics(mesh, 0.5).totalVolumeCm3);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComputeMeshVolumeMetrics)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Reference: vtkMassProperties on the same head (volume and area of the whole
// mesh only, no halves). A new filter each round, so it runs every time.
void BM_ComputeMeshVolumeMetricsReference_VtkMassProperties(benchmark::State& state)
{
    const auto mesh = head(state);
    for (auto _ : state) {
        vtkNew<vtkMassProperties> mass;
        mass->SetInputData(mesh);
        mass->Update();
        benchmark::DoNotOptimize(mass->GetVolume() + mass->GetSurfaceArea());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComputeMeshVolumeMetricsReference_VtkMassProperties)
    ->Arg(300000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

} // namespace
