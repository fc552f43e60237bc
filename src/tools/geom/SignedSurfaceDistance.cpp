#include "tools/geom/SignedSurfaceDistance.h"

#include "tools/geom/PolyDataCells.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <tbb/parallel_invoke.h>

#include <cmath>

namespace geom {

SignedSurfaceDistance::SignedSurfaceDistance(vtkPolyData* surface)
    : surface_(surface)
{
    if (!surface || !surface->GetPoints() || polydata_cells::noCells(surface->GetPolys()))
        return;
    // The sides and the tree are made side by side: each reads the surface only.
    tbb::parallel_invoke([&] { side_ = std::make_unique<SurfaceSide>(surface); }, [&] { buildTree(surface); });
}

void SignedSurfaceDistance::buildTree(vtkPolyData* surface)
{
    // The tree over the triangles alone: the polygons as they are where all
    // are triangles, else the triangles among them with their polygons' ids.
    auto triangles = vtkSmartPointer<vtkPolyData>::New();
    triangles->SetPoints(surface->GetPoints());
    bool allTriangles = true;
    polydata_cells::forEachPolygon(surface, [&](vtkIdType n, const vtkIdType*) { allTriangles = allTriangles && n == 3; });
    if (allTriangles) {
        triangles->SetPolys(surface->GetPolys());
    } else {
        auto cells = vtkSmartPointer<vtkCellArray>::New();
        std::int64_t cell = 0;
        polydata_cells::forEachPolygon(surface, [&](vtkIdType n, const vtkIdType* ids) {
            if (n == 3) {
                cells->InsertNextCell(3, ids);
                cellOfTriangle_.push_back(cell);
            }
            ++cell;
        });
        triangles->SetPolys(cells);
    }
    tree_ = std::make_unique<TriangleDistanceTree>(triangles);
    polydata_cells::forEachPolygon(surface, [&](vtkIdType n, const vtkIdType* ids) {
        if (n == 3)
            corners_.push_back({static_cast<std::int64_t>(ids[0]), static_cast<std::int64_t>(ids[1]),
                static_cast<std::int64_t>(ids[2])});
    });
}

void SignedSurfaceDistance::refresh()
{
    if (empty())
        return;
    vtkPoints* points = surface_->GetPoints();
    side_->movePoints(points);
    // The same cells: the tree keeps its shape and takes the new corners.
    polydata_cells::withPointCoordinates(points, [&](const auto* xyz) {
        tree_->refit([&](std::int64_t triangle) {
            const auto& ids = corners_[static_cast<std::size_t>(triangle)];
            std::array<Point, 3> at;
            for (std::size_t k = 0; k < 3; ++k) {
                const auto* q = xyz + 3 * static_cast<std::size_t>(ids[k]);
                at[k] = {static_cast<double>(q[0]), static_cast<double>(q[1]), static_cast<double>(q[2])};
            }
            return at;
        });
    });
}

SignedSurfaceDistance::Answer SignedSurfaceDistance::query(const Point& p) const
{
    if (empty())
        return {};
    std::int64_t hint = -1;
    const Point nearest = tree_->closestPoint(p, hint);
    if (hint < 0)
        return {};
    const std::int64_t triangle = tree_->triangleIndex(hint);
    const std::int64_t cell = cellOfTriangle_.empty() ? triangle : cellOfTriangle_[static_cast<std::size_t>(triangle)];
    const double distance = std::hypot(p[0] - nearest[0], p[1] - nearest[1], p[2] - nearest[2]);
    // Outside only where the query lies strictly on the outer side.
    const bool outside = distance > 0.0 && side_->side(p, cell, nearest) > 0.0;
    return {outside ? distance : -distance, cell};
}

} // namespace geom
