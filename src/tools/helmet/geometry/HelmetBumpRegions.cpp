#include "tools/helmet/geometry/HelmetBumpRegions.h"

#include "tools/cut/SplineLoopCutService.h"

#include <vtkActor.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

/// The polygons of `mesh` whose points all lie within a ball, as a compact
/// mesh with the source point id and the centre distance of each of its points.
struct LocalPatch {
    vtkSmartPointer<vtkPolyData> mesh;
    std::vector<vtkIdType> sourcePoint;
    std::vector<double> pointDistance; ///< from the ball's centre
};

LocalPatch patchWithin(vtkPolyData* mesh, const std::array<double, 3>& centre, double radius)
{
    LocalPatch patch;
    const vtkIdType n = mesh->GetNumberOfPoints();
    std::vector<vtkIdType> local(static_cast<std::size_t>(n), -1);
    std::vector<double> distance(static_cast<std::size_t>(n));
    for (vtkIdType i = 0; i < n; ++i) {
        const double* p = mesh->GetPoint(i);
        distance[static_cast<std::size_t>(i)] = std::hypot(p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]);
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    vtkCellArray* source = mesh->GetPolys();
    auto it = vtk::TakeSmartPointer(source->NewIterator());
    std::vector<vtkIdType> ids;
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType count = 0;
        const vtkIdType* pts = nullptr;
        it->GetCurrentCell(count, pts);
        const bool inside = count > 2 && std::all_of(pts, pts + count, [&](vtkIdType id) {
            return distance[static_cast<std::size_t>(id)] <= radius;
        });
        if (!inside)
            continue;
        ids.clear();
        for (vtkIdType k = 0; k < count; ++k) {
            vtkIdType& l = local[static_cast<std::size_t>(pts[k])];
            if (l < 0) {
                l = points->InsertNextPoint(mesh->GetPoint(pts[k]));
                patch.sourcePoint.push_back(pts[k]);
                patch.pointDistance.push_back(distance[static_cast<std::size_t>(pts[k])]);
            }
            ids.push_back(l);
        }
        polys->InsertNextCell(count, ids.data());
    }
    patch.mesh = vtkSmartPointer<vtkPolyData>::New();
    patch.mesh->SetPoints(points);
    patch.mesh->SetPolys(polys);
    return patch;
}

/// The point ids (each once, in the order met) of `cells` of `mesh`.
std::vector<vtkIdType> pointsOfCells(vtkPolyData* mesh, const std::vector<vtkIdType>& cells)
{
    auto cellPoints = vtkSmartPointer<vtkIdList>::New();
    std::unordered_set<vtkIdType> seen;
    std::vector<vtkIdType> ids;
    for (vtkIdType cell : cells) {
        mesh->GetCellPoints(cell, cellPoints);
        for (vtkIdType k = 0; k < cellPoints->GetNumberOfIds(); ++k)
            if (seen.insert(cellPoints->GetId(k)).second)
                ids.push_back(cellPoints->GetId(k));
    }
    return ids;
}

/// The seed side of the loop worked out on the part of the head near it: a
/// bump loop is small against the head, and the side search over the whole
/// scan costs seconds on a million triangles. When the seed side reaches the
/// rim of that part it is not enclosed there, and the whole head decides.
std::vector<vtkIdType> seedSidePoints(vtkPolyData* head, const RegionLoop& loop)
{
    double reach = 0.0;
    for (vtkIdType i = 0; i < loop.curve->GetNumberOfPoints(); ++i) {
        const double* p = loop.curve->GetPoint(i);
        reach = std::max(reach, std::hypot(p[0] - loop.centroid[0], p[1] - loop.centroid[1], p[2] - loop.centroid[2]));
    }
    const double radius = 1.25 * reach + 6.0;
    const LocalPatch patch = patchWithin(head, loop.centroid, radius);
    if (patch.mesh->GetNumberOfPolys() > 0) {
        const std::vector<vtkIdType> cells =
            SplineLoopCutService::seedSideCells(patch.mesh, loop.curve, loop.centroid.data());
        std::vector<vtkIdType> local = pointsOfCells(patch.mesh, cells);
        const bool enclosed = std::none_of(local.begin(), local.end(), [&](vtkIdType id) {
            return patch.pointDistance[static_cast<std::size_t>(id)] > radius - 0.125 * reach - 2.0;
        });
        if (enclosed) {
            for (vtkIdType& id : local)
                id = patch.sourcePoint[static_cast<std::size_t>(id)];
            return local;
        }
    }
    return pointsOfCells(head, SplineLoopCutService::seedSideCells(head, loop.curve, loop.centroid.data()));
}

} // namespace

std::vector<std::vector<vtkIdType>> collectRegionVertexSets(vtkPolyData* head, const std::vector<RegionLoop>& loops)
{
    std::vector<std::vector<vtkIdType>> sets;
    if (!head || head->GetNumberOfCells() == 0)
        return sets;
    for (const RegionLoop& loop : loops) {
        if (!loop.curve || loop.curve->GetNumberOfPoints() == 0)
            continue;
        std::vector<vtkIdType> ids = seedSidePoints(head, loop);
        if (ids.size() > 2)
            sets.push_back(std::move(ids));
    }
    return sets;
}

vtkSmartPointer<vtkActor> makeBumpRegionActor(vtkPolyData* curve)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(curve);
    mapper->SetResolveCoincidentTopologyToPolygonOffset();
    mapper->SetRelativeCoincidentTopologyLineOffsetParameters(-66000, -66000);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetLineWidth(3.0f);
    actor->GetProperty()->SetColor(0.58, 0.29, 0.90);
    actor->SetPickable(false);
    return actor;
}
