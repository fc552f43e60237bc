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

} // namespace

int countFeatureEdges(vtkPolyData* mesh, bool nonManifold)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return -1;
    vtkSmartPointer<vtkPolyData> out = nonManifold ? helmet::nonManifoldEdgeLines(mesh) : helmet::boundaryEdgeLines(mesh);
    if (!out)
        return -1;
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
    fill->SetHoleSize(1e9);
    fill->Update();
    return surfaceVolume(fill->GetOutput()) / 1000.0;
}

double clippedVolumeCc(vtkPolyData* mesh, const double planePoint[3], const double planeNormal[3], int& boundaryEdges)
{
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
    if (boundaryEdges != 0)
        return 0.0;
    return surfaceVolume(part) / 1000.0;
}

TrimlineWallMeasurement measureTrimlineWall(
    vtkPolyData* solid, vtkPolyData* inner, vtkPolyData* outer, const std::vector<vtkIdType>& loopIds)
{
    TrimlineWallMeasurement m;
    if (!solid || solid->GetNumberOfCells() == 0 || loopIds.empty() || !inner || !outer
        || inner->GetNumberOfPoints() == 0 || inner->GetNumberOfPoints() != outer->GetNumberOfPoints())
        return m;
    vtkNew<vtkCellLocator> locator;
    locator->SetDataSet(solid);
    locator->BuildLocator();
    const std::size_t count = loopIds.size();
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
        const double c = distance(o, t);
        if (c < 1e-6)
            continue;
        ++m.samples;
        double p1[3], p2[3];
        for (int a = 0; a < 3; ++a) {
            const double u = (t[a] - o[a]) / c;
            p1[a] = o[a] - (c / 2.0 + 1.0) * u;
            p2[a] = o[a] + (c + 3.0) * u;
        }
        // Candidate cells from the locator, each crossing found exactly.
        candidates->Reset();
        locator->FindCellsAlongLine(p1, p2, 1e-6, candidates);
        std::vector<double> along;
        for (vtkIdType h = 0; h < candidates->GetNumberOfIds(); ++h) {
            solid->GetCell(candidates->GetId(h), cell);
            double lineT = 0.0, x[3], pcoords[3];
            int subId = 0;
            if (cell->IntersectWithLine(p1, p2, 1e-6, lineT, x, pcoords, subId))
                along.push_back(distance(p1, x));
        }
        // The rim point and its outer partner are corners of the solid, and
        // near them the line runs along the closed rim: crossings found there
        // scatter by the line tolerance. Measured from the middle of the pair,
        // inside the rim, outwards both ways, they do not matter: the wall is
        // the gap between the nearest crossing behind and the nearest ahead.
        const double middle = c + 1.0; // distance of (inner + outer) / 2 from p1
        double behind = -1.0;
        double ahead = -1.0;
        for (const double a : along) {
            if (a <= middle)
                behind = std::max(behind, a);
            else if (ahead < 0.0 || a < ahead)
                ahead = a;
        }
        if (behind < 0.0 || ahead < 0.0)
            continue;
        const double wall = ahead - behind;
        if (wall > 1e-6) {
            walls.push_back(wall);
            ++m.hits;
        }
    }
    if (walls.size() >= 8) {
        std::sort(walls.begin(), walls.end());
        m.medianMm = walls[walls.size() / 2];
        m.minimumMm = walls.front();
    }
    return m;
}

} // namespace helmet::shell
