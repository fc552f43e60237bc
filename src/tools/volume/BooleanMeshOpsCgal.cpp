// The only translation unit of the volume tools that includes CGAL.
#include "tools/volume/BooleanMeshOps.h"
#include "tools/volume/VolumeBuilderDetail.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair_degeneracies.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <array>
#include <exception>

namespace volume {
namespace {

using Kernel = CGAL::Epick;
using Point = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point>;
namespace PMP = CGAL::Polygon_mesh_processing;

/// Fills `mesh` with `polyData` as a closed triangle mesh oriented to bound a
/// volume; false when that is not possible (open, non-manifold or
/// non-orientable input, or nothing left after repair).
bool toClosedSurfaceMesh(vtkPolyData* polyData, SurfaceMesh& mesh)
{
    if (polyData == nullptr || polyData->GetNumberOfCells() == 0)
        return false;
    auto source = vtkSmartPointer<vtkPolyData>::New();
    source->ShallowCopy(polyData);
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(source);
    triangles->Update();
    vtkPolyData* tri = triangles->GetOutput();
    if (tri == nullptr || tri->GetNumberOfCells() == 0)
        return false;

    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(tri->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < tri->GetNumberOfPoints(); ++i) {
        double p[3];
        tri->GetPoint(i, p);
        points.emplace_back(p[0], p[1], p[2]);
    }
    std::vector<std::array<std::size_t, 3>> polygons;
    polygons.reserve(static_cast<std::size_t>(tri->GetNumberOfCells()));
    pipeline::builder_detail::forEachCell(tri, [&polygons](vtkIdType k, const vtkIdType* ids) {
        if (k == 3)
            polygons.push_back({static_cast<std::size_t>(ids[0]), static_cast<std::size_t>(ids[1]),
                static_cast<std::size_t>(ids[2])});
    });

    PMP::repair_polygon_soup(points, polygons);
    // False: points had to be duplicated, the soup is not an orientable manifold.
    if (!PMP::orient_polygon_soup(points, polygons))
        return false;
    PMP::polygon_soup_to_polygon_mesh(points, polygons, mesh);
    if (mesh.is_empty() || !CGAL::is_triangle_mesh(mesh))
        return false;
    PMP::remove_degenerate_faces(mesh);
    mesh.collect_garbage();
    if (mesh.is_empty() || !CGAL::is_closed(mesh))
        return false;
    PMP::orient_to_bound_a_volume(mesh);
    return true;
}

/// first := first ∪ second (operation 0) or first − second (operation 1).
/// False when the corefinement fails or throws (self-intersections among
/// others) or when the result is empty or open.
bool booleanInPlace(SurfaceMesh& first, SurfaceMesh& second, int operation)
{
    try {
        const auto checked = PMP::parameters::throw_on_self_intersection(true);
        const bool ok = operation == 0
            ? PMP::corefine_and_compute_union(first, second, first, checked, checked)
            : PMP::corefine_and_compute_difference(first, second, first, checked, checked);
        if (!ok)
            return false;
    } catch (const std::exception&) {
        return false;
    }
    if (first.is_empty() || first.number_of_faces() == 0)
        return false;
    return CGAL::is_closed(first);
}

vtkSmartPointer<vtkPolyData> toPolyData(SurfaceMesh& mesh)
{
    mesh.collect_garbage();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(mesh.number_of_vertices()));
    for (const auto v : mesh.vertices()) {
        const Point& p = mesh.point(v);
        points->SetPoint(static_cast<vtkIdType>(v.idx()), p.x(), p.y(), p.z());
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const auto faces = static_cast<vtkIdType>(mesh.number_of_faces());
    polys->AllocateExact(faces, 3 * faces);
    for (const auto f : mesh.faces()) {
        vtkIdType ids[3];
        int k = 0;
        for (const auto v : CGAL::vertices_around_face(mesh.halfedge(f), mesh))
            if (k < 3)
                ids[k++] = static_cast<vtkIdType>(v.idx());
        polys->InsertNextCell(3, ids);
    }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(points);
    out->SetPolys(polys);
    return out;
}

} // namespace

vtkSmartPointer<vtkPolyData> composeSolids(
    vtkPolyData* base, vtkPolyData* cut, const std::vector<vtkPolyData*>& additions)
{
    try {
        SurfaceMesh result;
        if (!toClosedSurfaceMesh(base, result))
            return nullptr;
        if (cut != nullptr && cut->GetNumberOfCells() > 0) {
            SurfaceMesh cutMesh;
            if (!toClosedSurfaceMesh(cut, cutMesh) || !booleanInPlace(result, cutMesh, 1))
                return nullptr;
        }
        for (vtkPolyData* addition : additions) {
            if (addition == nullptr || addition->GetNumberOfCells() == 0)
                continue;
            SurfaceMesh additionMesh;
            if (!toClosedSurfaceMesh(addition, additionMesh) || !booleanInPlace(result, additionMesh, 0))
                return nullptr;
        }
        return toPolyData(result);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace volume
