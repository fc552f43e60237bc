#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

class vtkPolyData;

namespace geom {

struct ShortEdgeCollapseResult {
    /// The triangles with the short edges collapsed, the points compacted
    /// (in the order the triangles first use them), no cell or point data;
    /// null for a null mesh or a tolerance that is not a positive finite number.
    vtkSmartPointer<vtkPolyData> mesh;
    vtkIdType collapsedEdges = 0;
    vtkIdType keptShortEdges = 0; ///< short edges whose collapse would have broken the surface
};

/// The 3-point polygons of `mesh` with every edge shorter than `tolerance`
/// (mm) collapsed where that keeps the surface as it is (other cells are
/// left out). Clipping a noisy scan leaves such slivers where a cut passes
/// next to a vertex; subdividing them later gives points closer than any
/// merge tolerance. Merging close points by distance alone joins points that
/// share no edge (either side of a sliver, a notch, a ragged rim) and leaves
/// edges with three or more triangles; here only the two ends of an edge
/// join, and only where:
/// - their common neighbours are exactly the far corners of the edge's one
///   or two triangles (the link condition: no fold, no repeated triangle);
/// - an edge inside the surface does not join two rim points (that would
///   pinch the rim), and no edge of three or more triangles is touched;
/// - no triangle that keeps a corner at either end turns over: against its
///   own side before, or against the side of the triangles around the edge
///   (a sliver's point moved onto the rim turned an ear of it back over its
///   neighbour, and a wall built there crossed itself).
/// The survivor keeps its position, a rim point's where the other is inside
/// (so the rim does not move). Shortest edges first, at most 8 rounds of
/// independent collapses. Pure; reads the input only; any thread. O(triangles
/// log triangles) per round.
ShortEdgeCollapseResult collapseShortEdges(vtkPolyData* mesh, double tolerance);

} // namespace geom
