/*
 * Lays curves onto a mesh and provides the small mesh operations that cutting builds on: picking
 * cells by mask, sharing or compacting point lists, estimating edge length and computing normals.
 * A masked selection passes from collectMaskedPolys to makePolySubset as a polygon list with
 * matching cell ids. Subsets share the source's points, so point ids stay valid until
 * removeUnusedPoints renumbers them.
 */
#include "tools/cut/SurfaceCurve.h"

#include "scene/GeometryInputChecks.h"

#include <vtkAbstractCellLocator.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellLocator.h>
#include <vtkDataArray.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkMassProperties.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPointSet.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>

namespace geom {

namespace {

// Copies both points into local arrays, since the GetPoint that returns a pointer can reuse one
// buffer for both.
double pointGap(vtkPoints* points, vtkIdType a, vtkIdType b)
{
    double pa[3], pb[3];
    points->GetPoint(a, pa);
    points->GetPoint(b, pb);
    return std::sqrt(vtkMath::Distance2BetweenPoints(pa, pb));
}

} // namespace

// Builds a locator for this one call. For several curves on the same mesh, the overload taking a
// locator saves rebuilding it. The checks come first so that no locator is built for a null or
// empty mesh.
SurfaceCurve projectCurveToSurface(vtkDataSet* mesh, vtkPointSet* curve)
{
    if (!mesh || !curve || mesh->GetNumberOfCells() == 0 || curve->GetNumberOfPoints() < 3)
        return {};
    auto locator = vtkSmartPointer<vtkCellLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    return projectCurveToSurface(mesh, curve, locator);
}

// Moves each curve point to the closest spot on the mesh, then decides from the moved points
// whether the curve is a loop. Unusable input gives a result without points or polyline.
SurfaceCurve projectCurveToSurface(vtkDataSet* mesh, vtkPointSet* curve, vtkAbstractCellLocator* locator)
{
    SurfaceCurve result;
    if (!mesh || !curve || !locator || mesh->GetNumberOfCells() == 0 || curve->GetNumberOfPoints() < 3
        || !geom::allPointsFinite(curve->GetPoints()))
        return result;
    vtkIdType n = curve->GetNumberOfPoints();
    result.points = vtkSmartPointer<vtkPoints>::New();
    result.points->SetDataTypeToDouble();
    result.points->SetNumberOfPoints(n);
    result.cellIds.resize(static_cast<std::size_t>(n));
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3], closest[3] = {0.0, 0.0, 0.0}, dist2 = 0.0;
        curve->GetPoint(i, p);
        vtkIdType cellId = -1;
        int subId = 0;
        locator->FindClosestPoint(p, closest, cell, cellId, subId, dist2);
        result.points->SetPoint(i, closest);
        // Cell ids run parallel to the points; -1 stays where the search found no cell, so readers
        // have to check before using one.
        result.cellIds[static_cast<std::size_t>(i)] = cellId;
    }

    // The gap between the ends is compared with the mean spacing. A unit square given as 4 corners
    // has mean 1 and gap 1, so it is open; with the first corner repeated the gap is 0 and it is
    // closed. The 1e-9 limit keeps a curve collapsed to one spot open.
    const double gap = pointGap(result.points, 0, n - 1);
    double total = 0.0;
    for (vtkIdType i = 1; i < n; ++i)
        total += pointGap(result.points, i - 1, i);
    const double mean = total / static_cast<double>(n - 1);
    result.closed = mean > 1e-9 && gap < 0.5 * mean;
    // A last point this close to the first is a repeat and is dropped with its cell id. Between
    // 0.25 and 0.5 of the mean it is kept as a point of its own. Three points are never trimmed,
    // as two make no loop.
    if (result.closed && n != 3 && gap < 0.25 * mean) {
        auto trimmed = vtkSmartPointer<vtkPoints>::New();
        trimmed->SetDataTypeToDouble();
        trimmed->SetNumberOfPoints(n - 1);
        for (vtkIdType i = 0; i < n - 1; ++i)
            trimmed->SetPoint(i, result.points->GetPoint(i));
        result.points = trimmed;
        result.cellIds.pop_back();
        --n;
    }

    auto lines = vtkSmartPointer<vtkCellArray>::New();
    // A loop is closed by naming point 0 again at the end, not by a second copy of the point: 4
    // points give a cell of 5 ids.
    lines->InsertNextCell(result.closed ? n + 1 : n);
    for (vtkIdType i = 0; i < n; ++i)
        lines->InsertCellPoint(i);
    if (result.closed)
        lines->InsertCellPoint(0);
    result.polyline = vtkSmartPointer<vtkPolyData>::New();
    result.polyline->SetPoints(result.points);
    result.polyline->SetLines(lines);
    return result;
}

// Derives the length from mean triangle area instead of measuring edges. A unit square of 2
// triangles gives sqrt(2 * 1 / 2) = 1, the length of its legs. Returns 1.0 when there is nothing
// to measure.
double typicalEdgeLength(vtkDataSet* mesh)
{
    if (!mesh || mesh->GetNumberOfCells() == 0)
        return 1.0;
    // vtkMassProperties works on triangles only, so other polygons are split first and the count
    // is taken after the split.
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(mesh);
    triangles->Update();
    vtkPolyData* triangulated = triangles->GetOutput();
    const vtkIdType count = triangulated->GetNumberOfCells();
    if (count < 1)
        return 1.0;
    auto mass = vtkSmartPointer<vtkMassProperties>::New();
    mass->SetInputData(triangulated);
    mass->Update();
    const double area = mass->GetSurfaceArea();
    // Written as a negation so that a NaN area also ends here.
    if (!(area > 0.0))
        return 1.0;
    return std::sqrt(2.0 * area / static_cast<double>(count));
}

// The two outputs are filled together, so entry k of cellIds is the source of polygon k. Old
// contents are discarded even when the mesh is null.
void collectMaskedPolys(vtkPolyData* mesh, const std::vector<char>& mask, vtkSmartPointer<vtkCellArray>& cells,
    std::vector<vtkIdType>& cellIds)
{
    cells = vtkSmartPointer<vtkCellArray>::New();
    cellIds.clear();
    if (!mesh)
        return;
    const vtkIdType count = mesh->GetNumberOfCells();
    const vtkIdType limit = std::min<vtkIdType>(count, static_cast<vtkIdType>(mask.size()));
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < limit; ++c) {
        if (!mask[static_cast<std::size_t>(c)] || mesh->GetCellType(c) == VTK_EMPTY_CELL)
            continue;
        mesh->GetCellPoints(c, ids);
        if (ids->GetNumberOfIds() < 3)
            continue;
        cells->InsertNextCell(ids);
        cellIds.push_back(c);
    }
}

vtkSmartPointer<vtkPolyData> makePolySubset(
    vtkPolyData* mesh, vtkCellArray* cells, const std::vector<vtkIdType>& cellIds)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    if (!mesh)
        return out;
    // The points are shared, not copied: moving a point of the subset moves it in the mesh too.
    // Point data arrays are shared in the same way below.
    out->SetPoints(mesh->GetPoints());
    out->SetPolys(cells ? cells : vtkSmartPointer<vtkCellArray>::New().Get());
    out->GetPointData()->PassData(mesh->GetPointData());
    vtkCellData* in = mesh->GetCellData();
    vtkCellData* cd = out->GetCellData();
    if (in && cd) {
        cd->CopyAllocate(in, static_cast<vtkIdType>(cellIds.size()), 1000);
        // Copies one cell tuple per id, so cellIds needs the same length and order as the polygons
        // in `cells`.
        for (std::size_t k = 0; k < cellIds.size(); ++k)
            cd->CopyData(in, cellIds[k], static_cast<vtkIdType>(k));
    }
    return out;
}

// Keeps the order of the points that remain. Expects a mesh of polygons, since each cell is
// written to the polygon list.
vtkSmartPointer<vtkPolyData> removeUnusedPoints(vtkPolyData* mesh)
{
    if (!mesh)
        return nullptr;
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    const vtkIdType cellCount = mesh->GetNumberOfCells();
    // Holds -1 for unused, then 0 as a mark for used, then the new index. With 5 points of which
    // 0, 2 and 4 are used, it goes from 0,-1,0,-1,0 to 0,-1,1,-1,2.
    std::vector<vtkIdType> newId(static_cast<std::size_t>(pointCount), -1);
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < cellCount; ++c) {
        if (mesh->GetCellType(c) == VTK_EMPTY_CELL)
            continue;
        mesh->GetCellPoints(c, ids);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
            newId[static_cast<std::size_t>(ids->GetId(k))] = 0;
    }

    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    vtkPointData* inPd = mesh->GetPointData();
    vtkPointData* outPd = out->GetPointData();
    outPd->CopyAllocate(inPd, pointCount);
    vtkIdType next = 0;
    for (vtkIdType j = 0; j < pointCount; ++j) {
        if (newId[static_cast<std::size_t>(j)] < 0)
            continue;
        points->InsertNextPoint(mesh->GetPoint(j));
        outPd->CopyData(inPd, j, next);
        newId[static_cast<std::size_t>(j)] = next++;
    }

    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->AllocateEstimate(cellCount, 3);
    for (vtkIdType c = 0; c < cellCount; ++c) {
        if (mesh->GetCellType(c) == VTK_EMPTY_CELL) {
            // A deleted cell keeps its place as an empty one. Skipping it would shift the later
            // cells against the cell data, which is passed on unchanged below.
            polys->InsertNextCell(0);
            continue;
        }
        mesh->GetCellPoints(c, ids);
        polys->InsertNextCell(ids->GetNumberOfIds());
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
            polys->InsertCellPoint(newId[static_cast<std::size_t>(ids->GetId(k))]);
    }
    out->SetPoints(points);
    out->SetPolys(polys);
    out->GetCellData()->PassData(mesh->GetCellData());
    if (vtkDataArray* active = inPd->GetScalars(); active && active->GetName())
        outPd->SetActiveScalars(active->GetName());
    return out;
}

// The polygons in the output may be turned round to agree with their neighbours, so their corner
// order can differ from the input. autoOrient also points normals outward, which is meaningful
// only on a closed surface.
vtkSmartPointer<vtkPolyData> consistentPointNormals(vtkPolyData* mesh, bool autoOrient)
{
    if (!mesh)
        return nullptr;
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(mesh);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    normals->ConsistencyOn();
    normals->SetAutoOrientNormals(autoOrient);
    // Splitting would duplicate points along sharp edges; with it off, an edge keeps one point
    // with one averaged normal.
    normals->SplittingOff();
    normals->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(normals->GetOutput());
    return out;
}

} // namespace geom
