// Scan analyses and repairs on head-sized scans, and loading a large STL.
#include "CgalReference.h"
#include "scene/FileManager.h"
#include "scene/MeshLoadService.h"
#include "support/MeshFactory.h"

#include <benchmark/benchmark.h>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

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

/// `count` separate closed tetrahedra on a grid, each its own shell.
vtkSmartPointer<vtkPolyData> tetrahedronSoup(int count)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int t = 0; t < count; ++t) {
        const double x = 20.0 * (t % 200), y = 20.0 * (t / 200);
        const vtkIdType o = points->InsertNextPoint(x, y, 0);
        points->InsertNextPoint(x + 10, y, 0);
        points->InsertNextPoint(x, y + 10, 0);
        points->InsertNextPoint(x, y, 10);
        const vtkIdType faces[4][3] = {{o, o + 2, o + 1}, {o, o + 1, o + 3}, {o, o + 3, o + 2}, {o + 1, o + 2, o + 3}};
        for (const auto& f : faces)
            polys->InsertNextCell(3, f);
    }
    auto soup = vtkSmartPointer<vtkPolyData>::New();
    soup->SetPoints(points);
    soup->SetPolys(polys);
    return soup;
}

/// A closed 1M-triangle head with a second, smaller head of 100k triangles
/// inside it: the largest shell is then probed for an enclosed shell.
vtkSmartPointer<vtkPolyData> headWithInnerShell()
{
    testsupport::MeshFactory::EllipsoidParams inner;
    inner.radiusX = 50;
    inner.radiusY = 60;
    inner.radiusZ = 45;
    inner.targetTriangles = 100000;
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(cachedScan(1000000, false));
    append->AddInputData(testsupport::MeshFactory::ellipsoidHead(inner));
    append->Update();
    auto both = vtkSmartPointer<vtkPolyData>::New();
    both->DeepCopy(append->GetOutput());
    return both;
}

/// Shell analysis beside VTK's connectivity filter (all regions, coloured) on
/// the same mesh, so the ratio shows in one run: a closed 1M-triangle head
/// (shells = 1), that head with an inner shell (shells = 2) and a soup of 32k
/// tetrahedra (shells = 32000).
vtkPolyData* shellCase(int shells)
{
    static vtkSmartPointer<vtkPolyData> soup;
    static vtkSmartPointer<vtkPolyData> nested;
    if (shells == 1)
        return cachedScan(1000000, false);
    if (shells == 2) {
        if (!nested)
            nested = headWithInnerShell();
        return nested;
    }
    if (!soup)
        soup = tetrahedronSoup(shells);
    return soup;
}

void BM_AnalyzeShellsVersusConnectivity(benchmark::State& state)
{
    vtkPolyData* mesh = shellCase(int(state.range(0)));
    mesh::MeshLoadService service;
    int found = 0;
    for (auto _ : state)
        found = service.analyzeShells(mesh).shellCount;
    state.counters["shells"] = found;
}
BENCHMARK(BM_AnalyzeShellsVersusConnectivity)
    ->Arg(1)
    ->Arg(2)
    ->Arg(32000)
    ->ArgName("shells")
    ->Unit(benchmark::kMillisecond);

void BM_ConnectivityFilterColoured(benchmark::State& state)
{
    vtkPolyData* mesh = shellCase(int(state.range(0)));
    int found = 0;
    for (auto _ : state) {
        auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
        connectivity->SetInputData(mesh);
        connectivity->SetExtractionModeToAllRegions();
        connectivity->ColorRegionsOn();
        connectivity->Update();
        found = connectivity->GetNumberOfExtractedRegions();
    }
    state.counters["shells"] = found;
}
BENCHMARK(BM_ConnectivityFilterColoured)
    ->Arg(1)
    ->Arg(2)
    ->Arg(32000)
    ->ArgName("shells")
    ->Unit(benchmark::kMillisecond);

/// Three points and a million faces on the first of them.
void BM_DetectSelfIntersectionsDegenerateFlood(benchmark::State& state)
{
    auto flood = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(90, 0, 0);
    points->InsertNextPoint(0, 90, 0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType same[3] = {0, 0, 0};
    for (int f = 0; f < state.range(0); ++f)
        polys->InsertNextCell(3, same);
    flood->SetPoints(points);
    flood->SetPolys(polys);
    mesh::MeshLoadService service;
    for (auto _ : state)
        benchmark::DoNotOptimize(service.detectSelfIntersections(flood, {}).degenerateTriangles);
}
BENCHMARK(BM_DetectSelfIntersectionsDegenerateFlood)
    ->Arg(1000000)
    ->ArgName("faces")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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

// Reference: CGAL's self-intersection test with Parallel_tag on the same scan.
void BM_DetectSelfIntersectionsReference_CgalParallel(benchmark::State& state)
{
    const cgalreference::CgalSurface surface(cachedScan(int(state.range(0)), state.range(1) != 0));
    std::size_t pairs = 0;
    for (auto _ : state)
        pairs = surface.selfIntersectingPairs();
    state.counters["intersectingPairs"] = double(pairs);
}
BENCHMARK(BM_DetectSelfIntersectionsReference_CgalParallel)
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
void benchmarkLoading(benchmark::State& state, const QString& fileName, const QByteArray& bytes)
{
    QTemporaryDir sandbox;
    ::setenv("TMPDIR", QFile::encodeName(sandbox.path()).constData(), 1);
    const QString path = sandbox.path() + QLatin1Char('/') + fileName;
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    FileManager files(nullptr);
    for (auto _ : state) {
        files.loadMesh(path.toStdString(), {}, {});
        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        state.ResumeTiming();
    }
}

void BM_LoadBinaryStl(benchmark::State& state)
{
    benchmarkLoading(state, QStringLiteral("head.stl"), binaryStl(cachedScan(int(state.range(0)), false)));
}
BENCHMARK(BM_LoadBinaryStl)->Arg(1000000)->ArgName("triangles")->Unit(benchmark::kMillisecond)->UseRealTime();

/// An OBJ of `scan` as textured scans come: every corner "v/vt/vn" with a
/// texture and normal index of its own.
QByteArray texturedObj(vtkPolyData* scan)
{
    QByteArray out;
    out.reserve(int(scan->GetNumberOfPolys()) * 120);
    double p[3];
    for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i) {
        scan->GetPoint(i, p);
        out += "v " + QByteArray::number(p[0], 'f', 4) + ' ' + QByteArray::number(p[1], 'f', 4) + ' '
               + QByteArray::number(p[2], 'f', 4) + '\n';
    }
    const vtkIdType* ids = nullptr;
    vtkIdType n = 0;
    vtkIdType corner = 0;
    for (scan->GetPolys()->InitTraversal(); scan->GetPolys()->GetNextCell(n, ids);) {
        out += "vt 0.5 0.5\nvt 0.25 0.5\nvt 0.5 0.25\nvn 0 0 1\nf";
        for (int k = 0; k < 3; ++k) {
            const QByteArray t = QByteArray::number(corner + k + 1);
            out += ' ' + QByteArray::number(ids[k] + 1) + '/' + t + '/' + QByteArray::number(corner / 3 + 1);
        }
        out += '\n';
        corner += 3;
    }
    return out;
}

void BM_LoadTexturedObj(benchmark::State& state)
{
    benchmarkLoading(state, QStringLiteral("head.obj"), texturedObj(cachedScan(int(state.range(0)), false)));
}
BENCHMARK(BM_LoadTexturedObj)->Arg(1000000)->ArgName("triangles")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
