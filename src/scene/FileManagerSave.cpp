// FileManager's writers: synchronous VTP/PLY/STL/OBJ, the asynchronous VTP
// write behind the mesh cache, the cache rewrite and the save dialog. Every
// file is built in memory (PLY: checked against its header's length) and
// written beside its target, renamed over it only when every byte arrived.
#include "scene/FileManager.h"

#include "core/io/AtomicFileWrite.h"
#include "scene/ExportSettings.h"
#include "scene/Lang.h"
#include "scene/MeshFileWriters.h"

#include <vtkPLYWriter.h>
#include <vtkPointData.h>
#include <vtkTriangleFilter.h>
#include <vtkUnsignedCharArray.h>

#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

/// Logs a failed write and hands its reason to `reason` (optional).
bool reportWrite(const ortivex::io::WriteResult& result, QString* reason)
{
    if (!result)
        qWarning("Mesh file not written: %s", qUtf8Printable(result.error));
    if (reason)
        *reason = result.reason;
    return result.ok;
}

/// Hands the complete file to the atomic-write helper, which checks every
/// write: a short write fails and keeps the old file. `reason` (optional)
/// receives why a write failed.
bool writeAtomically(const meshio::MeshBytes& file, const std::string& filePath, QString* reason)
{
    const QString path = QString::fromStdString(filePath);
    const ortivex::io::WriteResult result = file.ok()
        ? ortivex::io::writeFileAtomically(path, file.bytes)
        : ortivex::io::WriteResult {false, path + QStringLiteral(": ") + QString::fromStdString(file.failure),
            QString::fromStdString(file.failure)};
    return reportWrite(result, reason);
}

bool writeVtpFile(const std::string& filePath, vtkPolyData* polyData, QString* reason = nullptr)
{
    return writeAtomically(meshio::vtpBytes(polyData), filePath, reason);
}

vtkUnsignedCharArray* asColourArray(vtkAbstractArray* array)
{
    auto* colours = vtkUnsignedCharArray::SafeDownCast(array);
    if (!colours)
        return nullptr;
    const int components = colours->GetNumberOfComponents();
    return components == 3 || components == 4 ? colours : nullptr;
}

/// The vertex colour array the PLY writer uses: the active scalars, else the
/// first point array, that holds 3 or 4 unsigned-char components.
vtkUnsignedCharArray* plyColourArray(vtkPolyData* polyData)
{
    if (!polyData || !polyData->GetPointData())
        return nullptr;
    vtkPointData* pd = polyData->GetPointData();
    if (auto* scalars = asColourArray(pd->GetScalars()))
        return scalars;
    for (int i = 0; i < pd->GetNumberOfArrays(); ++i) {
        if (auto* colours = asColourArray(pd->GetAbstractArray(i)))
            return colours;
    }
    return nullptr;
}

/// Triangles only (vertices and lines dropped), as the STL and OBJ files hold.
vtkSmartPointer<vtkPolyData> triangulated(vtkPolyData* polyData)
{
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(polyData);
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    triangles->Update();
    return triangles->GetOutput();
}

} // namespace

bool FileManager::saveVTP(const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData, QString* reason)
{
    if (!polyData || !writeVtpFile(filePath, polyData, reason))
        return false;
    Q_EMIT fileSaved(filePath);
    return true;
}

bool FileManager::savePLY(const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData, QString* reason)
{
    if (!polyData)
        return false;
    auto writer = vtkSmartPointer<vtkPLYWriter>::New();
    writer->SetInputData(polyData);
    writer->SetFileType(exportFormatSetting() == QLatin1String("ply-ascii") ? VTK_ASCII : VTK_BINARY);
    if (vtkUnsignedCharArray* colours = plyColourArray(polyData)) {
        const bool alpha = colours->GetNumberOfComponents() == 4;
        if (!colours->GetName() || colours->GetName()[0] == '\0')
            colours->SetName(alpha ? "RGBA" : "RGB");
        writer->SetColorModeToDefault();
        writer->SetArrayName(colours->GetName());
        writer->SetEnableAlpha(alpha);
    }
    // The PLY writer appends ".ply" to any other file name: the temporary
    // file keeps that suffix.
    const ortivex::io::WriteResult result = ortivex::io::writeFileAtomicallyVia(
        QString::fromStdString(filePath),
        [&writer](const QString& temporary, qint64& produced) {
            return meshio::writePlyFile(writer.Get(), temporary, produced);
        },
        QStringLiteral(".ply"));
    if (!reportWrite(result, reason))
        return false;
    Q_EMIT fileSaved(filePath);
    return true;
}

bool FileManager::saveSTL(const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData, QString* reason)
{
    if (!polyData)
        return false;
    if (!writeAtomically(meshio::binaryStlBytes(triangulated(polyData)), filePath, reason))
        return false;
    Q_EMIT fileSaved(filePath);
    return true;
}

bool FileManager::saveOBJ(const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData, QString* reason)
{
    if (!polyData)
        return false;
    if (!writeAtomically(meshio::objBytes(triangulated(polyData)), filePath, reason))
        return false;
    Q_EMIT fileSaved(filePath);
    return true;
}

void FileManager::saveVTPAsync(const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData,
                               std::function<void()> onDone)
{
    if (!polyData) {
        if (onDone)
            onDone();
        return;
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(polyData);
    const auto running = pendingSaves.find(filePath);
    if (running != pendingSaves.end()) {
        // Join the running write; its newest geometry is written right after it.
        if (onDone)
            running->second.push_back(std::move(onDone));
        joinedGeometry_[filePath] = copy;
        return;
    }
    pendingSaves.emplace(filePath, std::vector<std::function<void()>>{});
    startVtpWrite(filePath, copy, std::move(onDone));
}

void FileManager::startVtpWrite(const std::string& filePath, vtkSmartPointer<vtkPolyData> copy,
                                std::function<void()> onDone)
{
    // The worker answers with the reason of a failed write, empty on success.
    auto* watcher = new QFutureWatcher<QString>(this);
    QPointer<FileManager> self(this);
    connect(watcher, &QFutureWatcher<QString>::finished, watcher, [self, watcher, filePath, onDone]() {
        const QString failure = watcher->result();
        watcher->deleteLater();
        if (!self)
            return;
        if (!failure.isEmpty())
            self->reportCacheWriteFailure(filePath, failure);
        self->finishVtpWrite(filePath, failure.isEmpty(), onDone);
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [filePath, copy]() {
        QString reason;
        return writeVtpFile(filePath, copy, &reason) ? QString() : reason;
    }));
}

void FileManager::finishVtpWrite(const std::string& filePath, bool ok, const std::function<void()>& onDone)
{
    QPointer<FileManager> self(this);
    const auto joined = joinedGeometry_.find(filePath);
    if (joined != joinedGeometry_.end()) {
        // Later requests brought newer geometry: write it before their
        // callbacks run. The path stays busy, so new requests keep joining.
        vtkSmartPointer<vtkPolyData> newest = joined->second;
        joinedGeometry_.erase(joined);
        if (ok)
            Q_EMIT fileSaved(filePath);
        if (onDone)
            onDone();
        if (self)
            startVtpWrite(filePath, newest, {});
        return;
    }
    std::vector<std::function<void()>> queued;
    if (const auto it = pendingSaves.find(filePath); it != pendingSaves.end()) {
        queued = std::move(it->second);
        pendingSaves.erase(it);
    }
    if (ok)
        Q_EMIT fileSaved(filePath);
    if (onDone)
        onDone();
    for (const auto& callback : queued) {
        if (!self)
            return;
        callback();
    }
}

void FileManager::rewriteLastLoadedVtp(vtkPolyData* polyData)
{
    if (!polyData || lastLoadedVtpPath.empty())
        return;
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(polyData);
    QPointer<FileManager> self(this);
    auto task = [self, path = lastLoadedVtpPath, patientId = lastLoadedPatientId, scanType = lastLoadedScanType,
                 copy]() {
        if (!self)
            return;
        self->saveVTPAsync(path, copy, [self, path, patientId, scanType]() {
            if (self)
                self->publishUploadRequest(path, patientId, scanType);
        });
    };
    const auto running = pendingSaves.find(lastLoadedVtpPath);
    if (running == pendingSaves.end())
        task();
    else
        running->second.push_back(std::move(task));
}
