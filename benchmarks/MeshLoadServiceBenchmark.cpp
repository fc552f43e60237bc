// Scan analyses and repairs on head-sized scans, and loading a large STL.
#include "scene/FileManager.h"
#include "scene/MeshLoadService.h"
#include "support/MeshFactory.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdint>
#include <cstdlib>
#include <map>

namespace {

/// A head scan of about `triangles` triangles; with `flap`, its front is
/// folded back through the head so the surface crosses itself.
vtkSmartPointer<vtkPolyData> headScan(int triangles, bool flap)
{
    testsupport::MeshFactory::EllipsoidParams p;
    p.targetTriangles = triangles;
    p.noiseMm = 0.3;
    return flap ? testsupport::MeshFactory::foldedFlapHead(p) : testsupport::MeshFactory::ellipsoidHead(p);
}

/// Scans are built once per size and kind and shared by the benchmarks.
vtkPolyData* cachedScan(int triangles, bool flap)
{
    static std::map<std::pair<int, bool>, vtkSmartPointer<vtkPolyData>> scans;
    auto& scan = scans[{triangles, flap}];
    if (!scan)
        scan = headScan(triangles, flap);
    return scan;
}

void BM_AnalyzeShells(benchmark::State& state)
{
    vtkPolyData* scan = cachedScan(int(state.range(0)), state.range(1) != 0);
    mesh::MeshLoadService service;
    for (auto _ : state)
        benchmark::DoNotOptimize(service.analyzeShells(scan).shellCount);
    state.SetItemsProcessed(state.iterations() * scan->GetNumberOfCells());
}
BENCHMARK(BM_AnalyzeShells)
    ->ArgsProduct({{300000, 1000000}, {0, 1}})
    ->ArgNames({"triangles", "flap"})
    ->Unit(benchmark::kMillisecond);

void BM_DetectSelfIntersections(benchmark::State& state)
{
    vtkPolyData* scan = cachedScan(int(state.range(0)), state.range(1) != 0);
    mesh::MeshLoadService service;
    std::int64_t pairs = 0;
    for (auto _ : state)
        pairs = service.detectSelfIntersections(scan, {}).intersectingPairs;
    state.counters["intersectingPairs"] = double(pairs);
    state.SetItemsProcessed(state.iterations() * scan->GetNumberOfCells());
}
BENCHMARK(BM_DetectSelfIntersections)
    ->ArgsProduct({{300000, 1000000}, {0, 1}})
    ->ArgNames({"triangles", "flap"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RepairSelfIntersectionsVoxel(benchmark::State& state)
{
    vtkPolyData* scan = cachedScan(300000, true);
    mesh::MeshLoadService service;
    for (auto _ : state)
        benchmark::DoNotOptimize(service.repairSelfIntersectionsVoxel(scan));
}
BENCHMARK(BM_RepairSelfIntersectionsVoxel)->Unit(benchmark::kMillisecond)->UseRealTime();

/// A binary STL of `scan` written straight from its triangles.
QByteArray binaryStl(vtkPolyData* scan)
{
    QByteArray out(80, ' ');
    const auto count = static_cast<std::uint32_t>(scan->GetNumberOfPolys());
    out.append(reinterpret_cast<const char*>(&count), 4);
    const vtkIdType* ids = nullptr;
    vtkIdType n = 0;
    for (scan->GetPolys()->InitTraversal(); scan->GetPolys()->GetNextCell(n, ids);) {
        float record[12] = {0, 0, 1};
        for (int k = 0; k < 3; ++k) {
            double p[3];
            scan->GetPoint(ids[k], p);
            for (int a = 0; a < 3; ++a)
                record[3 + 3 * k + a] = float(p[a]);
        }
        out.append(reinterpret_cast<const char*>(record), sizeof(record));
        out.append(2, '\0');
    }
    return out;
}

// Loading reads, checks and announces the scan; the cache write that follows
// runs on the thread pool and is waited for outside the timed part. The mesh
// cache goes into a private temporary folder.
void BM_LoadBinaryStl(benchmark::State& state)
{
    QTemporaryDir sandbox;
    ::setenv("TMPDIR", QFile::encodeName(sandbox.path()).constData(), 1);
    const QString path = sandbox.path() + QStringLiteral("/head.stl");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(binaryStl(cachedScan(int(state.range(0)), false)));
    }
    FileManager files(nullptr);
    for (auto _ : state) {
        files.loadMesh(path.toStdString(), {}, {});
        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadBinaryStl)->Arg(1000000)->ArgName("triangles")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
