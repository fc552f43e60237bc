#include "support/MeshFactory.h"
#include "tools/defeature/DefeatureRegion.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <vector>

namespace {

// Removing a ~5k-cell bump region from a 300k-triangle scan and fairing the hole.
void BM_DefeatureRegion(benchmark::State& state)
{
    const auto mesh = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 300000});
    // Cells around the front of the head, nearest first, until the region holds ~5k cells.
    std::vector<std::pair<double, vtkIdType>> byDistance;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        const double* p = mesh->GetPoint(ids->GetId(0));
        const double d2 = (p[0] - 75.0) * (p[0] - 75.0) + p[1] * p[1] + p[2] * p[2];
        byDistance.push_back({d2, c});
    }
    std::partial_sort(byDistance.begin(), byDistance.begin() + 5000, byDistance.end());
    std::vector<vtkIdType> region;
    for (int i = 0; i < 5000; ++i)
        region.push_back(byDistance[static_cast<std::size_t>(i)].second);
    std::sort(region.begin(), region.end());

    for (auto _ : state) {
        auto result = defeatureRegion(mesh, region, 2);
        benchmark::DoNotOptimize(result.Get());
    }
}
BENCHMARK(BM_DefeatureRegion)->Unit(benchmark::kMillisecond);

} // namespace
