#pragma once

#include <vtkSmartPointer.h>

#include <cstdint>
#include <string>
#include <utility>

class vtkPolyData;

namespace meshio {

/// What a load changed compared with what the file said; all zero when the
/// scan is used exactly as written. The loader reports each non-zero entry.
struct MeshLoadAdjustments {
    std::int64_t skippedFaces = 0;      ///< faces with fewer than three distinct corners or zero area
    std::int64_t triangulatedFaces = 0; ///< polygons and strips split into triangles
    std::int64_t mergedPoints = 0;      ///< coincident points merged into one
    bool droppedTextureCoordinates = false; ///< a point had different texture coordinates on different faces
    std::int64_t removedDuplicateFaces = 0; ///< faces repeating the three corners of an earlier face
    std::int64_t collapsedSlivers = 0; ///< zero-area faces folded onto their longest edge
    std::int64_t flippedShells = 0; ///< closed shells wound inside out, turned outward
    std::int64_t flippedOpenShells = 0; ///< open pieces wound inside out, turned outward
    std::int64_t undecidedOpenShells = 0; ///< open pieces, large as a scan, whose outer side is unclear
    std::int64_t separateShells = 0; ///< connected pieces of faces when more than one, else 0
    /// A binary STL whose header announces another number of facets than it
    /// holds (all held ones are read): the header's count, else -1.
    std::int64_t announcedFaces = -1;
    std::int64_t storedFaces = -1; ///< with announcedFaces: the facets the file holds, else -1
};

/// Outcome of reading one mesh file.
struct MeshReadResult {
    MeshReadResult() = default;
    MeshReadResult(vtkSmartPointer<vtkPolyData> mesh, std::string failure, MeshLoadAdjustments changes = {})
        : polyData(std::move(mesh)), failureKey(std::move(failure)), adjustments(changes)
    {
    }

    vtkSmartPointer<vtkPolyData> polyData; ///< null when nothing could be read
    std::string failureKey;                ///< translation key of the reason when polyData is null
    MeshLoadAdjustments adjustments;       ///< what the reader already changed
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
/// expanded to triangles with alternating winding, degenerate ones dropped
/// (each strip element counted in adjustments.triangulatedFaces). Faces with
/// fewer than three corners are dropped and counted (adjustments.skippedFaces);
/// every other element and property is skipped.
///
/// Failure keys: "sys_mesh_load_failed_unreadable" (cannot open),
/// "sys_mesh_load_failed_damaged" (broken header, missing data, index out of
/// range), "sys_mesh_load_failed_empty" (no vertices). Never throws.
/// Any thread; `path` is UTF-8.
MeshReadResult readPlyMesh(const std::string& path);

} // namespace meshio
