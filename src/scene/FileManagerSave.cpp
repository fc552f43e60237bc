// FileManager's writers: synchronous VTP/PLY/STL/OBJ, the asynchronous VTP
// write behind the mesh cache, the cache rewrite and the save dialog. Every
// file is written beside its target and renamed over it only when complete.
#include "scene/FileManager.h"

#include "core/io/AtomicFileWrite.h"
#include "scene/ExportSettings.h"
#include "scene/Lang.h"

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkOBJWriter.h>
#include <vtkPLYWriter.h>
#include <vtkPointData.h>
#include <vtkSTLWriter.h>
#include <vtkTriangleFilter.h>
#include <vtkUnsignedCharArray.h>
#include <vtkXMLPolyDataWriter.h>

#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

void countError(vtkObject*, unsigned long, void* clientData, void*)
{
    ++*static_cast<int*>(clientData);
}

/// Runs the writer. Success needs all three: Write() returned 1, no error
/// code, and no error reported on the way (some writers report a file they
/// could not open only as an error message).
template <typename Writer>
bool finishWrite(Writer* writer)
{
    int errors = 0;
    auto observer = vtkSmartPointer<vtkCallbackCommand>::New();
    observer->SetCallback(countError);
    observer->SetClientData(&errors);
    const unsigned long tag = writer->AddObserver(vtkCommand::ErrorEvent, observer);
    const int written = writer->Write();
    writer->RemoveObserver(tag);
    return written == 1 && writer->GetErrorCode() == 0 && errors == 0;
}

/// Runs `writer` into a temporary file beside `filePath`, which replaces the
/// target only when the whole file was written; a failure keeps the old file.
template <typename Writer>
bool writeAtomically(Writer* writer, const std::string& filePath, const char* suffix)
{
    const ortivex::io::WriteResult result = ortivex::io::writeFileAtomicallyVia(
        QString::fromStdString(filePath),
        [writer](const QString& temporary) {
            writer->SetFileName(QFile::encodeName(temporary).constData());
            return finishWrite(writer);
        },
        QString::fromLatin1(suffix));
    if (!result)
        qWarning("Mesh file not written: %s", qUtf8Printable(result.error));
    return result.ok;
}

bool writeVtpFile(const std::string& filePath, vtkPolyData* polyData)
{
    auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
    writer->SetInputData(polyData);
    return writeAtomically(writer.Get(), filePath, ".vtp");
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

bool FileManager::saveVTP(const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData)
{
    if (!polyData || !writeVtpFile(filePath, polyData))
        return false;
    Q_EMIT fileSaved(filePath);
    return true;
}

bool FileManager::savePLY(const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData)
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
    if (!writeAtomically(writer.Get(), filePath, ".ply"))
        return false;
    Q_EMIT fileSaved(filePath);
    return true;
}

bool FileManager::saveSTL(const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData)
{
    if (!polyData)
        return false;
    auto writer = vtkSmartPointer<vtkSTLWriter>::New();
    writer->SetInputData(triangulated(polyData));
    writer->SetFileTypeToBinary();
    if (!writeAtomically(writer.Get(), filePath, ".stl"))
        return false;
    Q_EMIT fileSaved(filePath);
    return true;
}

bool FileManager::saveOBJ(const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData)
{
    if (!polyData)
        return false;
    auto writer = vtkSmartPointer<vtkOBJWriter>::New();
    writer->SetInputData(triangulated(polyData));
    if (!writeAtomically(writer.Get(), filePath, ".obj"))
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
    auto* watcher = new QFutureWatcher<bool>(this);
    QPointer<FileManager> self(this);
    connect(watcher, &QFutureWatcher<bool>::finished, watcher, [self, watcher, filePath, onDone]() {
        const bool ok = watcher->result();
        watcher->deleteLater();
        if (self)
            self->finishVtpWrite(filePath, ok, onDone);
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(),
                                         [filePath, copy]() { return writeVtpFile(filePath, copy); }));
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
