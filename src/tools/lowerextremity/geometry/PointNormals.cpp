/*
 * Hands back a new polydata that shares existing normals where it can and otherwise runs
 * vtkPolyDataNormals with splitting and reordering off, so indices into the input also fit the
 * result.
 */
#include "tools/lowerextremity/geometry/PointNormals.h"

#include <vtkPointData.h>
#include <vtkPolyDataNormals.h>

vtkSmartPointer<vtkPolyData> withPointNormals(vtkPolyData* pd)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    if (!pd)
        return out;
    if (pd->GetPointData()->GetNormals()) {
        out->ShallowCopy(pd);
        return out;
    }
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(pd);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    normals->ConsistencyOff();
    normals->AutoOrientNormalsOff();
    normals->SplittingOff();
    normals->Update();
    out->ShallowCopy(normals->GetOutput());
    return out;
}
