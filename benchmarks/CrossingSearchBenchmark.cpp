// The search for crossing triangles over a whole shell, as the volume step's
// last relaxation makes it: the moving pair search built over every triangle
// of the socket wall and asked for every pair once.
#include "BenchmarkInputs.h"
#include "scene/MeetingTriangles.h"
#include "tools/volume/VolumeShell.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include <array>
#include <map>
#include <vector>

namespace {

struct ShellTriangles {
    std::vector<std::array<double, 3>> points;
    std::vector<mesh::CornerIds> triangles;
};

/// The socket wall of BM_SocketWall on the scan-like limb of `inputTriangles`,
/// built once per size, as points and triangles.
const ShellTriangles& socketWall(int inputTriangles)
{
    static std::map<int, ShellTriangles> built;
    auto [at, fresh] = built.try_emplace(inputTriangles);
    if (!fresh)
        return at->second;
    const vtkSmartPointer<vtkPolyData> shell
        = buildVolumeShell(benchinputs::scanLikeLimb(inputTriangles), VolumeShellSettings {}, {}, nullptr);
    ShellTriangles& wall = at->second;
    if (!shell)
        return wall;
    wall.points.resize(static_cast<std::size_t>(shell->GetNumberOfPoints()));
    for (std::size_t i = 0; i < wall.points.size(); ++i)
        shell->GetPoint(static_cast<vtkIdType>(i), wall.points[i].data());
    const vtkIdType* ids = nullptr;
    vtkIdType count = 0;
    for (shell->GetPolys()->InitTraversal(); shell->GetPolys()->GetNextCell(count, ids);)
        if (count == 3)
            wall.triangles.push_back({ids[0], ids[1], ids[2]});
    return wall;
}

void BM_ShellCrossingSearch(benchmark::State& state)
{
    const ShellTriangles& wall = socketWall(static_cast<int>(state.range(0)));
    if (wall.triangles.empty()) {
        state.SkipWithError("no shell");
        return;
    }
    std::size_t pairs = 0;
    for (auto _ : state) {
        mesh::MovingTrianglePairs search(wall.points, wall.triangles);
        pairs = search.pairs(wall.points, {}).size();
    }
    state.counters["shell_triangles"] = static_cast<double>(wall.triangles.size());
    state.counters["crossing_pairs"] = static_cast<double>(pairs);
}

} // namespace

BENCHMARK(BM_ShellCrossingSearch)
    ->Arg(245000)
    ->Arg(981000)
    ->ArgName("triangles")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
