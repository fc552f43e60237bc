// What the target step does on the main thread before each target job: the
// vertex sets of the bump regions and the deep copy of the head.

#include "scene/Mesh.h"
#include "support/MeshFactory.h"
#include "tools/helmet/geometry/HelmetBumpRegions.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

namespace {

using testsupport::MeshFactory;

constexpr double kRx = 75.0, kRy = 90.0, kRz = 70.0;

/// A closed ring of 400 samples on the head, `polarDeg` around the direction
/// (polar `centrePolarDeg`, azimuth `azimuthDeg`), like a drawn loop curve.
RegionLoop ringLoop(double centrePolarDeg, double azimuthDeg, double polarDeg)
{
    const double deg = M_PI / 180.0;
    const double cp = centrePolarDeg * deg, ca = azimuthDeg * deg, r = polarDeg * deg;
    const double axis[3] = {std::sin(cp) * std::cos(ca), std::sin(cp) * std::sin(ca), std::cos(cp)};
    // Two unit vectors across the axis.
    double u[3] = {-std::sin(ca), std::cos(ca), 0.0};
    const double v[3] = {axis[1] * u[2] - axis[2] * u[1], axis[2] * u[0] - axis[0] * u[2],
                         axis[0] * u[1] - axis[1] * u[0]};
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto line = vtkSmartPointer<vtkCellArray>::New();
    const int samples = 400;
    line->InsertNextCell(samples + 1);
    for (int i = 0; i < samples; ++i) {
        const double t = 2.0 * M_PI * i / samples;
        double d[3];
        for (int k = 0; k < 3; ++k)
            d[k] = std::cos(r) * axis[k] + std::sin(r) * (std::cos(t) * u[k] + std::sin(t) * v[k]);
        // Onto the ellipsoid along the direction d.
        const double s = 1.0 / std::sqrt(d[0] * d[0] / (kRx * kRx) + d[1] * d[1] / (kRy * kRy) + d[2] * d[2] / (kRz * kRz));
        line->InsertCellPoint(points->InsertNextPoint(s * d[0], s * d[1], s * d[2]));
    }
    line->InsertCellPoint(0);
    RegionLoop loop;
    loop.curve = vtkSmartPointer<vtkPolyData>::New();
    loop.curve->SetPoints(points);
    loop.curve->SetLines(line);
    const double s = 1.0 / std::sqrt(axis[0] * axis[0] / (kRx * kRx) + axis[1] * axis[1] / (kRy * kRy)
                                     + axis[2] * axis[2] / (kRz * kRz));
    loop.centroid = {s * axis[0], s * axis[1], s * axis[2]};
    return loop;
}

/// Three bump regions of 15-20 degrees (30-40 mm across) on a 1M-triangle head.
void BM_BumpVertexSetsAndHeadCopy(benchmark::State& state)
{
    static vtkSmartPointer<vtkPolyData> head =
        MeshFactory::ellipsoidHead({.targetTriangles = static_cast<int>(state.range(0)), .noiseMm = 0.3});
    const std::vector<RegionLoop> loops {ringLoop(30, 0, 15), ringLoop(60, 120, 20), ringLoop(45, 240, 18)};
    std::size_t points = 0;
    for (auto _ : state) {
        auto sets = collectRegionVertexSets(head, loops);
        auto copy = deepCopyPolyData(head);
        benchmark::DoNotOptimize(copy);
        points = 0;
        for (const auto& set : sets)
            points += set.size();
    }
    state.counters["regionPoints"] = static_cast<double>(points);
}
BENCHMARK(BM_BumpVertexSetsAndHeadCopy)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

namespace {

/// The two parts of the case above on their own.
void BM_BumpVertexSetsOnly(benchmark::State& state)
{
    static vtkSmartPointer<vtkPolyData> head =
        MeshFactory::ellipsoidHead({.targetTriangles = static_cast<int>(state.range(0)), .noiseMm = 0.3});
    const std::vector<RegionLoop> loops {ringLoop(30, 0, 15), ringLoop(60, 120, 20), ringLoop(45, 240, 18)};
    for (auto _ : state)
        benchmark::DoNotOptimize(collectRegionVertexSets(head, loops));
}
BENCHMARK(BM_BumpVertexSetsOnly)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_HeadDeepCopy(benchmark::State& state)
{
    static vtkSmartPointer<vtkPolyData> head =
        MeshFactory::ellipsoidHead({.targetTriangles = static_cast<int>(state.range(0)), .noiseMm = 0.3});
    for (auto _ : state)
        benchmark::DoNotOptimize(deepCopyPolyData(head));
}
BENCHMARK(BM_HeadDeepCopy)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
