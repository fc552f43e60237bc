#include "tools/smoothing/MeshNeighbourhood.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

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

Point centroidOf(vtkPoints* points, const std::vector<vtkIdType>& ids)
{
    Point c {0, 0, 0};
    for (vtkIdType id : ids) {
        double p[3];
        points->GetPoint(id, p);
        c[0] += p[0];
        c[1] += p[1];
        c[2] += p[2];
    }
    const double n = static_cast<double>(ids.size());
    return {c[0] / n, c[1] / n, c[2] / n};
}

class EdgeCollector {
public:
    EdgeCollector(vtkPolyData* mesh, MeshNeighbourhood& out)
        : points_(mesh->GetPoints())
        , n_(mesh->GetNumberOfPoints())
        , out_(out)
    {
        uses_.reserve(static_cast<std::size_t>(3 * mesh->GetNumberOfCells()));
    }

    void addCells(vtkCellArray* cells, bool closedRing)
    {
        if (!cells)
            return;
        auto it = vtk::TakeSmartPointer(cells->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType npts = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(npts, ids);
            if (npts < 2)
                continue;
            for (vtkIdType i = 0; i + 1 < npts; ++i)
                addPair(ids[i], ids[i + 1]);
            if (closedRing)
                addPair(ids[npts - 1], ids[0]);
        }
    }

    void markBoundary()
    {
        for (const auto& [key, count] : uses_)
            if (count == 1) {
                out_.boundary[static_cast<std::size_t>(key / static_cast<std::uint64_t>(n_))] = 1;
                out_.boundary[static_cast<std::size_t>(key % static_cast<std::uint64_t>(n_))] = 1;
            }
    }

private:
    void addPair(vtkIdType a, vtkIdType b)
    {
        if (a < 0 || b < 0 || a >= n_ || b >= n_ || a == b)
            return;
        const auto lo = static_cast<std::uint64_t>(std::min(a, b));
        const auto hi = static_cast<std::uint64_t>(std::max(a, b));
        auto [it, inserted] = uses_.try_emplace(lo * static_cast<std::uint64_t>(n_) + hi, 0u);
        ++it->second;
        if (!inserted)
            return;
        out_.neighbours[static_cast<std::size_t>(a)].push_back(b);
        out_.neighbours[static_cast<std::size_t>(b)].push_back(a);
        double pa[3], pb[3];
        points_->GetPoint(a, pa);
        points_->GetPoint(b, pb);
        out_.edgeLengths.push_back(std::sqrt((pa[0] - pb[0]) * (pa[0] - pb[0])
            + (pa[1] - pb[1]) * (pa[1] - pb[1]) + (pa[2] - pb[2]) * (pa[2] - pb[2])));
    }

    vtkPoints* points_;
    vtkIdType n_;
    MeshNeighbourhood& out_;
    std::unordered_map<std::uint64_t, std::uint32_t> uses_;
};

bool usableSurface(vtkPolyData* mesh)
{
    return mesh && mesh->GetPoints() && mesh->GetNumberOfPoints() > 3 && mesh->GetNumberOfCells() > 0;
}

} // namespace

bool buildMeshNeighbourhood(vtkPolyData* mesh, MeshNeighbourhood& out)
{
    const vtkIdType n = mesh && mesh->GetPoints() ? mesh->GetNumberOfPoints() : 0;
    out.neighbours.assign(static_cast<std::size_t>(n), {});
    out.boundary.assign(static_cast<std::size_t>(n), 0);
    out.edgeLengths.clear();
    if (n == 0)
        return false;
    out.edgeLengths.reserve(static_cast<std::size_t>(3 * mesh->GetNumberOfCells()));
    EdgeCollector edges(mesh, out);
    // vtkPolyData numbers its cells verts, lines, polys, strips: visiting the
    // arrays in that order visits the cells in id order.
    edges.addCells(mesh->GetVerts(), false);
    edges.addCells(mesh->GetLines(), false);
    edges.addCells(mesh->GetPolys(), true);
    edges.addCells(mesh->GetStrips(), true);
    edges.markBoundary();
    return !out.edgeLengths.empty();
}

void computeUmbrellaDeviations(vtkPolyData* mesh, const MeshNeighbourhood& neighbourhood,
    std::vector<double>& perPoint, std::vector<double>& values)
{
    const std::size_t n = neighbourhood.neighbours.size();
    perPoint.assign(n, 0.0);
    values.clear();
    vtkPoints* points = mesh ? mesh->GetPoints() : nullptr;
    if (!points || static_cast<std::size_t>(points->GetNumberOfPoints()) < n)
        return;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& around = neighbourhood.neighbours[i];
        if (neighbourhood.boundary[i] || around.size() < 2)
            continue;
        const Point c = centroidOf(points, around);
        double p[3];
        points->GetPoint(static_cast<vtkIdType>(i), p);
        const double d = std::sqrt(
            (p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) + (p[2] - c[2]) * (p[2] - c[2]));
        perPoint[i] = d;
        values.push_back(d);
    }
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
    std::uint32_t total = 0;
    std::vector<double> perPoint, values;
    std::vector<std::pair<vtkIdType, Point>> moves;
    for (int pass = 0; pass < maxPasses; ++pass) {
        computeUmbrellaDeviations(mesh, hood, perPoint, values);
        if (values.empty())
            break;
        const double threshold = std::max(base, 3.0 * medianOf(values));
        moves.clear();
        for (std::size_t i = 0; i < perPoint.size(); ++i)
            if (perPoint[i] > threshold)
                moves.push_back({static_cast<vtkIdType>(i), centroidOf(points, hood.neighbours[i])});
        for (const auto& [id, target] : moves)
            points->SetPoint(id, target.data());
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
