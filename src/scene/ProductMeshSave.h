#pragma once

#include "scene/MeshFileFormat.h"
#include "scene/MeshFileWrite.h"
#include "scene/ProductMeshCheck.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <QString>

#include <atomic>
#include <string>

class FileManager;

// Mesh files written for the user through the file manager, and the device
// export that judges the bytes it is about to write with the product check.

/// Writes `polyData` to `path` in the format its extension names: the text
/// from the last "." on, lower-cased: ".vtp" → FileManager::saveVTP, ".stl" →
/// FileManager::saveSTL (binary), ".obj" → FileManager::saveOBJ, anything else
/// (also no ".") → FileManager::savePLY. Returns the writer's result; false
/// without a file manager. `reason`, when given, receives why a write failed
/// (empty when there was no file manager or mesh). Main thread.
bool saveMeshByExtension(FileManager* fileManager, const std::string& path,
    vtkSmartPointer<vtkPolyData> polyData, QString* reason = nullptr);
/// saveMeshByExtension in the given `format` (anything but Vtp, Stl and Obj writes PLY).
bool saveMeshAs(FileManager* fileManager, const std::string& path, vtkSmartPointer<vtkPolyData> polyData,
    MeshFileFormat format, QString* reason = nullptr);

/// `message` (a translated "could not write" text) with the system's reason
/// for the failed write on a second line ("Reason: No space left on device");
/// `message` alone when `reason` is empty.
QString withWriteFailureReason(const QString& message, const QString& reason);

/// The format saveMeshByExtension writes for `path`: Vtp, Stl, Obj, else Ply.
MeshFileFormat exportFormatOfPath(const std::string& path);

/// Outcome of a device export (saveProductMeshByExtension).
struct ProductExportResult {
    bool written = false;
    /// The check of the mesh read back from the bytes that were (or would
    /// have been) written; unchecked (empty detail) when nothing was produced.
    mesh::ProductMeshCheckResult check;
    /// Why nothing was written, translated: the failed rule with its figure,
    /// or the write failure naming the path; empty when written.
    QString failure;
    /// The system's reason alone when writing failed ("No space left on
    /// device"); empty when written or refused by the check.
    QString writeReason;
    /// Stopped by its cancel flag before the file was written: nothing was
    /// written and `failure` stays empty.
    bool cancelled = false;

    /// Whether the check of the read-back bytes refused the file (as opposed
    /// to a write that failed or never happened).
    bool refusedByCheck() const { return !written && !check.detail.empty() && !check.passed; }
};

/// Writes a device for manufacturing: the file is first produced by
/// saveMeshByExtension in a private temporary folder, read back with the
/// program's reader of its format and judged by mesh::checkProductMesh with
/// `params`; only when it passes are exactly those bytes written to `path`
/// through the atomic write, and fileSaved(path) emitted (the staging file
/// emits nothing). A failed check or write leaves the old file at `path`
/// as it was. Main thread; false without a file manager or mesh.
ProductExportResult saveProductMeshByExtension(FileManager* fileManager, const std::string& path,
    vtkSmartPointer<vtkPolyData> polyData, const mesh::ProductMeshCheckParams& params);

/// saveProductMeshByExtension in the given `format` (Stl, Obj, Vtp; anything
/// else Ply) whatever the path's extension, for the exports that promise
/// one format.
ProductExportResult saveProductMesh(FileManager* fileManager, const std::string& path,
    vtkSmartPointer<vtkPolyData> polyData, MeshFileFormat format, const mesh::ProductMeshCheckParams& params);

/// The work of saveProductMesh without the file manager, for a worker: the
/// file is produced by meshio::writeMeshFile (with `options`, taken on the
/// main thread) in a private temporary folder, read back, judged, and only
/// when it passes are exactly those bytes written to `path` atomically.
/// `cancel` (may be null) is checked between these phases; once it is set
/// nothing more is written (`cancelled`, the old file kept). Emits nothing
/// and leaves `failure` empty: describeProductExport fills it on the main
/// thread. Any thread, on a polydata no other thread uses meanwhile; false
/// (`written`) for a null polydata.
ProductExportResult writeProductMeshFile(const std::string& path, vtkPolyData* polyData,
    MeshFileFormat format, const mesh::ProductMeshCheckParams& params,
    const meshio::MeshWriteOptions& options, const std::atomic<bool>* cancel = nullptr);

/// Fills `result.failure` of an export to `path` checked with `params`: the
/// refused rule with its figure, or the write failure naming the path (and
/// the system's reason); left empty when written or cancelled. Main thread
/// (translates).
void describeProductExport(
    ProductExportResult& result, const std::string& path, const mesh::ProductMeshCheckParams& params);

/// The format a device export of `path` writes when `format` is asked: Stl,
/// Obj and Vtp stay, anything else is Ply.
MeshFileFormat productExportFormat(MeshFileFormat format);
