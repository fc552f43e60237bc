/*
 * Closed solids are judged here by counting the edge lines extracted from them, and their volumes
 * by integrating over their triangles. The two functions that return cm³ triangulate their input,
 * close it by filling its holes or by capping a plane cut, then hand it to one shared mm³
 * integration and divide by 1000. The wall at a rim is measured separately: a step in from the
 * edge over the inner surface, then a probe through the solid. Nothing is kept between calls, so
 * the functions can be called in any order.
 */
#include "tools/helmet/geometry/SolidChecks.h"

#include "tools/helmet/geometry/HelmetMeshUtil.h"

#include <vtkCellLocator.h>
#include <vtkClipClosedSurface.h>
#include <vtkFillHolesFilter.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkMassProperties.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSmartPointer.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>

namespace helmet::shell {

namespace {

// Polygons and strips become triangles, and loose lines and vertices are dropped, because the
// volume integration works on triangles only. The returned smart pointer keeps the output alive
// after the local filter is gone.
vtkSmartPointer<vtkPolyData> triangulated(vtkPolyData* mesh)
{
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputData(mesh);
    triangles->PassLinesOff();
    triangles->PassVertsOff();
    triangles->Update();
    return triangles->GetOutput();
}

double distance(const double a[3], const double b[3])
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

/// Unit normal of polygon `id` of `mesh` from its first three corners; false when degenerate.
bool unitNormal(vtkPolyData* mesh, vtkIdType id, double n[3])
{
    // The corner order sets the sign by the right-hand rule: (0,0,0), (1,0,0), (0,1,0) give
    // (0,0,1). The caller relies on this to tell the wall side from the outside.
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    mesh->GetCellPoints(id, count, ids);
    if (count < 3)
        return false;
    double a[3], b[3], c[3], u[3], v[3];
    mesh->GetPoint(ids[0], a);
    mesh->GetPoint(ids[1], b);
    mesh->GetPoint(ids[2], c);
    for (int k = 0; k < 3; ++k) {
        u[k] = b[k] - a[k];
        v[k] = c[k] - a[k];
    }
    n[0] = u[1] * v[2] - u[2] * v[1];
    n[1] = u[2] * v[0] - u[0] * v[2];
    n[2] = u[0] * v[1] - u[1] * v[0];
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Written as a negated comparison so that a NaN length is rejected as well.
    if (!(length > 1e-12))
        return false;
    for (int k = 0; k < 3; ++k)
        n[k] /= length;
    return true;
}

/// The fans of the rim points over a face: where, from a rim point, the face
/// leads away from its edge.
class RimFans {
public:
    RimFans(vtkPolyData* face, const std::vector<vtkIdType>& loopIds)
        : onLoop_(static_cast<std::size_t>(face->GetNumberOfPoints()), 0)
    {
        for (const vtkIdType id : loopIds)
            if (id >= 0 && id < face->GetNumberOfPoints())
                onLoop_[static_cast<std::size_t>(id)] = 1;
        // The links go into a copy that shares the face's arrays: the face is only read.
        face_->ShallowCopy(face);
        // GetPointCells needs these links from points to cells.
        face_->BuildLinks();
    }

    /// The point `depth` from rim point `id` along the mean direction of its
    /// edges to the points off the rim; false when it has none.
    bool pointInFromTheEdge(vtkIdType id, double depth, double at[3]) const
    {
        // The caller must pass an id within the face's points, as it is not checked here. Unit
        // edge directions are summed, so a long edge weighs no more than a short one. With edges
        // along (1,0,0) and (0,1,0) and depth 2, the result is p + (1.41, 1.41, 0).
        double p[3];
        face_->GetPoint(id, p);
        vtkIdType cellCount = 0;
        vtkIdType* cells = nullptr;
        face_->GetPointCells(id, cellCount, cells);
        double sum[3] = {0.0, 0.0, 0.0};
        for (vtkIdType c = 0; c < cellCount; ++c) {
            vtkIdType count = 0;
            const vtkIdType* ids = nullptr;
            face_->GetCellPoints(cells[c], count, ids);
            for (vtkIdType k = 0; k < count; ++k) {
                if (ids[k] == id || onLoop_[static_cast<std::size_t>(ids[k])])
                    continue;
                double q[3];
                face_->GetPoint(ids[k], q);
                const double length = distance(p, q);
                if (length > 1e-9)
                    for (int a = 0; a < 3; ++a)
                        sum[a] += (q[a] - p[a]) / length;
            }
        }
        const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        // The sum vanishes when every neighbour lies on the rim or when the directions cancel;
        // neither case gives a way inward.
        if (!(length > 1e-9))
            return false;
        for (int a = 0; a < 3; ++a)
            at[a] = p[a] + depth * sum[a] / length;
        return true;
    }

private:
    vtkNew<vtkPolyData> face_;
    std::vector<unsigned char> onLoop_;
};

} // namespace

int countFeatureEdges(vtkPolyData* mesh, bool nonManifold)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return -1;
    vtkSmartPointer<vtkPolyData> out = nonManifold ? helmet::nonManifoldEdgeLines(mesh) : helmet::boundaryEdgeLines(mesh);
    if (!out)
        return -1;
    // The failure value −1 is distinct from a count of 0, so the tests against 0 below fail for a
    // mesh that could not be examined.
    return static_cast<int>(out->GetNumberOfLines());
}

bool isWatertight(vtkPolyData* mesh)
{
    return countFeatureEdges(mesh, false) == 0;
}

bool isManifold(vtkPolyData* mesh)
{
    return countFeatureEdges(mesh, true) == 0;
}

double surfaceVolume(vtkPolyData* mesh)
{
    if (!mesh || mesh->GetNumberOfCells() == 0)
        return 0.0;
    // The integration adds signed contributions by triangle winding, so mixed windings would
    // partly cancel; they are made consistent first. The absolute value then makes the overall
    // orientation irrelevant.
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(mesh);
    normals->ComputePointNormalsOn();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->SplittingOff();
    vtkNew<vtkMassProperties> mass;
    mass->SetInputConnection(normals->GetOutputPort());
    mass->Update();
    return std::fabs(mass->GetVolume());
}

double closedVolumeCc(vtkPolyData* mesh)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return 0.0;
    vtkNew<vtkFillHolesFilter> fill;
    fill->SetInputData(triangulated(mesh));
    // The limit is far larger than any helmet opening in millimetres, so size keeps no hole from
    // being closed.
    fill->SetHoleSize(1e9);
    fill->Update();
    return surfaceVolume(fill->GetOutput()) / 1000.0;
}

double clippedVolumeCc(vtkPolyData* mesh, const double planePoint[3], const double planeNormal[3], int& boundaryEdges)
{
    // Set before the checks, so an early return reports −1, which differs from the 0 of an empty
    // cut.
    boundaryEdges = -1;
    const double length = std::sqrt(
        planeNormal[0] * planeNormal[0] + planeNormal[1] * planeNormal[1] + planeNormal[2] * planeNormal[2]);
    if (!mesh || mesh->GetNumberOfPoints() == 0 || !(length >= 1e-12))
        return 0.0;
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(planePoint[0], planePoint[1], planePoint[2]);
    plane->SetNormal(planeNormal[0] / length, planeNormal[1] / length, planeNormal[2] / length);
    vtkNew<vtkPlaneCollection> planes;
    planes->AddItem(plane);
    vtkNew<vtkClipClosedSurface> clip;
    clip->SetInputData(triangulated(mesh));
    clip->SetClippingPlanes(planes);
    clip->GenerateFacesOn();
    clip->SetScalarModeToNone();
    clip->Update();
    const auto part = triangulated(clip->GetOutput());
    if (part->GetNumberOfCells() == 0) {
        boundaryEdges = 0;
        return 0.0;
    }
    boundaryEdges = countFeatureEdges(part, false);
    // This also catches −1, so an open or unexamined part yields no volume, and the caller can
    // read the reason from the edge count.
    if (boundaryEdges != 0)
        return 0.0;
    return surfaceVolume(part) / 1000.0;
}

TrimlineWallMeasurement measureTrimlineWall(
    vtkPolyData* solid, vtkPolyData* inner, vtkPolyData* outer, const std::vector<vtkIdType>& loopIds)
{
    TrimlineWallMeasurement m;
    // Equal point counts are required because one id picks the matching point on both surfaces.
    if (!solid || solid->GetNumberOfCells() == 0 || loopIds.empty() || !inner || !outer
        || inner->GetNumberOfPoints() == 0 || inner->GetNumberOfPoints() != outer->GetNumberOfPoints())
        return m;
    const RimFans fans(inner, loopIds);
    vtkNew<vtkCellLocator> locator;
    locator->SetDataSet(solid);
    locator->BuildLocator();
    const std::size_t count = loopIds.size();
    // The stride is never 0: 100 ids give 1, and 600 give 2, hence 300 points. From 256 ids up,
    // between 256 and 511 points are visited.
    const std::size_t stride = count / 256 + (count < 256 ? 1 : 0);
    const vtkIdType pointCount = inner->GetNumberOfPoints();
    std::vector<double> walls;
    vtkNew<vtkIdList> candidates;
    vtkNew<vtkGenericCell> cell;
    for (std::size_t k = 0; k < count; k += stride) {
        const vtkIdType id = loopIds[k];
        if (id < 0 || id >= pointCount)
            continue;
        double o[3], t[3];
        inner->GetPoint(id, o);
        outer->GetPoint(id, t);
        const double wall = distance(o, t);
        if (wall < 1e-6)
            continue;
        // Counted before the later rejections, so samples minus hits is the number of points that
        // gave no wall.
        ++m.samples;
        // The rim's end face is rounded, and the smoothing of the closing
        // rounds the corners where it meets the faces: read along it, the
        // wall is a chord of that rounding. One wall in from the edge the two
        // faces run side by side, and the wall is read across them there.
        double in[3];
        if (!fans.pointInFromTheEdge(id, wall, in))
            continue;
        double onFace[3], d2 = 0.0;
        vtkIdType faceId = -1;
        int subId = 0;
        // The step inward is straight and may leave a curved surface, so its end is put back on
        // the solid.
        locator->FindClosestPoint(in, onFace, cell, faceId, subId, d2);
        if (faceId < 0)
            continue;
        double n[3];
        if (!unitNormal(solid, faceId, n))
            continue;
        // The solid is oriented outward: on its inner face that is away from
        // the wall, so the wall lies behind the face.
        double p1[3], p2[3];
        // The probe starts 0.001 mm below the face so that it does not hit the face it leaves. It
        // ends three walls deep: for a wall of 4 mm, a crossing deeper than 12 mm is not found.
        for (int a = 0; a < 3; ++a) {
            p1[a] = onFace[a] - 1e-3 * n[a];
            p2[a] = onFace[a] - 3.0 * wall * n[a];
        }
        candidates->Reset();
        // The locator returns cells near the line, not confirmed hits, so each one is intersected
        // exactly below.
        locator->FindCellsAlongLine(p1, p2, 1e-6, candidates);
        double nearest = -1.0;
        for (vtkIdType h = 0; h < candidates->GetNumberOfIds(); ++h) {
            const vtkIdType other = candidates->GetId(h);
            solid->GetCell(other, cell);
            double lineT = 0.0, x[3], pcoords[3];
            if (!cell->IntersectWithLine(p1, p2, 1e-9, lineT, x, pcoords, subId))
                continue;
            // Measured from the face, not from p1, so the 0.001 mm offset does not shorten the
            // wall.
            const double along = distance(onFace, x);
            if (nearest < 0.0 || along < nearest)
                nearest = along;
        }
        // Without a crossing, nearest is still −1 and the point adds no wall.
        if (nearest > 1e-6) {
            walls.push_back(nearest);
            ++m.hits;
        }
    }
    // With fewer than 8 walls, both lengths stay −1 while the counts remain filled. For an even
    // number the upper middle value is taken: of 8 walls, the fifth smallest.
    if (walls.size() >= 8) {
        std::sort(walls.begin(), walls.end());
        m.medianMm = walls[walls.size() / 2];
        m.minimumMm = walls.front();
    }
    return m;
}

} // namespace helmet::shell
