#include "scene/HeadMarkerHandler.h"
#include "support/MeshFactory.h"
#include "tools/alignment/HeadAlignmentService.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

// The landmark alignment of a head scan: the up-side test (one boundary-edge
// pass, signed distances of every point, two partial orderings when the
// side is close) and the transform of the scan. The landmarks are set so
// that the frame turns and moves the scan; each pass starts from a fresh
// copy (untimed). Arg: triangles.
static void BM_AlignToHeadMarkers(benchmark::State& state)
{
    testsupport::MeshFactory::EllipsoidParams p;
    p.targetTriangles = static_cast<int>(state.range(0));
    const vtkSmartPointer<vtkPolyData> head = testsupport::MeshFactory::ellipsoidHead(p);
    auto scan = vtkSmartPointer<vtkPolyData>::New();
    for (auto _ : state) {
        state.PauseTiming();
        scan->DeepCopy(head);
        auto markers = std::make_shared<HeadMarkerHandler>();
        markers->placeMarker(HeadMarker::LeftEar, -70, 5, -12);
        markers->placeMarker(HeadMarker::RightEar, 72, 3, -10);
        markers->placeMarker(HeadMarker::Orbitale, 4, 90, 0);
        HeadAlignmentService service;
        state.ResumeTiming();
        benchmark::DoNotOptimize(service.alignToMarkers(scan, markers));
    }
    state.counters["triangles"] = static_cast<double>(head->GetNumberOfCells());
}
BENCHMARK(BM_AlignToHeadMarkers)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
