/*
 * Turns each save request into one run of the exporter and reports how it ended. A request first
 * picks the polydata, then settles the path, then starts the run; a return before the start leaves
 * nothing written. The remembered path is shared by the request, the fileLoaded handler and the
 * completion callback, so a run carries its own copy. Success goes out as an event on the
 * workspace bus, failure as a warning to the user.
 */
#include "app/MeshQuickSaveService.h"

#include "core/EventBus.h"
#include "infrastructure/connections/MeshExportFunctions.h"
#include "scene/FileManager.h"
#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/MeshHandler.h"
#include "scene/ProductMeshSave.h"
#include "tools/common/ProductExportJob.h"
#include "ui/dialogs/DialogProvider.h"
#include "ui/dialogs/MeshSaveDialog.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/WorkspaceEvents.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

MeshQuickSaveService::MeshQuickSaveService(GlobalContext* context, QObject* parent)
    : QObject(parent), m_context(context)
{
    if (!m_context)
        return;
    ToolJobServices services;
    services.dispatcher = m_context->mainThreadDispatcher;
    // The exporter gets the process-wide bus, while save requests and the saved event travel on
    // the context's own bus.
    const std::shared_ptr<EventBus> processBus = EventBus::TryGetInstance();
    m_exporter = std::make_unique<ProductExporter>(services, processBus.get());
    if (m_context->eventBus)
        m_context->eventBus->subscribe<MeshQuickSaveRequestedEvent>(
            [this](MeshQuickSaveRequestedEvent& e) { handleSaveRequest(e.saveAs); },
            EventBus::SubscriptionLifetime::Workspace);
    if (m_context->fileManager)
        connect(m_context->fileManager, &FileManager::fileLoaded, this, [this]() { m_quickSavePath.clear(); });
}

// Defaulted here because the header only forward-declares ProductExporter, and unique_ptr needs
// the complete type to delete it.
MeshQuickSaveService::~MeshQuickSaveService() = default;

void MeshQuickSaveService::setScanOnly(std::function<vtkSmartPointer<vtkPolyData>()> scan)
{
    m_scanOnly = std::move(scan);
}

void MeshQuickSaveService::handleSaveRequest(bool saveAs)
{
    // The context test must come first: without a context the constructor creates no exporter, and
    // running() would be called on null.
    if (!m_context || !m_context->meshModule || !m_context->fileManager || m_exporter->running())
        return;
    MeshHandler* meshes = m_context->meshModule->getMeshHandler();
    if (!meshes)
        return;
    const auto found = meshes->meshes.find("default");
    if (found == meshes->meshes.end() || !found->second || !found->second->polyData)
        return;
    // Holding a smart pointer of its own keeps the polydata alive even if the scene drops the mesh
    // before the export ends.
    vtkSmartPointer<vtkPolyData> polyData = found->second->polyData;
    QWidget* parent = QApplication::activeWindow();
    if (m_scanOnly) {
        // The design's device is no scan: Save keeps the scan, the gate the device.
        if (vtkSmartPointer<vtkPolyData> scan = m_scanOnly())
            polyData = scan;
        else if (found->second->volumeApplied) {
            ortivex::ui::DialogProvider::instance().warning(
                parent, Lang::tr("sys_quicksave_failed_title"), Lang::tr("sys_quicksave_device_gated"));
            return;
        }
    }

    if (saveAs || m_quickSavePath.isEmpty()) {
        const std::string chosen = ortivex::ui::saveMeshDialog(parent);
        if (chosen.empty())
            return;
        m_quickSavePath = QString::fromStdString(chosen);
    }
    // Tests only the folder, since the file itself need not exist before the first write.
    if (!QFileInfo(m_quickSavePath).absoluteDir().exists()) {
        // The folder went away since the last save: ask again instead of failing.
        const std::string chosen = ortivex::ui::saveMeshDialog(parent);
        if (chosen.empty())
            return;
        m_quickSavePath = QString::fromStdString(chosen);
    }

    // Loading a scan can clear m_quickSavePath during the write, so the callback needs the path
    // this run began with.
    const QString path = m_quickSavePath;
    const QPointer<MeshQuickSaveService> self(this);
    const QPointer<QWidget> guard(parent);
    m_exporter->start(m_context->fileManager,
        {path.toStdString(), polyData, exportFormatOfPath(path.toStdString()), {}, true},
        [self, guard, path](const ProductExportResult& result) {
            // A cancelled run shows no message and keeps the remembered path.
            if (!self || result.cancelled)
                return;
            if (result.written && QFileInfo::exists(path)) {
                if (self->m_context->eventBus)
                    self->m_context->eventBus->publish(MeshQuickSavedEvent {path});
                return;
            }
            ortivex::ui::DialogProvider::instance().warning(guard.data(),
                Lang::tr("sys_quicksave_failed_title"),
                withWriteFailureReason(Lang::tr("sys_quicksave_write_failed").arg(path), result.writeReason));
            // Forgets the path only if it is still the one that failed, so a newer choice
            // survives.
            if (self->m_quickSavePath == path)
                self->m_quickSavePath.clear();
        });
}
