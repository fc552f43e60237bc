#include "tools/splint/geometry/FingerRotationSegment.h"
#include "tools/splint/LassoOverlay.h"

#include <benchmark/benchmark.h>

#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <vector>

// A hand-sized scan of about 400k vertices (a gently curved 200 x 125 mm
// sheet at 0.25 mm spacing, 800k triangles) with a "finger" of about 15k
// vertices at one end (x > 185 mm, y < 60 mm).

namespace {

struct FingerBenchScan {
    vtkSmartPointer<vtkPolyData> mesh = vtkSmartPointer<vtkPolyData>::New();
    std::vector<vtkIdType> finger;

    FingerBenchScan()
    {
        const int nx = 800, ny = 500;
        const double h = 0.25;
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetNumberOfPoints(static_cast<vtkIdType>(nx + 1) * (ny + 1));
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) {
                const double x = i * h, y = j * h;
                const vtkIdType id = static_cast<vtkIdType>(j) * (nx + 1) + i;
                points->SetPoint(id, x, y, 4.0 * std::sin(x / 40.0) * std::cos(y / 30.0));
                if (x > 185.0 && y < 60.0)
                    finger.push_back(id);
            }
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const vtkIdType a = static_cast<vtkIdType>(j) * (nx + 1) + i, b = a + 1, c = a + nx + 1,
                                d = c + 1;
                const vtkIdType t0[3] = {a, b, d};
                const vtkIdType t1[3] = {a, d, c};
                polys->InsertNextCell(3, t0);
                polys->InsertNextCell(3, t1);
            }
        mesh->SetPoints(points);
        mesh->SetPolys(polys);
        splint::ensureFloatNormals(mesh);
        mesh->BuildLinks();
    }
};

FingerBenchScan& benchScan()
{
    static FingerBenchScan scan;
    return scan;
}

} // namespace

// The segment of the finger: pivot, rest points and the band search.
static void BM_FingerRotationBuildSegment(benchmark::State& state)
{
    FingerBenchScan& scan = benchScan();
    for (auto _ : state) {
        FingerRotationSegment segment = splint::buildFingerRotationSegment(scan.mesh, scan.finger);
        benchmark::DoNotOptimize(segment.bandVertices.data());
    }
    state.counters["region"] = static_cast<double>(scan.finger.size());
}
BENCHMARK(BM_FingerRotationBuildSegment)->Unit(benchmark::kMillisecond);

// One drag update: the finger's region and band moved from rest, then their 1-ring normals.
static void BM_FingerRotationDragUpdate(benchmark::State& state)
{
    FingerBenchScan& scan = benchScan();
    FingerRotationSegment segment = splint::buildFingerRotationSegment(scan.mesh, scan.finger);
    std::vector<vtkIdType> changed = segment.regionVertexIds;
    for (const BandVertex& b : segment.bandVertices)
        changed.push_back(b.vertexId);
    auto* normals = vtkFloatArray::SafeDownCast(scan.mesh->GetPointData()->GetNormals());
    double angle = 0.0;
    for (auto _ : state) {
        angle += 0.01;
        segment.angles[2] = angle;
        splint::applySegmentRotation(segment, scan.mesh->GetPoints());
        splint::recomputeNormalsAround(scan.mesh, normals, changed);
    }
    segment.angles = {0.0, 0.0, 0.0};
    splint::applySegmentRotation(segment, scan.mesh->GetPoints());
    state.counters["moved"] = static_cast<double>(changed.size());
}
BENCHMARK(BM_FingerRotationDragUpdate)->Unit(benchmark::kMillisecond);

// A confirmed lasso around the finger, projected in an 800 x 600 view.
static void BM_FingerRotationSelectPointsInLasso(benchmark::State& state)
{
    FingerBenchScan& scan = benchScan();
    vtkNew<vtkRenderWindow> window;
    window->SetOffScreenRendering(1);
    window->SetSize(800, 600);
    vtkNew<vtkRenderer> renderer;
    window->AddRenderer(renderer);
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->ParallelProjectionOn();
    camera->SetFocalPoint(100, 62.5, 0);
    camera->SetPosition(100, 62.5, 500);
    camera->SetParallelScale(80);
    std::vector<splint::DisplayPoint> polygon;
    for (int k = 0; k < 24; ++k) {
        const double a = 2.0 * M_PI * k / 24.0;
        polygon.push_back({700.0 + 60.0 * std::cos(a), 150.0 + 120.0 * std::sin(a)});
    }
    std::size_t selected = 0;
    for (auto _ : state) {
        const auto ids = splint::selectPointsInLasso(scan.mesh, renderer, polygon);
        selected = ids.size();
        benchmark::DoNotOptimize(ids.data());
    }
    state.counters["points"] = static_cast<double>(scan.mesh->GetNumberOfPoints());
    state.counters["selected"] = static_cast<double>(selected);
}
BENCHMARK(BM_FingerRotationSelectPointsInLasso)->Unit(benchmark::kMillisecond);
