#include "infrastructure/connections/MakeWatertightCommand.h"
#include "infrastructure/connections/MeshExportFunctions.h"
#include "scene/FileManager.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "support/RecordingSceneView.h"
#include "tools/export/ExportStrategy.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <vtkPolyData.h>

#include <memory>

namespace {

/// An open limb scan of 2 * 512 * rings triangles (rings 293 ≈ 300k, 977 ≈ 1M).
vtkSmartPointer<vtkPolyData> limbScan(int triangles)
{
    const int segments = 512;
    return testsupport::MeshFactory::openCylinder(55.0, 420.0, segments, triangles / (2 * segments));
}

/// Hands the worker's copy back unchanged, so only the command's own copies
/// and the surface swap are measured.
class PassThroughStrategy : public IExportStrategy {
public:
    bool requiresWatertight() const override { return true; }
    vtkSmartPointer<vtkPolyData> makeWatertight(vtkPolyData* mesh, const std::function<void(int)>&,
                                                std::string*) const override
    {
        return mesh;
    }
};

const char* const kExtensions[] = {".stl", ".obj", ".ply"};

} // namespace

// Writing the export file by its extension. Args: triangles, format (0 STL, 1 OBJ, 2 PLY).
static void BM_SaveMeshByExtension(benchmark::State& state)
{
    vtkSmartPointer<vtkPolyData> scan = limbScan(static_cast<int>(state.range(0)));
    FileManager files(nullptr);
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("limb")).toStdString() + kExtensions[state.range(1)];
    for (auto _ : state)
        benchmark::DoNotOptimize(saveMeshByExtension(&files, path, scan));
    state.SetLabel(kExtensions[state.range(1)]);
    state.counters["triangles"] = static_cast<double>(scan->GetNumberOfCells());
}
BENCHMARK(BM_SaveMeshByExtension)
    ->ArgsProduct({{300000, 1000000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// The watertight command's main-thread part around the repair: prepare (undo
// snapshot and the worker's deep copy), finish (surface swap) and one undo
// (snapshot of the repaired surface, restore). Arg: triangles.
static void BM_MakeWatertightSnapshots(benchmark::State& state)
{
    MeshModule module;
    testsupport::RecordingSceneView view;
    vtkSmartPointer<vtkPolyData> scan = limbScan(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        module.getMeshHandler()->meshes["default"] = std::make_shared<Mesh>(scan);
        MakeWatertightCommand command(&module, &view, std::make_unique<PassThroughStrategy>());
        state.ResumeTiming();
        command.prepare();
        command.run();
        command.finish();
        command.undo();
        benchmark::DoNotOptimize(command.recordsInHistory());
    }
    state.counters["triangles"] = static_cast<double>(scan->GetNumberOfCells());
}
BENCHMARK(BM_MakeWatertightSnapshots)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
