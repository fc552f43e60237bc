#include "tools/smoothing/MeshNeighbourhood.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace {

/// Middle element (mean of the two middle ones for an even count) by partial
/// selection; reorders `values`.
double medianOf(std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    const std::size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
    const double upper = values[mid];
    if (values.size() % 2 == 1)
        return upper;
    const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
    return 0.5 * (lower + upper);
}

using Point = std::array<double, 3>;

/// The points' coordinates as doubles, xyz interleaved.
std::vector<double> coordinatesOf(vtkPoints* points)
{
    const vtkIdType n = points->GetNumberOfPoints();
    std::vector<double> xyz(static_cast<std::size_t>(n) * 3);
    vtkDataArray* data = points->GetData();
    auto copy = [&](const auto* in) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, xyz.size(), 1 << 16),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i < r.end(); ++i)
                    xyz[i] = static_cast<double>(in[i]);
            });
    };
    if (auto* d = vtkDoubleArray::SafeDownCast(data))
        copy(d->GetPointer(0));
    else if (auto* f = vtkFloatArray::SafeDownCast(data))
        copy(f->GetPointer(0));
    else
        for (vtkIdType i = 0; i < n; ++i)
            points->GetPoint(i, xyz.data() + 3 * i);
    return xyz;
}

/// Centroid of the listed points, summed in list order.
Point centroidOf(const std::vector<double>& xyz, std::span<const vtkIdType> ids)
{
    Point c {0, 0, 0};
    for (vtkIdType id : ids) {
        const double* p = xyz.data() + 3 * id;
        c[0] += p[0];
        c[1] += p[1];
        c[2] += p[2];
    }
    const double n = static_cast<double>(ids.size());
    return {c[0] / n, c[1] / n, c[2] / n};
}

/// Every edge occurrence of the cells in cell-id order (vtkPolyData numbers
/// verts, lines, polys, strips in that order); pairs with an invalid or
/// repeated id are left out.
using Edge = std::array<std::uint32_t, 2>;

std::vector<Edge> edgeOccurrences(vtkPolyData* mesh, vtkIdType n)
{
    std::vector<Edge> edges;
    edges.reserve(static_cast<std::size_t>(3 * mesh->GetNumberOfCells()));
    auto add = [&](vtkIdType a, vtkIdType b) {
        if (a >= 0 && b >= 0 && a < n && b < n && a != b)
            edges.push_back({static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)});
    };
    for (auto [cells, closedRing] : {std::pair {mesh->GetVerts(), false}, std::pair {mesh->GetLines(), false},
             std::pair {mesh->GetPolys(), true}, std::pair {mesh->GetStrips(), true}}) {
        if (!cells)
            continue;
        auto it = vtk::TakeSmartPointer(cells->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType npts = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(npts, ids);
            if (npts < 2)
                continue;
            for (vtkIdType i = 0; i + 1 < npts; ++i)
                add(ids[i], ids[i + 1]);
            if (closedRing)
                add(ids[npts - 1], ids[0]);
        }
    }
    return edges;
}

/// Umbrella deviations from coordinates (see computeUmbrellaDeviations).
void umbrellaDeviations(const std::vector<double>& xyz, const MeshNeighbourhood& hood,
    std::vector<double>& perPoint, std::vector<double>& values)
{
    const std::size_t n = hood.neighbours.size();
    perPoint.assign(n, 0.0);
    values.clear();
    auto qualifies = [&](std::size_t i) { return !hood.boundary[i] && hood.neighbours[i].size() >= 2; };
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i < r.end(); ++i) {
            if (!qualifies(i))
                continue;
            const Point c = centroidOf(xyz, hood.neighbours[i]);
            const double* p = xyz.data() + 3 * i;
            perPoint[i] = std::sqrt(
                (p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) + (p[2] - c[2]) * (p[2] - c[2]));
        }
    });
    for (std::size_t i = 0; i < n; ++i) {
        if (qualifies(i))
            values.push_back(perPoint[i]);
    }
}

bool usableSurface(vtkPolyData* mesh)
{
    return mesh && mesh->GetPoints() && mesh->GetNumberOfPoints() > 3 && mesh->GetNumberOfCells() > 0;
}

} // namespace

bool buildMeshNeighbourhood(vtkPolyData* mesh, MeshNeighbourhood& out)
{
    const vtkIdType n = mesh && mesh->GetPoints() ? mesh->GetNumberOfPoints() : 0;
    const auto count = static_cast<std::size_t>(n);
    out.neighbours.offsets.assign(count + 1, 0);
    out.neighbours.ids.clear();
    out.boundary.assign(count, 0);
    out.edgeLengths.clear();
    // Point ids and edge indices are kept in 32 bits (half the memory to
    // touch); larger meshes are far beyond what this program handles.
    if (n == 0 || n >= vtkIdType(0xffffffffu) || 3 * mesh->GetNumberOfCells() >= vtkIdType(0xffffffffu))
        return false;
    const auto edges = edgeOccurrences(mesh, n);

    // Occurrences grouped by their lower end, in occurrence order: the first
    // occurrence of each edge and its use count come from that short list.
    std::vector<std::size_t> start(count + 1, 0);
    for (const auto& e : edges)
        ++start[static_cast<std::size_t>(std::min(e[0], e[1])) + 1];
    for (std::size_t v = 1; v <= count; ++v)
        start[v] += start[v - 1];
    std::vector<std::uint32_t> byLower(edges.size());
    {
        std::vector<std::size_t> fill(start.begin(), start.end() - 1);
        for (std::size_t e = 0; e < edges.size(); ++e)
            byLower[fill[static_cast<std::size_t>(std::min(edges[e][0], edges[e][1]))]++] = static_cast<std::uint32_t>(e);
    }
    std::vector<std::uint8_t> first(edges.size(), 0), single(edges.size(), 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t v = r.begin(); v < r.end(); ++v) {
            for (std::size_t j = start[v]; j < start[v + 1]; ++j) {
                const auto& e = edges[byLower[j]];
                const std::uint32_t hi = std::max(e[0], e[1]);
                auto sameEdge = [&](std::size_t k) { return std::max(edges[byLower[k]][0], edges[byLower[k]][1]) == hi; };
                bool seen = false;
                for (std::size_t k = start[v]; k < j && !seen; ++k)
                    seen = sameEdge(k);
                if (seen)
                    continue;
                first[byLower[j]] = 1;
                std::size_t uses = 1;
                for (std::size_t k = j + 1; k < start[v + 1]; ++k)
                    uses += sameEdge(k) ? 1 : 0;
                single[byLower[j]] = uses == 1 ? 1 : 0;
            }
        }
    });

    const std::vector<double> xyz = coordinatesOf(mesh->GetPoints());
    out.edgeLengths.reserve(static_cast<std::size_t>(std::count(first.begin(), first.end(), std::uint8_t(1))));
    auto& offsets = out.neighbours.offsets;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (!first[e])
            continue;
        ++offsets[static_cast<std::size_t>(edges[e][0]) + 1];
        ++offsets[static_cast<std::size_t>(edges[e][1]) + 1];
    }
    for (std::size_t v = 1; v <= count; ++v)
        offsets[v] += offsets[v - 1];
    out.neighbours.ids.resize(offsets.back());
    std::vector<std::size_t> fill(offsets.begin(), offsets.end() - 1);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (!first[e])
            continue;
        const vtkIdType a = edges[e][0];
        const vtkIdType b = edges[e][1];
        out.neighbours.ids[fill[static_cast<std::size_t>(a)]++] = b;
        out.neighbours.ids[fill[static_cast<std::size_t>(b)]++] = a;
        const double* pa = xyz.data() + 3 * a;
        const double* pb = xyz.data() + 3 * b;
        out.edgeLengths.push_back(std::sqrt((pa[0] - pb[0]) * (pa[0] - pb[0]) + (pa[1] - pb[1]) * (pa[1] - pb[1])
            + (pa[2] - pb[2]) * (pa[2] - pb[2])));
        if (single[e]) {
            out.boundary[static_cast<std::size_t>(a)] = 1;
            out.boundary[static_cast<std::size_t>(b)] = 1;
        }
    }
    return !out.edgeLengths.empty();
}

void computeUmbrellaDeviations(vtkPolyData* mesh, const MeshNeighbourhood& neighbourhood,
    std::vector<double>& perPoint, std::vector<double>& values)
{
    const std::size_t n = neighbourhood.neighbours.size();
    vtkPoints* points = mesh ? mesh->GetPoints() : nullptr;
    if (!points || static_cast<std::size_t>(points->GetNumberOfPoints()) < n) {
        perPoint.assign(n, 0.0);
        values.clear();
        return;
    }
    umbrellaDeviations(coordinatesOf(points), neighbourhood, perPoint, values);
}

std::uint32_t removeSpikes(vtkPolyData* mesh, int maxPasses)
{
    if (!usableSurface(mesh) || maxPasses <= 0)
        return 0;
    MeshNeighbourhood hood;
    if (!buildMeshNeighbourhood(mesh, hood))
        return 0;
    std::vector<double> lengths = hood.edgeLengths;
    const double base = 0.15 * medianOf(lengths);
    if (!(base > 0.0))
        return 0;

    vtkPoints* points = mesh->GetPoints();
    std::vector<double> xyz = coordinatesOf(points);
    std::uint32_t total = 0;
    std::vector<double> perPoint, values;
    std::vector<std::pair<vtkIdType, Point>> moves;
    for (int pass = 0; pass < maxPasses; ++pass) {
        umbrellaDeviations(xyz, hood, perPoint, values);
        if (values.empty())
            break;
        const double threshold = std::max(base, 3.0 * medianOf(values));
        moves.clear();
        for (std::size_t i = 0; i < perPoint.size(); ++i)
            if (perPoint[i] > threshold)
                moves.push_back({static_cast<vtkIdType>(i), centroidOf(xyz, hood.neighbours[i])});
        // The stored value (rounded to the points' type) is what the next
        // pass reads.
        for (const auto& [id, target] : moves) {
            points->SetPoint(id, target.data());
            points->GetPoint(id, xyz.data() + 3 * id);
        }
        total += static_cast<std::uint32_t>(moves.size());
        if (moves.empty())
            break;
    }
    if (total > 0) {
        points->Modified();
        mesh->Modified();
    }
    return total;
}

MeshNoiseReport estimateSurfaceNoise(vtkPolyData* mesh)
{
    MeshNoiseReport report;
    if (!usableSurface(mesh))
        return report;
    report.pointCount = static_cast<std::int32_t>(mesh->GetNumberOfPoints());
    MeshNeighbourhood hood;
    if (!buildMeshNeighbourhood(mesh, hood))
        return report;
    std::vector<double> lengths = hood.edgeLengths;
    const double e = medianOf(lengths);
    if (!(e > 0.0))
        return report;
    std::vector<double> perPoint, values;
    computeUmbrellaDeviations(mesh, hood, perPoint, values);
    if (values.empty())
        return report;
    double sum = 0.0;
    for (double v : values)
        sum += v;
    report.roughness = (sum / static_cast<double>(values.size())) / e;
    const double threshold = std::max(0.15 * e, 3.0 * medianOf(values));
    report.outlierCount = static_cast<std::int32_t>(
        std::count_if(perPoint.begin(), perPoint.end(), [&](double d) { return d > threshold; }));
    report.recommendSmoothing = report.roughness > 0.045
        || static_cast<double>(report.outlierCount) / static_cast<double>(values.size()) > 0.005;
    return report;
}
