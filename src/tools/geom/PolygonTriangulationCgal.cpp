/*
 * Builds constrained Delaunay triangulations with CGAL and returns them as index triples. Both
 * entry points insert points as vertices, tag each with its index, then add polygon edges as
 * constraints; a vertex still tagged -1 afterwards was made by crossing constraints. The region
 * function gives such vertices new indices and keeps the faces at odd nesting depth, which
 * markNesting must have set first. The boundary function gives up on an extra vertex and otherwise
 * returns the whole hull. Each call builds its own triangulation, so calls share no state.
 */
#include "tools/geom/PolygonTriangulation.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <cmath>
#include <list>
#include <vector>

namespace geom {

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
/// A vertex's index into the result's points; -1 until given one.
struct PointIndex {
    int value = -1;
};
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<PointIndex, Kernel>;
/// Per face: how many contours separate it from the unbounded face (-1 not yet known).
using FaceInfoBase = CGAL::Triangulation_face_base_with_info_2<int, Kernel>;
using FaceBase = CGAL::Constrained_triangulation_face_base_2<Kernel, FaceInfoBase>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;

/// Gives every face its nesting depth: flooding from the unbounded face, a
/// step across a constrained edge adds one.
void markNesting(Cdt& cdt)
{
    for (auto face = cdt.all_faces_begin(); face != cdt.all_faces_end(); ++face)
        face->info() = -1;
    // Faces wait here while one depth is flooded, and constrained edges wait in crossings until
    // that depth is exhausted. With a square inside a square, the outside gets 0, the ring between
    // them 1 and the inner square 2.
    std::list<Cdt::Face_handle> frontier {cdt.infinite_face()};
    cdt.infinite_face()->info() = 0;
    std::list<Cdt::Edge> crossings;
    int depth = 0;
    while (!frontier.empty() || !crossings.empty()) {
        while (!frontier.empty()) {
            const Cdt::Face_handle face = frontier.front();
            frontier.pop_front();
            for (int i = 0; i < 3; ++i) {
                const Cdt::Face_handle next = face->neighbor(i);
                if (next->info() != -1)
                    continue;
                if (cdt.is_constrained(Cdt::Edge(face, i))) {
                    crossings.emplace_back(face, i);
                } else {
                    next->info() = depth;
                    frontier.push_back(next);
                }
            }
        }
        ++depth;
        while (!crossings.empty()) {
            const Cdt::Edge edge = crossings.front();
            crossings.pop_front();
            const Cdt::Face_handle next = edge.first->neighbor(edge.second);
            // Checked again because the face may have been reached since its edge was recorded,
            // for instance through a second constrained edge of the same face.
            if (next->info() == -1) {
                next->info() = depth;
                frontier.push_back(next);
            }
        }
    }
}

} // namespace

PolygonRegionTriangulation triangulatePolygonRegion(
    const std::vector<std::vector<std::array<double, 2>>>& contours)
{
    PolygonRegionTriangulation out;
    for (const auto& contour : contours)
        for (const auto& p : contour)
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]))
                return out;
    Cdt cdt;
    int next = 0;
    for (const auto& contour : contours) {
        std::vector<Cdt::Vertex_handle> ring;
        ring.reserve(contour.size());
        for (const auto& p : contour) {
            const Cdt::Vertex_handle v = cdt.insert(Kernel::Point_2(p[0], p[1]));
            // A point repeated (here or on another contour) keeps its first index.
            if (v->info().value < 0)
                v->info().value = next;
            // Advances for repeats too, so indices match the plain concatenation of contours
            // copied into out.points. If the second contour starts on point 2 of a four-point
            // first one, that vertex stays 2 and the next new point gets 5.
            ++next;
            if (ring.empty() || ring.back() != v)
                ring.push_back(v);
        }
        // A contour that repeats its first point at the end would otherwise give an edge from a
        // vertex to itself.
        while (ring.size() > 1 && ring.back() == ring.front())
            ring.pop_back();
        if (ring.size() < 3)
            continue;
        for (std::size_t i = 0; i < ring.size(); ++i)
            cdt.insert_constraint(ring[i], ring[(i + 1) % ring.size()]);
    }
    out.points.reserve(static_cast<std::size_t>(next));
    for (const auto& contour : contours)
        out.points.insert(out.points.end(), contour.begin(), contour.end());
    // Points made where two contours cross.
    for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v)
        if (v->info().value < 0) {
            // The size before the push is the new point's index, so made points follow all input
            // points.
            v->info().value = static_cast<int>(out.points.size());
            out.points.push_back({v->point().x(), v->point().y()});
        }
    // Collinear input has no faces to flood; the points are still returned.
    if (cdt.dimension() < 2)
        return out;
    markNesting(cdt);
    for (auto face = cdt.finite_faces_begin(); face != cdt.finite_faces_end(); ++face)
        if (face->info() % 2 == 1)
            out.triangles.push_back({face->vertex(0)->info().value, face->vertex(1)->info().value,
                face->vertex(2)->info().value});
    return out;
}

std::vector<std::array<int, 3>> triangulateWithBoundary(
    const std::vector<std::array<double, 2>>& points, std::size_t loopSize)
{
    std::vector<std::array<int, 3>> triangles;
    if (loopSize < 3 || loopSize > points.size())
        return triangles;
    for (const auto& p : points)
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]))
            return triangles;
    Cdt cdt;
    std::vector<Cdt::Vertex_handle> handles;
    handles.reserve(points.size());
    Cdt::Face_handle hint;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Cdt::Vertex_handle v = cdt.insert(Kernel::Point_2(points[i][0], points[i][1]), hint);
        // Inserting at an occupied place returns the existing vertex, which already has its index.
        if (v->info().value >= 0)
            return triangles; // a point repeated
        v->info().value = static_cast<int>(i);
        hint = v->face();
        handles.push_back(v);
    }
    for (std::size_t i = 0; i < loopSize; ++i)
        cdt.insert_constraint(handles[i], handles[(i + 1) % loopSize]);
    // A bow-tie loop (0,0), (1,1), (1,0), (0,1) has crossing diagonals, giving five vertices for
    // four points.
    if (cdt.number_of_vertices() != points.size() || cdt.dimension() < 2)
        return triangles; // crossing constraints made a point
    triangles.reserve(static_cast<std::size_t>(cdt.number_of_faces()));
    // No depth filter here: triangles outside the loop but within the hull are included.
    for (auto face = cdt.finite_faces_begin(); face != cdt.finite_faces_end(); ++face)
        triangles.push_back(
            {face->vertex(0)->info().value, face->vertex(1)->info().value, face->vertex(2)->info().value});
    return triangles;
}

} // namespace geom
