#include "support/MeshFactory.h"
#include "tools/mould/MoldDepth.h"
#include "tools/trimline/LegTrimLineService.h"

#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>

namespace {

/// A lower leg of about `triangles` triangles: 380 mm long along +z, its
/// elliptic section (radii 55 x 45 mm at the knee) narrowing to 60 % at the ankle. Built once.
vtkPolyData* benchLegOf(int triangles)
{
    static std::map<int, vtkSmartPointer<vtkPolyData>> cache;
    auto& leg = cache[triangles];
    if (!leg) {
        const int segments = static_cast<int>(std::sqrt(triangles / 2.0 * 1.6));
        const int rings = triangles / (2 * segments);
        leg = testsupport::MeshFactory::openCylinder(1.0, 380.0, segments, rings);
        vtkPoints* pts = leg->GetPoints();
        for (vtkIdType i = 0; i < pts->GetNumberOfPoints(); ++i) {
            double p[3];
            pts->GetPoint(i, p);
            const double taper = 0.6 + 0.4 * p[2] / 380.0;
            pts->SetPoint(i, 55.0 * taper * p[0], 45.0 * taper * p[1], p[2]);
        }
    }
    return leg;
}

/// The leg trim line from one reference below the knee, as the crop step and
/// the mould tool run it on the main thread (120 rays, 6 relaxation passes).
void BM_LegTrimLine(benchmark::State& state)
{
    vtkPolyData* leg = benchLegOf(static_cast<int>(state.range(0)));
    const std::array<double, 3> reference {55.0 * 0.9, 0.0, 300.0};
    for (auto _ : state) {
        LegTrimLineResult line = LegTrimLineService::generate(leg, reference, LegTrimParams {});
        if (!line.ok)
            state.SkipWithError("no leg line");
        benchmark::DoNotOptimize(line.points.data());
    }
}
BENCHMARK(BM_LegTrimLine)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

/// The mould raise of the front half of a 600k-triangle leg (depth 5, band 8,
/// 8 passes) with a 150-point loop, as the mould tool's worker runs it.
void BM_MoldDepthHalfLeg(benchmark::State& state)
{
    vtkPolyData* leg = benchLegOf(600000);
    std::vector<vtkIdType> front;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < leg->GetNumberOfCells(); ++c) {
        leg->GetCellPoints(c, ids);
        if (leg->GetPoint(ids->GetId(0))[0] > 0.0)
            front.push_back(c);
    }
    // Down one side at x = 0, across the bottom, up the other side.
    std::vector<std::array<double, 3>> loop;
    for (int i = 0; i < 75; ++i) {
        const double z = 380.0 * i / 74.0, taper = 0.6 + 0.4 * z / 380.0;
        loop.push_back({0.0, 45.0 * taper, z});
    }
    for (int i = 74; i >= 0; --i) {
        const double z = 380.0 * i / 74.0, taper = 0.6 + 0.4 * z / 380.0;
        loop.push_back({0.0, -45.0 * taper, z});
    }
    for (auto _ : state) {
        auto raised = computeMoldDepth(leg, front, loop, 8, 5.0, 8.0);
        benchmark::DoNotOptimize(raised.Get());
    }
}
BENCHMARK(BM_MoldDepthHalfLeg)->Unit(benchmark::kMillisecond);

} // namespace
