/*
 * Times the stages of the palmar cut one by one, and the uniform grow, on two scans that are built
 * once and shared. A scan's constructor runs the chain from palmar patch to distances, relaxed
 * offset, loop curve and loop vertices, and stores each result. A benchmark then takes the stored
 * inputs of its own stage, so earlier stages stay out of its timing. Because the scans are shared,
 * benchmarks that need a changeable offset or mesh make their own inside the loop.
 */
#include "tools/splint/geometry/PalmarBandCut.h"
#include "tools/splint/geometry/PalmarDepthIndex.h"
#include "tools/splint/geometry/PalmarField.h"
#include "tools/splint/geometry/PalmarLoop.h"
#include "tools/splint/geometry/SplintGrow.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkStaticPointLocator.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangleFilter.h>

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

// Palmar cut kernels and the uniform grow on flattened ellipsoid scans in
// millimetres: a hand (half axes 90 x 45 x 15 mm, about 410k vertices) and a
// forearm (160 x 40 x 28 mm, about 590k vertices), cut at 12 mm depth.

namespace {

// One scan with the stored result of each stage. The vectors dist and offset run in parallel, one
// offset per distance, and belong to this mesh, as do the locator and the vertex ids in loopIds.
// Replacing the mesh alone would leave them all stale.
struct PalmarBenchScan {
    vtkSmartPointer<vtkPolyData> mesh;
    std::array<double, 3> direction {0, 0, 1};
    vtkSmartPointer<vtkPolyData> patch;
    std::vector<double> dist;
    vtkSmartPointer<vtkStaticPointLocator> locator;
    std::vector<double> offset;
    std::vector<std::array<double, 3>> curve;
    std::vector<long long> loopIds;
    // Set before the constructor body runs, as is direction, so the relaxation and the loop graph
    // there already use this depth.
    double level = 12.0;

    // The steps must keep this order, since later ones read what earlier ones stored. A resolution
    // of n gives n(n - 2) + 2 vertices: 640 makes 408322 and 770 makes 591362.
    PalmarBenchScan(int resolution, double rx, double ry, double rz)
    {
        auto sphere = vtkSmartPointer<vtkSphereSource>::New();
        sphere->SetThetaResolution(resolution);
        sphere->SetPhiResolution(resolution);
        auto scale = vtkSmartPointer<vtkTransform>::New();
        scale->Scale(rx, ry, rz);
        auto transform = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
        transform->SetInputConnection(sphere->GetOutputPort());
        transform->SetTransform(scale);
        auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
        triangles->SetInputConnection(transform->GetOutputPort());
        triangles->Update();
        mesh = vtkSmartPointer<vtkPolyData>::New();
        // The deep copy gives the scan a mesh of its own, independent of the filters that end with
        // this constructor.
        mesh->DeepCopy(triangles->GetOutput());
        patch = splint::extractPalmarSurface(mesh, direction, splint::kPalmarPatchAngleDegrees);
        dist = splint::computePalmarDistances(mesh, patch);
        locator = vtkSmartPointer<vtkStaticPointLocator>::New();
        locator->SetDataSet(mesh);
        // Building the locator here keeps its cost out of the first benchmark that searches with
        // it.
        locator->BuildLocator();
        // The relaxation starts from zero offsets and updates them in place, so the vector needs
        // its full size beforehand.
        offset.assign(dist.size(), 0.0);
        splint::relaxPalmarLevelSet(mesh, locator, dist, offset, level);
        // GetLength is the diagonal of the bounding box, about 204 mm for the hand and 335 mm for
        // the forearm.
        curve = splint::extractPalmarLoopPoints(
            splint::buildPalmarLoopGraph(mesh, locator, dist, offset, level), mesh->GetLength());
        for (auto p : curve) {
            const long long id = locator->FindClosestPoint(p.data());
            // Neighbouring curve points can snap to the same vertex, so consecutive repeats are
            // dropped: 7, 7, 9, 7 becomes 7, 9, 7. Only direct neighbours are compared, so the
            // last id may still equal the first.
            if (loopIds.empty() || loopIds.back() != id)
                loopIds.push_back(id);
        }
    }
};

PalmarBenchScan& palmarBenchScan(int which)
{
    // The first call builds both scans, whichever one is asked for. Callers fetch their scan
    // before the timing loop, so this long setup is not measured.
    static PalmarBenchScan hand(640, 90.0, 45.0, 15.0);
    static PalmarBenchScan forearm(770, 160.0, 40.0, 28.0);
    return which == 0 ? hand : forearm;
}

void setPalmarLabel(benchmark::State& state, const PalmarBenchScan& scan)
{
    // The argument picks the name just as it picks the scan: 0 is the hand, any other value the
    // forearm.
    state.SetLabel((state.range(0) == 0 ? "hand " : "forearm ")
        + std::to_string(scan.mesh->GetNumberOfPoints()) + " vertices");
}

void BM_ComputePalmarDistances(benchmark::State& state)
{
    PalmarBenchScan& scan = palmarBenchScan(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(splint::computePalmarDistances(scan.mesh, scan.patch));
    setPalmarLabel(state, scan);
}
BENCHMARK(BM_ComputePalmarDistances)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RelaxPalmarLevelSet(benchmark::State& state)
{
    PalmarBenchScan& scan = palmarBenchScan(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Every run needs fresh zeros, because the relaxation writes into the vector and a second
        // run would otherwise start from an already relaxed offset. Allocating it is part of the
        // measured time.
        std::vector<double> offset(scan.dist.size(), 0.0);
        splint::relaxPalmarLevelSet(scan.mesh, scan.locator, scan.dist, offset, scan.level);
        benchmark::DoNotOptimize(offset.data());
    }
    setPalmarLabel(state, scan);
}
BENCHMARK(BM_RelaxPalmarLevelSet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The worst case of depth snapping: all 40 whole millimetres tested.
void BM_PalmarFeasibilitySweep40(benchmark::State& state)
{
    PalmarBenchScan& scan = palmarBenchScan(static_cast<int>(state.range(0)));
    const double diagonal = scan.mesh->GetLength();
    for (auto _ : state) {
        int feasible = 0;
        // The sweep never stops early, so a feasible depth does not shorten it. Summing the
        // answers gives one value that keeps the calls from being optimised away.
        for (int mm = 1; mm <= 40; ++mm)
            feasible
                += splint::isPalmarDepthFeasible(scan.mesh, scan.locator, scan.dist, mm, diagonal) ? 1 : 0;
        benchmark::DoNotOptimize(feasible);
    }
    setPalmarLabel(state, scan);
}
BENCHMARK(BM_PalmarFeasibilitySweep40)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same sweep as the tool runs it: through the depth index that the field
// job builds beside the distances.
void BM_PalmarFeasibilitySweep40Indexed(benchmark::State& state)
{
    PalmarBenchScan& scan = palmarBenchScan(static_cast<int>(state.range(0)));
    const double diagonal = scan.mesh->GetLength();
    // Built once before the loop, so only the 40 queries are timed; BM_BuildPalmarDepthIndex
    // measures the construction. The index must come from the same mesh and distances that are
    // passed with it below.
    const splint::PalmarDepthIndex index(scan.mesh, scan.dist);
    for (auto _ : state) {
        int feasible = 0;
        for (int mm = 1; mm <= 40; ++mm)
            feasible += splint::isPalmarDepthFeasible(index, scan.mesh, scan.locator, scan.dist, mm, diagonal)
                ? 1
                : 0;
        benchmark::DoNotOptimize(feasible);
    }
    setPalmarLabel(state, scan);
}
BENCHMARK(BM_PalmarFeasibilitySweep40Indexed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Worker side, once per distance field.
void BM_BuildPalmarDepthIndex(benchmark::State& state)
{
    PalmarBenchScan& scan = palmarBenchScan(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const splint::PalmarDepthIndex index(scan.mesh, scan.dist);
        // Reading a result from the index keeps its construction from being dropped as unused.
        benchmark::DoNotOptimize(index.usable());
    }
    setPalmarLabel(state, scan);
}
BENCHMARK(BM_BuildPalmarDepthIndex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The handles after a relaxation: the graph of the relaxed offset and its loop points.
void BM_PalmarHandlesFromLevelSet(benchmark::State& state)
{
    PalmarBenchScan& scan = palmarBenchScan(static_cast<int>(state.range(0)));
    const double diagonal = scan.mesh->GetLength();
    // Repeats the constructor's last extraction with the stored, already relaxed offset, so no
    // relaxation is included.
    for (auto _ : state)
        benchmark::DoNotOptimize(splint::extractPalmarLoopPoints(
            splint::buildPalmarLoopGraph(scan.mesh, scan.locator, scan.dist, scan.offset, scan.level),
            diagonal));
    setPalmarLabel(state, scan);
}
BENCHMARK(BM_PalmarHandlesFromLevelSet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ComputeLoopKeepField(benchmark::State& state)
{
    PalmarBenchScan& scan = palmarBenchScan(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Working on a copy keeps the shared mesh out of the kernel's reach. The deep copy lies
        // inside the loop and counts towards the time.
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(scan.mesh);
        benchmark::DoNotOptimize(splint::computeLoopKeepField(copy, scan.dist, scan.loopIds, scan.curve));
    }
    setPalmarLabel(state, scan);
}
BENCHMARK(BM_ComputeLoopKeepField)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ComputePalmarCut(benchmark::State& state)
{
    PalmarBenchScan& scan = palmarBenchScan(static_cast<int>(state.range(0)));
    // Works on the shared mesh directly and hands over no field, only the direction, patch angle,
    // depth and relaxed offset.
    for (auto _ : state)
        benchmark::DoNotOptimize(splint::computePalmarCut(
            scan.mesh, scan.direction, {}, scan.offset, splint::kPalmarPatchAngleDegrees, scan.level));
    setPalmarLabel(state, scan);
}
BENCHMARK(BM_ComputePalmarCut)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The cut as the tool runs it: on a copy of the scan, from the relaxed keep
// offset, with the palmar surface and distances the field step made.
void BM_ComputePalmarCutFromField(benchmark::State& state)
{
    PalmarBenchScan& scan = palmarBenchScan(static_cast<int>(state.range(0)));
    // Holds the stored patch and distances and is made once, outside the timing. It has to outlive
    // the loop, as the cut receives its address. Against BM_ComputePalmarCut, the time differs by
    // the mesh copy as well as by the supplied field.
    const splint::PalmarCutField field {scan.patch, scan.dist};
    for (auto _ : state) {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(scan.mesh);
        benchmark::DoNotOptimize(splint::computePalmarCut(copy, scan.direction, {}, scan.offset,
            splint::kPalmarPatchAngleDegrees, scan.level, nullptr, &field));
    }
    setPalmarLabel(state, scan);
}
BENCHMARK(BM_ComputePalmarCutFromField)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GrowByMillimetres(benchmark::State& state)
{
    PalmarBenchScan& scan = palmarBenchScan(static_cast<int>(state.range(0)));
    // Uses only the scan's mesh, so the cut depth and the stored palmar fields have no influence
    // on this timing.
    for (auto _ : state)
        benchmark::DoNotOptimize(splint::growByMillimetres(scan.mesh, 3.0, 1.0));
    setPalmarLabel(state, scan);
}
BENCHMARK(BM_GrowByMillimetres)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
