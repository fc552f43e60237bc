/*
 * Builds Turkish warning lines for geometry that cannot be used and does small mesh chores; it
 * keeps no state, and both edge extractors run through one shared filter set-up.
 */
#include "tools/helmet/geometry/HelmetMeshUtil.h"

#include "scene/GeometryInputChecks.h"

#include <vtkDataArray.h>
#include <vtkFeatureEdges.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

namespace helmet {

std::string unusableGeometryWarning(const vtkPolyData* mesh, const std::string& what)
{
    if (!mesh || geom::pointsUsable(mesh))
        return {};
    // Reached only for an unusable mesh. The finite test comes first, so a mesh with both faults
    // reports the non-finite one.
    if (!geom::allPointsFinite(mesh))
        return what + ": geçersiz koordinat (sayı değil ya da sonsuz) — işlem yapılmadı";
    return what + ": koordinatlar ölçek dışı (10 m'den büyük ya da çok uzakta) — işlem yapılmadı";
}

std::string invalidParameterWarning(const std::string& name)
{
    return name + ": geçersiz değer (sayı değil ya da sonsuz) — işlem yapılmadı";
}

std::string setAsideShellsWarning(int count)
{
    return "Kafadan ayrı " + std::to_string(count) + " parça yok sayıldı; en büyük kabuk kullanıldı";
}

void replacePointArray(vtkPolyData* mesh, vtkDataArray* array)
{
    // The name comes from the array itself, so set it before the call. If the old array was the
    // active scalars, the new one is not made active.
    mesh->GetPointData()->RemoveArray(array->GetName());
    mesh->GetPointData()->AddArray(array);
}

namespace {

/// Boundary or non-manifold edges as line cells; no feature or manifold
/// edges and no colouring array.
vtkSmartPointer<vtkPolyData> featureEdgeLines(vtkPolyData* mesh, bool nonManifold)
{
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(mesh);
    // The two switches are opposites, so one flag picks exactly one kind of edge.
    edges->SetBoundaryEdges(!nonManifold);
    edges->SetNonManifoldEdges(nonManifold);
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->ColoringOff();
    edges->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // Shares the filter's arrays but stands outside its pipeline, so it outlives the filter.
    out->ShallowCopy(edges->GetOutput());
    return out;
}

} // namespace

vtkSmartPointer<vtkPolyData> boundaryEdgeLines(vtkPolyData* mesh)
{
    return featureEdgeLines(mesh, false);
}

vtkSmartPointer<vtkPolyData> nonManifoldEdgeLines(vtkPolyData* mesh)
{
    return featureEdgeLines(mesh, true);
}

} // namespace helmet
