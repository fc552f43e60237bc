#include "tools/region/SelectRegionInsideLoop.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSelectPolyData.h>

std::vector<vtkIdType> selectRegionInsideLoop(vtkPolyData* mesh, vtkPoints* loop)
{
    std::vector<vtkIdType> inside;
    if (!mesh || !loop || mesh->GetNumberOfCells() == 0 || loop->GetNumberOfPoints() <= 2)
        return inside;
    // The filter reads a shallow copy so no cell caches are built on the caller's mesh.
    auto input = vtkSmartPointer<vtkPolyData>::New();
    input->ShallowCopy(mesh);
    auto select = vtkSmartPointer<vtkSelectPolyData>::New();
    select->SetInputData(input);
    select->SetLoop(loop);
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
