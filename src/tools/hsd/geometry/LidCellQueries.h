#pragma once

#include "tools/hsd/geometry/LidVectorMath.h"

#include <vtkAbstractCellLocator.h>
#include <vtkDataSet.h>
#include <vtkGenericCell.h>
#include <vtkPoints.h>

/// Surface queries of the lid geometry through a cell locator shared by
/// several threads: every query passes its own vtkGenericCell, so the
/// locator's and the dataset's shared scratch cells are never used.
namespace lidmath {

/// The closest point of the locator's surface to `x`, with its cell. False
/// when no cell was found.
inline bool closestSurfacePoint(
    vtkAbstractCellLocator* locator, vtkGenericCell* cell, const Vec3& x, Vec3& closest, vtkIdType& cellId)
{
    int subId = 0;
    double dist2 = 0.0;
    cellId = -1;
    locator->FindClosestPoint(x.data(), closest.data(), cell, cellId, subId, dist2);
    return cellId >= 0;
}

/// Number of points of `cell` and, when it has three or more, the normal of
/// the plane of its first three (p1 − p0) × (p2 − p0), not normalised.
inline int cellPlaneNormal(vtkGenericCell* cell, Vec3& normal)
{
    vtkPoints* points = cell->GetPoints();
    const int count = points ? static_cast<int>(points->GetNumberOfPoints()) : 0;
    normal = {0.0, 0.0, 0.0};
    if (count < 3)
        return count;
    Vec3 p0, p1, p2;
    points->GetPoint(0, p0.data());
    points->GetPoint(1, p1.data());
    points->GetPoint(2, p2.data());
    normal = cross(sub(p1, p0), sub(p2, p0));
    return count;
}

/// The same for cell `cellId` of `mesh`, read into `cell`.
inline int cellPlaneNormal(vtkDataSet* mesh, vtkIdType cellId, vtkGenericCell* cell, Vec3& normal)
{
    normal = {0.0, 0.0, 0.0};
    if (cellId < 0 || cellId >= mesh->GetNumberOfCells())
        return 0;
    mesh->GetCell(cellId, cell);
    return cellPlaneNormal(cell, normal);
}

/// Intersection of the segment a–b with the locator's surface (tolerance
/// 1e-6): the segment parameter of the hit (0 at a, 1 at b) and its cell.
inline bool segmentHit(vtkAbstractCellLocator* locator, vtkGenericCell* cell, const Vec3& a, const Vec3& b,
    double& t, vtkIdType& cellId)
{
    double x[3], pcoords[3];
    int subId = 0;
    cellId = -1;
    return locator->IntersectWithLine(a.data(), b.data(), 1e-6, t, x, pcoords, subId, cellId, cell) != 0;
}

} // namespace lidmath
