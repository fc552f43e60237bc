// The measurement side tools' work on the main thread (the surface path and
// the box clip) and on the ring worker (the section cut), on a synthetic
// closed limb of about 300k and 1M triangles.

#include "tools/sidetools/MeasureKernels.h"
#include "tools/sidetools/SideToolPerimeterRingTool.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSphereSource.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangleFilter.h>

#include <cmath>
#include <map>

namespace {

/// A closed limb-like ellipsoid: 50 mm across, 400 mm long, about `triangles` triangles.
vtkSmartPointer<vtkPolyData> closedLimb(int triangles)
{
    // The map owns one mesh per requested triangle count, so a caller may keep a raw pointer after
    // the returned smart pointer has gone. An entry starts out null and is filled on first use.
    static std::map<int, vtkSmartPointer<vtkPolyData>> cache;
    auto& mesh = cache[triangles];
    if (!mesh) {
        // A sphere of resolution n by n has 2n(n - 2) triangles, close to 2n² for large n. For
        // 300000, n = sqrt(150000) cut to 387, which gives 297990 triangles.
        const int resolution = static_cast<int>(std::sqrt(triangles / 2.0));
        auto sphere = vtkSmartPointer<vtkSphereSource>::New();
        sphere->SetRadius(1.0);
        sphere->SetThetaResolution(resolution);
        sphere->SetPhiResolution(resolution);
        auto transform = vtkSmartPointer<vtkTransform>::New();
        // vtkTransform premultiplies by default, so points are scaled first and moved afterwards.
        // The unit sphere gets half axes of 50, 50 and 200 and then runs from z = 0 to z = 400.
        // With the calls swapped, the shift would be scaled too.
        transform->Translate(0, 0, 200);
        transform->Scale(50, 50, 200);
        auto shaped = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
        shaped->SetInputConnection(sphere->GetOutputPort());
        shaped->SetTransform(transform);
        auto triangulated = vtkSmartPointer<vtkTriangleFilter>::New();
        triangulated->SetInputConnection(shaped->GetOutputPort());
        triangulated->Update();
        mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->DeepCopy(triangulated->GetOutput());
    }
    return mesh;
}

void BM_GeodesicPath150mm(benchmark::State& state)
{
    vtkPolyData* limb = closedLimb(static_cast<int>(state.range(0)));
    // Two points on the side of the limb, 150 mm apart along it.
    const measuretool::Point3 a {0, -50 * std::sqrt(1 - 0.375 * 0.375), 125};
    const measuretool::Point3 b {0, -50 * std::sqrt(1 - 0.375 * 0.375), 275};
    for (auto _ : state) {
        measuretool::SurfaceSegment segment = measuretool::computeGeodesicPath(limb, a, b);
        benchmark::DoNotOptimize(segment.length);
    }
    state.counters["triangles"] = static_cast<double>(limb->GetNumberOfCells());
}
BENCHMARK(BM_GeodesicPath150mm)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_VolumeInBox(benchmark::State& state)
{
    vtkPolyData* limb = closedLimb(static_cast<int>(state.range(0)));
    // Read as min/max pairs per axis, the box is wider than the limb in x, cuts through it at y =
    // 20 and takes the middle half of its length.
    const measuretool::Box box {-60, 60, -60, 20, 100, 300};
    for (auto _ : state) {
        measuretool::BoxVolumeResult result = measuretool::measureVolumeInBox(limb, box);
        benchmark::DoNotOptimize(result.volume);
    }
    // Reports the real cell count, which is a little below the requested argument because the
    // resolution is rounded down.
    state.counters["triangles"] = static_cast<double>(limb->GetNumberOfCells());
}
BENCHMARK(BM_VolumeInBox)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_PerimeterRingCut(benchmark::State& state)
{
    vtkPolyData* limb = closedLimb(static_cast<int>(state.range(0)));
    CutRequest request;
    request.ringId = 1;
    request.centre = {0, 0, 200};
    request.normal = SideToolPerimeterRingTool::planeNormal(10.0, -5.0);
    // The seed lies on the limb's widest cross-section, 50 out from the ring centre on the long
    // axis.
    request.seedPoint = {50, 0, 200};
    for (auto _ : state) {
        auto output = SideToolPerimeterRingTool::computeCut(limb, request);
        benchmark::DoNotOptimize(output->perimeter);
    }
    state.counters["triangles"] = static_cast<double>(limb->GetNumberOfCells());
}
BENCHMARK(BM_PerimeterRingCut)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
