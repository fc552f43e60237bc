#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace mesh {

/// Options of cleanTriangulate. The defaults merge exactly coincident points,
/// drop degenerate cells and triangulate; nothing else.
struct SurfaceCleanupOptions {
    /// Points closer than this fraction of the bounds' diagonal are merged
    /// (vtkCleanPolyData, relative tolerance); 0 merges only exact duplicates.
    double mergeTolerance = 0.0;
    /// Keeps only the largest connected region (after cleaning).
    bool largestRegionOnly = false;
    /// Adds point normals: consistent ordering, no splitting at sharp edges.
    bool normals = false;
    /// With normals: orients them outwards (closed surfaces only).
    bool autoOrientNormals = false;
};

/// The one clean / triangulate / normals recipe of the program: merges points
/// (vtkCleanPolyData), turns every polygon and strip into triangles
/// (vtkTriangleFilter; lines and vertices pass), optionally keeps the largest
/// region and adds point normals as `options` say. Returns a new polydata;
/// `input` is read, never changed. Null input gives an empty polydata.
/// Any thread (no shared state).
vtkSmartPointer<vtkPolyData> cleanTriangulate(vtkPolyData* input, const SurfaceCleanupOptions& options = {});

} // namespace mesh
