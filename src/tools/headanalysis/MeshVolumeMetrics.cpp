#include "tools/headanalysis/MeshVolumeMetrics.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkMassProperties.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>

namespace headanalysis {

namespace {

vtkSmartPointer<vtkPolyData> triangulatedCopy(vtkAlgorithmOutput* port)
{
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(port);
    triangles->Update();
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(triangles->GetOutput());
    return copy;
}

double ratio(double front, double back)
{
    return back > 1e-9 ? front / back : 0.0;
}

} // namespace

double signedPrismVolume(vtkPolyData* mesh)
{
    if (!mesh || !mesh->GetPoints() || !mesh->GetPolys() || mesh->GetPolys()->GetNumberOfCells() == 0)
        return 0.0;
    double sum = 0.0;
    double p0[3];
    double p1[3];
    double p2[3];
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        if (n != 3)
            continue;
        mesh->GetPoint(ids[0], p0);
        mesh->GetPoint(ids[1], p1);
        mesh->GetPoint(ids[2], p2);
        const double area = 0.5 * ((p1[0] - p0[0]) * (p2[1] - p0[1]) - (p2[0] - p0[0]) * (p1[1] - p0[1]));
        sum += area * (p0[2] + p1[2] + p2[2]) / 3.0;
    }
    return std::abs(sum);
}

double surfaceArea(vtkPolyData* mesh)
{
    if (!mesh || mesh->GetNumberOfCells() == 0)
        return 0.0;
    vtkNew<vtkMassProperties> mass;
    mass->SetInputData(mesh);
    mass->Update();
    return mass->GetSurfaceArea();
}

vtkSmartPointer<vtkPolyData> clipHalfAtY(vtkPolyData* mesh, double splitY, bool keepFront)
{
    if (!mesh)
        return vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(0.0, splitY, 0.0);
    plane->SetNormal(0.0, 1.0, 0.0);
    vtkNew<vtkClipPolyData> clip;
    clip->SetInputData(mesh);
    clip->SetClipFunction(plane);
    clip->SetInsideOut(keepFront ? 0 : 1);
    clip->GenerateClipScalarsOff();
    return triangulatedCopy(clip->GetOutputPort());
}

MeshVolumeMetrics computeMeshVolumeMetrics(vtkPolyData* mesh, double splitFraction)
{
    MeshVolumeMetrics m;
    if (!mesh)
        return m;
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(mesh);
    const vtkSmartPointer<vtkPolyData> copy = triangulatedCopy(clean->GetOutputPort());
    if (copy->GetNumberOfPoints() < 4)
        return m;
    const double volume = signedPrismVolume(copy);
    const double area = surfaceArea(copy);
    double b[6];
    copy->GetBounds(b);
    const double t = std::isnan(splitFraction) ? 0.0 : std::clamp(splitFraction, 0.0, 1.0);
    const double splitY = b[2] + t * (b[3] - b[2]);
    const auto front = clipHalfAtY(copy, splitY, true);
    const auto back = clipHalfAtY(copy, splitY, false);
    m.totalVolumeCm3 = volume / 1000.0;
    m.frontVolumeCm3 = signedPrismVolume(front) / 1000.0;
    m.backVolumeCm3 = signedPrismVolume(back) / 1000.0;
    m.surfaceAreaCm2 = area / 100.0;
    m.frontAreaCm2 = surfaceArea(front) / 100.0;
    m.backAreaCm2 = surfaceArea(back) / 100.0;
    m.frontBackVolumeRatio = ratio(m.frontVolumeCm3, m.backVolumeCm3);
    m.frontBackAreaRatio = ratio(m.frontAreaCm2, m.backAreaCm2);
    m.valid = m.totalVolumeCm3 > 0.0 || m.surfaceAreaCm2 > 0.0;
    return m;
}

} // namespace headanalysis
