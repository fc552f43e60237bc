#include "BenchmarkInputs.h"
#include "app/HeadClinicalController.h"
#include "support/MeshFactory.h"
#include "tools/headanalysis/ClippedSlabVolume.h"
#include "tools/headanalysis/SlabVolumeIntegration.h"

#include <benchmark/benchmark.h>

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_reduce.h>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <map>

namespace {

// The volume table of the head slicer for seven slice heights plus the base
// on a closed head scan (z from -70 to 70 mm): six slabs, each with its four
// quadrants. Arguments: triangles, and 1 for the closed scan-like head
// (random point order, slivers) in place of the generated one.
const std::vector<double> kHeights {0.0, 10.0, 20.0, 30.0, 40.0, 52.0, 60.0};

vtkPolyData* head(benchmark::State& state)
{
    if (state.range(1) != 0)
        return benchinputs::scanLike270k(0);
    return benchinputs::noisyEllipsoidHead(static_cast<int>(state.range(0)));
}

#define ORTIVEX_SLICE_ROW(fn)                                                                                \
    BENCHMARK(fn)                                                                                            \
        ->Args({30000, 0})                                                                                   \
        ->Args({300000, 0})                                                                                  \
        ->Args({1000000, 0})                                                                                 \
        ->Args({270000, 1})                                                                                  \
        ->ArgNames({"triangles", "scanLike"})                                                                \
        ->Unit(benchmark::kMillisecond)

// The program's table: direct integration, all cores.
void BM_ComputeSliceVolumes(benchmark::State& state)
{
    vtkPolyData* mesh = head(state);
    double bounds[6];
    mesh->GetBounds(bounds);
    for (auto _ : state) {
        auto result = application::computeSliceVolumes(mesh, kHeights, {bounds[4], bounds[5]});
        benchmark::DoNotOptimize(result.volumes.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
ORTIVEX_SLICE_ROW(BM_ComputeSliceVolumes);

// A plain parallel divergence-theorem integration, written the way one would
// without the kernel: every triangle clipped against each slab's two planes and
// then the two quadrant planes (Sutherland-Hodgman), the flux of (x - cx, 0, 0)
// through each piece summed by a tbb::parallel_reduce. It trusts the surface to
// be closed triangles (no check) and reads the flat cell and point arrays.
namespace slabref {

struct Poly {
    std::array<std::array<double, 3>, 12> p;
    int n = 0;
};

// The part of `in` with sign * (coordinate axis - value) >= 0.
void clipKeep(const Poly& in, int axis, double value, double sign, Poly& out)
{
    out.n = 0;
    for (int i = 0; i < in.n; ++i) {
        const auto& a = in.p[i];
        const auto& b = in.p[(i + 1) % in.n];
        const double da = sign * (a[axis] - value);
        const double db = sign * (b[axis] - value);
        if (da >= 0.0)
            out.p[out.n++] = a;
        if ((da >= 0.0) != (db >= 0.0)) {
            const double t = da / (da - db);
            std::array<double, 3> q;
            for (int k = 0; k < 3; ++k)
                q[k] = a[k] + t * (b[k] - a[k]);
            q[axis] = value;
            out.p[out.n++] = q;
        }
    }
}

double flux(const Poly& poly)
{
    double sum = 0.0;
    for (int i = 1; i + 1 < poly.n; ++i) {
        const auto &o = poly.p[0], &a = poly.p[i], &b = poly.p[i + 1];
        sum += ((a[1] - o[1]) * (b[2] - o[2]) - (a[2] - o[2]) * (b[1] - o[1])) * (o[0] + a[0] + b[0]);
    }
    return sum / 6.0;
}

template <typename Id>
std::vector<double> integrateCells(const Id* offsets, const Id* connectivity, vtkIdType cells,
    vtkDataArray* points, const std::vector<std::pair<double, double>>& slabs)
{
    auto* doubles = vtkDoubleArray::FastDownCast(points);
    const double* xyz = doubles ? doubles->GetPointer(0) : nullptr;
    const std::size_t width = slabs.size() * 4;
    using Sums = std::vector<double>;
    return tbb::parallel_reduce(
        tbb::blocked_range<vtkIdType>(0, cells), Sums(width, 0.0),
        [&](const tbb::blocked_range<vtkIdType>& r, Sums acc) {
            for (vtkIdType c = r.begin(); c < r.end(); ++c) {
                if (offsets[c + 1] - offsets[c] != 3)
                    continue;
                Poly tri;
                tri.n = 3;
                for (int k = 0; k < 3; ++k) {
                    const auto id = static_cast<vtkIdType>(connectivity[offsets[c] + k]);
                    if (xyz)
                        std::copy(xyz + 3 * id, xyz + 3 * id + 3, tri.p[k].begin());
                    else
                        points->GetTuple(id, tri.p[k].data());
                }
                const double zlo = std::min({tri.p[0][2], tri.p[1][2], tri.p[2][2]});
                const double zhi = std::max({tri.p[0][2], tri.p[1][2], tri.p[2][2]});
                for (std::size_t s = 0; s < slabs.size(); ++s) {
                    if (zhi <= slabs[s].first || zlo >= slabs[s].second)
                        continue;
                    Poly below, band, half, quad;
                    clipKeep(tri, 2, slabs[s].first, 1.0, below);
                    clipKeep(below, 2, slabs[s].second, -1.0, band);
                    for (int q = 0; q < 4; ++q) {
                        clipKeep(band, 0, 0.0, (q == 0 || q == 3) ? 1.0 : -1.0, half);
                        clipKeep(half, 1, 0.0, q < 2 ? 1.0 : -1.0, quad);
                        if (quad.n >= 3)
                            acc[4 * s + q] += flux(quad);
                    }
                }
            }
            return acc;
        },
        [](Sums a, const Sums& b) {
            for (std::size_t k = 0; k < a.size(); ++k)
                a[k] += b[k];
            return a;
        });
}

std::vector<double> integrate(vtkPolyData* mesh, const std::vector<std::pair<double, double>>& slabs)
{
    vtkCellArray* polys = mesh->GetPolys();
    if (polys->IsStorage64Bit())
        return integrateCells(polys->GetOffsetsArray64()->GetPointer(0),
            polys->GetConnectivityArray64()->GetPointer(0), polys->GetNumberOfCells(),
            mesh->GetPoints()->GetData(), slabs);
    return integrateCells(polys->GetOffsetsArray32()->GetPointer(0),
        polys->GetConnectivityArray32()->GetPointer(0), polys->GetNumberOfCells(),
        mesh->GetPoints()->GetData(), slabs);
}

} // namespace slabref

// Reference: a plain parallel integration of the same six slabs and their
// quadrants (all cores, no closedness check).
void BM_SliceVolumesReference_ParallelIntegration(benchmark::State& state)
{
    vtkPolyData* mesh = head(state);
    double bounds[6];
    mesh->GetBounds(bounds);
    std::vector<std::pair<double, double>> slabs;
    for (std::size_t i = 0; i + 1 < kHeights.size(); ++i)
        slabs.emplace_back(std::max(bounds[4], kHeights[i]), std::min(bounds[5], kHeights[i + 1]));
    for (auto _ : state)
        benchmark::DoNotOptimize(slabref::integrate(mesh, slabs).data());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
ORTIVEX_SLICE_ROW(BM_SliceVolumesReference_ParallelIntegration);

// Reference: the same divergence-theorem integration on one thread.
void BM_SliceVolumesReference_IntegrationOneThread(benchmark::State& state)
{
    vtkPolyData* mesh = head(state);
    double bounds[6];
    mesh->GetBounds(bounds);
    headanalysis::SlabVolumeParams params;
    for (std::size_t i = 0; i + 1 < kHeights.size(); ++i)
        params.slabs.emplace_back(std::max(bounds[4], kHeights[i]), std::min(bounds[5], kHeights[i + 1]));
    tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(headanalysis::integrateSlabVolumes(mesh, params).slabs.data());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
ORTIVEX_SLICE_ROW(BM_SliceVolumesReference_IntegrationOneThread);

// Reference: the clip-and-cap measurement (five vtkClipClosedSurface passes
// per slab), which the open-surface path still uses.
void BM_SliceVolumesReference_VtkClipClosedSurface(benchmark::State& state)
{
    vtkPolyData* mesh = head(state);
    for (auto _ : state) {
        double sum = 0.0;
        for (std::size_t i = 0; i + 1 < kHeights.size(); ++i)
            sum += headanalysis::clippedSlabAndQuadrants(mesh, kHeights[i], kHeights[i + 1], 0.0, 0.0).q1VolumeMm3;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SliceVolumesReference_VtkClipClosedSurface)
    ->Args({300000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
