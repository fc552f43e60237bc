/*
 * Spreads a per-point float field over a VTK mesh by repeated averaging with neighbouring points.
 * The neighbour lists are built once from the cells, and the mean segment length then turns the
 * wanted radius into a number of steps. The steps run on two private buffers that swap roles, one
 * read in parallel while the other is written. The caller's array is overwritten once, after the
 * last step, so an early return leaves its values as they were.
 */
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "tools/geom/ScalarFieldSmoothing.h"
#include "tools/geom/PolyDataCells.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkFloatArray.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace geom {
namespace {

/// Point-to-point neighbourhood in compressed rows: every point of a cell is a
/// neighbour of every other point of that cell.
struct NeighbourRows {
    // Row p is ids[offsets[p]] up to, but not including, ids[offsets[p + 1]]; equal offsets mean a
    // point without neighbours.
    std::vector<vtkIdType> offsets; ///< n + 1 entries
    std::vector<vtkIdType> ids;
};

// Counts the entries per point, lays them out in one array, then sorts each row to drop repeats.
// For the triangles (0,1,2) and (0,2,3), point 0 first gets 1, 2, 2, 3 and keeps 1, 2, 3; the
// final offsets are 0, 3, 5, 8, 10.
NeighbourRows buildNeighbourRows(vtkPolyData* mesh, vtkIdType n)
{
    std::vector<vtkIdType> counts(static_cast<std::size_t>(n) + 1, 0);
    polydata_cells::forEachCell(mesh, [&](vtkIdType npts, const vtkIdType* pts) {
        for (vtkIdType i = 0; i < npts; ++i)
            if (pts[i] >= 0 && pts[i] < n)
                counts[static_cast<std::size_t>(pts[i]) + 1] += npts - 1;
    });
    std::vector<vtkIdType> start(counts.size(), 0);
    for (std::size_t i = 1; i < counts.size(); ++i)
        start[i] = start[i - 1] + counts[i];
    std::vector<vtkIdType> raw(static_cast<std::size_t>(start.back()));
    std::vector<vtkIdType> fill(start.begin(), start.end() - 1);
    polydata_cells::forEachCell(mesh, [&](vtkIdType npts, const vtkIdType* pts) {
        for (vtkIdType i = 0; i < npts; ++i) {
            if (pts[i] < 0 || pts[i] >= n)
                continue;
            for (vtkIdType j = 0; j < npts; ++j)
                if (j != i)
                    raw[static_cast<std::size_t>(fill[static_cast<std::size_t>(pts[i])]++)] = pts[j];
        }
    });
    NeighbourRows rows;
    rows.offsets.assign(static_cast<std::size_t>(n) + 1, 0);
    rows.ids.reserve(raw.size());
    for (vtkIdType p = 0; p < n; ++p) {
        auto first = raw.begin() + start[static_cast<std::size_t>(p)];
        auto last = raw.begin() + start[static_cast<std::size_t>(p) + 1];
        std::sort(first, last);
        const auto uniqueEnd = std::unique(first, last);
        // Neighbour ids were stored unchecked, and a cell that repeats a point lists it as its own
        // neighbour; both kinds are dropped here.
        for (auto it = first; it != uniqueEnd; ++it)
            if (*it >= 0 && *it < n && *it != p)
                rows.ids.push_back(*it);
        rows.offsets[static_cast<std::size_t>(p) + 1] = static_cast<vtkIdType>(rows.ids.size());
    }
    return rows;
}

/// Mean length of the cells' segments i -> (i + 1) mod k (closing segment
/// included, shared edges once per cell); at least 1e-6, 1.0 without segments.
double meanSegmentLength(vtkPolyData* mesh)
{
    double sum = 0.0;
    long long segments = 0;
    vtkPoints* points = mesh->GetPoints();
    const vtkIdType n = mesh->GetNumberOfPoints();
    polydata_cells::forEachCell(mesh, [&](vtkIdType npts, const vtkIdType* pts) {
        if (npts < 2)
            return;
        for (vtkIdType i = 0; i < npts; ++i) {
            const vtkIdType a = pts[i], b = pts[(i + 1) % npts];
            if (a < 0 || b < 0 || a >= n || b >= n)
                continue;
            double pa[3], pb[3];
            points->GetPoint(a, pa);
            points->GetPoint(b, pb);
            sum += std::sqrt(vtkMath::Distance2BetweenPoints(pa, pb));
            ++segments;
        }
    });
    return segments == 0 ? 1.0 : std::max(sum / static_cast<double>(segments), 1e-6);
}

} // namespace

ScalarFieldSmoothResult smoothPointScalarField(
    vtkPolyData* mesh, vtkFloatArray* field, const ScalarFieldSmoothParams& params)
{
    ScalarFieldSmoothResult result;
    // The range test on lambda is negated as a whole so that NaN is refused too.
    if (!mesh || !field || field->GetNumberOfComponents() != 1
        || !(params.lambda > 0.0 && params.lambda <= 1.0) || !std::isfinite(params.radius))
        return result;
    const vtkIdType n = mesh->GetNumberOfPoints();
    result.ok = field->GetNumberOfTuples() == n;
    if (!result.ok || n == 0 || !mesh->GetPoints())
        return result;

    const NeighbourRows rows = buildNeighbourRows(mesh, n);
    result.meanEdgeLength = meanSegmentLength(mesh);
    const double ratio = params.radius / result.meanEdgeLength;
    // With radius 5, mean length 1 and lambda 0.5 this is 25 / 0.5 = 50 steps; with mean length
    // 0.4 it is 312.5, rounded up to 313 and cut to 200 by the default cap.
    const double wanted = std::ceil(ratio * ratio / params.lambda);
    result.clamped = wanted > params.maxIterations;
    const double capped = std::min(wanted, static_cast<double>(params.maxIterations));
    // Capping while still a double keeps the cast to int in range even if the square overflowed to
    // infinity. A NaN from the coordinates, or a radius of zero, ends up as one step.
    result.iterations = std::isnan(capped) ? 1 : std::max(1, static_cast<int>(std::max(capped, 1.0)));
    if (rows.ids.empty())
        return result;

    std::vector<float> a(field->GetPointer(0), field->GetPointer(0) + n);
    std::vector<float> b(a.size());
    const double lambda = params.lambda;
    for (int step = 0; step < result.iterations; ++step) {
        tbb::parallel_for(
            tbb::blocked_range<vtkIdType>(0, n, 4096), [&](const tbb::blocked_range<vtkIdType>& r) {
                for (vtkIdType p = r.begin(); p != r.end(); ++p) {
                    const vtkIdType first = rows.offsets[static_cast<std::size_t>(p)];
                    const vtkIdType last = rows.offsets[static_cast<std::size_t>(p) + 1];
                    const auto self = static_cast<std::size_t>(p);
                    // An isolated point still has to be copied, since b becomes the input of the
                    // next step.
                    if (first == last) {
                        b[self] = a[self];
                        continue;
                    }
                    double sum = 0.0;
                    for (vtkIdType k = first; k < last; ++k)
                        sum += a[static_cast<std::size_t>(rows.ids[static_cast<std::size_t>(k)])];
                    const double mean = sum / static_cast<double>(last - first);
                    // A value 0 with neighbours 2 and 4 has mean 3 and moves to 1.5 at lambda 0.5.
                    // Reading only a makes the result independent of how the range is split.
                    b[self] = static_cast<float>(a[self] + lambda * (mean - a[self]));
                }
            });
        a.swap(b);
    }
    std::copy(a.begin(), a.end(), field->GetPointer(0));
    // Writing through the raw pointer does not update the array's modification time.
    field->Modified();
    return result;
}

} // namespace geom
