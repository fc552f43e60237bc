#include "scene/ProductMeshSave.h"

#include "core/io/AtomicFileWrite.h"
#include "scene/FileManager.h"
#include "scene/Lang.h"
#include "scene/MeshFileReaders.h"
#include "scene/ProductMeshCheckText.h"

#include <QFile>
#include <QSignalBlocker>
#include <QString>
#include <QTemporaryDir>

#include <utility>

MeshFileFormat exportFormatOfPath(const std::string& path)
{
    const auto dot = path.rfind('.');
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
    if (format != MeshFileFormat::Vtp && format != MeshFileFormat::Stl && format != MeshFileFormat::Obj)
        format = MeshFileFormat::Ply;
    ProductExportResult result;
    QTemporaryDir staging;
    if (!fileManager || !polyData || !staging.isValid()) {
        result.failure = writeFailure(path);
        return result;
    }
    const std::string stagedPath = staging.filePath(QString::fromLatin1(suffixOf(format))).toStdString();
    bool staged = false;
    QString reason;
    {
        // The staging file is no file of the user's: nobody hears of it.
        const QSignalBlocker quiet(fileManager);
        staged = saveMeshAs(fileManager, stagedPath, polyData, format, &reason);
    }
    QFile stagedFile(QString::fromStdString(stagedPath));
    if (!staged || !stagedFile.open(QIODevice::ReadOnly)) {
        result.writeReason = reason;
        result.failure = writeFailure(path, reason);
        return result;
    }
    const QByteArray bytes = stagedFile.readAll();
    stagedFile.close();
    const meshio::MeshReadResult readBack = meshio::readMeshFile(stagedPath, format);
    result.check = mesh::checkProductMesh(readBack.polyData, params);
    if (!result.check.passed) {
        qWarning("Product not exported to %s: %s (%s)", path.c_str(), result.check.messageKey.c_str(),
            result.check.detail.c_str());
        result.failure = mesh::refusedExportText(result.check, params);
        return result;
    }
    const ortivex::io::WriteResult write
        = ortivex::io::writeFileAtomically(QString::fromStdString(path), bytes);
    if (!write) {
        qWarning("Product file not written: %s", qUtf8Printable(write.error));
        result.writeReason = write.reason;
        result.failure = writeFailure(path, write.reason);
        return result;
    }
    result.written = true;
    Q_EMIT fileManager->fileSaved(path);
    return result;
}
