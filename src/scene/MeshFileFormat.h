#pragma once

#include <string>

/// Mesh file formats the program reads.
enum class MeshFileFormat : int { Unknown = 0, Ply = 1, Stl = 2, Obj = 3, Vtp = 4 };

/// Format named by the path's suffix: the text of the file name (after the
/// last "/" or "\") from its last "." on, lower-cased: ".ply", ".stl", ".obj",
/// ".vtp"; anything else, or no ".", is Unknown. Never touches the disk.
MeshFileFormat meshFormatFromExtension(const std::string& path);

/// Format recognised from the file's content: reads at most the first 512
/// bytes and the file size. First match wins: "ply" → Ply; "<?xml" or
/// "<vtkfile" → Vtp; a size of exactly 84 + 50 × (triangle count at byte 80)
/// → Stl (binary); "solid" followed somewhere by "facet" → Stl (ASCII); a line
/// starting with an OBJ keyword ("v ", "vt ", "vn ", "f ", "g ", "o ",
/// "mtllib ", "usemtl ") → Obj. Unknown when nothing matches or the file
/// cannot be opened or is empty. `path` is UTF-8.
MeshFileFormat meshFormatFromContent(const std::string& path);
