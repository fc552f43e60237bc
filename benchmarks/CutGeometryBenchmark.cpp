#include "support/MeshFactory.h"
#include "tools/cut/OpenBandPreviewSession.h"
#include "tools/cut/SectionLoop.h"
#include "tools/cut/SplineLoopCutService.h"
#include "tools/region/RegionPush.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace {

using testsupport::MeshFactory;

/// A limb-like open tube (radius 50 mm, 400 mm long) of about `triangles` triangles.
vtkSmartPointer<vtkPolyData> limbScan(int triangles)
{
    static std::map<int, vtkSmartPointer<vtkPolyData>> cache;
    auto& mesh = cache[triangles];
    if (!mesh) {
        const int segments = triangles >= 1000000 ? 1000 : 500;
        mesh = MeshFactory::openCylinder(50.0, 400.0, segments, triangles / (2 * segments));
    }
    return mesh;
}

vtkSmartPointer<vtkPolyData> polyline(const std::function<std::array<double, 3>(int)>& at, int count)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    lines->InsertNextCell(count);
    for (int i = 0; i < count; ++i)
        lines->InsertCellPoint(points->InsertNextPoint(at(i).data()));
    auto curve = vtkSmartPointer<vtkPolyData>::New();
    curve->SetPoints(points);
    curve->SetLines(lines);
    return curve;
}

/// A closed crop loop of 400 samples (plus the repeated first one) around the limb.
vtkSmartPointer<vtkPolyData> cropLoop()
{
    return polyline(
        [](int i) {
            const double a = 2.0 * M_PI * i / 400.0;
            return std::array<double, 3> {55.0 * std::cos(a), 55.0 * std::sin(a), 201.3 + 10.0 * std::sin(a)};
        },
        401);
}

/// An open band line along the limb, 300 mm long.
vtkSmartPointer<vtkPolyData> bandLine()
{
    return polyline([](int i) { return std::array<double, 3> {55.0, 3.0 * std::sin(i * 0.1), 50.0 + 1.5 * i}; }, 201);
}

// Arguments: triangles, full band width (0: closed loop crop).
void BM_SplineLoopCut(benchmark::State& state)
{
    const auto mesh = limbScan(static_cast<int>(state.range(0)));
    const double width = static_cast<double>(state.range(1));
    const auto curve = width > 0.0 ? bandLine() : cropLoop();
    for (auto _ : state) {
        auto result = SplineLoopCutService::cut(mesh, curve, {}, width);
        if (!result)
            state.SkipWithError("cut failed");
        benchmark::DoNotOptimize(result.Get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SplineLoopCut)
    ->Args({300000, 0})
    ->Args({300000, 4})
    ->Args({1000000, 0})
    ->Args({1000000, 4})
    ->Unit(benchmark::kMillisecond);

// The band preview of a new width, as the band width control asks for it on
// the main thread: the band and its cell index are built once beforehand.
void BM_OpenBandPreviewAtWidth(benchmark::State& state)
{
    const auto mesh = limbScan(static_cast<int>(state.range(0)));
    OpenBandPreviewSession session;
    if (!session.build(mesh, bandLine(), 4.0).valid) {
        state.SkipWithError("band not built");
        return;
    }
    double width = 3.0;
    for (auto _ : state) {
        width = width == 3.0 ? 5.0 : 3.0;
        auto preview = session.previewAtWidth(width);
        if (!preview.valid)
            state.SkipWithError("preview invalid");
        benchmark::DoNotOptimize(preview.polyData.Get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenBandPreviewAtWidth)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_SectionLoopAtPlane(benchmark::State& state)
{
    const auto head = MeshFactory::ellipsoidHead({.targetTriangles = static_cast<int>(state.range(0))});
    for (auto _ : state) {
        auto loop = geom::sectionLoopAtPlane(head, {0, 0, 10.3}, {0, 0.1, 1});
        if (loop.empty())
            state.SkipWithError("no section");
        benchmark::DoNotOptimize(loop.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SectionLoopAtPlane)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

/// Cells of the head whose points lie in the top `vertices` points by height.
std::vector<vtkIdType> topRegion(vtkPolyData* head, std::size_t vertices)
{
    std::vector<double> heights;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i)
        heights.push_back(head->GetPoint(i)[2]);
    std::nth_element(heights.begin(), heights.begin() + vertices, heights.end(), std::greater<>());
    const double threshold = heights[vertices];
    std::vector<vtkIdType> cells;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < head->GetNumberOfCells(); ++c) {
        head->GetCellPoints(c, ids);
        bool inside = true;
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
            inside = inside && head->GetPoint(ids->GetId(k))[2] > threshold;
        if (inside)
            cells.push_back(c);
    }
    return cells;
}

// A region of about 50k vertices on a 1M-triangle head.
void BM_PushRegionAlongNormals(benchmark::State& state)
{
    const auto head = MeshFactory::ellipsoidHead({.targetTriangles = 1000000});
    const auto region = topRegion(head, 50000);
    std::vector<RegionPushPoint> loop;
    for (int k = 0; k < 12; ++k) {
        const double a = 2.0 * M_PI * k / 12.0;
        loop.push_back({40.0 * std::cos(a), 48.0 * std::sin(a), 50.0});
    }
    const std::vector<RegionPushPoint> line {{-20, 0, 70}, {0, 0, 70}, {20, 0, 70}};
    for (auto _ : state) {
        auto pushed = pushRegionAlongNormals(head, region, loop, line, 3.0, 1.5);
        benchmark::DoNotOptimize(pushed.Get());
    }
    state.counters["regionCells"] = static_cast<double>(region.size());
}
BENCHMARK(BM_PushRegionAlongNormals)->Unit(benchmark::kMillisecond);

} // namespace
