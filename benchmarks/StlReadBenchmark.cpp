#include "scene/BinaryStlReader.h"
#include "support/MeshFactory.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkSTLWriter.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

/// A binary STL of a closed noisy head with about `triangles` facets, written
/// once per run into the temp folder.
std::string headStl(int triangles)
{
    static std::map<int, std::string> files;
    auto& path = files[triangles];
    if (path.empty()) {
        path = (std::filesystem::temp_directory_path() / ("ortivex_bench_head_" + std::to_string(triangles) + ".stl"))
                   .string();
        auto writer = vtkSmartPointer<vtkSTLWriter>::New();
        writer->SetInputData(testsupport::MeshFactory::ellipsoidHead({.targetTriangles = triangles, .noiseMm = 0.5}));
        writer->SetFileName(path.c_str());
        writer->SetFileTypeToBinary();
        writer->Write();
    }
    return path;
}

/// From the small scans whose fixed per-call costs show to the largest.
void scanSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(100000)->Arg(300000)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The program's binary STL reader. Argument: triangles.
void BM_ReadBinaryStl(benchmark::State& state)
{
    const std::string path = headStl(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(meshio::readBinaryStl(path).Get());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadBinaryStl)->Apply(scanSizes);

// Reference: vtkSTLReader in its default settings on the same file.
void BM_ReadBinaryStlReference_VtkSTLReader(benchmark::State& state)
{
    const std::string path = headStl(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto reader = vtkSmartPointer<vtkSTLReader>::New();
        reader->SetFileName(path.c_str());
        reader->Update();
        benchmark::DoNotOptimize(reader->GetOutput()->GetNumberOfPoints());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadBinaryStlReference_VtkSTLReader)->Apply(scanSizes);

} // namespace
