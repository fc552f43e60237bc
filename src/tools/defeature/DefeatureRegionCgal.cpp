// The only translation unit of the defeature tool that includes CGAL.
#ifndef CGAL_EIGEN3_ENABLED
#define CGAL_EIGEN3_ENABLED 1 // Eigen's sparse LU solves the fairing system
#endif

#include "tools/defeature/DefeatureHoleFill.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>
#include <CGAL/iterator.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <iterator>
#include <unordered_map>

namespace defeature_detail {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point>;
using Halfedge = SurfaceMesh::Halfedge_index;
using Vertex = SurfaceMesh::Vertex_index;
namespace PMP = CGAL::Polygon_mesh_processing;

// Turns the soup into a halfedge mesh, the form that the border walk and the hole filling work on.
// The caller's soup is emptied on the way. False means that no vertex, edge or face came out, or
// that some face is not a triangle.
bool buildSurfaceMesh(TriangleSoup& soup, SurfaceMesh& mesh)
{
    std::vector<Point> points;
    points.reserve(soup.points.size());
    for (const auto& p : soup.points)
        points.emplace_back(p[0], p[1], p[2]);
    std::vector<std::vector<std::size_t>> polygons;
    polygons.reserve(soup.triangles.size());
    for (const auto& t : soup.triangles)
        polygons.push_back({t[0], t[1], t[2]});
    // The coordinates and indices now exist twice; dropping the soup here avoids holding both
    // copies through the repair and the mesh build.
    soup = {};

    // Repair has to come before orientation, which finds neighbouring triangles through shared
    // point indices: equal points stored separately only connect their triangles once they are
    // merged. Point indices can change here, so those of the incoming soup no longer apply
    // afterwards.
    PMP::repair_polygon_soup(points, polygons);
    // May duplicate points at non-manifold vertices; its success flag is not needed.
    PMP::orient_polygon_soup(points, polygons);
    PMP::polygon_soup_to_polygon_mesh(points, polygons, mesh);
    if (mesh.number_of_vertices() == 0 || mesh.number_of_edges() == 0 || mesh.number_of_faces() == 0)
        return false;
    return CGAL::is_triangle_mesh(mesh);
}

/// The border halfedge of the cycle whose vertex centroid is nearest to `centre`
/// (the first one on ties); a null halfedge when there is none.
Halfedge nearestCycle(const SurfaceMesh& mesh, const std::vector<Halfedge>& cycles, const Point& centre)
{
    // A default index is the null halfedge, which fillNearestHole tests for when no cycle was
    // chosen.
    Halfedge best;
    double bestDistance = 1e300;
    for (Halfedge start : cycles) {
        double sum[3] = {0, 0, 0};
        std::size_t count = 0;
        for (Halfedge h : CGAL::halfedges_around_face(start, mesh)) {
            const Point& p = mesh.point(mesh.target(h));
            sum[0] += p.x();
            sum[1] += p.y();
            sum[2] += p.z();
            ++count;
        }
        if (count == 0)
            continue;
        // This is the plain average of the rim's vertices, so a densely sampled stretch pulls it
        // closer: x values 0, 0, 0 and 4 give 1, not 2.
        const Point c(sum[0] / count, sum[1] / count, sum[2] / count);
        const double d = CGAL::to_double(CGAL::squared_distance(c, centre));
        // Squared distances rank the cycles just as true distances would. A NaN distance fails
        // this test, so such a cycle is not picked.
        if (d < bestDistance) {
            bestDistance = d;
            best = start;
        }
    }
    return best;
}

FilledMesh toPolyData(const SurfaceMesh& mesh, const std::vector<Vertex>& created)
{
    // vtkPoints stores floats by default, so the double coordinates are rounded on insertion.
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->Allocate(static_cast<vtkIdType>(mesh.number_of_vertices()));
    // Maps mesh vertices to the consecutive point ids VTK assigns, so the faces and the created
    // vertices below do not depend on how the mesh numbers its vertices.
    std::unordered_map<Vertex, vtkIdType> ids;
    ids.reserve(mesh.number_of_vertices());
    for (Vertex v : mesh.vertices()) {
        const Point& p = mesh.point(v);
        ids.emplace(v, points->InsertNextPoint(p.x(), p.y(), p.z()));
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->AllocateEstimate(static_cast<vtkIdType>(mesh.number_of_faces()), 3);
    for (auto f : mesh.faces()) {
        vtkIdType tri[3];
        int k = 0;
        for (Vertex v : CGAL::vertices_around_face(mesh.halfedge(f), mesh))
            if (k < 3)
                tri[k++] = ids.at(v);
        polys->InsertNextCell(3, tri);
    }
    FilledMesh out;
    out.mesh = vtkSmartPointer<vtkPolyData>::New();
    out.mesh->SetPoints(points);
    out.mesh->SetPolys(polys);
    for (Vertex v : created)
        if (auto it = ids.find(v); it != ids.end())
            out.newPointIds.push_back(it->second);
    return out;
}

} // namespace

// Takes the soup by value because buildSurfaceMesh consumes it. `out` is assigned only on success;
// every false return leaves it as it was.
bool fillNearestHole(
    TriangleSoup soup, const std::array<double, 3>& seamCentre, int fairingContinuity, FilledMesh& out)
{
    SurfaceMesh mesh;
    if (!buildSurfaceMesh(soup, mesh))
        return false;
    std::vector<Halfedge> cycles;
    // Gives one halfedge per open boundary, and none for a closed mesh.
    PMP::extract_boundary_cycles(mesh, std::back_inserter(cycles));
    if (cycles.empty())
        return false;
    const Halfedge hole = nearestCycle(mesh, cycles, Point(seamCentre[0], seamCentre[1], seamCentre[2]));
    if (hole == Halfedge())
        return false;

    // Collects just the vertices that refinement inserts; the rim's own vertices existed before
    // and are not among them. The cast below needs a non-negative continuity, since -1 would wrap
    // to a huge unsigned value.
    std::vector<Vertex> created;
    // The fairing's own success flag is not used: the refined patch is kept either way.
    PMP::triangulate_refine_and_fair_hole(mesh, hole, CGAL::Emptyset_iterator(), std::back_inserter(created),
        CGAL::parameters::fairing_continuity(static_cast<unsigned int>(fairingContinuity)));
    out = toPolyData(mesh, created);
    return true;
}

} // namespace defeature_detail
