#include "tools/region/SelectRegionInsideLoop.h"

#include "scene/GeometryInputChecks.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDataArray.h>
#include <vtkDijkstraGraphGeodesicPath.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSelectPolyData.h>
#include <vtkStaticPointLocator.h>

namespace {

/// The loop as a closed chain of mesh vertices joined by edges: each loop
/// point is snapped to its nearest mesh vertex and consecutive vertices
/// (the last back to the first) are joined by the shortest edge path.
/// vtkSelectPolyData's own search between distant points is greedy and can
/// wander; given a dense edge path it follows it exactly. A pair of vertices
/// without a path between them (separate pieces) is left to the filter.
vtkSmartPointer<vtkPoints> shortestEdgeLoop(vtkPolyData* mesh, vtkPoints* loop)
{
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    std::vector<vtkIdType> snapped;
    for (vtkIdType i = 0; i < loop->GetNumberOfPoints(); ++i) {
        const vtkIdType id = locator->FindClosestPoint(loop->GetPoint(i));
        if (id >= 0 && (snapped.empty() || snapped.back() != id))
            snapped.push_back(id);
    }
    while (snapped.size() > 1 && snapped.back() == snapped.front())
        snapped.pop_back();

    auto dijkstra = vtkSmartPointer<vtkDijkstraGraphGeodesicPath>::New();
    dijkstra->SetInputData(mesh);
    std::vector<vtkIdType> path;
    for (std::size_t k = 0; k < snapped.size(); ++k) {
        const vtkIdType from = snapped[k];
        const vtkIdType to = snapped[(k + 1) % snapped.size()];
        path.push_back(from);
        if (from == to)
            continue;
        dijkstra->SetStartVertex(from);
        dijkstra->SetEndVertex(to);
        dijkstra->Update();
        vtkIdList* ids = dijkstra->GetIdList();
        const vtkIdType n = ids->GetNumberOfIds();
        if (n < 2)
            continue; // unreachable: the filter joins these two itself
        // The id list runs from the end vertex back to the start.
        const bool reversed = ids->GetId(0) == to;
        for (vtkIdType j = 1; j + 1 < n; ++j)
            path.push_back(ids->GetId(reversed ? n - 1 - j : j));
    }

    auto dense = vtkSmartPointer<vtkPoints>::New();
    dense->SetDataTypeToDouble();
    for (vtkIdType id : path)
        dense->InsertNextPoint(mesh->GetPoint(id));
    return dense;
}

} // namespace

std::vector<vtkIdType> selectRegionInsideLoop(vtkPolyData* mesh, vtkPoints* loop)
{
    std::vector<vtkIdType> inside;
    if (!mesh || !loop || mesh->GetNumberOfCells() == 0 || loop->GetNumberOfPoints() <= 2
        || !geom::pointsUsable(mesh) || !geom::pointsUsable(loop))
        return inside;
    // The filters read a shallow copy so no cell caches are built on the caller's mesh.
    auto input = vtkSmartPointer<vtkPolyData>::New();
    input->ShallowCopy(mesh);
    vtkSmartPointer<vtkPoints> path = shortestEdgeLoop(input, loop);
    if (path->GetNumberOfPoints() <= 2)
        return inside;

    auto select = vtkSmartPointer<vtkSelectPolyData>::New();
    select->SetInputData(input);
    select->SetLoop(path);
    select->GenerateSelectionScalarsOn();
    select->SetSelectionModeToSmallestRegion();
    select->InsideOutOff();
    select->Update();

    vtkPolyData* out = select->GetOutput();
    vtkDataArray* scalars = out ? out->GetPointData()->GetScalars() : nullptr;
    if (!scalars)
        return inside;
    // Output cells are numbered verts, lines, polys, strips, like any polydata.
    vtkIdType cellId = 0;
    for (vtkCellArray* cells : {out->GetVerts(), out->GetLines(), out->GetPolys(), out->GetStrips()}) {
        if (!cells)
            continue;
        auto it = vtk::TakeSmartPointer(cells->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell(), ++cellId) {
            vtkIdType npts = 0;
            const vtkIdType* pts = nullptr;
            it->GetCurrentCell(npts, pts);
            if (npts == 0)
                continue;
            double sum = 0.0;
            for (vtkIdType k = 0; k < npts; ++k)
                sum += scalars->GetComponent(pts[k], 0);
            if (sum / static_cast<double>(npts) < 0.0)
                inside.push_back(cellId);
        }
    }
    return inside;
}
