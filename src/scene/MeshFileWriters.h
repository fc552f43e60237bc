#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <string>

class QString;
class vtkPLYWriter;
class vtkPolyData;

/// The bytes of the mesh files FileManager writes, built in memory so that
/// the atomic-write helper sees, and checks, every byte that goes to disk
/// (VTK's own STL, OBJ and PLY writers do not notice a short write). PLY is
/// the exception: it is written by VTK to the temporary file and checked
/// against the length its own header announces.
/// Any thread; nothing throws; the input is only read.
namespace meshio {

struct MeshBytes {
    QByteArray bytes; ///< the whole file; empty on failure
    std::string failure; ///< why the file could not be built, for the log; empty on success
    bool ok() const { return failure.empty(); }
};

/// VTP as vtkXMLPolyDataWriter writes it with its defaults.
MeshBytes vtpBytes(vtkPolyData* polyData);

/// The length a PLY file must have to hold every record its header
/// announces: the end of its last record, or more than the file's length
/// when it ends early; -1 when `file` has no PLY header. For PLY files from
/// vtkPLYWriter, whose output cannot go to memory in VTK 9.1 (its
/// WriteToOutputString returns nothing): comparing this with the bytes on
/// disk shows a short write the writer did not notice. Binary lists are read
/// as little-endian, as the writer writes them.
qint64 announcedPlyLength(const QByteArray& file);

/// Runs `writer` (input and options set by the caller) into the file `path`
/// and sets `announcedLength` to announcedPlyLength of what it wrote, for
/// writeFileAtomicallyVia to compare with the file. False when the writer
/// failed (Write() not 1, an error code or an error reported on the way) or
/// the file has no PLY header.
bool writePlyFile(vtkPLYWriter* writer, const QString& path, qint64& announcedLength);

/// Binary STL, byte for byte what vtkSTLWriter (VTK 9.1) writes: its 80-byte
/// header, the triangle count, then per triangle the unit normal
/// (vtkTriangle::ComputeNormal) and the three corners as little-endian
/// floats and a zero attribute word. Every polygon must be a triangle
/// (callers triangulate first); strips, lines and vertices are not written.
MeshBytes binaryStlBytes(vtkPolyData* triangles);

/// OBJ, byte for byte what vtkOBJWriter (VTK 9.1) writes without a texture:
/// a comment line, "v" per point, "vn" per point normal and "vt" per texture
/// coordinate when the point data has them, then "f" per polygon with
/// 1-based indices (v, v//vn, v/vt or v/vt/vn) and "l" per line. Numbers are
/// the shortest text that reads back to the same double (vtkNumberToString).
/// Strips are not written (callers triangulate first).
MeshBytes objBytes(vtkPolyData* polyData);

} // namespace meshio
