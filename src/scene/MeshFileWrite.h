#pragma once

#include "scene/MeshFileFormat.h"

#include <vtkSmartPointer.h>

#include <string>

class QString;
class vtkPolyData;

/// The mesh files the program writes for the user, on whatever thread writes
/// them: the bytes FileManager's writers produce, written through the
/// atomic-write helper, with no signal and no settings read on the way.
namespace meshio {

/// What a mesh file's bytes depend on besides the mesh. Taken on the main
/// thread (fromSettings) before a worker writes, so the worker writes the
/// same bytes the file manager would.
struct MeshWriteOptions {
    bool plyAscii = false; ///< PLY as text (the "ply-ascii" export format), else binary

    /// The options the settings ask for now (exportFormatSetting). Main thread.
    static MeshWriteOptions fromSettings();
};

/// The polygons and strips of `polyData` as triangles, vertices and lines
/// dropped (vtkTriangleFilter): what the STL and OBJ files hold. A new
/// polydata; the input is only read. Any thread.
vtkSmartPointer<vtkPolyData> trianglesOnly(vtkPolyData* polyData);

/// Writes `polyData` to `path` as `format`: Vtp with vtkXMLPolyDataWriter's
/// defaults, Stl as binary STL and Obj of the triangulated mesh (vertices and
/// lines dropped), anything else as PLY with vertex colours (see
/// FileManager::savePLY; an unnamed colour array is named "RGB"/"RGBA" on
/// `polyData`). True when every byte reached the disk; false (a log line,
/// the old file kept) otherwise, also for a null polydata. `reason`, when
/// given, receives why the file could not be written ("No space left on
/// device"); it is left alone for a null polydata. Any thread, on a polydata
/// no other thread uses meanwhile.
bool writeMeshFile(const std::string& path, vtkPolyData* polyData, MeshFileFormat format,
    const MeshWriteOptions& options, QString* reason = nullptr);

} // namespace meshio
