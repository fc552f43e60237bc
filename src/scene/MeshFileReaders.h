#pragma once

#include "scene/MeshFileFormat.h"
#include "scene/PlyMeshReader.h"

#include <string>

class vtkPolyData;

/// Reading of mesh files into polydata, used by FileManager::loadMesh.
///
/// Failure keys (translation keys of the reason shown to the user):
/// "sys_mesh_load_failed_unreadable", "sys_mesh_load_failed_unknown_format",
/// "sys_mesh_load_failed_damaged", "sys_mesh_load_failed_nonfinite",
/// "sys_mesh_load_failed_no_faces", "sys_mesh_load_failed_no_usable_faces",
/// "sys_mesh_load_failed_empty".
/// Any thread; paths are UTF-8; nothing throws.
namespace meshio {

/// Reads `path` with the reader of `format`: PLY with the program's own PLY
/// reader (readPlyMesh), STL with vtkSTLReader, OBJ with the program's own OBJ
/// reader (readObjMesh) and VTP
/// with vtkXMLPolyDataReader, each in its default settings. STL files pass
/// MeshFileChecks first. Unknown gives a null polydata. A file the reader
/// cannot read gives null with the reason ("damaged" when the reader reported
/// an error, "empty" when it found nothing). The result is not yet validated
/// (see prepareLoadedMesh).
MeshReadResult readMeshFile(const std::string& path, MeshFileFormat format);

/// Makes a freshly read mesh safe for the rest of the program, in place:
/// refuses a mesh without points ("empty"), with a non-finite coordinate
/// ("nonfinite"), with a cell that refers to a missing point ("damaged") or
/// without any polygon or strip ("no_faces", or "no_usable_faces" when the
/// reader already dropped unusable faces); then turns every face into
/// triangles and drops the unusable ones (triangulateLoadedFaces), removes
/// duplicate faces, folds slivers and turns inside-out closed shells outward
/// (repairLoadedSurface), refusing a mesh left without any face
/// ("no_usable_faces"). `adjustments` holds what the
/// reader changed on entry and gains what this step changes.
/// Returns the failure key, or an empty string when the mesh is usable.
/// A refused mesh may be left half-checked; callers drop it.
std::string prepareLoadedMesh(vtkPolyData* polyData, MeshLoadAdjustments& adjustments);

} // namespace meshio
