// FileManager's writers: synchronous VTP/PLY/STL/OBJ, the asynchronous VTP
// write behind the mesh cache, the cache rewrite and the save dialog. The
// files themselves are built and written by meshio::writeMeshFile.
#include "scene/FileManager.h"

#include "scene/MeshFileWrite.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

bool FileManager::saveVTP(const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData, QString* reason)
{
    return saveAs(filePath, polyData, MeshFileFormat::Vtp, reason);
}

bool FileManager::savePLY(const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData, QString* reason)
{
    return saveAs(filePath, polyData, MeshFileFormat::Ply, reason);
}

bool FileManager::saveSTL(const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData, QString* reason)
{
    return saveAs(filePath, polyData, MeshFileFormat::Stl, reason);
}

bool FileManager::saveOBJ(const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData, QString* reason)
{
    return saveAs(filePath, polyData, MeshFileFormat::Obj, reason);
}

bool FileManager::saveAs(
    const std::string& filePath, vtkPolyData* polyData, MeshFileFormat format, QString* reason)
{
    // Options are read from the settings on each call. A failed write returns before the signal,
    // so fileSaved is emitted here only for a completed file.
    if (!meshio::writeMeshFile(filePath, polyData, format, meshio::MeshWriteOptions::fromSettings(), reason))
        return false;
    Q_EMIT fileSaved(filePath);
    return true;
}

void FileManager::saveVTPAsync(const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData,
                               std::function<void()> onDone)
{
    // With no geometry nothing is written, yet onDone still runs, at once inside this call, so a
    // caller waiting for it is not left hanging.
    if (!polyData) {
        if (onDone)
            onDone();
        return;
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    // The worker reads this copy later, so the caller may go on changing its own mesh in the
    // meantime.
    copy->DeepCopy(polyData);
    const auto running = pendingSaves.find(filePath);
    if (running != pendingSaves.end()) {
        // Join the running write; its newest geometry is written right after it.
        if (onDone)
            running->second.push_back(std::move(onDone));
        // One geometry is kept per path, the latest. If A is being written when B and then C
        // arrive, C replaces B: only A and C are written, and the callbacks of B and C both run
        // after C's write.
        joinedGeometry_[filePath] = copy;
        return;
    }
    // The entry itself marks the path as busy, even with an empty list. The first request's own
    // onDone is not in that list; it travels with the write.
    pendingSaves.emplace(filePath, std::vector<std::function<void()>>{});
    startVtpWrite(filePath, std::move(copy), std::move(onDone));
}

void FileManager::startVtpWrite(const std::string& filePath, vtkSmartPointer<vtkPolyData> copy,
                                std::function<void()> onDone)
{
    // The worker answers with the reason of a failed write, empty on success.
    auto* watcher = new QFutureWatcher<QString>(this);
    QPointer<FileManager> self(this);
    // Connected before setFuture, so that a write which ends at once is still noticed.
    connect(watcher, &QFutureWatcher<QString>::finished, watcher, [self, watcher, filePath, onDone]() {
        const QString failure = watcher->result();
        watcher->deleteLater();
        if (!self)
            return;
        if (!failure.isEmpty())
            self->reportCacheWriteFailure(filePath, failure);
        self->finishVtpWrite(filePath, failure.isEmpty(), onDone);
    });
    // The copy goes with the worker: no holder of it is left on this thread.
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [filePath, copy = std::move(copy)]() {
        QString reason;
        // The cache file gets default-constructed options, not those from the settings that saveAs
        // uses. The lambda captures no pointer to the manager, so a write may outlast it.
        return meshio::writeMeshFile(filePath, copy, MeshFileFormat::Vtp, {}, &reason) ? QString() : reason;
    }));
}

// Reached after success and failure alike: onDone tells that the write has ended, not that it
// worked. Only fileSaved depends on `ok`.
void FileManager::finishVtpWrite(const std::string& filePath, bool ok, const std::function<void()>& onDone)
{
    QPointer<FileManager> self(this);
    const auto joined = joinedGeometry_.find(filePath);
    if (joined != joinedGeometry_.end()) {
        // Later requests brought newer geometry: write it before their
        // callbacks run. The path stays busy, so new requests keep joining.
        vtkSmartPointer<vtkPolyData> newest = joined->second;
        // Erased before any callback runs, so a save requested from a callback stores a fresh
        // entry, which is written after this one.
        joinedGeometry_.erase(joined);
        if (ok)
            Q_EMIT fileSaved(filePath);
        if (onDone)
            onDone();
        if (self)
            startVtpWrite(filePath, std::move(newest), {});
        return;
    }
    std::vector<std::function<void()>> queued;
    if (const auto it = pendingSaves.find(filePath); it != pendingSaves.end()) {
        queued = std::move(it->second);
        // The path is freed and the list moved out first: a callback that saves to the same path
        // then starts a new write and cannot disturb the loop below.
        pendingSaves.erase(it);
    }
    if (ok)
        Q_EMIT fileSaved(filePath);
    if (onDone)
        onDone();
    for (const auto& callback : queued) {
        // A listener or an earlier callback may have destroyed the manager, and the remaining
        // callbacks are then dropped.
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
    // Path, patient and scan type are captured now, because another load may replace the
    // last-loaded fields before the task runs.
    auto task = [self, path = lastLoadedVtpPath, patientId = lastLoadedPatientId, scanType = lastLoadedScanType,
                 copy]() {
        if (!self)
            return;
        self->saveVTPAsync(path, copy, [self, path, patientId, scanType]() {
            if (self)
                self->publishUploadRequest(path, patientId, scanType);
        });
    };
    // During a running write the task waits as a callback instead of joining, so callbacks queued
    // before it still run on the earlier file, before the rewrite starts.
    const auto running = pendingSaves.find(lastLoadedVtpPath);
    if (running == pendingSaves.end())
        task();
    else
        running->second.push_back(std::move(task));
}
