#pragma once

#include "tools/geom/PolyDataCells.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkFeatureEdges.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkTriangle.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace testsupport {

/// The coordinates of every point of `mesh`, in id order.
inline std::vector<std::array<double, 3>> pointTriples(vtkPolyData* mesh)
{
    std::vector<std::array<double, 3>> out(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        mesh->GetPoint(i, out[static_cast<std::size_t>(i)].data());
    return out;
}

/// The mean of the corners of cell `cell` of `mesh` (its centre for a
/// triangle or a regular quad).
inline std::array<double, 3> cellCentre(vtkPolyData* mesh, vtkIdType cell)
{
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    mesh->GetCellPoints(cell, n, ids);
    std::array<double, 3> centre {0.0, 0.0, 0.0};
    for (vtkIdType k = 0; k < n; ++k) {
        double p[3];
        mesh->GetPoint(ids[k], p);
        for (int a = 0; a < 3; ++a)
            centre[a] += p[a] / static_cast<double>(n);
    }
    return centre;
}

/// Calls `visit(a, b, c)` with the corners of the first triangle of every polygon of `mesh`.
inline void forEachTriangle(
    vtkPolyData* mesh, const std::function<void(const double*, const double*, const double*)>& visit)
{
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        if (n < 3)
            continue;
        double a[3], b[3], c[3];
        mesh->GetPoint(ids[0], a);
        mesh->GetPoint(ids[1], b);
        mesh->GetPoint(ids[2], c);
        visit(a, b, c);
    }
}

/// The triangles of `mesh` as corner coordinates, each turned (keeping its
/// orientation) to start at its lexicographically smallest corner, sorted:
/// two meshes with equal lists have the same surface whatever the order of
/// their points and cells. With `quantumMm` > 0 every coordinate is first
/// rounded to a multiple of it, so that round-off below it does not count.
inline std::vector<std::array<double, 9>> sortedTriangles(vtkPolyData* mesh, double quantumMm = 0.0)
{
    std::vector<std::array<double, 9>> triangles;
    const auto q
        = [quantumMm](double v) { return quantumMm > 0.0 ? std::round(v / quantumMm) * quantumMm : v; };
    forEachTriangle(mesh, [&triangles, &q](const double* a, const double* b, const double* c) {
        const std::array<std::array<double, 3>, 3> corners {
            {{q(a[0]), q(a[1]), q(a[2])}, {q(b[0]), q(b[1]), q(b[2])}, {q(c[0]), q(c[1]), q(c[2])}}};
        const auto first
            = static_cast<std::size_t>(std::min_element(corners.begin(), corners.end()) - corners.begin());
        std::array<double, 9> t {};
        for (std::size_t k = 0; k < 3; ++k)
            std::copy(corners[(first + k) % 3].begin(), corners[(first + k) % 3].end(), t.begin() + 3 * k);
        triangles.push_back(t);
    });
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

/// Total area of the triangles of `mesh`, mm^2.
inline double surfaceArea(vtkPolyData* mesh)
{
    double area = 0.0;
    forEachTriangle(mesh, [&area](const double* a, const double* b, const double* c) {
        area += vtkTriangle::TriangleArea(a, b, c);
    });
    return area;
}

/// Signed volume of a closed triangle mesh by the divergence theorem, mm^3:
/// positive when the faces point outward.
inline double signedVolume(vtkPolyData* mesh)
{
    double volume = 0.0;
    forEachTriangle(mesh, [&volume](const double* a, const double* b, const double* c) {
        volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0])
                      + a[2] * (b[0] * c[1] - b[1] * c[0]))
            / 6.0;
    });
    return volume;
}

/// Perimeter of the ellipse of half axes a and b (Ramanujan's second formula:
/// relative error below 1e-9 for axes within a factor of 2).
inline double ellipsePerimeter(double a, double b)
{
    const double h = (a - b) * (a - b) / ((a + b) * (a + b));
    return 3.14159265358979323846 * (a + b) * (1.0 + 3.0 * h / (10.0 + std::sqrt(4.0 - 3.0 * h)));
}

/// Shape of a triangle mesh's faces as remeshing is judged by.
struct TriangleQuality {
    double minAngleDeg = 0.0; ///< smallest corner angle of any triangle, degrees
    double edgeSpread = 0.0; ///< standard deviation / mean of the lengths of the distinct edges
    double shareBelow10Deg = 0.0; ///< share of triangles with a corner under 10 degrees
    double smallestAngleP1Deg = 0.0; ///< 1st percentile of the triangles' smallest corners, degrees
};

/// Quality of the triangles of `mesh` (first three corners of each polygon);
/// a degenerate triangle counts with a 0 degree corner.
inline TriangleQuality triangleQuality(vtkPolyData* mesh)
{
    TriangleQuality q;
    q.minAngleDeg = 180.0;
    std::int64_t triangles = 0, poor = 0;
    std::vector<double> smallestCorners;
    auto corner = [](const double* apex, const double* p, const double* r) {
        const double u[3] = {p[0] - apex[0], p[1] - apex[1], p[2] - apex[2]};
        const double v[3] = {r[0] - apex[0], r[1] - apex[1], r[2] - apex[2]};
        const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        const double lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (lu <= 0.0 || lv <= 0.0)
            return 0.0;
        const double c = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (lu * lv);
        return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / 3.14159265358979323846;
    };
    forEachTriangle(mesh, [&](const double* a, const double* b, const double* c) {
        const double smallest = std::min({corner(a, b, c), corner(b, c, a), corner(c, a, b)});
        q.minAngleDeg = std::min(q.minAngleDeg, smallest);
        smallestCorners.push_back(smallest);
        ++triangles;
        poor += smallest < 10.0 ? 1 : 0;
    });
    std::vector<std::uint64_t> edges;
    polydata_cells::forEachPolygon(mesh, [&edges](vtkIdType n, const vtkIdType* ids) {
        for (vtkIdType k = 0; k < n; ++k) {
            const auto a = static_cast<std::uint64_t>(ids[k]),
                       b = static_cast<std::uint64_t>(ids[(k + 1) % n]);
            edges.push_back(a < b ? (a << 32) | b : (b << 32) | a);
        }
    });
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    double sum = 0.0, squares = 0.0;
    for (const std::uint64_t e : edges) {
        double p[3], r[3];
        mesh->GetPoint(static_cast<vtkIdType>(e >> 32), p);
        mesh->GetPoint(static_cast<vtkIdType>(e & 0xffffffffu), r);
        const double l = std::sqrt(vtkMath::Distance2BetweenPoints(p, r));
        sum += l;
        squares += l * l;
    }
    if (!edges.empty() && sum > 0.0) {
        const double count = static_cast<double>(edges.size());
        const double mean = sum / count;
        q.edgeSpread = std::sqrt(std::max(squares / count - mean * mean, 0.0)) / mean;
    }
    q.shareBelow10Deg = triangles > 0 ? static_cast<double>(poor) / static_cast<double>(triangles) : 0.0;
    if (triangles == 0)
        q.minAngleDeg = 0.0;
    if (!smallestCorners.empty()) {
        const auto p1 = smallestCorners.begin() + static_cast<std::ptrdiff_t>(smallestCorners.size() / 100);
        std::nth_element(smallestCorners.begin(), p1, smallestCorners.end());
        q.smallestAngleP1Deg = *p1;
    }
    return q;
}

/// The edges of `mesh` that only one polygon uses (`boundary`) and those
/// that more than two use (`nonManifold`).
inline vtkIdType featureEdgeCount(vtkPolyData* mesh, bool boundary, bool nonManifold)
{
    vtkNew<vtkFeatureEdges> edges;
    edges->SetInputData(mesh);
    edges->SetBoundaryEdges(boundary);
    edges->SetNonManifoldEdges(nonManifold);
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    return edges->GetOutput()->GetNumberOfCells();
}

/// Boundary plus non-manifold edges: 0 for a closed manifold surface.
inline vtkIdType openOrNonManifoldEdges(vtkPolyData* mesh)
{
    return featureEdgeCount(mesh, true, true);
}

/// Edges shared by more than two polygons.
inline vtkIdType nonManifoldEdges(vtkPolyData* mesh)
{
    return featureEdgeCount(mesh, false, true);
}

/// Triangles with the same three corners (ids) as an earlier one.
inline int repeatedTriangles(vtkPolyData* mesh)
{
    std::set<std::array<vtkIdType, 3>> seen;
    int repeated = 0;
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        if (n != 3)
            continue;
        std::array<vtkIdType, 3> t {ids[0], ids[1], ids[2]};
        std::sort(t.begin(), t.end());
        repeated += seen.insert(t).second ? 0 : 1;
    }
    return repeated;
}

} // namespace testsupport
