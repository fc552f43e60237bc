#pragma once

#include "scene/MeshFileFormat.h"
#include "scene/ProductMeshSave.h"
#include "tools/common/ToolJob.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class EventBus;
class FileManager;

/// One mesh file to write for the user: a device for manufacturing, judged
/// by the product check on the bytes written, or (`plain`) a scan file,
/// written as the file manager writes it, atomically and unjudged.
struct ProductExportRequest {
    std::string path; ///< UTF-8 target
    vtkSmartPointer<vtkPolyData> mesh; ///< copied when the export starts; not read afterwards
    MeshFileFormat format = MeshFileFormat::Stl; ///< see productExportFormat
    mesh::ProductMeshCheckParams params; ///< the device's check; unused for a plain file
    bool plain = false; ///< a scan file rather than a device: no product check
    /// Makes the device from the copy of `mesh` before it is written, on the
    /// worker (the solid insole from its cut sole); null to write `mesh`
    /// itself. Called once, on one thread; it must only read its input.
    std::function<vtkSmartPointer<vtkPolyData>(vtkPolyData*)> make;
    /// The answer's failure when `make` gives nothing (translated).
    QString makeFailure;
};

/// Writes exported mesh files off the main thread: for a device the
/// serialising, the read-back product check and the atomic write of
/// writeProductMeshFile, for a plain file meshio::writeMeshFile, run on a
/// worker of its own ToolJobRunner, one export at a time.
///
/// A request with `make` has the device made on the worker first and the
/// made device written and judged; when nothing is made, nothing is written
/// and the answer's failure is the request's `makeFailure`.
///
/// `start` copies the mesh and reads the write options on the main thread,
/// then publishes BackgroundTaskStartedEvent (label "sys_export_busy") on the
/// busy bus, so the busy sign covers the window while the worker writes, and
/// BackgroundTaskFinishedEvent when the export ends in any way (also when the
/// exporter is destroyed first). The answer comes on the main thread as
/// saveProductMesh gives it: fileSaved(path) on the file manager (when it
/// still exists) after a written file, `failure` translated (for a plain
/// file the write failure naming the path, `check` left unchecked). The
/// history is not leased: the worker reads only its copy.
///
/// The answer is posted through the dispatcher once the runner is done with
/// the job, so onDone may destroy the exporter (and nothing is answered
/// after the exporter is gone). Without a dispatcher (hosts and tests that
/// have none) each export runs at once inside `start`, with the same answer.
///
/// A cancelled device export (cancel(), or the exporter destroyed while it
/// runs) writes nothing: the worker asks its cancel flag up to the rename, so
/// the old file at the path stays. A plain file's write, once begun, is
/// finished (the answer then says `cancelled`). Main thread only; the busy bus must outlive
/// the exporter.
class ProductExporter {
public:
    using Done = std::function<void(ProductExportResult)>;

    ProductExporter(ToolJobServices services, EventBus* busyBus);
    ~ProductExporter();
    ProductExporter(const ProductExporter&) = delete;
    ProductExporter& operator=(const ProductExporter&) = delete;

    /// Starts the export; `onDone` receives its result (written, refused,
    /// failed, or `cancelled` after cancel()). False, with nothing called,
    /// while another export runs or without a mesh; `fileManager` null
    /// answers with the write failure.
    bool start(FileManager* fileManager, ProductExportRequest request, Done onDone);

    /// Ends a running export as cancelled: onDone hears `cancelled` now and
    /// the file is not written. Nothing when none runs.
    void cancel();
    bool running() const { return runner_.running(); }

private:
    void beginBusy();
    void endBusy();

    EventBus* busyBus_ = nullptr;
    IMainThreadDispatcher* dispatcher_ = nullptr;
    bool busy_ = false;
    /// Cleared first on destruction: answers posted before are then dropped.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    ToolJobRunner runner_;
};
