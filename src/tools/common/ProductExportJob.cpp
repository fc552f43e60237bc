#include "tools/common/ProductExportJob.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/IMainThreadDispatcher.h"
#include "scene/FileManager.h"
#include "scene/Lang.h"
#include "scene/MeshFileWrite.h"

#include <QPointer>

#include <optional>

#include <utility>

ProductExporter::ProductExporter(ToolJobServices services, EventBus* busyBus)
    : busyBus_(busyBus)
    , dispatcher_(services.dispatcher)
    , runner_(std::move(services))
{
}

ProductExporter::~ProductExporter()
{
    alive_->store(false);
    // The runner, destroyed after this, sets the worker's cancel flag without
    // calling back; the busy sign must not stay up for an export nobody answers.
    endBusy();
}

namespace {

/// A plain file's write on a worker: meshio::writeMeshFile in the format the
/// file manager would use; unjudged, so `check` stays unchecked.
ProductExportResult writePlainMeshFile(const std::string& path, vtkPolyData* polyData, MeshFileFormat format,
    const meshio::MeshWriteOptions& options)
{
    ProductExportResult result;
    result.written
        = meshio::writeMeshFile(path, polyData, productExportFormat(format), options, &result.writeReason);
    if (result.written)
        result.writeReason.clear();
    return result;
}

/// The translated failure of either kind of export (main thread).
void describeExport(ProductExportResult& result, const std::string& path,
    const std::optional<mesh::ProductMeshCheckParams>& params)
{
    if (params) {
        describeProductExport(result, path, *params);
        return;
    }
    result.failure = result.written || result.cancelled
        ? QString()
        : withWriteFailureReason(
            Lang::tr("hsd_validate_status_export_fail_write").arg(QString::fromStdString(path)),
            result.writeReason);
}

} // namespace

bool ProductExporter::start(FileManager* fileManager, ProductExportRequest request, Done onDone)
{
    if (!request.mesh || runner_.running())
        return false;
    const std::string path = request.path;
    // No check for a plain file.
    const std::optional<mesh::ProductMeshCheckParams> params
        = request.plain ? std::nullopt : std::optional(request.params);
    if (!dispatcher_) {
        ProductExportResult result;
        const vtkSmartPointer<vtkPolyData> device = request.make ? request.make(request.mesh) : request.mesh;
        if (!device) {
            result.failure = request.makeFailure;
        } else if (params) {
            result = saveProductMesh(fileManager, path, device, request.format, *params);
        } else if (fileManager) {
            result.written = saveMeshAs(
                fileManager, path, device, productExportFormat(request.format), &result.writeReason);
            describeExport(result, path, params);
        } else {
            describeExport(result, path, params);
        }
        if (onDone)
            onDone(std::move(result));
        return true;
    }
    // The worker gets a copy of its own: the scene's mesh may be drawn, or
    // swapped for another, while the file is written.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(request.mesh);
    const meshio::MeshWriteOptions options = meshio::MeshWriteOptions::fromSettings();
    const bool haveFileManager = fileManager != nullptr;
    QPointer<FileManager> files(fileManager);
    auto done = std::make_shared<Done>(std::move(onDone));
    // The caller hears the answer once the runner has finished with the job:
    // what it does then (a modal warning, closing the workspace) may destroy
    // this exporter, which it must not do from inside the runner's callback.
    // Set by the worker when the request's `make` gave no device.
    auto unmade = std::make_shared<std::atomic<bool>>(false);
    const auto answer = [this, done, path, params, unmade, makeFailure = request.makeFailure](
                            ProductExportResult result) {
        describeExport(result, path, params);
        if (unmade->load())
            result.failure = makeFailure;
        endBusy();
        dispatcher_->post([alive = alive_, done, result = std::move(result)]() mutable {
            if (alive->load() && *done)
                (*done)(std::move(result));
        });
    };

    ToolJob<ProductExportResult> job;
    job.leaseHistory = false;
    job.work = [copy = std::move(copy), path, format = request.format, params, options, haveFileManager,
                   make = request.make, unmade](const ToolJobControl& control) {
        if (!haveFileManager)
            return ProductExportResult {};
        const vtkSmartPointer<vtkPolyData> device = make ? make(copy) : copy;
        if (!device) {
            unmade->store(true);
            return ProductExportResult {};
        }
        if (control.cancelled()) {
            ProductExportResult stopped;
            stopped.cancelled = true;
            return stopped;
        }
        if (!params)
            return writePlainMeshFile(path, device, format, options);
        return writeProductMeshFile(path, device, format, *params, options, control.cancelFlag());
    };
    job.onResult = [answer, files, path](ProductExportResult result) {
        if (result.written && files)
            Q_EMIT files->fileSaved(path);
        answer(std::move(result));
    };
    job.onStopped = [answer](ToolJobEnd end, const std::string& detail) {
        ProductExportResult result;
        result.cancelled = end == ToolJobEnd::Cancelled;
        if (end == ToolJobEnd::Failed)
            qWarning("Product export failed: %s", detail.c_str());
        answer(std::move(result));
    };
    beginBusy();
    const ToolJobRunner::Start started = runner_.start(std::move(job));
    return started == ToolJobRunner::Start::Started || started == ToolJobRunner::Start::Refused;
}

void ProductExporter::cancel()
{
    runner_.cancel();
}

void ProductExporter::beginBusy()
{
    if (busy_)
        return;
    busy_ = true;
    if (busyBus_)
        busyBus_->publish(BackgroundTaskStartedEvent {Lang::tr("sys_export_busy").toStdString()});
}

void ProductExporter::endBusy()
{
    if (!busy_)
        return;
    busy_ = false;
    if (busyBus_)
        busyBus_->publish(BackgroundTaskFinishedEvent {});
}
