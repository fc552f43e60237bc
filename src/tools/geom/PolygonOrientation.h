#pragma once

#include "tools/geom/LargeVector.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <atomic>
#include <cstdint>
#include <string>

class vtkPolyData;

namespace geom {

struct OrientPolygonsParams {
    /// Seeds each connected piece at its leftmost point (smallest x), turning
    /// the polygon there whose normal is most nearly along x to face -x, as
    /// vtkPolyDataNormals' AutoOrientNormals does: a closed piece then faces
    /// outward. Otherwise each piece keeps the winding of its first polygon.
    bool autoOrient = false;
    /// Walks across edges shared by more than two polygons (the filter's
    /// NonManifoldTraversal, on by default there too).
    bool nonManifoldTraversal = true;
    /// Point normals (the filter's, splitting off) in the result's point data.
    bool pointNormals = true;
    /// Cell normals in the result's cell data.
    bool cellNormals = false;
    /// Optional; checked between the phases and every few thousand polygons
    /// of the walk. A cancelled walk gives no mesh.
    const std::atomic<bool>* cancel = nullptr;
    /// Keeps the triangles at each point in the result (pointTriangles),
    /// where the orientation grouped them.
    bool pointTriangles = false;
};

/// The triangles at each point of a mesh of triangles, each once, in
/// ascending order: those of point i are triangles[start[i] .. start[i + 1]),
/// polygon ids of the mesh's polygons (32 bits: a mesh of more triangles
/// than they number is walked, and has none).
struct PointTriangles {
    LargeVector<std::size_t> start;
    LargeBuffer<std::uint32_t> triangles;
};

struct OrientPolygonsResult {
    bool cancelled = false;
    std::string failure; ///< why there is no mesh; empty on success or cancel
    vtkSmartPointer<vtkPolyData> mesh; ///< null unless oriented
    vtkIdType reversedPolygons = 0;
    /// Set where the windings follow from the polygons' corners and the
    /// points' places alone: with autoOrient, on triangles, every piece was
    /// shown orientable without the walk and turned to its seed. Any input
    /// that differs from this one only in polygons whose corners run the
    /// other way round then gives the same mesh, normals included.
    bool sameForAnyInputWinding = false;
    /// With params.pointTriangles, on a mesh of triangles none of which
    /// names a point twice: the triangles at each point of `mesh` (which are
    /// those of the input: a polygon turned keeps its corners). Empty
    /// otherwise, and wherever the orientation did not group them.
    PointTriangles pointTriangles;
};

/// What vtkPolyDataNormals gives with consistency on and splitting off, with
/// the consistency walk done here so that it can be cancelled: the polygons
/// are visited in the filter's order (breadth-first from each seed, across
/// the edges in corner order, the polygons around an edge in cell order) and
/// each one reached from a neighbour of opposite winding along their shared
/// edge is reversed. On triangles the walk's outcome is found in parallel
/// without walking wherever that gives the same polygons (a consistent
/// winding in each piece and a seed the queue's order cannot change), and
/// walked otherwise. The normals are then computed by the filter itself on
/// the oriented polygons, so they are the filter's to the bit.
///
/// A mesh with triangle strips goes through the filter unchanged (strips are
/// not walked here); the cancel flag then only aborts it.
///
/// Refused (failure set, input untouched) for a null mesh or unusable
/// coordinates (see pointsUsable). Reads the input only; any thread.
OrientPolygonsResult orientPolygons(vtkPolyData* mesh, const OrientPolygonsParams& params = {});

} // namespace geom
