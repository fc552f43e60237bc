/*
 * Times two splint edge operations, flaring stretches of a rim and building a bridge strip between
 * two stretches of one rim, on a shared synthetic tube. The tube is built on the first request and
 * kept for the whole process, so both benchmarks measure the same input. Mesh building and ring
 * extraction happen before the timed loops, which hold just the geometry call.
 */
#include "tools/splint/geometry/SplintBridgeGeometry.h"
#include "tools/splint/geometry/SplintFlareGeometry.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <benchmark/benchmark.h>

#include <cmath>

// An open splint shell of about 300k vertices: a slightly oval tube of
// radius 40 mm and 250 mm length (600 segments, 500 rows, triangles), open
// at both ends, as a forearm splint is before its rims are finished.

namespace {

vtkSmartPointer<vtkPolyData> splintBenchShell()
{
    const int segments = 600, rows = 500;
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Rows run to 500 inclusive, so 501 rings of 600 points (300,600) bound 500 bands of quads, or
    // 600,000 triangles.
    for (int r = 0; r <= rows; ++r)
        for (int s = 0; s < segments; ++s) {
            const double a = 2.0 * M_PI * s / segments;
            const double bulge = 1.0 + 0.1 * std::sin(2.0 * a) * r / rows;
            points->InsertNextPoint(40.0 * bulge * std::cos(a), 32.0 * std::sin(a), 250.0 * r / rows);
        }
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    for (int r = 0; r < rows; ++r)
        for (int s = 0; s < segments; ++s) {
            // The modulo closes the tube without duplicate seam points: at r = 0, s = 599, b is 0,
            // giving triangles {599, 0, 600} and {599, 600, 1199}.
            const vtkIdType a = r * segments + s, b = r * segments + (s + 1) % segments;
            const vtkIdType t1[3] = {a, b, b + segments};
            const vtkIdType t2[3] = {a, b + segments, a + segments};
            triangles->InsertNextCell(3, t1);
            triangles->InsertNextCell(3, t2);
        }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(triangles);
    return mesh;
}

vtkPolyData* splintBenchMesh()
{
    // The static pointer owns the mesh; callers borrow it and must not modify it, or the other
    // benchmark's input changes.
    static vtkSmartPointer<vtkPolyData> mesh = splintBenchShell();
    return mesh;
}

void BM_SplintFlareThreeSegments(benchmark::State& state)
{
    vtkPolyData* mesh = splintBenchMesh();
    std::vector<splintFlare::FlareSegment> segments(3);
    for (int i = 0; i < 3; ++i) {
        segments[static_cast<std::size_t>(i)].ringIndex = i == 2 ? 1 : 0;
        // Segments 0 and 1 take indices 0 to 200 and 300 to 500 of ring 0, so they do not overlap.
        segments[static_cast<std::size_t>(i)].startIdx = i == 2 ? -1 : i * 300;
        segments[static_cast<std::size_t>(i)].endIdx = i == 2 ? -1 : i * 300 + 200;
        segments[static_cast<std::size_t>(i)].angleDeg = 15.0 + 5.0 * i;
        segments[static_cast<std::size_t>(i)].offsetMm = 8.0 + 2.0 * i;
    }
    for (auto _ : state) {
        auto flared = splintFlare::computeFlare(mesh, segments, {1.0, 2, 3}, 1.0);
        benchmark::DoNotOptimize(flared.Get());
    }
}
BENCHMARK(BM_SplintFlareThreeSegments)->Unit(benchmark::kMillisecond);

void BM_SplintBridgeSurface(benchmark::State& state)
{
    vtkPolyData* mesh = splintBenchMesh();
    // Static because the input keeps pointers into this vector.
    static const std::vector<splint::BoundaryRing> loops = splint::extractBoundaryRings(mesh);
    splint::BridgeInput input;
    input.loopA = &loops[0];
    input.loopB = &loops[0];
    input.segment1 = {0, 0, 60, true};
    // Starts at index 60, where the first segment ends, on the same ring.
    input.segment2 = {0, 60, 140, true};
    input.mesh = mesh;
    input.resolutionN = 0;
    input.leanStrength = 0.55;
    for (auto _ : state) {
        auto strip = splint::buildBridgeSurface(input);
        benchmark::DoNotOptimize(strip.Get());
    }
}
BENCHMARK(BM_SplintBridgeSurface)->Unit(benchmark::kMillisecond);

} // namespace
