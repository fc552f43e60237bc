// The only translation unit of the volume tools that includes CGAL.
#include "tools/volume/BooleanMeshOps.h"

#include "scene/GeometryInputChecks.h"
#include "scene/ProductMeshCheck.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/volume/VolumeBuilderDetail.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/bbox.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair_degeneracies.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/connected_components.h>
#include <CGAL/Polygon_mesh_processing/shape_predicates.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/Euler_operations.h>
#include <CGAL/boost/graph/helpers.h>

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <queue>

namespace volume {
namespace {

using Kernel = CGAL::Epick;
using Point = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point>;
namespace PMP = CGAL::Polygon_mesh_processing;

using Triangles = std::vector<std::array<std::size_t, 3>>;

/// True when no two points share a position and every position is finite.
/// Positions are compared as CGAL's soup repair does (-0 equals 0).
bool hasDistinctFinitePoints(const std::vector<Point>& points)
{
    std::size_t slots = 16;
    while (slots < 2 * points.size())
        slots *= 2;
    constexpr std::uint32_t empty = 0xffffffffu;
    std::vector<std::uint32_t> table(slots, empty);
    const auto bitsOf = [](double v) {
        v += 0.0; // -0 becomes 0
        std::uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()))
            return false;
        std::uint64_t h = bitsOf(p.x()) * 0x9E3779B97F4A7C15ull;
        h = (h ^ bitsOf(p.y())) * 0xC2B2AE3D27D4EB4Full;
        h = (h ^ bitsOf(p.z())) * 0x165667B19E3779F9ull;
        for (std::size_t slot = (h ^ (h >> 29)) & (slots - 1);; slot = (slot + 1) & (slots - 1)) {
            if (table[slot] == empty) {
                table[slot] = static_cast<std::uint32_t>(i);
                break;
            }
            if (points[table[slot]] == p)
                return false;
        }
    }
    return true;
}

/// Points with more triangles around them than this are checked through a
/// sorted copy of their fan rather than pair by pair.
constexpr std::size_t kLargestPairwiseFan = 512;

/// The checks of isCleanClosedOrientedSoup on one point's fan of `degree`
/// (next, previous) corners, for a fan too large to compare pair by pair (the
/// pole of a sphere or a cap's hub): the next corners sorted, each looked up
/// by halving. Gives the answer of the pairwise checks. `byNext` and
/// `previous` are scratch.
bool largeFanIsOneClosedFan(const std::array<std::uint32_t, 2>* first, std::size_t degree,
    std::vector<std::array<std::uint32_t, 2>>& byNext, std::vector<std::uint32_t>& previous)
{
    byNext.assign(first, first + degree);
    std::sort(byNext.begin(), byNext.end());
    previous.resize(degree);
    std::transform(first, first + degree, previous.begin(), [](const auto& c) { return c[1]; });
    std::sort(previous.begin(), previous.end());
    // Next corners distinct, previous corners distinct, and every edge out
    // reversed among the edges in: with both distinct, the two sorted lists
    // are equal.
    for (std::size_t i = 0; i < degree; ++i) {
        if (byNext[i][0] != previous[i] || (i > 0 && previous[i] == previous[i - 1]))
            return false;
    }
    std::size_t steps = 0;
    for (std::uint32_t at = first[0][0]; steps < degree;) {
        const auto e = std::lower_bound(byNext.begin(), byNext.end(), std::array<std::uint32_t, 2> {at, 0});
        at = (*e)[1];
        ++steps;
        if (at == first[0][0])
            break;
    }
    return steps == degree;
}

/// True when the soup is already what the soup repair and orientation would
/// make of a closed surface, so that both would leave it as it is: distinct
/// finite points, each used; no triangle repeating a corner; every directed
/// edge used once and its reverse once (closed, edge-manifold, consistently
/// oriented); the triangles around each point form one fan of at least three
/// (no pinched point, no pair of triangles over the same corners).
/// One pass over the triangles around each point; false sends the soup
/// through the full repair.
bool isCleanClosedOrientedSoup(const std::vector<Point>& points, const Triangles& polygons)
{
    const std::size_t n = points.size();
    if (n == 0 || n >= 0xffffffffu || polygons.empty())
        return false;
    // For each point, the (next, previous) corners of every triangle at it.
    std::vector<std::size_t> start(n + 1, 0);
    for (const auto& t : polygons) {
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2] || t[0] >= n || t[1] >= n || t[2] >= n)
            return false;
        ++start[t[0] + 1];
        ++start[t[1] + 1];
        ++start[t[2] + 1];
    }
    for (std::size_t v = 0; v < n; ++v)
        start[v + 1] += start[v];
    std::vector<std::array<std::uint32_t, 2>> fan(start[n]);
    {
        std::vector<std::size_t> cursor(start.begin(), start.end() - 1);
        for (const auto& t : polygons)
            for (int k = 0; k < 3; ++k)
                fan[cursor[t[k]]++] = {
                    static_cast<std::uint32_t>(t[(k + 1) % 3]), static_cast<std::uint32_t>(t[(k + 2) % 3])};
    }
    std::atomic<bool> clean {true};
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
            std::vector<std::array<std::uint32_t, 2>> byNext;
            std::vector<std::uint32_t> previous;
            for (std::size_t v = r.begin(); v != r.end() && clean.load(std::memory_order_relaxed); ++v) {
                const auto* first = fan.data() + start[v];
                const std::size_t degree = start[v + 1] - start[v];
                // The checks below take degree² steps: a very large fan is
                // checked through a sorted copy instead.
                if (degree > kLargestPairwiseFan) {
                    if (!largeFanIsOneClosedFan(first, degree, byNext, previous))
                        clean.store(false, std::memory_order_relaxed);
                    continue;
                }
                bool ok = degree >= 3;
                // Outgoing edges v→next distinct, incoming prev→v distinct, and
                // every outgoing edge reversed among the incoming ones.
                for (std::size_t i = 0; ok && i < degree; ++i) {
                    bool reversed = false;
                    for (std::size_t j = 0; j < degree; ++j) {
                        if (j != i && (first[j][0] == first[i][0] || first[j][1] == first[i][1]))
                            ok = false;
                        reversed = reversed || first[j][1] == first[i][0];
                    }
                    ok = ok && reversed;
                }
                // One fan: walking from triangle to neighbouring triangle around
                // v visits every triangle at v before it closes.
                std::size_t steps = 0;
                for (std::uint32_t at = first[0][0]; ok && steps < degree;) {
                    const auto* e
                        = std::find_if(first, first + degree, [at](const auto& c) { return c[0] == at; });
                    at = (*e)[1];
                    ++steps;
                    if (at == first[0][0])
                        break;
                }
                if (!ok || steps != degree)
                    clean.store(false, std::memory_order_relaxed);
            }
        });
    return clean.load() && hasDistinctFinitePoints(points);
}

/// Thrown out of the steps of composeSolids once its cancel flag is set;
/// composeSolids catches it. Not a std::exception, so that no catch on the
/// way takes it for a failure.
struct CompositionCancelled { };

/// Throws CompositionCancelled when `cancel` (may be null) is set.
void stopIfCancelled(const std::atomic<bool>* cancel)
{
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
        throw CompositionCancelled {};
}

/// Whether `test` holds for some face of `mesh` (no removed elements),
/// judged in parallel.
template <typename Test>
bool anyFace(const SurfaceMesh& mesh, Test&& test)
{
    std::atomic<bool> found {false};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, mesh.number_of_faces(), 1 << 13),
        [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t i = r.begin(); i != r.end() && !found.load(std::memory_order_relaxed); ++i)
                if (test(SurfaceMesh::Face_index(static_cast<SurfaceMesh::size_type>(i))))
                    found.store(true, std::memory_order_relaxed);
        });
    return found.load();
}

/// PMP::remove_degenerate_faces over the whole of `mesh`. The call judges
/// every face one after the other and leaves the mesh as it is when none is
/// degenerate: the faces are judged in parallel first, and the call is made
/// only where one is.
void removeDegenerateFaces(SurfaceMesh& mesh)
{
    if (mesh.has_garbage() || anyFace(mesh, [&mesh](SurfaceMesh::Face_index f) {
            return PMP::is_degenerate_triangle_face(f, mesh);
        }))
        PMP::remove_degenerate_faces(mesh);
}

/// Whether `polyData` holds triangles alone, in its polygons, so that it is
/// read through an iterator of its own over them without the triangulation.
bool holdsTrianglesOnly(vtkPolyData* polyData)
{
    vtkCellArray* polys = polyData->GetPolys();
    return polyData->GetNumberOfStrips() == 0 && polys != nullptr && polys->GetNumberOfCells() > 0
        && polys->IsHomogeneous() == 3;
}

/// Fills `mesh` with `polyData` as a closed triangle mesh oriented to bound a
/// volume; false when that is not possible (open, non-manifold or
/// non-orientable input, or nothing left after repair). Stops between its
/// steps when `cancel` is set (see stopIfCancelled).
bool toClosedSurfaceMesh(vtkPolyData* polyData, SurfaceMesh& mesh, const std::atomic<bool>* cancel)
{
    if (polyData == nullptr || polyData->GetNumberOfCells() == 0)
        return false;
    // The triangulation passes the points through and keeps every triangle
    // of the polygons as it is: a mesh of triangles and no strips is read
    // without it.
    vtkCellArray* polys = polyData->GetPolys();
    const bool trianglesOnly = holdsTrianglesOnly(polyData);
    vtkSmartPointer<vtkPolyData> tri = polyData;
    if (!trianglesOnly) {
        auto source = vtkSmartPointer<vtkPolyData>::New();
        source->ShallowCopy(polyData);
        auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
        triangles->SetInputData(source);
        triangles->Update();
        tri = triangles->GetOutput();
        if (tri == nullptr || tri->GetNumberOfCells() == 0)
            return false;
    }

    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(tri->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < tri->GetNumberOfPoints(); ++i) {
        double p[3];
        tri->GetPoint(i, p);
        points.emplace_back(p[0], p[1], p[2]);
    }
    Triangles polygons;
    const auto addTriangle = [&polygons](vtkIdType k, const vtkIdType* ids) {
        if (k == 3)
            polygons.push_back({static_cast<std::size_t>(ids[0]), static_cast<std::size_t>(ids[1]),
                static_cast<std::size_t>(ids[2])});
    };
    if (trianglesOnly) {
        polygons.reserve(static_cast<std::size_t>(polys->GetNumberOfCells()));
        // Through an iterator of its own: operands sharing cell arrays may
        // be read side by side.
        polydata_cells::forEachPolygon(polyData, addTriangle);
    } else {
        polygons.reserve(static_cast<std::size_t>(tri->GetNumberOfCells()));
        pipeline::builder_detail::forEachCell(tri, addTriangle);
    }

    stopIfCancelled(cancel);
    if (!isCleanClosedOrientedSoup(points, polygons)) {
        PMP::repair_polygon_soup(points, polygons);
        stopIfCancelled(cancel);
        // False: points had to be duplicated, the soup is not an orientable manifold.
        if (!PMP::orient_polygon_soup(points, polygons))
            return false;
    }
    stopIfCancelled(cancel);
    PMP::polygon_soup_to_polygon_mesh(points, polygons, mesh);
    if (mesh.is_empty() || !CGAL::is_triangle_mesh(mesh))
        return false;
    stopIfCancelled(cancel);
    removeDegenerateFaces(mesh);
    mesh.collect_garbage();
    if (mesh.is_empty() || !CGAL::is_closed(mesh))
        return false;
    stopIfCancelled(cancel);
    PMP::orient_to_bound_a_volume(mesh);
    return true;
}

/// The corefinement's progress hooks, which it calls inside its long loops
/// (filtering the face boxes, cutting edges by faces, retriangulating the
/// cut faces), turned into a stop when the cancel flag is set.
struct CancelVisitor : PMP::Corefinement::Default_visitor<SurfaceMesh> {
    const std::atomic<bool>* cancel = nullptr;

    void stopWhenCancelled() const { stopIfCancelled(cancel); }
    void progress_filtering_intersections(double) const { stopWhenCancelled(); }
    void edge_face_intersections_step() const { stopWhenCancelled(); }
    void intersection_of_coplanar_faces_step() const { stopWhenCancelled(); }
    void triangulating_faces_step() const { stopWhenCancelled(); }
    void start_building_output() const { stopWhenCancelled(); }
};

/// first := first ∪ second (operation 0) or first − second (operation 1).
/// False when the corefinement fails or throws (self-intersections among
/// others) or when the result is empty or open. Throws CompositionCancelled
/// when `cancel` is set during the corefinement (`first` is then left half
/// made).
bool booleanInPlace(SurfaceMesh& first, SurfaceMesh& second, int operation, const std::atomic<bool>* cancel)
{
    try {
        CancelVisitor visitor;
        visitor.cancel = cancel;
        const auto checked = PMP::parameters::throw_on_self_intersection(true);
        const auto watched = PMP::parameters::throw_on_self_intersection(true).visitor(visitor);
        const bool ok = operation == 0
            ? PMP::corefine_and_compute_union(first, second, first, watched, checked)
            : PMP::corefine_and_compute_difference(first, second, first, watched, checked);
        if (!ok)
            return false;
    } catch (const std::exception&) {
        return false;
    }
    if (first.is_empty() || first.number_of_faces() == 0)
        return false;
    return CGAL::is_closed(first);
}

/// Edges shorter than this (mm) are collapsed after a union: single-precision
/// STL keeps about 1e-5 mm of a helmet's coordinates, so shorter edges would
/// weld their ends in the file and fold the faces around them.
constexpr double kShortestUnionEdgeMm = 1e-4;
/// A face with an angle above this (179.9°, as a cosine) is a cap: its height
/// is below a thousandth of its longest edge.
constexpr double kCapCosine = -0.99999847691;
/// A face whose longest edge is this many times its shortest is a needle.
constexpr double kNeedleRatio = 1e4;

/// Collapses the edges shorter than kShortestUnionEdgeMm whose collapse keeps
/// the surface a manifold (the link condition); the others are left to the
/// checks after it. Passes over the edges in their order until one collapses
/// nothing. A collapse joins the edge's ends at the lesser of the two and
/// moves the ends of the removed vertex's edges onto the vertex it keeps:
/// within a pass, only the edges short at its start (found in parallel) and
/// the edges around a kept vertex can be short when the pass reaches them, so
/// only those are visited, in the same order.
void collapseShortEdges(SurfaceMesh& mesh)
{
    const double shortest2 = kShortestUnionEdgeMm * kShortestUnionEdgeMm;
    const auto isShort = [&mesh, shortest2](SurfaceMesh::Edge_index e) {
        const auto h = mesh.halfedge(e);
        return !(CGAL::squared_distance(mesh.point(mesh.source(h)), mesh.point(mesh.target(h))) >= shortest2);
    };
    using EdgeIndices = std::vector<SurfaceMesh::size_type>;
    for (bool collapsed = true; collapsed;) {
        collapsed = false;
        const EdgeIndices shortAtStart = tbb::parallel_reduce(
            tbb::blocked_range<SurfaceMesh::size_type>(0, mesh.num_edges(), 1 << 14), EdgeIndices {},
            [&](const tbb::blocked_range<SurfaceMesh::size_type>& r, EdgeIndices part) {
                for (SurfaceMesh::size_type i = r.begin(); i != r.end(); ++i)
                    if (!mesh.is_removed(SurfaceMesh::Edge_index(i)) && isShort(SurfaceMesh::Edge_index(i)))
                        part.push_back(i);
                return part;
            },
            [](EdgeIndices a, const EdgeIndices& b) {
                a.insert(a.end(), b.begin(), b.end());
                return a;
            });
        std::priority_queue<SurfaceMesh::size_type, EdgeIndices, std::greater<>> pending(
            std::greater<> {}, shortAtStart);
        while (!pending.empty()) {
            const SurfaceMesh::size_type at = pending.top();
            pending.pop();
            while (!pending.empty() && pending.top() == at)
                pending.pop();
            const SurfaceMesh::Edge_index e(at);
            if (mesh.is_removed(e) || !isShort(e) || !CGAL::Euler::does_satisfy_link_condition(e, mesh))
                continue;
            // The joined point is the lesser end (by x, then y, then z), not
            // the end the edge's halfedge happens to point to: the union
            // comes out the same whatever order its faces were built in.
            const auto h = mesh.halfedge(e);
            const Point joinedAt = std::min(mesh.point(mesh.source(h)), mesh.point(mesh.target(h)));
            const auto kept = CGAL::Euler::collapse_edge(e, mesh);
            mesh.point(kept) = joinedAt;
            collapsed = true;
            for (const auto h : CGAL::halfedges_around_target(kept, mesh))
                if (mesh.edge(h).idx() > at)
                    pending.push(mesh.edge(h).idx());
        }
        mesh.collect_garbage();
    }
}

/// Removes the cap whose largest angle lies opposite `h` (a → b, apex v):
/// the base a b is split at v's foot w, the two faces on either side are
/// split at w, and w is merged into v. The neighbour across the base then
/// runs through v, which lay within a hair of it. Does nothing on a border
/// or where the merge would pinch the surface.
void foldCapApexOntoItsBase(SurfaceMesh& mesh, SurfaceMesh::Halfedge_index h)
{
    const auto across = mesh.opposite(h);
    if (mesh.is_border(h) || mesh.is_border(across))
        return;
    const Point a = mesh.point(mesh.source(h));
    const Point b = mesh.point(mesh.target(h));
    const auto apexIn = mesh.next(h); // b → v
    const auto v = mesh.target(apexIn);
    const Point apex = mesh.point(v);
    const Kernel::Vector_3 ab = b - a;
    const double length2 = ab.squared_length();
    if (!(length2 > 0.0))
        return;
    const double t = std::clamp(((apex - a) * ab) / length2, 0.0, 1.0);
    const auto toW = CGAL::Euler::split_edge(h, mesh); // a → w, then h: w → b
    const auto w = mesh.target(toW);
    mesh.point(w) = a + t * ab;
    CGAL::Euler::split_face(toW, apexIn, mesh);
    const auto fromWAcross = mesh.opposite(toW); // w → a, in the face across
    CGAL::Euler::split_face(across, mesh.next(fromWAcross), mesh);
    const auto [wv, found] = CGAL::halfedge(w, v, mesh);
    if (!found || !CGAL::Euler::does_satisfy_link_condition(mesh.edge(wv), mesh))
        return;
    const auto kept = CGAL::Euler::collapse_edge(mesh.edge(wv), mesh);
    mesh.point(kept) = apex;
}

/// For every face of `mesh` (no removed elements), in parallel: what `test`
/// gives for it; null ones left out, the others in the order of the faces.
template <typename Result, typename Test>
std::vector<Result> facesWhere(const SurfaceMesh& mesh, Result none, Test&& test)
{
    std::vector<Result> found(mesh.number_of_faces(), none);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, found.size(), 1 << 13),
        [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t i = r.begin(); i != r.end(); ++i)
                found[i] = test(SurfaceMesh::Face_index(static_cast<SurfaceMesh::size_type>(i)));
        });
    std::erase(found, none);
    return found;
}

/// The caps of `mesh` (no removed elements), each as the halfedge opposite
/// its largest angle, in the order of the faces.
std::vector<SurfaceMesh::Halfedge_index> capsOf(const SurfaceMesh& mesh)
{
    return facesWhere(mesh, SurfaceMesh::null_halfedge(),
        [&mesh](SurfaceMesh::Face_index f) { return PMP::is_cap_triangle_face(f, mesh, kCapCosine); });
}

/// remove_almost_degenerate_faces over the whole of `mesh` (no removed
/// elements). Only needles and caps start its work, and after them it looks
/// at the faces its changes touch: the faces that are neither are left out of
/// its range, found in parallel, and the mesh comes out as from the call over
/// all faces. False, with the mesh as it was, when no face is a needle or a
/// cap.
bool removeAlmostDegenerateFaces(SurfaceMesh& mesh)
{
    const std::vector<SurfaceMesh::Face_index> badlyShaped
        = facesWhere(mesh, SurfaceMesh::null_face(), [&mesh](SurfaceMesh::Face_index f) {
              return PMP::is_needle_triangle_face(f, mesh, kNeedleRatio) != SurfaceMesh::null_halfedge()
                      || PMP::is_cap_triangle_face(f, mesh, kCapCosine) != SurfaceMesh::null_halfedge()
                  ? f
                  : SurfaceMesh::null_face();
          });
    if (badlyShaped.empty())
        return false;
    PMP::experimental::remove_almost_degenerate_faces(
        badlyShaped, mesh, kCapCosine, kNeedleRatio, kShortestUnionEdgeMm);
    return true;
}

/// Corefinement with inexact constructions rounds every intersection point to
/// doubles: where the surfaces of the parts meet at a grazing angle the new
/// faces can be flat (three corners on a line), needles or caps, and ends a
/// few ulps apart. Those are removed here, so that the union is a clean solid
/// also once its coordinates are stored in single precision. False when the
/// surface is no longer closed afterwards. Stops between its steps when
/// `cancel` is set (see stopIfCancelled).
bool tidyUnion(SurfaceMesh& mesh, const std::atomic<bool>* cancel)
{
    // A removal can leave a new sliver beside the old one: a few rounds, until
    // no cap is left.
    for (int round = 0; round < 4; ++round) {
        stopIfCancelled(cancel);
        collapseShortEdges(mesh);
        stopIfCancelled(cancel);
        removeDegenerateFaces(mesh);
        mesh.collect_garbage();
        const bool badlyShaped = removeAlmostDegenerateFaces(mesh);
        mesh.collect_garbage();
        stopIfCancelled(cancel);
        // Caps are badly shaped: where none was, none is left to look for.
        const std::vector<SurfaceMesh::Halfedge_index> caps
            = badlyShaped ? capsOf(mesh) : std::vector<SurfaceMesh::Halfedge_index> {};
        for (const auto h : caps)
            if (!mesh.is_removed(h) && !mesh.is_border(h)
                && PMP::is_cap_triangle_face(mesh.face(h), mesh, kCapCosine) == h)
                foldCapApexOntoItsBase(mesh, h);
        mesh.collect_garbage();
        removeDegenerateFaces(mesh);
        mesh.collect_garbage();
        if (caps.empty())
            break;
    }
    return !mesh.is_empty() && CGAL::is_closed(mesh);
}

/// `mesh` as poly data of double points and triangles, each point at its
/// vertex's index and each triangle at its face's, its corners from the
/// face's halfedge on; filled in parallel.
vtkSmartPointer<vtkPolyData> toPolyData(SurfaceMesh& mesh)
{
    mesh.collect_garbage();
    const auto vertexCount = static_cast<vtkIdType>(mesh.number_of_vertices());
    const auto faceCount = static_cast<vtkIdType>(mesh.number_of_faces());
    auto coordinates = vtkSmartPointer<vtkDoubleArray>::New();
    coordinates->SetNumberOfComponents(3);
    coordinates->SetNumberOfTuples(vertexCount);
    auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
    offsets->SetNumberOfValues(faceCount + 1);
    auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
    connectivity->SetNumberOfValues(3 * faceCount);
    double* xyz = coordinates->GetPointer(0);
    vtkIdType* starts = offsets->GetPointer(0);
    vtkIdType* corners = connectivity->GetPointer(0);
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, vertexCount, 1 << 14),
        [&](const tbb::blocked_range<vtkIdType>& r) {
            for (vtkIdType i = r.begin(); i != r.end(); ++i) {
                const Point& p = mesh.point(SurfaceMesh::Vertex_index(static_cast<SurfaceMesh::size_type>(i)));
                xyz[3 * i] = p.x();
                xyz[3 * i + 1] = p.y();
                xyz[3 * i + 2] = p.z();
            }
        });
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, faceCount, 1 << 14),
        [&](const tbb::blocked_range<vtkIdType>& r) {
            for (vtkIdType i = r.begin(); i != r.end(); ++i) {
                starts[i] = 3 * i;
                auto h = mesh.halfedge(SurfaceMesh::Face_index(static_cast<SurfaceMesh::size_type>(i)));
                for (vtkIdType k = 0; k < 3; ++k, h = mesh.next(h))
                    corners[3 * i + k] = static_cast<vtkIdType>(mesh.target(h).idx());
            }
        });
    starts[faceCount] = 3 * faceCount;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetData(coordinates);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->SetData(offsets, connectivity);
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(points);
    out->SetPolys(polys);
    return out;
}

bool overlaps(const CGAL::Bbox_3& a, const CGAL::Bbox_3& b)
{
    for (int d = 0; d < 3; ++d)
        if (a.max(d) < b.min(d) || b.max(d) < a.min(d))
            return false;
    return true;
}

/// The box that a union of `addition` into `mesh` can touch: the
/// addition's box and the boxes of every face of `mesh` that meets it.
CGAL::Bbox_3 reachOf(const SurfaceMesh& mesh, const SurfaceMesh& addition)
{
    const CGAL::Bbox_3 own = PMP::bbox(addition);
    const auto faceReach = [&mesh, &own](SurfaceMesh::Face_index f, CGAL::Bbox_3& reach) {
        const auto h = mesh.halfedge(f);
        const CGAL::Bbox_3 box = mesh.point(mesh.source(h)).bbox() + mesh.point(mesh.target(h)).bbox()
            + mesh.point(mesh.target(mesh.next(h))).bbox();
        if (overlaps(box, own))
            reach += box;
    };
    CGAL::Bbox_3 reach = own;
    if (mesh.has_garbage()) {
        for (const auto f : mesh.faces())
            faceReach(f, reach);
        return reach;
    }
    // Box sums are minima and maxima: the same box in any order.
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, mesh.number_of_faces(), 1 << 14), reach,
        [&](const tbb::blocked_range<std::size_t>& r, CGAL::Bbox_3 part) {
            for (std::size_t i = r.begin(); i != r.end(); ++i)
                faceReach(SurfaceMesh::Face_index(static_cast<SurfaceMesh::size_type>(i)), part);
            return part;
        },
        [](const CGAL::Bbox_3& a, const CGAL::Bbox_3& b) { return a + b; });
}

/// Results with fewer faces than this are united whole: the near union only
/// pays where the corefinement's box filtering over the whole result takes
/// seconds (it scans every face that overlaps an addition's edges along x).
constexpr std::size_t kNearUnionMinFaces = 200000;
/// Millimetres by which the addition's box grows to pick the faces of the
/// result that take part: the seam with the untouched faces stays this far
/// from every face of the addition.
constexpr double kNearUnionMarginMm = 2.0;

using Vertex = SurfaceMesh::Vertex_index;
using Face = SurfaceMesh::Face_index;
using EdgeFlags = SurfaceMesh::Property_map<SurfaceMesh::Edge_index, bool>;

CGAL::Bbox_3 faceBox(const SurfaceMesh& mesh, Face f)
{
    const auto h = mesh.halfedge(f);
    return mesh.point(mesh.source(h)).bbox() + mesh.point(mesh.target(h)).bbox()
        + mesh.point(mesh.target(mesh.next(h))).bbox();
}

/// Whether the segment p q crosses triangle a b c through its inside
/// (exact predicates): 1 when it does, 0 when it misses, -1 when it touches
/// an edge, a corner or the triangle's plane at an end, where parity would
/// not tell.
int segmentCrossing(const Point& p, const Point& q, const Point& a, const Point& b, const Point& c)
{
    const auto sp = CGAL::orientation(a, b, c, p);
    const auto sq = CGAL::orientation(a, b, c, q);
    if (sp != CGAL::COPLANAR && sp == sq)
        return 0;
    const auto s1 = CGAL::orientation(p, q, a, b);
    const auto s2 = CGAL::orientation(p, q, b, c);
    const auto s3 = CGAL::orientation(p, q, c, a);
    const bool positive = s1 == CGAL::POSITIVE || s2 == CGAL::POSITIVE || s3 == CGAL::POSITIVE;
    const bool negative = s1 == CGAL::NEGATIVE || s2 == CGAL::NEGATIVE || s3 == CGAL::NEGATIVE;
    if (positive && negative)
        return 0; // the line passes beside the triangle
    if (sp == CGAL::COPLANAR || sq == CGAL::COPLANAR || s1 == CGAL::COPLANAR || s2 == CGAL::COPLANAR
        || s3 == CGAL::COPLANAR)
        return -1;
    return 1;
}

/// Side of the closed surface `mesh` (no removed elements) that `p` lies on,
/// by the parity of crossings along a segment from p out of the mesh's box,
/// counted over every face in parallel with exact predicates. A segment that
/// grazes an edge or a corner is replaced by one in another direction;
/// ON_BOUNDARY when p lies on the surface or every direction grazes.
/// Throws CompositionCancelled when `cancel` is set.
CGAL::Bounded_side sideOfClosedSurface(
    const SurfaceMesh& mesh, const Point& p, const CGAL::Bbox_3& box, const std::atomic<bool>* cancel)
{
    const double reach = 2.0
        * (std::abs(box.xmax() - box.xmin()) + std::abs(box.ymax() - box.ymin())
            + std::abs(box.zmax() - box.zmin()) + std::abs(p.x()) + std::abs(p.y()) + std::abs(p.z()) + 1.0);
    // Nearly along an axis, so that the segment's box stays thin and most
    // faces are passed over by their boxes.
    constexpr double kTilt[2] = {1.1920929e-3, 7.3145e-4};
    const std::size_t faces = mesh.number_of_faces();
    for (int axis = 0; axis < 6; ++axis) {
        double d[3] = {0.0, 0.0, 0.0};
        d[axis % 3] = axis < 3 ? -1.0 : 1.0;
        d[(axis + 1) % 3] = kTilt[0];
        d[(axis + 2) % 3] = kTilt[1];
        const Point q(p.x() + reach * d[0], p.y() + reach * d[1], p.z() + reach * d[2]);
        const CGAL::Bbox_3 segment = p.bbox() + q.bbox();
        std::atomic<long long> crossings {0};
        std::atomic<bool> grazed {false};
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, faces, 1 << 14),
            [&](const tbb::blocked_range<std::size_t>& r) {
                if (grazed.load(std::memory_order_relaxed)
                    || (cancel != nullptr && cancel->load(std::memory_order_relaxed)))
                    return;
                long long local = 0;
                for (std::size_t i = r.begin(); i != r.end(); ++i) {
                    const Face f(static_cast<SurfaceMesh::size_type>(i));
                    if (!overlaps(faceBox(mesh, f), segment))
                        continue;
                    const auto h = mesh.halfedge(f);
                    const int hit = segmentCrossing(p, q, mesh.point(mesh.source(h)),
                        mesh.point(mesh.target(h)), mesh.point(mesh.target(mesh.next(h))));
                    if (hit < 0) {
                        grazed.store(true, std::memory_order_relaxed);
                        return;
                    }
                    local += hit;
                }
                crossings += local;
            });
        stopIfCancelled(cancel);
        if (!grazed.load())
            return crossings.load() % 2 == 1 ? CGAL::ON_BOUNDED_SIDE : CGAL::ON_UNBOUNDED_SIDE;
    }
    return CGAL::ON_BOUNDARY;
}

/// Whether a union keeps face `f` of `mesh`, by the side `sideOf` gives for
/// its centroid: 1 outside the other surface, 0 inside, -1 on it.
template <typename SideOf>
int keptBySide(const SurfaceMesh& mesh, Face f, SideOf&& sideOf)
{
    const auto h = mesh.halfedge(f);
    const CGAL::Bounded_side side = sideOf(CGAL::centroid(
        mesh.point(mesh.source(h)), mesh.point(mesh.target(h)), mesh.point(mesh.target(mesh.next(h)))));
    return side == CGAL::ON_BOUNDARY ? -1 : side == CGAL::ON_UNBOUNDED_SIDE ? 1 : 0;
}

/// Per connected part of `mesh` between the edges in `cut`: whether to keep
/// it, by the side `sideOf` gives for the centroid of its largest face
/// (parts outside are kept). False when a part lies on the other surface.
template <typename SideOf>
bool keptParts(SurfaceMesh& mesh, EdgeFlags cut, std::vector<char>& keepFace, SideOf&& sideOf)
{
    auto part = mesh.add_property_map<Face, std::size_t>("f:near_part", 0).first;
    const std::size_t parts
        = PMP::connected_components(mesh, part, PMP::parameters::edge_is_constrained_map(cut));
    std::vector<double> largest(parts, -1.0);
    std::vector<Face> sample(parts);
    for (const Face f : mesh.faces()) {
        const auto h = mesh.halfedge(f);
        const double area2 = CGAL::squared_area(
            mesh.point(mesh.source(h)), mesh.point(mesh.target(h)), mesh.point(mesh.target(mesh.next(h))));
        if (area2 > largest[part[f]]) {
            largest[part[f]] = area2;
            sample[part[f]] = f;
        }
    }
    std::vector<char> keepPart(parts, 0);
    for (std::size_t k = 0; k < parts; ++k) {
        const int keep = keptBySide(mesh, sample[k], sideOf);
        if (keep < 0)
            return false;
        keepPart[k] = static_cast<char>(keep);
    }
    keepFace.assign(mesh.number_of_faces(), 0);
    for (const Face f : mesh.faces())
        keepFace[f.idx()] = keepPart[part[f]];
    return true;
}

/// Adds to the faces marked in `isNear` every face around a point where the
/// marked faces meet in more than one fan, until no such point is left, so
/// that the marked faces form a polygon mesh (no pinched point on its
/// border). On a scan's irregular triangles a sliver reaching into the box
/// of an addition pinches the border of the box's faces; the faces added lie
/// farther from the addition still. `result` is closed.
void closePinchedPoints(const SurfaceMesh& result, std::vector<char>& isNear)
{
    std::vector<Vertex> pending;
    for (std::size_t i = 0; i < isNear.size(); ++i)
        if (isNear[i] != 0)
            for (const Vertex v :
                CGAL::vertices_around_face(result.halfedge(Face(static_cast<SurfaceMesh::size_type>(i))), result))
                pending.push_back(v);
    while (!pending.empty()) {
        std::sort(pending.begin(), pending.end());
        pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
        std::vector<Vertex> next;
        for (const Vertex v : pending) {
            const auto marked = [&](SurfaceMesh::Halfedge_index h) {
                return !result.is_border(h) && isNear[result.face(h).idx()] != 0;
            };
            // Runs of marked faces around v: a face marked after one that is not.
            int runs = 0;
            for (const auto h : CGAL::halfedges_around_target(v, result))
                runs += marked(h) && !marked(result.opposite(h)) ? 1 : 0;
            if (runs < 2)
                continue;
            for (const auto f : CGAL::faces_around_target(result.halfedge(v), result)) {
                if (f == SurfaceMesh::null_face() || isNear[f.idx()] != 0)
                    continue;
                isNear[f.idx()] = 1;
                for (const Vertex w : CGAL::vertices_around_face(result.halfedge(f), result))
                    next.push_back(w);
            }
        }
        pending.swap(next);
    }
}

/// The faces of `mesh` marked in `marked`, `count` of them, as their own
/// open mesh, with the vertex of `mesh` each of its vertices came from; false
/// when they do not form a polygon mesh.
bool markedPart(const SurfaceMesh& mesh, const std::vector<char>& marked, std::size_t count, SurfaceMesh& part,
    std::vector<Vertex>& origin)
{
    std::vector<std::size_t> index(mesh.number_of_vertices(), SIZE_MAX);
    std::vector<Point> points;
    Triangles polygons;
    polygons.reserve(count);
    for (std::size_t i = 0; i < marked.size(); ++i) {
        if (marked[i] == 0)
            continue;
        std::array<std::size_t, 3> corners {};
        int k = 0;
        for (const Vertex v :
            CGAL::vertices_around_face(mesh.halfedge(Face(static_cast<SurfaceMesh::size_type>(i))), mesh)) {
            if (index[v.idx()] == SIZE_MAX) {
                index[v.idx()] = points.size();
                points.push_back(mesh.point(v));
                origin.push_back(v);
            }
            corners[static_cast<std::size_t>(k++)] = index[v.idx()];
        }
        polygons.push_back(corners);
    }
    if (!PMP::is_polygon_soup_a_polygon_mesh(polygons))
        return false;
    PMP::polygon_soup_to_polygon_mesh(points, polygons, part);
    // The soup's points become the mesh's vertices in their order.
    for (const Vertex v : part.vertices())
        if (v.idx() >= origin.size() || part.point(v) != points[v.idx()])
            return false;
    return part.number_of_faces() == count;
}

/// The faces of `result` near `addition`, as their own open mesh, with the
/// vertex of `result` each of its vertices came from; false when there are
/// none, more than half of all, or they do not form a polygon mesh.
bool nearPart(const SurfaceMesh& result, const SurfaceMesh& addition, std::vector<char>& isNear,
    SurfaceMesh& near, std::vector<Vertex>& origin)
{
    const CGAL::Bbox_3 own = PMP::bbox(addition);
    const CGAL::Bbox_3 reach(own.xmin() - kNearUnionMarginMm, own.ymin() - kNearUnionMarginMm,
        own.zmin() - kNearUnionMarginMm, own.xmax() + kNearUnionMarginMm, own.ymax() + kNearUnionMarginMm,
        own.zmax() + kNearUnionMarginMm);
    const std::size_t faces = result.number_of_faces();
    isNear.assign(faces, 0);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, faces, 1 << 14), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t i = r.begin(); i != r.end(); ++i)
                isNear[i]
                    = overlaps(faceBox(result, Face(static_cast<SurfaceMesh::size_type>(i))), reach) ? 1 : 0;
        });
    // Closing pinched points only adds faces: where more than half are near
    // by their boxes already, the shortcut cannot apply.
    if (2 * static_cast<std::size_t>(std::count(isNear.begin(), isNear.end(), 1)) > faces)
        return false;
    closePinchedPoints(result, isNear);
    const auto count = static_cast<std::size_t>(std::count(isNear.begin(), isNear.end(), 1));
    if (count == 0 || 2 * count > faces)
        return false;
    return markedPart(result, isNear, count, near, origin);
}

/// result := result ∪ addition by corefining only the faces of `result`
/// near the addition (see nearPart) and joining the kept faces back in
/// place of them. The faces left out stay as they are, and so does the seam:
/// it lies a margin away from the addition, where nothing is cut. Parts of
/// the near faces are kept where they lie outside the addition, parts of the
/// addition where they lie outside `result` (exact ray parity over all of
/// it). False, with both meshes as they were, where that shortcut does not
/// apply or cannot decide (coplanar touching among others): the caller
/// then unites whole. Throws CompositionCancelled when `cancel` is set.
bool uniteNear(SurfaceMesh& result, const SurfaceMesh& addition, const std::atomic<bool>* cancel)
{
    if (result.number_of_faces() < kNearUnionMinFaces)
        return false;
    if (result.has_garbage())
        result.collect_garbage();
    std::vector<char> isNear;
    SurfaceMesh near;
    std::vector<Vertex> origin;
    if (!nearPart(result, addition, isNear, near, origin)) {
        // No face near it: the addition lies wholly inside the result or
        // wholly outside (it cannot enclose a result whose faces all lie
        // beyond its box).
        if (std::find(isNear.begin(), isNear.end(), 1) != isNear.end() || addition.is_empty())
            return false;
        const CGAL::Bounded_side side
            = sideOfClosedSurface(result, addition.point(*addition.vertices().begin()), PMP::bbox(result), cancel);
        if (side == CGAL::ON_BOUNDARY)
            return false;
        if (side == CGAL::ON_UNBOUNDED_SIDE)
            result.join(addition);
        return true;
    }
    const std::size_t nearOriginal = near.number_of_vertices();
    std::vector<char> onSeam(nearOriginal, 0);
    for (const auto h : near.halfedges())
        if (near.is_border(h))
            onSeam[near.target(h).idx()] = 1;
    stopIfCancelled(cancel);

    SurfaceMesh other = addition;
    EdgeFlags nearCut = near.add_property_map<SurfaceMesh::Edge_index, bool>("e:near_cut", false).first;
    EdgeFlags otherCut = other.add_property_map<SurfaceMesh::Edge_index, bool>("e:near_cut", false).first;
    try {
        CancelVisitor visitor;
        visitor.cancel = cancel;
        PMP::corefine(near, other,
            PMP::parameters::edge_is_constrained_map(nearCut).throw_on_self_intersection(true).visitor(
                visitor),
            PMP::parameters::edge_is_constrained_map(otherCut));
    } catch (const std::exception&) {
        return false;
    }
    stopIfCancelled(cancel);
    if (near.has_garbage() || other.has_garbage())
        return false;
    std::vector<char> keepNear, keepOther;
    CGAL::Side_of_triangle_mesh<SurfaceMesh, Kernel> insideOther(other);
    if (!keptParts(near, nearCut, keepNear, [&](const Point& p) { return insideOther(p); }))
        return false;
    const CGAL::Bbox_3 resultBox = PMP::bbox(result);
    if (!keptParts(other, otherCut, keepOther,
            [&](const Point& p) { return sideOfClosedSurface(result, p, resultBox, cancel); }))
        return false;
    stopIfCancelled(cancel);

    SurfaceMesh joined = result;
    for (std::size_t i = 0; i < isNear.size(); ++i)
        if (isNear[i] != 0)
            CGAL::Euler::remove_face(joined.halfedge(Face(static_cast<SurfaceMesh::size_type>(i))), joined);
    // Seam vertices keep their place in `result`; every other vertex of the
    // near part, and of the addition, is added anew. Both sides of a cut
    // carry the same rounded intersection points: they meet by position.
    std::vector<Vertex> nearTo(near.number_of_vertices());
    std::map<std::array<double, 3>, Vertex> onCut;
    for (const Vertex v : near.vertices()) {
        nearTo[v.idx()] = v.idx() < nearOriginal && onSeam[v.idx()] != 0 ? origin[v.idx()]
                                                                         : joined.add_vertex(near.point(v));
    }
    for (const auto e : near.edges())
        if (nearCut[e])
            for (const Vertex v : {near.vertex(e, 0), near.vertex(e, 1)})
                onCut[{near.point(v).x(), near.point(v).y(), near.point(v).z()}] = nearTo[v.idx()];
    std::vector<Vertex> otherTo(other.number_of_vertices(), SurfaceMesh::null_vertex());
    for (const auto e : other.edges())
        if (otherCut[e])
            for (const Vertex v : {other.vertex(e, 0), other.vertex(e, 1)}) {
                const Point& p = other.point(v);
                const auto found = onCut.find({p.x(), p.y(), p.z()});
                if (found == onCut.end())
                    return false;
                otherTo[v.idx()] = found->second;
            }
    for (const Vertex v : other.vertices())
        if (otherTo[v.idx()] == SurfaceMesh::null_vertex())
            otherTo[v.idx()] = joined.add_vertex(other.point(v));
    const auto addKept
        = [&joined](const SurfaceMesh& from, const std::vector<char>& keep, const std::vector<Vertex>& to) {
              for (const Face f : from.faces()) {
                  if (keep[f.idx()] == 0)
                      continue;
                  std::array<Vertex, 3> corners {};
                  int k = 0;
                  for (const Vertex v : CGAL::vertices_around_face(from.halfedge(f), from))
                      corners[static_cast<std::size_t>(k++)] = to[v.idx()];
                  if (CGAL::Euler::add_face(corners, joined) == SurfaceMesh::null_face())
                      return false;
              }
              return true;
          };
    if (!addKept(near, keepNear, nearTo) || !addKept(other, keepOther, otherTo))
        return false;
    joined.collect_garbage();
    if (joined.is_empty() || !CGAL::is_closed(joined))
        return false;
    result = std::move(joined);
    return true;
}

/// A CoverGrid has about this many cells per face of both meshes, at most
/// kCoverGridMaxCells in all and kCoverGridMaxPerAxis along an axis; the
/// faces of one mesh may cover kCoverGridMaxCellsPerFace cells a face.
constexpr double kCoverGridCellsPerFace = 4.0;
constexpr double kCoverGridMaxCells = 1 << 24;
constexpr int kCoverGridMaxPerAxis = 2048;
constexpr int kCoverGridMaxCellsPerFace = 64;

/// A grid of cells over the part two meshes' boxes share, telling for each
/// cell whether a face box of either mesh covers it. Two faces whose boxes
/// meet cover a common cell (the cell of a point both boxes hold: a cell
/// index is a monotone function of the coordinate), so a face covering no
/// cell the other mesh covers meets none of its faces.
class CoverGrid {
public:
    CoverGrid(const CGAL::Bbox_3& box, std::size_t faces)
        : box_(box)
    {
        double largest = 0.0;
        for (int d = 0; d < 3; ++d)
            largest = std::max(largest, box.max(d) - box.min(d));
        double volume = 1.0;
        for (int d = 0; d < 3; ++d)
            volume *= std::max(box.max(d) - box.min(d), largest / kCoverGridMaxPerAxis);
        const double cells
            = std::clamp(kCoverGridCellsPerFace * static_cast<double>(faces), 1.0, kCoverGridMaxCells);
        step_ = std::cbrt(volume / cells);
        std::size_t total = 1;
        for (int d = 0; d < 3; ++d) {
            cells_[d] = step_ > 0.0 ? std::clamp(static_cast<int>((box.max(d) - box.min(d)) / step_) + 1, 1,
                                          kCoverGridMaxPerAxis)
                                    : 1;
            total *= static_cast<std::size_t>(cells_[d]);
        }
        covered_[0].assign(total, 0);
        covered_[1].assign(total, 0);
    }

    /// Marks the cells covered by the faces of `mesh` (no removed elements),
    /// as mesh `which` (0 or 1), in parallel. False, with the marks
    /// unfinished, when its faces together cover more than
    /// kCoverGridMaxCellsPerFace cells a face: faces much larger than the
    /// cells (a coarse solid beside a fine one), for which the grid does
    /// not pay.
    bool cover(const SurfaceMesh& mesh, int which)
    {
        std::vector<std::uint8_t>& covered = covered_[which];
        const auto budget = static_cast<std::int64_t>(kCoverGridMaxCellsPerFace)
            * static_cast<std::int64_t>(std::max<std::size_t>(mesh.number_of_faces(), 1));
        std::atomic<std::int64_t> spent {0};
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, mesh.number_of_faces(), 1 << 13),
            [&](const tbb::blocked_range<std::size_t>& r) {
                std::int64_t cells = 0;
                for (std::size_t i = r.begin(); i != r.end(); ++i) {
                    if (spent.load(std::memory_order_relaxed) > budget)
                        return;
                    forCells(faceBox(mesh, Face(static_cast<SurfaceMesh::size_type>(i))), [&](std::size_t c) {
                        std::atomic_ref<std::uint8_t> cell(covered[c]);
                        if (cell.load(std::memory_order_relaxed) == 0)
                            cell.store(1, std::memory_order_relaxed);
                        return (++cells & 0xffff) == 0 && spent.load(std::memory_order_relaxed) > budget;
                    });
                }
                spent += cells;
            });
        return spent.load() <= budget;
    }

    /// For every face of `mesh` (no removed elements): 1 when its box covers
    /// a cell that mesh `other` covers, in parallel.
    std::vector<char> facesMeeting(const SurfaceMesh& mesh, int other) const
    {
        const std::vector<std::uint8_t>& covered = covered_[other];
        std::vector<char> meets(mesh.number_of_faces(), 0);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, meets.size(), 1 << 13),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i != r.end(); ++i)
                    meets[i] = forCells(faceBox(mesh, Face(static_cast<SurfaceMesh::size_type>(i))),
                                   [&](std::size_t c) { return covered[c] != 0; })
                        ? 1
                        : 0;
            });
        return meets;
    }

private:
    /// Calls `visit` with every cell `b` covers until it returns true;
    /// whether one did. A box beyond the grid covers nothing.
    template <typename Visit>
    bool forCells(const CGAL::Bbox_3& b, Visit&& visit) const
    {
        if (!overlaps(b, box_))
            return false;
        std::array<int, 3> lo {}, hi {};
        for (int d = 0; d < 3; ++d) {
            const auto cellOf = [&](double x) {
                const double t = step_ > 0.0 ? std::floor((x - box_.min(d)) / step_) : 0.0;
                return static_cast<int>(std::clamp(t, 0.0, static_cast<double>(cells_[d] - 1)));
            };
            lo[d] = cellOf(b.min(d));
            hi[d] = cellOf(b.max(d));
        }
        for (int z = lo[2]; z <= hi[2]; ++z)
            for (int y = lo[1]; y <= hi[1]; ++y)
                for (int x = lo[0]; x <= hi[0]; ++x)
                    if (visit((static_cast<std::size_t>(z) * static_cast<std::size_t>(cells_[1])
                                  + static_cast<std::size_t>(y))
                                * static_cast<std::size_t>(cells_[0])
                            + static_cast<std::size_t>(x)))
                        return true;
        return false;
    }

    CGAL::Bbox_3 box_;
    double step_ = 0.0;
    std::array<int, 3> cells_ {1, 1, 1};
    std::array<std::vector<std::uint8_t>, 2> covered_;
};

/// Disjoint sets of small integers, joined by union by size.
class DisjointSets {
public:
    std::size_t add()
    {
        parent_.push_back(parent_.size());
        size_.push_back(1);
        return parent_.size() - 1;
    }
    std::size_t find(std::size_t i)
    {
        while (parent_[i] != i)
            i = parent_[i] = parent_[parent_[i]];
        return i;
    }
    void join(std::size_t a, std::size_t b)
    {
        a = find(a);
        b = find(b);
        if (a == b)
            return;
        if (size_[a] < size_[b])
            std::swap(a, b);
        parent_[b] = a;
        size_[a] += size_[b];
    }

private:
    std::vector<std::size_t> parent_, size_;
};

/// One operand of a band union: the closed mesh, its faces that may meet the
/// other operand (the band), and the band as its own mesh, corefined.
struct BandOperand {
    const SurfaceMesh* mesh = nullptr;
    std::vector<char> inBand;
    SurfaceMesh band;
    std::vector<Vertex> origin; // the mesh's vertex each original band vertex came from
    std::size_t bandOriginal = 0; // band vertices before the corefinement
    std::vector<char> onSeam; // original band vertices on the band's border
    std::vector<char> keepMeshFace, keepBandFace;
};

/// Decides, for every face of `op`'s mesh outside the band and every face of
/// its corefined band, whether it lies outside the other operand: the mesh
/// with its band replaced by the corefined one falls into regions between
/// the cut edges (`cut`), and each region takes the side `sideOf` gives for
/// one of its faces, a face outside the band where it has one (such a face
/// lies away from the other operand), otherwise its largest. A region
/// reaches across the seam wherever a face outside the band has a corner on
/// the band's border, which the corefinement leaves as it was: the band's
/// faces around such a corner all lie in one part between the cuts. False
/// when a region lies on the other surface.
template <typename SideOf>
bool keptRegions(BandOperand& op, EdgeFlags cut, SideOf&& sideOf)
{
    const SurfaceMesh& mesh = *op.mesh;
    SurfaceMesh& band = op.band;
    auto part = band.add_property_map<Face, std::size_t>("f:band_part", 0).first;
    const std::size_t parts = PMP::connected_components(band, part, PMP::parameters::edge_is_constrained_map(cut));
    DisjointSets regions;
    for (std::size_t k = 0; k < parts; ++k)
        regions.add();
    // The part of the band around each mesh vertex on the seam.
    constexpr std::uint32_t none = 0xffffffffu;
    std::vector<std::uint32_t> seamPart(mesh.number_of_vertices(), none);
    for (std::size_t v = 0; v < op.bandOriginal; ++v) {
        if (op.onSeam[v] == 0)
            continue;
        for (const auto h : CGAL::halfedges_around_target(Vertex(static_cast<SurfaceMesh::size_type>(v)), band))
            if (!band.is_border(h)) {
                seamPart[op.origin[v].idx()] = static_cast<std::uint32_t>(part[band.face(h)]);
                break;
            }
    }
    // Faces outside the band, gathered into regions across shared edges.
    constexpr std::size_t unset = SIZE_MAX;
    std::vector<std::size_t> regionOf(mesh.number_of_faces(), unset);
    std::vector<Face> sample(parts, SurfaceMesh::null_face());
    std::vector<Face> pending;
    for (std::size_t i = 0; i < regionOf.size(); ++i) {
        if (op.inBand[i] != 0 || regionOf[i] != unset)
            continue;
        const std::size_t region = regions.add();
        sample.push_back(Face(static_cast<SurfaceMesh::size_type>(i)));
        regionOf[i] = region;
        pending.assign(1, Face(static_cast<SurfaceMesh::size_type>(i)));
        while (!pending.empty()) {
            const Face f = pending.back();
            pending.pop_back();
            for (const auto h : CGAL::halfedges_around_face(mesh.halfedge(f), mesh)) {
                if (seamPart[mesh.target(h).idx()] != none)
                    regions.join(region, seamPart[mesh.target(h).idx()]);
                const Face g = mesh.face(mesh.opposite(h));
                if (g != SurfaceMesh::null_face() && op.inBand[g.idx()] == 0 && regionOf[g.idx()] == unset) {
                    regionOf[g.idx()] = region;
                    pending.push_back(g);
                }
            }
        }
    }
    // A sample for each region: a face outside the band where there is one,
    // else the largest face of its parts.
    const std::size_t count = sample.size();
    std::vector<Face> regionSample(count, SurfaceMesh::null_face());
    std::vector<double> largest(count, -1.0);
    for (std::size_t k = parts; k < count; ++k) {
        const std::size_t r = regions.find(k);
        if (regionSample[r] == SurfaceMesh::null_face()) {
            regionSample[r] = sample[k];
            largest[r] = std::numeric_limits<double>::infinity();
        }
    }
    for (const Face f : band.faces()) {
        const std::size_t r = regions.find(part[f]);
        if (largest[r] == std::numeric_limits<double>::infinity())
            continue;
        const auto h = band.halfedge(f);
        const double area2 = CGAL::squared_area(
            band.point(band.source(h)), band.point(band.target(h)), band.point(band.target(band.next(h))));
        if (area2 > largest[r]) {
            largest[r] = area2;
            regionSample[r] = f;
        }
    }
    std::vector<char> keepRegion(count, 0);
    for (std::size_t r = 0; r < count; ++r) {
        if (regionSample[r] == SurfaceMesh::null_face())
            continue;
        const bool outsideBand = largest[r] == std::numeric_limits<double>::infinity();
        const int keep = keptBySide(outsideBand ? mesh : band, regionSample[r], sideOf);
        if (keep < 0)
            return false;
        keepRegion[r] = static_cast<char>(keep);
    }
    op.keepMeshFace.assign(mesh.number_of_faces(), 0);
    for (std::size_t i = 0; i < regionOf.size(); ++i)
        if (regionOf[i] != unset)
            op.keepMeshFace[i] = keepRegion[regions.find(regionOf[i])];
    op.keepBandFace.assign(band.number_of_faces(), 0);
    for (const Face f : band.faces())
        op.keepBandFace[f.idx()] = keepRegion[regions.find(part[f])];
    band.remove_property_map(part);
    return true;
}

enum class BandUnion { United, Declined, Refused };

/// result := result ∪ addition by corefining only the bands of both: the
/// faces of each whose boxes may meet a face box of the other (CoverGrid).
/// Every pair of faces that meet, and every face the corefinement's check
/// for crossing faces looks at, lies in the bands, so the bands are cut
/// exactly as the whole meshes would be, and their borders are not cut. The
/// parts of each operand outside the other are kept (exact ray parity over
/// the whole other operand, once per region between the cuts) and joined
/// along the cut by position, as in uniteNear. Refused where the whole
/// corefinement would refuse for crossing faces; declined, with both meshes
/// as they were, where the shortcut does not apply or cannot decide (no
/// faces meet, most faces are in the bands, a region on the other surface,
/// faces far larger than the grid's cells).
/// Throws CompositionCancelled when `cancel` is set.
BandUnion uniteBands(SurfaceMesh& result, const SurfaceMesh& addition, const std::atomic<bool>* cancel)
{
    if (result.number_of_faces() + addition.number_of_faces() < kNearUnionMinFaces || addition.has_garbage())
        return BandUnion::Declined;
    if (result.has_garbage())
        result.collect_garbage();
    const CGAL::Bbox_3 resultBox = PMP::bbox(result), additionBox = PMP::bbox(addition);
    if (!overlaps(resultBox, additionBox))
        return BandUnion::Declined;
    const CGAL::Bbox_3 common(std::max(resultBox.xmin(), additionBox.xmin()),
        std::max(resultBox.ymin(), additionBox.ymin()), std::max(resultBox.zmin(), additionBox.zmin()),
        std::min(resultBox.xmax(), additionBox.xmax()), std::min(resultBox.ymax(), additionBox.ymax()),
        std::min(resultBox.zmax(), additionBox.zmax()));
    BandOperand ops[2];
    ops[0].mesh = &result;
    ops[1].mesh = &addition;
    {
        CoverGrid grid(common, result.number_of_faces() + addition.number_of_faces());
        bool covered[2] = {false, false};
        tbb::parallel_invoke(
            [&] { covered[0] = grid.cover(result, 0); }, [&] { covered[1] = grid.cover(addition, 1); });
        if (!covered[0] || !covered[1])
            return BandUnion::Declined;
        tbb::parallel_invoke([&] { ops[0].inBand = grid.facesMeeting(result, 1); },
            [&] { ops[1].inBand = grid.facesMeeting(addition, 0); });
    }
    stopIfCancelled(cancel);
    std::size_t inBands = 0;
    bool extracted[2] = {false, false};
    tbb::parallel_for(0, 2, [&](int i) {
        BandOperand& op = ops[i];
        closePinchedPoints(*op.mesh, op.inBand);
        const auto count = static_cast<std::size_t>(std::count(op.inBand.begin(), op.inBand.end(), 1));
        extracted[i] = count > 0 && markedPart(*op.mesh, op.inBand, count, op.band, op.origin);
    });
    if (!extracted[0] || !extracted[1])
        return BandUnion::Declined;
    for (const BandOperand& op : ops)
        inBands += op.band.number_of_faces();
    if (2 * inBands > result.number_of_faces() + addition.number_of_faces())
        return BandUnion::Declined;
    for (BandOperand& op : ops) {
        op.bandOriginal = op.band.number_of_vertices();
        op.onSeam.assign(op.bandOriginal, 0);
        for (const auto h : op.band.halfedges())
            if (op.band.is_border(h))
                op.onSeam[op.band.target(h).idx()] = 1;
    }
    stopIfCancelled(cancel);

    EdgeFlags cuts[2] = {
        ops[0].band.add_property_map<SurfaceMesh::Edge_index, bool>("e:band_cut", false).first,
        ops[1].band.add_property_map<SurfaceMesh::Edge_index, bool>("e:band_cut", false).first,
    };
    try {
        CancelVisitor visitor;
        visitor.cancel = cancel;
        PMP::corefine(ops[0].band, ops[1].band,
            PMP::parameters::edge_is_constrained_map(cuts[0]).throw_on_self_intersection(true).visitor(visitor),
            PMP::parameters::edge_is_constrained_map(cuts[1]));
    } catch (const PMP::Corefinement::Self_intersection_exception&) {
        return BandUnion::Refused;
    } catch (const std::exception&) {
        return BandUnion::Declined;
    }
    stopIfCancelled(cancel);
    if (ops[0].band.has_garbage() || ops[1].band.has_garbage())
        return BandUnion::Declined;
    bool decided[2] = {false, false};
    tbb::parallel_invoke(
        [&] {
            decided[0] = keptRegions(ops[0], cuts[0],
                [&](const Point& p) { return sideOfClosedSurface(addition, p, additionBox, cancel); });
        },
        [&] {
            decided[1] = keptRegions(ops[1], cuts[1],
                [&](const Point& p) { return sideOfClosedSurface(result, p, resultBox, cancel); });
        });
    stopIfCancelled(cancel);
    if (!decided[0] || !decided[1])
        return BandUnion::Declined;

    // Both operands side by side, the faces of their bands and those inside
    // the other taken out, the kept faces of the corefined bands put in.
    const auto resultVertices = static_cast<SurfaceMesh::size_type>(result.number_of_vertices());
    const auto resultFaces = static_cast<SurfaceMesh::size_type>(result.number_of_faces());
    SurfaceMesh joined = result;
    joined.join(addition);
    for (int i = 0; i < 2; ++i) {
        const SurfaceMesh::size_type offset = i == 0 ? 0 : resultFaces;
        for (std::size_t f = 0; f < ops[i].keepMeshFace.size(); ++f)
            if (ops[i].keepMeshFace[f] == 0)
                CGAL::Euler::remove_face(
                    joined.halfedge(Face(offset + static_cast<SurfaceMesh::size_type>(f))), joined);
    }
    // The points on the cut are shared by both operands' kept faces: the
    // corefinement gives both sides the same rounded point, so they meet by
    // position. Points are added only for kept faces, so that no point is
    // left unused; a point of the addition's cut that no kept face of the
    // result has means the regions do not join up.
    std::map<std::array<double, 3>, Vertex> onCut;
    for (int i = 0; i < 2; ++i) {
        const BandOperand& op = ops[i];
        const SurfaceMesh& band = op.band;
        const SurfaceMesh::size_type offset = i == 0 ? 0 : resultVertices;
        std::vector<char> onTheCut(band.number_of_vertices(), 0);
        for (const auto e : band.edges())
            if (cuts[i][e]) {
                onTheCut[band.vertex(e, 0).idx()] = 1;
                onTheCut[band.vertex(e, 1).idx()] = 1;
            }
        std::vector<Vertex> to(band.number_of_vertices(), SurfaceMesh::null_vertex());
        const auto placed = [&](Vertex v) {
            if (to[v.idx()] != SurfaceMesh::null_vertex())
                return to[v.idx()];
            const Point& p = band.point(v);
            if (onTheCut[v.idx()] != 0) {
                const std::array<double, 3> at {p.x(), p.y(), p.z()};
                const auto found = onCut.find(at);
                if (found != onCut.end())
                    return to[v.idx()] = found->second;
                if (i == 1)
                    return SurfaceMesh::null_vertex();
                return to[v.idx()] = onCut[at] = joined.add_vertex(p);
            }
            return to[v.idx()] = v.idx() < op.bandOriginal && op.onSeam[v.idx()] != 0
                ? Vertex(offset + op.origin[v.idx()].idx())
                : joined.add_vertex(p);
        };
        for (const Face f : band.faces()) {
            if (op.keepBandFace[f.idx()] == 0)
                continue;
            std::array<Vertex, 3> corners {};
            int k = 0;
            for (const Vertex v : CGAL::vertices_around_face(band.halfedge(f), band)) {
                corners[static_cast<std::size_t>(k)] = placed(v);
                if (corners[static_cast<std::size_t>(k++)] == SurfaceMesh::null_vertex())
                    return BandUnion::Declined;
            }
            if (CGAL::Euler::add_face(corners, joined) == SurfaceMesh::null_face())
                return BandUnion::Declined;
        }
    }
    stopIfCancelled(cancel);
    joined.collect_garbage();
    if (joined.is_empty() || !CGAL::is_closed(joined))
        return BandUnion::Declined;
    result = std::move(joined);
    return BandUnion::United;
}

/// Which ways a union may take: the whole of both corefined, the shortcuts
/// (uniteNear, then uniteBands) where they apply, or the bands alone (a
/// union they do not apply to then fails).
enum class UnionPaths { Whole, Shortcuts, BandsOnly };

/// first := first ∪ second, by the ways `paths` allows, corefining the
/// whole of both (booleanInPlace) where no shortcut applies.
bool uniteInPlace(SurfaceMesh& first, SurfaceMesh& second, UnionPaths paths, const std::atomic<bool>* cancel)
{
    if (paths == UnionPaths::Whole)
        return booleanInPlace(first, second, 0, cancel);
    if (paths == UnionPaths::Shortcuts && uniteNear(first, second, cancel))
        return true;
    switch (uniteBands(first, second, cancel)) {
    case BandUnion::United:
        return true;
    case BandUnion::Refused:
        return false;
    case BandUnion::Declined:
        break;
    }
    return paths == UnionPaths::Shortcuts && booleanInPlace(first, second, 0, cancel);
}

/// Additions waiting to be united with the result in one corefinement.
/// Additions whose reaches are pairwise disjoint meet neither each other nor
/// a common face of the result, so uniting them in one call gives the same
/// surface, and the same failures, as uniting them one after another, while
/// the large result is walked once instead of once per addition.
class AdditionBatch {
public:
    bool independentOf(const CGAL::Bbox_3& reach) const
    {
        return std::none_of(reaches_.begin(), reaches_.end(),
            [&reach](const CGAL::Bbox_3& other) { return overlaps(other, reach); });
    }

    void add(SurfaceMesh mesh, const CGAL::Bbox_3& reach)
    {
        if (reaches_.empty())
            merged_ = std::move(mesh);
        else
            merged_.join(mesh);
        reaches_.push_back(reach);
    }

    /// Unites the waiting additions into `result` and empties the batch;
    /// false when the union fails (true when nothing was waiting).
    bool uniteInto(SurfaceMesh& result, UnionPaths paths, const std::atomic<bool>* cancel)
    {
        if (reaches_.empty())
            return true;
        reaches_.clear();
        const bool ok = uniteInPlace(result, merged_, paths, cancel);
        merged_.clear();
        return ok;
    }

private:
    SurfaceMesh merged_;
    std::vector<CGAL::Bbox_3> reaches_;
};

vtkSmartPointer<vtkPolyData> compose(vtkPolyData* base, vtkPolyData* cut, const std::vector<vtkPolyData*>& additions,
    UnionPaths paths, const std::atomic<bool>* cancel)
{
    // Exact predicates on coordinates that are not numbers, or kilometres
    // apart, give no solid worth printing; such an input is refused whole.
    if (base == nullptr || !geom::pointsUsable(base) || (cut != nullptr && !geom::pointsUsable(cut))
        || std::any_of(additions.begin(), additions.end(),
            [](vtkPolyData* a) { return a != nullptr && !geom::pointsUsable(a); }))
        return nullptr;
    try {
        stopIfCancelled(cancel);
        // Every operand is converted up front, side by side on their own
        // threads: each conversion reads only its own input. An input given
        // twice is converted once; inputs sharing cell arrays (transformed
        // copies of one part keep its cells, and every poly data without
        // vertices or lines hands out the same empty arrays for them) are
        // converted one after the other when they go through the
        // triangulation, which walks those arrays with their own traversal
        // cursor. Triangles alone are read through iterators of their own.
        std::vector<vtkPolyData*> operands {base};
        const bool cutting = cut != nullptr && cut->GetNumberOfCells() > 0;
        if (cutting)
            operands.push_back(cut);
        for (vtkPolyData* addition : additions)
            if (addition != nullptr && addition->GetNumberOfCells() > 0)
                operands.push_back(addition);
        std::vector<std::size_t> convertedAs(operands.size());
        std::map<vtkPolyData*, std::size_t> first;
        for (std::size_t i = 0; i < operands.size(); ++i)
            convertedAs[i] = first.emplace(operands[i], i).first->second;
        std::map<vtkCellArray*, int> cellArrayUses;
        const auto cellArraysOf = [](vtkPolyData* p) {
            return std::array<vtkCellArray*, 4> {p->GetVerts(), p->GetLines(), p->GetPolys(), p->GetStrips()};
        };
        for (std::size_t i = 0; i < operands.size(); ++i)
            if (convertedAs[i] == i)
                for (vtkCellArray* cells : cellArraysOf(operands[i]))
                    if (cells != nullptr)
                        ++cellArrayUses[cells];
        std::vector<char> sharesCells(operands.size(), 0);
        for (std::size_t i = 0; i < operands.size(); ++i)
            for (vtkCellArray* cells : cellArraysOf(operands[i]))
                if (cells != nullptr && cellArrayUses[cells] > 1 && !holdsTrianglesOnly(operands[i]))
                    sharesCells[i] = 1;
        std::vector<SurfaceMesh> converted(operands.size());
        std::vector<char> closed(operands.size(), 0);
        const auto convert = [&](std::size_t i) {
            if (convertedAs[i] == i)
                closed[i] = toClosedSurfaceMesh(operands[i], converted[i], cancel) ? 1 : 0;
        };
        tbb::parallel_for(std::size_t {0}, operands.size(), [&](std::size_t i) {
            if (!sharesCells[i])
                convert(i);
        });
        for (std::size_t i = 0; i < operands.size(); ++i)
            if (sharesCells[i])
                convert(i);
        for (std::size_t i = 0; i < operands.size(); ++i) {
            if (!closed[convertedAs[i]])
                return nullptr;
            if (convertedAs[i] != i)
                converted[i] = converted[convertedAs[i]];
        }
        SurfaceMesh result = std::move(converted[0]);
        std::size_t next = 1;
        if (cutting && !booleanInPlace(result, converted[next++], 1, cancel))
            return nullptr;
        AdditionBatch batch;
        for (; next < operands.size(); ++next) {
            SurfaceMesh additionMesh = std::move(converted[next]);
            CGAL::Bbox_3 reach = reachOf(result, additionMesh);
            if (!batch.independentOf(reach)) {
                if (!batch.uniteInto(result, paths, cancel))
                    return nullptr;
                reach = reachOf(result, additionMesh);
            }
            batch.add(std::move(additionMesh), reach);
        }
        if (!batch.uniteInto(result, paths, cancel) || !tidyUnion(result, cancel))
            return nullptr;
        stopIfCancelled(cancel);
        vtkSmartPointer<vtkPolyData> solid = toPolyData(result);
        stopIfCancelled(cancel);
        // The union is handed on only as the clean solid it claims to be.
        // Crossing faces are not refused here (the device's own check counts
        // them on what it exports), so they are not searched for.
        if (!mesh::isProductSolid(
                mesh::checkProductMesh(solid, {.expectedParts = 0, .countCrossingFaces = false})))
            return nullptr;
        return solid;
    } catch (const CompositionCancelled&) {
        return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

vtkSmartPointer<vtkPolyData> composeSolids(vtkPolyData* base, vtkPolyData* cut,
    const std::vector<vtkPolyData*>& additions, const std::atomic<bool>* cancel)
{
    return compose(base, cut, additions, UnionPaths::Shortcuts, cancel);
}

vtkSmartPointer<vtkPolyData> detail::composeSolidsUnitingWhole(vtkPolyData* base, vtkPolyData* cut,
    const std::vector<vtkPolyData*>& additions, const std::atomic<bool>* cancel)
{
    return compose(base, cut, additions, UnionPaths::Whole, cancel);
}

vtkSmartPointer<vtkPolyData> detail::composeSolidsUnitingBands(vtkPolyData* base, vtkPolyData* cut,
    const std::vector<vtkPolyData*>& additions, const std::atomic<bool>* cancel)
{
    return compose(base, cut, additions, UnionPaths::BandsOnly, cancel);
}

} // namespace volume
