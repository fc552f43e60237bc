#pragma once

#include <vtkSmartPointer.h>

#include <string>

class vtkPolyData;

namespace meshio {

/// Outcome of reading one mesh file.
struct MeshReadResult {
    vtkSmartPointer<vtkPolyData> polyData; ///< null when nothing could be read
    std::string failureKey;                ///< translation key of the reason when polyData is null
};

/// Reads a PLY file (ASCII, binary little- or big-endian) into a new polydata.
///
/// The header is checked completely before any data is touched, and every
/// element count, list length and vertex index is checked against the bytes
/// that are really there, so truncated files, broken headers and absurd
/// counts are refused instead of read past their end.
///
/// Read: element "vertex" with x, y, z (required, any numeric type; float
/// points unless a coordinate is stored as double), nx/ny/nz as point normals
/// ("Normals"), red/green/blue[/alpha] as unsigned-char colours ("RGB" or
/// "RGBA", the active scalars; float colours are taken as 0..1); element
/// "face" with the list "vertex_indices" (or "vertex_index") as polygons;
/// element "tristrips" with the list "vertex_indices" (-1 restarts a strip)
/// expanded to triangles with alternating winding, degenerate ones dropped.
/// Faces with fewer than three corners are dropped; every other element and
/// property is skipped.
///
/// Failure keys: "sys_mesh_load_failed_unreadable" (cannot open),
/// "sys_mesh_load_failed_damaged" (broken header, missing data, index out of
/// range), "sys_mesh_load_failed_empty" (no vertices). Never throws.
/// Any thread; `path` is UTF-8.
MeshReadResult readPlyMesh(const std::string& path);

} // namespace meshio
