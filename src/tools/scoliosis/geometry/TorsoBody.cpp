/*
 * Picks the connected piece of a scan with the largest polygon area, and tests bands of points for
 * separate pieces. largestBody checks the scan, labels its regions, sums polygon area per region
 * and hands the winner to polygonsOfRegion, which builds a new mesh with renumbered points. Region
 * labels, polygon range and cell traversal must all number the cells of the same mesh.
 * sectionsHoldMoreThanTrunk works apart from this, looking for wide gaps along x and y.
 */
#include "tools/scoliosis/geometry/TorsoBody.h"

#include "scene/MeshRegions.h"
#include "tools/scoliosis/geometry/TorsoInputChecks.h"

#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangle.h>

#include <algorithm>
#include <cmath>

namespace scoliosis {

namespace {

/// The cell ids of the polygons: after the vertices and lines, before the strips.
struct PolygonRange {
    vtkIdType first = 0;
    vtkIdType end = 0;
};
PolygonRange polygonRange(vtkPolyData* mesh)
{
    const vtkIdType first = mesh->GetNumberOfVerts() + mesh->GetNumberOfLines();
    return {first, first + mesh->GetNumberOfPolys()};
}

/// Area of polygon `ids` (a fan from its first corner), mm².
double polygonArea(vtkPoints* points, vtkIdType n, const vtkIdType* ids)
{
    // Needs at least one corner, since ids[0] is read first; fewer than three give 0. A quad adds
    // two triangles, (0, 1, 2) and (0, 2, 3).
    double area = 0.0;
    double a[3], b[3], c[3];
    points->GetPoint(ids[0], a);
    for (vtkIdType k = 1; k + 1 < n; ++k) {
        points->GetPoint(ids[k], b);
        points->GetPoint(ids[k + 1], c);
        area += vtkTriangle::TriangleArea(a, b, c);
    }
    return area;
}

/// A new polydata of the polygons of `mesh` whose region is `keep`, with the
/// points they use (in their old order) and those points' data.
vtkSmartPointer<vtkPolyData> polygonsOfRegion(
    vtkPolyData* mesh, const std::vector<int>& regionOfCell, int keep)
{
    const PolygonRange range = polygonRange(mesh);
    const auto kept = [&](vtkIdType c) {
        return c >= range.first && c < range.end && regionOfCell[static_cast<std::size_t>(c)] == keep;
    };

    // -1 marks an unused point. The first traversal sets used ones to 0 and the loop after it
    // numbers them upwards: if points 1, 3 and 4 of 5 are used, the table becomes -1, 0, -1, 1, 2.
    std::vector<vtkIdType> newId(static_cast<std::size_t>(mesh->GetNumberOfPoints()), -1);
    mesh::forEachPolyDataCell(mesh, [&](vtkIdType c, vtkIdType n, const vtkIdType* ids) {
        if (kept(c))
            for (vtkIdType k = 0; k < n; ++k)
                newId[static_cast<std::size_t>(ids[k])] = 0;
    });
    vtkIdType used = 0;
    for (vtkIdType& id : newId)
        if (id == 0)
            id = used++;

    auto cells = vtkSmartPointer<vtkCellArray>::New();
    std::vector<vtkIdType> corners;
    mesh::forEachPolyDataCell(mesh, [&](vtkIdType c, vtkIdType n, const vtkIdType* ids) {
        if (!kept(c))
            return;
        corners.assign(ids, ids + n);
        for (vtkIdType& id : corners)
            id = newId[static_cast<std::size_t>(id)];
        cells->InsertNextCell(n, corners.data());
    });
    auto points = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints stores floats by default, so double coordinates would be rounded without this.
    points->SetDataType(mesh->GetPoints()->GetDataType());
    points->SetNumberOfPoints(used);
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->GetPointData()->CopyAllocate(mesh->GetPointData(), used);
    for (vtkIdType old = 0; old < static_cast<vtkIdType>(newId.size()); ++old) {
        const vtkIdType to = newId[static_cast<std::size_t>(old)];
        if (to < 0)
            continue;
        points->SetPoint(to, mesh->GetPoint(old));
        out->GetPointData()->CopyData(mesh->GetPointData(), old, to);
    }
    out->SetPoints(points);
    out->SetPolys(cells);
    return out;
}

/// True when the sorted values leave a gap of `gap` or more with at least
/// `side` values on either side of it.
bool hasGap(std::vector<double>& values, double gap, std::size_t side)
{
    if (values.size() < 2 * side)
        return false;
    std::sort(values.begin(), values.end());
    // i values lie left of the tested gap and size - i right of it, so the bounds keep `side` on
    // both. With side 2 and gap 10, the values 0, 1, 30, 31 pass at i = 2, while 0, 1, 2, 30 do
    // not: one stray value is no piece.
    for (std::size_t i = side; i + side <= values.size(); ++i) {
        if (values[i] - values[i - 1] >= gap)
            return true;
    }
    return false;
}

} // namespace

TorsoBodyResult largestBody(vtkPolyData* scan)
{
    TorsoBodyResult result;
    const CheckedScan checked = checkedScan(scan);
    if (checked.error) {
        result.error = checked.error;
        return result;
    }
    // The regions are labelled on the scan itself: the check only leaves
    // far points out, and a far point is not what decides which body is largest.
    if (!checked.mesh || !scan->GetPolys() || scan->GetNumberOfPolys() == 0)
        return result;
    const mesh::CellRegions regions = mesh::labelCellRegions(scan);
    std::vector<double> area(static_cast<std::size_t>(regions.regionCount), 0.0);
    std::vector<vtkIdType> cells(static_cast<std::size_t>(regions.regionCount), 0);
    // Kept apart from the area because a region may hold only zero-area polygons, and one without
    // polygons must be neither chosen nor counted as dropped.
    std::vector<char> hasPolygon(static_cast<std::size_t>(regions.regionCount), 0);
    const PolygonRange range = polygonRange(scan);
    vtkPoints* points = scan->GetPoints();
    mesh::forEachPolyDataCell(scan, [&](vtkIdType c, vtkIdType n, const vtkIdType* ids) {
        if (c < range.first || c >= range.end)
            return;
        const auto r = static_cast<std::size_t>(regions.regionOfCell[static_cast<std::size_t>(c)]);
        hasPolygon[r] = 1;
        ++cells[r];
        if (n >= 3)
            area[r] += polygonArea(points, n, ids);
    });
    int keep = -1;
    for (int r = 0; r < regions.regionCount; ++r) {
        // The strict comparison keeps the lower region number on equal areas; keep < 0 lets the
        // first region with a polygon in even at area 0, so keep is valid after the loop.
        if (hasPolygon[static_cast<std::size_t>(r)]
            && (keep < 0 || area[static_cast<std::size_t>(r)] > area[static_cast<std::size_t>(keep)]))
            keep = r;
    }
    for (int r = 0; r < regions.regionCount; ++r) {
        if (r == keep || !hasPolygon[static_cast<std::size_t>(r)])
            continue;
        ++result.droppedPieces;
        result.droppedCells += cells[static_cast<std::size_t>(r)];
        result.droppedAreaMm2 += area[static_cast<std::size_t>(r)];
    }
    const bool onlyPolygons
        = scan->GetNumberOfVerts() + scan->GetNumberOfLines() + scan->GetNumberOfStrips() == 0;
    // A single body without other cell types is returned as the scan itself, not a copy, so a
    // change to one shows in the other. Vertex, line or strip cells force the rebuild, which
    // leaves them out.
    if (result.droppedPieces == 0 && onlyPolygons) {
        result.body = scan;
        return result;
    }
    result.body = polygonsOfRegion(scan, regions.regionOfCell, keep);
    return result;
}

bool sectionsHoldMoreThanTrunk(const std::vector<SectionBand>& bands, std::size_t* level)
{
    std::vector<double> along;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        for (int axis = 0; axis < 2; ++axis) {
            along.clear();
            for (const Vec3& p : bands[i])
                along.push_back(p[static_cast<std::size_t>(axis)]);
            // A band needs at least ten points to count, five on either side. `level` gets the
            // first band with a gap and stays untouched when none has one.
            if (hasGap(along, kSectionPieceGapMm, 5)) {
                if (level)
                    *level = i;
                return true;
            }
        }
    }
    return false;
}

} // namespace scoliosis
