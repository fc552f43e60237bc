#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <cstddef>
#include <utility>
#include <vector>

class vtkPolyData;

/// Boundary topology of polygon meshes: which edges lie on the rim of a
/// surface and how they chain into loops (holes, open ends of a limb scan,
/// trim rims).
///
/// The pipeline is collectPolygonEdges -> boundaryEdges -> chainBoundaryEdges,
/// followed by selectClosedLoops, groupLoopsSharingVertices or loopLength;
/// extractBoundaryEdges, extractBoundaryLoops and findBoundaryLoops run the
/// common sequences in one call.
///
/// All ids are point ids of the mesh given. The functions keep no state, never
/// modify their input and may run concurrently on any thread (a polydata that
/// another thread is writing must not be passed). Failures are reported as an
/// empty result, never by exceptions.
namespace geom {

/// One directed edge (from, to) as point ids.
using DirectedEdge = std::pair<vtkIdType, vtkIdType>;

/// The directed edges of a set of polygons, in the order they were added.
struct PolygonEdges {
    /// `pointCount` bounds the ids that addPolygon accepts; a negative count is stored as 0.
    explicit PolygonEdges(vtkIdType pointCount = 0);

    /// Appends (p0,p1), (p1,p2), ..., (pk-1,p0) and returns true. Returns
    /// false and adds nothing when `ids` is null, count < 3, an id lies outside
    /// [0, pointCount) or an id occurs twice in the polygon.
    bool addPolygon(const vtkIdType* ids, std::size_t count);

    vtkIdType pointCount = 0;
    std::vector<DirectedEdge> edges;
};

/// One chained piece of boundary.
struct BoundaryLoop {
    std::vector<vtkIdType> ids; ///< walking order; a closed loop does not repeat its first id
    bool closed = false;        ///< true for a closed loop, false for an open chain
};

/// Loops that share vertices (connected through common ids).
struct LoopGroup {
    std::vector<std::size_t> loopIndices; ///< indices into the loop list, ascending
    std::vector<vtkIdType> vertexIds;     ///< all ids of those loops, sorted, each once
    bool singleClosedLoop = false;        ///< exactly one loop, and it is closed
};

/// Directed edges of every polygon (polys array, in cell order) and of every
/// triangle of every strip (alternating winding). Vertex and line cells are
/// ignored; invalid polygons are skipped. A null mesh gives pointCount 0.
PolygonEdges collectPolygonEdges(vtkPolyData* mesh);

/// Edges used by exactly one polygon, in their own direction
/// (orientationAware = false); or, with orientationAware = true, the unmatched
/// surplus of one direction per undirected edge (an edge walked twice the same
/// way is emitted twice). Sorted by (min id, max id).
std::vector<DirectedEdge> boundaryEdges(const PolygonEdges& edges, bool orientationAware);

/// Chains directed boundary edges into simple loops. Edges with an id outside
/// [0, pointCount) or with equal ends are ignored. Open trails are started at
/// odd-degree vertices (those with more outgoing than incoming edges first),
/// then closed trails; a trail that visits a vertex twice is cut into simple
/// cycles at the repeated vertex, and cycles of fewer than 3 vertices are
/// dropped. Result: closed loops (each rotated to start at its smallest id,
/// sorted lexicographically) followed by open chains (sorted lexicographically).
/// Tie-breaks: outgoing edges before incoming ones (an incoming edge is walked
/// backwards), then input order; start vertices in increasing id.
std::vector<BoundaryLoop> chainBoundaryEdges(const std::vector<DirectedEdge>& edges, vtkIdType pointCount);

/// boundaryEdges(collectPolygonEdges(mesh), orientationAware).
std::vector<DirectedEdge> extractBoundaryEdges(vtkPolyData* mesh, bool orientationAware);

/// chainBoundaryEdges of the mesh's boundary edges; empty for a null mesh.
std::vector<BoundaryLoop> extractBoundaryLoops(vtkPolyData* mesh, bool orientationAware);

/// The ids of every closed loop with at least `minimumCount` ids, in list order.
std::vector<std::vector<vtkIdType>> selectClosedLoops(const std::vector<BoundaryLoop>& loops,
                                                      std::size_t minimumCount);

/// Closed boundary loops of the mesh with at least `minimumCount` ids (the
/// holes and open ends of a scan). Callers pass orientationAware = false and
/// minimumCount = 3. Each loop starts at its smallest id and runs the way the
/// polygons beside it traverse its edges.
std::vector<std::vector<vtkIdType>> findBoundaryLoops(vtkPolyData* mesh, bool orientationAware,
                                                      std::size_t minimumCount);

/// Groups loops that share at least one vertex (transitively). Groups come in
/// the order of their smallest loop index; no loops give no group.
std::vector<LoopGroup> groupLoopsSharingVertices(const std::vector<BoundaryLoop>& loops);

/// Length of the polyline through the points of `ids` in mm, plus the closing
/// segment when `closed`. 0 for a null mesh or fewer than 2 ids. The ids must
/// be valid point ids of the mesh.
double loopLength(vtkPolyData* mesh, const std::vector<vtkIdType>& ids, bool closed);

/// The boundary edges of `mesh` (edges of one polygon only) as VTK's
/// vtkFeatureEdges gives them: a new polydata of lines with its own points;
/// empty for a closed surface. Null for a null mesh.
vtkSmartPointer<vtkPolyData> boundaryEdgePolyData(vtkPolyData* mesh);

} // namespace geom
