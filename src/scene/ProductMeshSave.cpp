/*
 * Saves meshes in two ways: plain saves go straight to the file manager's writer for the format,
 * while device exports are staged, read back, checked and then written atomically. The export work
 * neither translates nor signals, so a worker can run it and have the failure text filled in
 * afterwards on the main thread. saveProductMesh does both steps in a row and then announces the
 * file. One result struct travels through all of them, and its written, cancelled and check fields
 * decide which message is made.
 */
#include "scene/ProductMeshSave.h"

#include "core/io/AtomicFileWrite.h"
#include "scene/FileManager.h"
#include "scene/Lang.h"
#include "scene/MeshFileReaders.h"
#include "scene/ProductMeshCheckText.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <utility>

MeshFileFormat exportFormatOfPath(const std::string& path)
{
    const auto dot = path.rfind('.');
    // Cut from the last dot of the whole path: "a.b.STL" gives ".stl", while "dir.x/mesh" gives
    // ".x/mesh", matches no format and ends as PLY.
    const QString extension
        = dot == std::string::npos ? QString() : QString::fromStdString(path.substr(dot)).toLower();
    if (extension == QLatin1String(".vtp"))
        return MeshFileFormat::Vtp;
    if (extension == QLatin1String(".stl"))
        return MeshFileFormat::Stl;
    if (extension == QLatin1String(".obj"))
        return MeshFileFormat::Obj;
    return MeshFileFormat::Ply;
}

bool saveMeshByExtension(
    FileManager* fileManager, const std::string& path, vtkSmartPointer<vtkPolyData> polyData, QString* reason)
{
    return saveMeshAs(fileManager, path, std::move(polyData), exportFormatOfPath(path), reason);
}

bool saveMeshAs(FileManager* fileManager, const std::string& path, vtkSmartPointer<vtkPolyData> polyData,
    MeshFileFormat format, QString* reason)
{
    if (!fileManager)
        return false;
    switch (format) {
    case MeshFileFormat::Vtp:
        return fileManager->saveVTP(path, polyData, reason);
    case MeshFileFormat::Stl:
        return fileManager->saveSTL(path, polyData, reason);
    case MeshFileFormat::Obj:
        return fileManager->saveOBJ(path, polyData, reason);
    default:
        return fileManager->savePLY(path, polyData, reason);
    }
}

QString withWriteFailureReason(const QString& message, const QString& reason)
{
    if (reason.isEmpty())
        return message;
    return message + QLatin1Char('\n') + Lang::tr("sys_write_failed_reason").arg(reason);
}

namespace {

// The staging file's whole name, whose extension agrees with the format that is written and read
// back.
const char* suffixOf(MeshFileFormat format)
{
    switch (format) {
    case MeshFileFormat::Vtp:
        return "product.vtp";
    case MeshFileFormat::Stl:
        return "product.stl";
    case MeshFileFormat::Obj:
        return "product.obj";
    default:
        return "product.ply";
    }
}

QString writeFailure(const std::string& path, const QString& reason = {})
{
    return withWriteFailureReason(
        Lang::tr("hsd_validate_status_export_fail_write").arg(QString::fromStdString(path)), reason);
}

} // namespace

ProductExportResult saveProductMeshByExtension(FileManager* fileManager, const std::string& path,
    vtkSmartPointer<vtkPolyData> polyData, const mesh::ProductMeshCheckParams& params)
{
    return saveProductMesh(fileManager, path, std::move(polyData), exportFormatOfPath(path), params);
}

ProductExportResult saveProductMesh(FileManager* fileManager, const std::string& path,
    vtkSmartPointer<vtkPolyData> polyData, MeshFileFormat format, const mesh::ProductMeshCheckParams& params)
{
    ProductExportResult result;
    // Without a file manager or mesh the result keeps its defaults. Its check detail is then
    // empty, so it is described as a failed write and not as a refusal by the check.
    if (fileManager && polyData)
        result = writeProductMeshFile(
            path, polyData, productExportFormat(format), params, meshio::MeshWriteOptions::fromSettings());
    describeProductExport(result, path, params);
    // Listeners hear of the path only once the new file is in place; a refused, failed or
    // cancelled export stays silent.
    if (result.written)
        Q_EMIT fileManager->fileSaved(path);
    return result;
}

MeshFileFormat productExportFormat(MeshFileFormat format)
{
    if (format != MeshFileFormat::Vtp && format != MeshFileFormat::Stl && format != MeshFileFormat::Obj)
        return MeshFileFormat::Ply;
    return format;
}

ProductExportResult writeProductMeshFile(const std::string& path, vtkPolyData* polyData,
    MeshFileFormat format, const mesh::ProductMeshCheckParams& params,
    const meshio::MeshWriteOptions& options, const std::atomic<bool>* cancel)
{
    // Normalised once, so that the staging name, the writer and the reader agree on one format.
    format = productExportFormat(format);
    ProductExportResult result;
    // Asking also records the answer in the result, which is how a cancel noticed inside the write
    // callback below reaches the code after it. Relaxed order is enough, as no other data is
    // handed over through the flag.
    const auto stopped = [cancel, &result] {
        result.cancelled = cancel && cancel->load(std::memory_order_relaxed);
        return result.cancelled;
    };
    // Removes its folder and the staged file when the function returns, whichever return is taken.
    QTemporaryDir staging;
    if (!polyData || stopped())
        return result;
    if (!staging.isValid()) {
        // A full or read-only temporary folder: the system's reason, not a bare "could not write".
        result.writeReason = staging.errorString();
        return result;
    }
    // The staging file is no file of the user's: it is written without the
    // file manager, so nobody hears of it.
    const std::string stagedPath = staging.filePath(QString::fromLatin1(suffixOf(format))).toStdString();
    const bool staged = meshio::writeMeshFile(stagedPath, polyData, format, options, &result.writeReason);
    QFile stagedFile(QString::fromStdString(stagedPath));
    if (!staged)
        return result;
    if (!stagedFile.open(QIODevice::ReadOnly)) {
        result.writeReason = stagedFile.errorString();
        return result;
    }
    // From here on a reason may only come from the final write; a refusal by the check has to
    // leave it empty.
    result.writeReason.clear();
    // Kept in memory so that the final write repeats this encoding instead of producing the mesh a
    // second time.
    const QByteArray bytes = stagedFile.readAll();
    stagedFile.close();
    if (stopped())
        return result;
    // The check sees what the format made of the mesh, not the mesh in memory: an STL, for
    // instance, holds single-precision corners repeated for each triangle.
    const meshio::MeshReadResult readBack = meshio::readMeshFile(stagedPath, format);
    result.check = mesh::checkProductMesh(readBack.polyData, params);
    // The filled check with written still false is what marks the result as refused; no write
    // reason is set.
    if (!result.check.passed) {
        qWarning("Product not exported to %s: %s (%s)", path.c_str(), result.check.messageKey.c_str(),
            result.check.detail.c_str());
        return result;
    }
    // Asked once more after the bytes went to the temporary file, so a cancel
    // during the write still leaves the old file (the helper then removes its
    // temporary file); only the rename itself is past asking.
    const ortivex::io::WriteResult write
        = ortivex::io::writeFileAtomically(QString::fromStdString(path), [&bytes, &stopped](QIODevice& file) {
              return !stopped() && file.write(bytes) == bytes.size() && !stopped();
          });
    // Comes before the error test because a cancelled callback also makes the write fail, and a
    // cancel is not to be logged or reported as a write error.
    if (result.cancelled)
        return result;
    if (!write) {
        qWarning("Product file not written: %s", qUtf8Printable(write.error));
        result.writeReason = write.reason;
        return result;
    }
    result.written = true;
    return result;
}

void describeProductExport(
    ProductExportResult& result, const std::string& path, const mesh::ProductMeshCheckParams& params)
{
    // The order decides the message. A cancel before the check has an empty detail and would
    // otherwise read as a write failure. When the check passed but the disk write failed,
    // refusedByCheck() is false and the last branch names the path.
    if (result.written || result.cancelled)
        result.failure.clear();
    else if (result.refusedByCheck())
        result.failure = mesh::refusedExportText(result.check, params);
    else
        result.failure = writeFailure(path, result.writeReason);
}
