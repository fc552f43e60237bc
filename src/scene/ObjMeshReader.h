#pragma once

#include "scene/PlyMeshReader.h"

#include <string>

namespace meshio {

/// Reads a Wavefront OBJ file into a new polydata, in one pass over the
/// memory-mapped file.
///
/// A face corner is its geometric vertex index: texture and normal indices
/// ("f 1/4/7 ...") never split a point, so points shared in the file stay
/// shared in the mesh. Indices may be absolute (1-based) or relative
/// (negative). "v" lines may carry a colour (x y z r g b, in 0..1 or 0..255)
/// which becomes the unsigned-char "RGB" scalars when every vertex has one.
/// Texture coordinates become the point "TCoords" only when every corner has
/// one and each point gets the same value on every face; otherwise they are
/// dropped (adjustments.droppedTextureCoordinates) and the geometry is the
/// same either way. Normals, groups and materials are not read. Faces keep
/// their corners as written (polygons of any size); faces with fewer than
/// three distinct corners are dropped and counted (adjustments.skippedFaces).
/// "l" lines become polylines and "p" lines vertices. A trailing "\"
/// continues an element line.
///
/// Failure keys: "sys_mesh_load_failed_unreadable" (cannot open),
/// "sys_mesh_load_failed_damaged" (an index of any kind that is 0 or refers
/// to an element not defined before the line, a vertex with fewer than three
/// coordinates, a corner that is not a number), "sys_mesh_load_failed_nonfinite"
/// (a coordinate spelling NaN or infinity), "sys_mesh_load_failed_empty" (no
/// vertices). Never throws. Any thread; `path` is UTF-8.
MeshReadResult readObjMesh(const std::string& path);

} // namespace meshio
