/*
 * Times the helmet geometry kernels one at a time on synthetic ellipsoid heads. Each benchmark
 * prepares its meshes and options before its loop, so the loop measures the kernel call, and hands
 * a result to DoNotOptimize so that the call cannot be dropped as unused. Heads come from a cache
 * shared by the benchmarks and keyed by triangle count. Code that would write on a head therefore
 * works on a deep copy, or a later benchmark would start from a changed mesh.
 */
#include "support/MeshFactory.h"
#include "tools/helmet/geometry/CalvariaCrop.h"
#include "tools/helmet/geometry/CurvatureFields.h"
#include "tools/helmet/geometry/FitAnalysis.h"
#include "tools/helmet/geometry/GrowthShell.h"
#include "tools/helmet/geometry/HelmetZoneMap.h"
#include "tools/helmet/geometry/LinerOffset.h"
#include "tools/helmet/geometry/MirrorTarget.h"
#include "tools/helmet/geometry/RadialField.h"
#include "tools/helmet/geometry/SpectrumTarget.h"

#include <benchmark/benchmark.h>

#include <vtkClipPolyData.h>
#include <vtkCurvatures.h>
#include <vtkFloatArray.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include <map>

namespace {

using testsupport::MeshFactory;

/// A head of about `triangles` triangles (75 × 90 × 70 mm, 0.3 mm scan noise), built once.
vtkPolyData* headOf(int triangles)
{
    static std::map<int, vtkSmartPointer<vtkPolyData>> cache;
    // The first request for a size inserts a null entry, which is filled below; later requests
    // find the mesh there.
    auto& mesh = cache[triangles];
    if (!mesh)
        mesh = MeshFactory::ellipsoidHead({.targetTriangles = triangles, .noiseMm = 0.3});
    // The cache keeps ownership, so the raw pointer stays valid between benchmarks and callers
    // must not delete it.
    return mesh;
}

/// A head of `triangles` triangles with the zone clearance and curvature a target carries.
vtkSmartPointer<vtkPolyData> zonedTarget(int triangles)
{
    auto target = vtkSmartPointer<vtkPolyData>::New();
    // Each radius is 2 mm more than the 75 × 90 × 70 mm head, in keeping with the uniform 2 mm
    // clearance filled in below.
    target->DeepCopy(MeshFactory::ellipsoidHead({.radiusX = 77, .radiusY = 92, .radiusZ = 72, .targetTriangles = triangles}));
    computeCurvatureFields({}, target);
    auto clearance = vtkSmartPointer<vtkFloatArray>::New();
    clearance->SetName("helmetClearanceMm");
    // The array needs one value per point before it is filled, so the tuple count has to be set
    // first.
    clearance->SetNumberOfTuples(target->GetNumberOfPoints());
    clearance->FillValue(2.0f);
    target->GetPointData()->AddArray(clearance);
    return target;
}

// Sampling for the radial field, also used by the spectrum benchmark. From 256 samples up it takes
// the fine spacings, 2 mm between slices and 1 mm along contours; 128 samples get 4 mm and 1.5 mm.
RadialFieldOptions fieldOptions(int samples)
{
    return {.angularSamples = samples, .sliceSpacingMm = samples >= 256 ? 2.0 : 4.0, .zStartFraction = 0.15,
        .zEndFraction = 0.85, .lowPercentile = 0.01, .highPercentile = 0.99,
        .contourSpacingMm = samples >= 256 ? 1.0 : 1.5, .minValidSlices = 6, .maskNeighbours = true,
        .maskHalfWidth = 2, .maxInvalidRayFraction = 0.05, .spineDegree = 2};
}

void BM_CurvatureFields(benchmark::State& state)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    // Copied because the curvature arrays are left on the mesh passed in.
    mesh->DeepCopy(headOf(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(computeCurvatureFields({}, mesh).ok);
}
BENCHMARK(BM_CurvatureFields)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

/// The library route to the same fields, for the ratio: the same windowed-sinc
/// smoothing, then a Gaussian and a mean vtkCurvatures pass.
void BM_CurvatureFieldsReferenceVtk(benchmark::State& state)
{
    vtkPolyData* mesh = headOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The filters are built anew in each iteration: a VTK pipeline that is up to date does not
        // execute again, so reused filters would be timed doing nothing after the first pass.
        auto smooth = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
        smooth->SetInputData(mesh);
        smooth->SetNumberOfIterations(10);
        smooth->SetPassBand(0.1);
        smooth->BoundarySmoothingOff();
        smooth->FeatureEdgeSmoothingOn();
        smooth->NonManifoldSmoothingOn();
        smooth->NormalizeCoordinatesOn();
        auto gauss = vtkSmartPointer<vtkCurvatures>::New();
        gauss->SetInputConnection(smooth->GetOutputPort());
        gauss->SetCurvatureTypeToGaussian();
        auto mean = vtkSmartPointer<vtkCurvatures>::New();
        mean->SetInputConnection(gauss->GetOutputPort());
        mean->SetCurvatureTypeToMean();
        // This one update pulls the smoothing and the Gaussian pass through the connections as
        // well, so all three are timed.
        mean->Update();
        benchmark::DoNotOptimize(mean->GetOutput()->GetPointData()->GetArray("Mean_Curvature"));
    }
}
BENCHMARK(BM_CurvatureFieldsReferenceVtk)
    ->Arg(300000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_RadialField(benchmark::State& state)
{
    vtkPolyData* head = headOf(300000);
    const RadialFieldOptions options = fieldOptions(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(buildRadialField(head, options).valid);
}
BENCHMARK(BM_RadialField)->Arg(256)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GrowthShell(benchmark::State& state)
{
    vtkPolyData* head = headOf(300000);
    GrowthShellOptions options;
    options.targetCvaiPct = -1.0;
    options.targetCiPct = 85.0;
    for (auto _ : state)
        benchmark::DoNotOptimize(computeGrowthShell(head, options).ok);
}
BENCHMARK(BM_GrowthShell)->Unit(benchmark::kMillisecond)->Iterations(2);

/// Argument 1: full sampling; 0: coarse.
void BM_SpectrumTarget(benchmark::State& state)
{
    vtkPolyData* head = headOf(300000);
    const bool full = state.range(0) != 0;
    SpectrumOptions options;
    // Argument 1 gives 256 rays, 12 harmonics and 3 CI iterations; argument 0 gives 128, 8 and 2.
    // The CI sample count below follows the ray count.
    options.radialField = fieldOptions(full ? 256 : 128);
    options.section.symmetryStrength = 0.8;
    options.section.ciWeight = 0.5;
    options.section.desiredCi = 85.0;
    options.section.harmonicDamping = 0.8;
    options.section.harmonics = full ? 12 : 8;
    options.section.maxCiIterations = full ? 3 : 2;
    options.section.ciSamples = full ? 256 : 128;
    for (auto _ : state)
        benchmark::DoNotOptimize(SpectrumStrategy::generate(head, options).ok);
}
BENCHMARK(BM_SpectrumTarget)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MirrorTarget(benchmark::State& state)
{
    // The upper half of a 400k-triangle head: a calvaria of about 200k triangles.
    auto plane = vtkSmartPointer<vtkPlane>::New();
    // The plane keeps its default origin at zero, and the clip keeps the side its normal points
    // to, so what remains is z above 0.
    plane->SetNormal(0, 0, 1);
    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(headOf(400000));
    clip->SetClipFunction(plane);
    clip->Update();
    auto calvaria = vtkSmartPointer<vtkPolyData>::New();
    calvaria->DeepCopy(clip->GetOutput());
    // Done ahead of the loop to keep the curvature cost out of the mirror timing.
    computeCurvatureFields({}, calvaria);
    for (auto _ : state)
        benchmark::DoNotOptimize(MirrorStrategy::generate(calvaria, {0, 0, 0}, {1, 0, 0}, {}, 8.0).ok);
    // Counted from the mesh, since clipping splits the triangles that cross the plane and the
    // result is not exactly half of 400,000.
    state.counters["triangles"] = static_cast<double>(calvaria->GetNumberOfCells());
}
BENCHMARK(BM_MirrorTarget)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FitAnalysis(benchmark::State& state)
{
    auto head = vtkSmartPointer<vtkPolyData>::New();
    // A closed triangle mesh has about half as many vertices as triangles, hence 600,000 for
    // 300,000.
    head->DeepCopy(headOf(600000)); // about 300k vertices
    // 3 mm larger than the head on each semi-axis.
    auto liner = MeshFactory::ellipsoidHead({.radiusX = 78, .radiusY = 93, .radiusZ = 73, .targetTriangles = 60000});
    for (auto _ : state)
        benchmark::DoNotOptimize(helmet::validation::analyzeFit(head, liner, nullptr, nullptr, {}, nullptr).valid);
    state.counters["vertices"] = static_cast<double>(head->GetNumberOfPoints());
}
BENCHMARK(BM_FitAnalysis)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CalvariaCrop(benchmark::State& state)
{
    vtkPolyData* head = headOf(1000000);
    CalvariaCropOptions options;
    options.landmarks.hasEars = true;
    // The ears sit at the ends of the head's 75 mm x semi-axis, at the height of its centre.
    options.landmarks.leftEar = {-75, 0, 0};
    options.landmarks.rightEar = {75, 0, 0};
    for (auto _ : state)
        benchmark::DoNotOptimize(cropCalvaria(head, options).ok);
}
BENCHMARK(BM_CalvariaCrop)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LinerOffset(benchmark::State& state)
{
    // The target carries the curvature and clearance arrays before timing starts, and is far
    // coarser than the scan: 60,000 triangles against 1,000,000.
    auto target = zonedTarget(60000);
    vtkPolyData* scan = headOf(1000000);
    for (auto _ : state)
        benchmark::DoNotOptimize(computeLinerOffset(target, {}, scan).ok);
}
BENCHMARK(BM_LinerOffset)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
