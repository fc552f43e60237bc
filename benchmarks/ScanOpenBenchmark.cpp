// Opening a scan: the program's reader with its load-time checks and repair
// (what a clinician waits for when a scan opens), beside VTK's own reader of
// the same file, which does neither.
//
// Inputs: a generated 3M-, 1M- and 100k-triangle head (0.3 mm noise, the
// small one for the fixed costs of a call) and a 270k-triangle
// scan-like head (irregular triangulation with slivers and near points, a
// few ragged holes), each written once as binary PLY and binary STL.

#include "scene/MeshFileReaders.h"
#include "support/MeshFactory.h"

#include <benchmark/benchmark.h>

#include <vtkPLYReader.h>
#include <vtkPLYWriter.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkSTLWriter.h>
#include <vtkSmartPointer.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

enum Input : int { kHead1M = 0, kScanLike270k = 1, kHead100k = 2, kHead3M = 3 };

vtkSmartPointer<vtkPolyData> inputMesh(int input)
{
    static std::map<int, vtkSmartPointer<vtkPolyData>> meshes;
    auto& mesh = meshes[input];
    if (!mesh)
        mesh = input == kScanLike270k
            ? testsupport::MeshFactory::scanLikeHead({.targetTriangles = 270000, .holes = 6})
            : testsupport::MeshFactory::ellipsoidHead(
                {.targetTriangles = input == kHead3M ? 3000000
                        : input == kHead1M           ? 1000000
                                                     : 100000,
                    .noiseMm = 0.3});
    return mesh;
}

/// The input written once per run into the temp folder as a binary file.
std::string inputFile(int input, bool ply)
{
    static std::map<std::pair<int, bool>, std::string> files;
    auto& path = files[{input, ply}];
    if (path.empty()) {
        path = (std::filesystem::temp_directory_path()
            / ("ortivex_bench_open_" + std::to_string(input) + (ply ? ".ply" : ".stl")))
                   .string();
        if (ply) {
            auto writer = vtkSmartPointer<vtkPLYWriter>::New();
            writer->SetInputData(inputMesh(input));
            writer->SetFileName(path.c_str());
            writer->SetFileTypeToBinary();
            writer->Write();
        } else {
            auto writer = vtkSmartPointer<vtkSTLWriter>::New();
            writer->SetInputData(inputMesh(input));
            writer->SetFileName(path.c_str());
            writer->SetFileTypeToBinary();
            writer->Write();
        }
    }
    return path;
}

void nameInput(benchmark::State& state)
{
    state.SetLabel(state.range(0) == kHead3M ? "3M head"
            : state.range(0) == kHead1M      ? "1M head"
            : state.range(0) == kHead100k    ? "100k head"
                                             : "270k scan-like head");
}

/// The program's path: read, then the load-time checks and repair.
void openWithProgram(benchmark::State& state, bool ply)
{
    const std::string path = inputFile(int(state.range(0)), ply);
    const auto format = ply ? MeshFileFormat::Ply : MeshFileFormat::Stl;
    for (auto _ : state) {
        meshio::MeshReadResult read = meshio::readMeshFile(path, format);
        const std::string failure = meshio::prepareLoadedMesh(read.polyData, read.adjustments);
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        benchmark::DoNotOptimize(read.polyData->GetNumberOfPolys());
    }
    nameInput(state);
}

template <class Reader> void openWithVtk(benchmark::State& state, bool ply)
{
    const std::string path = inputFile(int(state.range(0)), ply);
    for (auto _ : state) {
        auto reader = vtkSmartPointer<Reader>::New();
        reader->SetFileName(path.c_str());
        reader->Update();
        benchmark::DoNotOptimize(reader->GetOutput()->GetNumberOfPolys());
    }
    nameInput(state);
}

void BM_OpenScanPly(benchmark::State& state)
{
    openWithProgram(state, true);
}
void BM_OpenScanPlyReference_VtkPLYReader(benchmark::State& state)
{
    openWithVtk<vtkPLYReader>(state, true);
}
void BM_OpenScanStl(benchmark::State& state)
{
    openWithProgram(state, false);
}
void BM_OpenScanStlReference_VtkSTLReader(benchmark::State& state)
{
    openWithVtk<vtkSTLReader>(state, false);
}

#define ORTIVEX_OPEN_ROW(fn)                                                                                 \
    BENCHMARK(fn)                                                                                            \
        ->Arg(kHead3M)                                                                                       \
        ->Arg(kHead1M)                                                                                       \
        ->Arg(kScanLike270k)                                                                                 \
        ->Arg(kHead100k)                                                                                     \
        ->ArgName("input")                                                                                   \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->UseRealTime()

ORTIVEX_OPEN_ROW(BM_OpenScanPly);
ORTIVEX_OPEN_ROW(BM_OpenScanPlyReference_VtkPLYReader);
ORTIVEX_OPEN_ROW(BM_OpenScanStl);
ORTIVEX_OPEN_ROW(BM_OpenScanStlReference_VtkSTLReader);

} // namespace
