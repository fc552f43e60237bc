#include "support/LidFixtures.h"
#include "tools/hsd/LidLockPlacement.h"
#include "tools/hsd/geometry/LidSeamGeometry.h"
#include "tools/hsd/geometry/LidSeamPins.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <cmath>

namespace {

/// A cropped helmet band of 600,000 triangles (70 mm sphere between the
/// latitudes 12° and 52°, edges about 0.2–0.36 mm) and the seam of a lid on
/// its right side (the plane y = 0).
struct LidBenchBand {
    vtkSmartPointer<vtkPolyData> mesh;
    vtkSmartPointer<vtkStaticCellLocator> locator;
    SeamPolyline seam;
    SeamPoint anchor {0.0, 0.0, 0.0};
};

const LidBenchBand& lidBenchBand()
{
    static const LidBenchBand band = [] {
        LidBenchBand b;
        b.mesh = testsupport::lidBand(12.0, 52.0, 1200, 250);
        b.locator = vtkSmartPointer<vtkStaticCellLocator>::New();
        b.locator->SetDataSet(b.mesh);
        b.locator->BuildLocator();
        b.seam = testsupport::lidRightSection(b.mesh);
        const double lat = 32.0 * 3.14159265358979323846 / 180.0;
        b.anchor = {70.0 * std::cos(lat), 0.0, 70.0 * std::sin(lat)};
        return b;
    }();
    return band;
}

// One lock of the preview: its frame and its fit (height map of 14,925 rays
// through the shared locator, tilt searches, parts and pads).
void BM_PlaceLidLock(benchmark::State& state)
{
    const LidBenchBand& band = lidBenchBand();
    double angle = 0.0;
    for (auto _ : state) {
        const LidLockFrame frame = computeLidLockFrame(band.mesh, band.locator, band.anchor, {0.0, 1.0, 0.0});
        const LidLockPlacement lock = placeLidLock(frame, band.mesh, band.locator, 3.0);
        if (!lock.ok)
            state.SkipWithError(lock.statusKey.c_str());
        angle = lock.keeperAngleDeg;
        benchmark::DoNotOptimize(lock.frameMesh.Get());
    }
    state.counters["triangles"] = static_cast<double>(band.mesh->GetNumberOfCells());
    state.counters["keeper_deg"] = angle;
}
BENCHMARK(BM_PlaceLidLock)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cut worker's step for one seam polyline (sampled every 0.24 mm).
void BM_CutSeamPolyline(benchmark::State& state)
{
    const LidBenchBand& band = lidBenchBand();
    for (auto _ : state) {
        auto cut = cutSeamPolyline(band.mesh, band.seam, {}, nullptr, 0.8);
        if (!cut)
            state.SkipWithError("seam cut failed");
        benchmark::DoNotOptimize(cut.Get());
    }
    state.counters["triangles"] = static_cast<double>(band.mesh->GetNumberOfCells());
    state.counters["seam_points"] = static_cast<double>(band.seam.size());
}
BENCHMARK(BM_CutSeamPolyline)->Unit(benchmark::kMillisecond)->UseRealTime();

// The volume composition's pin and bore blocks along the seam, one lock on it.
void BM_BuildLidLockCompositionSolids(benchmark::State& state)
{
    const LidBenchBand& band = lidBenchBand();
    int pins = 0;
    for (auto _ : state) {
        const SeamPinSolids solids = buildLidLockCompositionSolids(
            band.mesh, band.locator, {band.seam}, {0.0, 1.0, 0.0}, {band.anchor}, 0.8);
        pins = solids.pinCount;
        benchmark::DoNotOptimize(solids.solids.data());
    }
    state.counters["triangles"] = static_cast<double>(band.mesh->GetNumberOfCells());
    state.counters["pins"] = pins;
}
BENCHMARK(BM_BuildLidLockCompositionSolids)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
