// The CGAL reference calls of the benchmarks, in their own translation unit.
#ifndef CGAL_EIGEN3_ENABLED
#define CGAL_EIGEN3_ENABLED 1 // Eigen's sparse LU solves the fairing system
#endif

#include "CgalReference.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/remesh.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/iterator.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <vector>

namespace cgalreference {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point>;
namespace PMP = CGAL::Polygon_mesh_processing;

struct CgalSurface::Impl {
    SurfaceMesh mesh;
};

CgalSurface::CgalSurface(vtkPolyData* triangles)
    : impl_(std::make_unique<Impl>())
{
    std::vector<Point> points;
    for (vtkIdType i = 0; i < triangles->GetNumberOfPoints(); ++i) {
        double p[3];
        triangles->GetPoint(i, p);
        points.emplace_back(p[0], p[1], p[2]);
    }
    std::vector<std::vector<std::size_t>> faces;
    auto it = vtk::TakeSmartPointer(triangles->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        faces.emplace_back(ids, ids + n);
    }
    PMP::polygon_soup_to_polygon_mesh(points, faces, impl_->mesh);
}

CgalSurface::CgalSurface(const CgalSurface& other)
    : impl_(std::make_unique<Impl>(*other.impl_))
{
}

CgalSurface::~CgalSurface() = default;

int CgalSurface::fillHolesRefineAndFair()
{
    std::vector<SurfaceMesh::Halfedge_index> cycles;
    PMP::extract_boundary_cycles(impl_->mesh, std::back_inserter(cycles));
    int closed = 0;
    for (auto h : cycles) {
        const auto result = PMP::triangulate_refine_and_fair_hole(
            impl_->mesh, h, CGAL::Emptyset_iterator(), CGAL::Emptyset_iterator());
        closed += std::get<0>(result) ? 1 : 0;
    }
    return closed;
}

void CgalSurface::isotropicRemesh(double targetEdgeLength, int iterations)
{
    PMP::isotropic_remeshing(faces(impl_->mesh), targetEdgeLength, impl_->mesh,
        CGAL::parameters::number_of_iterations(iterations));
    impl_->mesh.collect_garbage();
}

void CgalSurface::isotropicRemeshKeepingBorder(double targetEdgeLength, int iterations)
{
    PMP::isotropic_remeshing(faces(impl_->mesh), targetEdgeLength, impl_->mesh,
        CGAL::parameters::number_of_iterations(iterations).collapse_constraints(false));
    impl_->mesh.collect_garbage();
}

std::size_t CgalSurface::selfIntersectingPairs() const
{
    std::vector<std::pair<SurfaceMesh::Face_index, SurfaceMesh::Face_index>> pairs;
    PMP::self_intersections<CGAL::Parallel_tag>(impl_->mesh, std::back_inserter(pairs));
    return pairs.size();
}

bool CgalSurface::uniteWith(CgalSurface& other)
{
    return PMP::corefine_and_compute_union(impl_->mesh, other.impl_->mesh, impl_->mesh);
}

std::size_t CgalSurface::faceCount() const
{
    return impl_->mesh.number_of_faces();
}

vtkSmartPointer<vtkPolyData> CgalSurface::toPolyData() const
{
    const SurfaceMesh& mesh = impl_->mesh;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    std::vector<vtkIdType> id(mesh.num_vertices(), -1);
    for (auto v : mesh.vertices()) {
        const Point& p = mesh.point(v);
        id[v.idx()] = points->InsertNextPoint(p.x(), p.y(), p.z());
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (auto f : mesh.faces()) {
        std::vector<vtkIdType> corners;
        for (auto v : CGAL::vertices_around_face(mesh.halfedge(f), mesh))
            corners.push_back(id[v.idx()]);
        polys->InsertNextCell(static_cast<vtkIdType>(corners.size()), corners.data());
    }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(points);
    out->SetPolys(polys);
    return out;
}

} // namespace cgalreference
