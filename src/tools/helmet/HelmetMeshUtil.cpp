/*
 * Swaps a named point array on a mesh and extracts a mesh's open border as line cells.
 */
#include "tools/helmet/HelmetMeshUtil.h"

#include <vtkDataArray.h>
#include <vtkFeatureEdges.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

namespace helmet {

void replacePointArray(vtkPolyData* mesh, vtkDataArray* array)
{
    // Removing the old array also clears its active-scalar role, which the new array does not
    // inherit.
    mesh->GetPointData()->RemoveArray(array->GetName());
    mesh->GetPointData()->AddArray(array);
}

vtkSmartPointer<vtkPolyData> boundaryEdgeLines(vtkPolyData* mesh)
{
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(mesh);
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // Shares the filter's output arrays without keeping the filter.
    out->ShallowCopy(edges->GetOutput());
    return out;
}

} // namespace helmet
