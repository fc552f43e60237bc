#include "BenchmarkInputs.h"
#include "tools/geom/TriangleDistanceTree.h"

#include <benchmark/benchmark.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using Point = geom::TriangleDistanceTree::Point;

/// Per point of `limb`, the point `wall` off it along its area-weighted
/// normal: where the socket wall's placement and lift query the tree.
std::vector<Point> pointsOff(vtkPolyData* limb, double wall)
{
    const vtkIdType n = limb->GetNumberOfPoints();
    std::vector<Point> at(static_cast<std::size_t>(n));
    std::vector<Point> normal(static_cast<std::size_t>(n), Point {0.0, 0.0, 0.0});
    for (vtkIdType i = 0; i < n; ++i)
        limb->GetPoint(i, at[static_cast<std::size_t>(i)].data());
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    for (limb->GetPolys()->InitTraversal(); limb->GetPolys()->GetNextCell(count, ids);) {
        if (count != 3)
            continue;
        const Point& a = at[static_cast<std::size_t>(ids[0])];
        const Point& b = at[static_cast<std::size_t>(ids[1])];
        const Point& c = at[static_cast<std::size_t>(ids[2])];
        const Point u {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const Point v {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const Point cross {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                normal[static_cast<std::size_t>(ids[k])][static_cast<std::size_t>(j)]
                    += cross[static_cast<std::size_t>(j)];
    }
    for (std::size_t i = 0; i < at.size(); ++i) {
        const Point& m = normal[i];
        const double len = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        if (len > 0.0)
            for (int j = 0; j < 3; ++j)
                at[i][static_cast<std::size_t>(j)] += wall * m[static_cast<std::size_t>(j)] / len;
    }
    return at;
}

// The distance tree over a scan-like limb at 245k and 981k triangles, as the
// socket wall builds it over its designed surface.
void BM_TriangleDistanceTreeBuild(benchmark::State& state)
{
    vtkPolyData* limb = benchinputs::scanLikeLimb(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const geom::TriangleDistanceTree tree(limb);
        benchmark::DoNotOptimize(tree.empty());
    }
    state.SetItemsProcessed(state.iterations() * limb->GetNumberOfPolys());
}
BENCHMARK(BM_TriangleDistanceTreeBuild)
    ->Arg(245000)
    ->Arg(981000)
    ->ArgName("triangles")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Closest points a 3 mm wall off the same limb, one per point, in point
// order in chunks of 256 that pass their hint on (as the wall's placement
// queries the tree), and the lift's kind of query: the squared distance
// below a bound just short of the wall, which almost none reaches (bounded
// 1), the same in groups of eight neighbouring points side by side (bounded 2).
void BM_TriangleDistanceTreeWallQueries(benchmark::State& state)
{
    vtkPolyData* limb = benchinputs::scanLikeLimb(static_cast<int>(state.range(0)));
    const bool bounded = state.range(1) != 0;
    const bool sideBySide = state.range(1) == 2;
    const geom::TriangleDistanceTree tree(limb);
    const std::vector<Point> queries = pointsOff(limb, 3.0);
    const double bound2 = 2.92 * 2.92;
    for (auto _ : state) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, queries.size(), 256),
            [&](const tbb::blocked_range<std::size_t>& range) {
                std::int64_t hint = -1;
                double sum = 0.0;
                if (sideBySide) {
                    const std::size_t n = range.size();
                    const std::vector<double> bounds(n, bound2);
                    std::vector<double> d2(n);
                    tree.closestDistances2Below(queries.data() + range.begin(), bounds.data(), n, d2.data());
                    for (const double d : d2)
                        sum += d;
                }
                else
                    for (std::size_t k = range.begin(); k != range.end(); ++k)
                        sum += bounded ? tree.closestDistance2Below(queries[k], bound2, hint)
                                       : tree.closestPoint(queries[k], hint)[0];
                benchmark::DoNotOptimize(sum);
            });
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(queries.size()));
}
BENCHMARK(BM_TriangleDistanceTreeWallQueries)
    ->Args({245000, 0})
    ->Args({981000, 0})
    ->Args({245000, 1})
    ->Args({981000, 1})
    ->Args({245000, 2})
    ->Args({981000, 2})
    ->ArgNames({"triangles", "bounded"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
