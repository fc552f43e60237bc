#include "infrastructure/connections/ExportConnectionBinder.h"

#include "core/CommandManager.h"
#include "core/OverlayHintRequestedEvent.h"
#include "infrastructure/connections/BinderSupport.h"
#include "infrastructure/connections/MakeWatertightCommand.h"
#include "infrastructure/connections/MeshExportFunctions.h"
#include "scene/DensifyRemeshEvents.h"
#include "scene/FileManager.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "tools/common/ProductExportJob.h"
#include "tools/export/ExportStrategy.h"
#include "tools/export/ProductParts.h"
#include "tools/headanalysis/CranialCaptureEvents.h"
#include "tools/helmet/HelmetExportBlockers.h"
#include "tools/helmet/HelmetExportReadiness.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetSession.h"
#include "tools/insoles/ClosedInsole.h"
#include "tools/insoles/InsolesShellCreatorService.h"
#include "tools/smoothing/SmoothingToolEvents.h"
#include "ui/components/SmoothingComponent.h"
#include "ui/components/tools/AlignExportTools.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/dialogs/DialogProvider.h"
#include "ui/dialogs/MeshSaveDialog.h"
#include "viewport/VtkWidget.h"
#include "workspaces/GlobalContext.h"

#include <QPointer>
#include <QPushButton>

namespace infrastructure::connections {

namespace {

using ortivex::ui::DialogProvider;

constexpr int kHintDurationMs = 4000;
const std::string kHelmetShellMesh = "helmetShell";

/// The polydata of a scene mesh that can be exported; null when the mesh or
/// its polydata is missing, or (with `needPoints`) the polydata is empty.
vtkPolyData* exportablePolyData(GlobalContext* context, const std::string& name, bool needPoints = false)
{
    Mesh* mesh = scene::findMesh(context ? context->meshModule : nullptr, name);
    if (!mesh || !mesh->polyData)
        return nullptr;
    if (needPoints && mesh->polyData->GetNumberOfPoints() <= 0)
        return nullptr;
    return mesh->polyData;
}

/// Device files of one bound export panel, written off the main thread;
/// shared by its connections and gone with them.
using SharedExporter = std::shared_ptr<ProductExporter>;

SharedExporter makeExporter(GlobalContext* context)
{
    ToolJobServices services;
    services.dispatcher = context ? context->mainThreadDispatcher : nullptr;
    const std::shared_ptr<EventBus> processBus = EventBus::TryGetInstance();
    return std::make_shared<ProductExporter>(services, processBus.get());
}

/// Writes the file of `request` (through `exporter` when given, at once
/// otherwise) and answers as the user expects: ModelExportFinishedEvent once
/// it is on disk, a warning naming the failed rule or the write failure.
void writeExportFile(
    QWidget* parent, GlobalContext* context, ProductExportRequest request, ProductExporter* exporter);

/// A device refused for holding more parts than it makes (one): says what
/// the second part is and where, and offers to write the largest part alone.
/// False when the refusal was for another rule (nothing asked).
bool offerLargestPart(QWidget* parent, GlobalContext* context, const ProductExportRequest& request,
    const ProductExportResult& written, ProductExporter* exporter)
{
    // A device made on the worker (the solid insole) has parts the request's
    // mesh does not show.
    if (request.plain || request.make || !written.refusedByCheck()
        || written.check.failedRule != mesh::ProductRule::PartCount || request.params.expectedParts != 1)
        return false;
    const std::vector<product::PartSummary> parts = product::partsOf(request.mesh);
    if (parts.size() < 2)
        return false;
    const product::PartSummary& second = parts[1];
    const QString question = written.failure + QStringLiteral("\n\n")
        + Lang::tr("sys_export_parts_question")
              .arg(QString::number(second.triangles), QString::number(second.centre[0], 'f', 1),
                  QString::number(second.centre[1], 'f', 1), QString::number(second.centre[2], 'f', 1),
                  QString::number(parts[0].triangles));
    const auto answer = DialogProvider::instance().question(parent, Lang::tr("sys_export_failed_title"), question,
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return true;
    ProductExportRequest largest = request;
    largest.mesh = product::largestPart(request.mesh);
    if (largest.mesh)
        writeExportFile(parent, context, std::move(largest), exporter);
    return true;
}

void writeExportFile(
    QWidget* parent, GlobalContext* context, ProductExportRequest request, ProductExporter* exporter)
{
    const QPointer<QWidget> guard(parent);
    const auto answer = [guard, context, exporter, request](const ProductExportResult& written) {
        if (written.cancelled)
            return;
        if (!written.written) {
            if (guard && offerLargestPart(guard.data(), context, request, written, exporter))
                return;
            DialogProvider::instance().warning(
                guard.data(), Lang::tr("sys_export_failed_title"), written.failure);
            return;
        }
        publishOnProcessBus(ModelExportFinishedEvent {true, request.path});
    };
    if (exporter) {
        exporter->start(context->fileManager, std::move(request), answer);
        return;
    }
    ProductExporter direct({}, nullptr);
    direct.start(context->fileManager, std::move(request), answer);
}

/// Runs the repair, then saves the result, or on failure offers to save the
/// unrepaired mesh. The callback runs on the main thread.
void exportWatertight(WorkspaceTemplate* workspace, GlobalContext* context, const std::string& meshName,
    std::unique_ptr<IExportStrategy> strategy, const std::optional<mesh::ProductMeshCheckParams>& device,
    const SharedExporter& exporter)
{
    ortivex::ISceneView* view = context->vtkWidget ? context->vtkWidget->sceneView() : nullptr;
    auto command = std::make_unique<MakeWatertightCommand>(context->meshModule, view, std::move(strategy));
    auto reason = std::make_shared<std::string>();
    command->reportFailureTo(reason);
    QPointer<WorkspaceTemplate> guard(workspace);
    const std::weak_ptr<ProductExporter> files = exporter;
    const auto done = [guard, context, meshName, reason, device, files](bool ok) {
        const SharedExporter exporter = files.lock();
        if (!guard || !exporter)
            return;
        if (ok) {
            exportNamedMesh(guard, context, meshName, device, exporter.get());
            return;
        }
        QString question = Lang::tr("sys_export_watertight_failed_question");
        if (!reason->empty())
            question = QString::fromStdString(*reason) + QStringLiteral("\n\n") + question;
        const auto answer = DialogProvider::instance().question(
            guard, Lang::tr("sys_export_watertight_title"), question, QMessageBox::Yes | QMessageBox::No,
            QMessageBox::No);
        if (answer == QMessageBox::Yes)
            exportNamedMesh(guard, context, meshName, device, exporter.get());
    };
    if (!context->commandManager) {
        done(false);
        return;
    }
    context->commandManager->executeCommandAsync(std::move(command), done);
}

/// The helmet design workspace exports its solid shell, and only when the
/// manufacturing gate passes; the pipeline audits the session on the
/// preflight event first, so the gate sees current flags.
void exportHelmetShell(
    EventBus* bus, WorkspaceTemplate* workspace, GlobalContext* context, ProductExporter& exporter)
{
    bus->publish(HelmetExportPreflightEvent{});
    const QString blockedTitle = Lang::tr("hsd_validate_status_export_blocked");
    const HelmetSessionState state = HelmetSession::instance().snapshot();
    if (!helmet::report::isReadyForExport(state)) {
        QStringList blockers;
        for (const std::string& text : helmetExportBlockers(state))
            blockers << QString::fromStdString(text);
        DialogProvider::instance().warning(workspace, blockedTitle,
                                           QStringLiteral("• ") + blockers.join(QStringLiteral("\n• ")));
        return;
    }
    vtkPolyData* shell = exportablePolyData(context, kHelmetShellMesh, true);
    if (!shell) {
        DialogProvider::instance().warning(workspace, blockedTitle, Lang::tr("hsd_validate_status_export_no_shell"));
        return;
    }
    const std::string path = promptExportSavePath(context->fileManager, workspace);
    if (path.empty())
        return;
    const QPointer<WorkspaceTemplate> guard(workspace);
    exporter.start(context->fileManager, {path, shell, exportFormatOfPath(path), helmetProductCheckParams(state.rail.thinByDesign)},
        [bus, guard, blockedTitle, path](const ProductExportResult& written) {
            if (written.cancelled)
                return;
            if (!written.written)
                DialogProvider::instance().warning(guard.data(), blockedTitle, written.failure);
            bus->publish(HelmetExportFinishedEvent {
                written.written, path, kHelmetShellMesh, written.failure.toStdString(), written.check});
        });
}

/// Writes `polyData` where the user chooses, on the exporter's worker when
/// there is one; says so when the write fails. A device (`device` set) is
/// written only when its bytes pass the product check; otherwise the warning
/// names the failed rule.
void exportPolyData(QWidget* parent, GlobalContext* context, vtkPolyData* polyData,
    const std::optional<mesh::ProductMeshCheckParams>& device, ProductExporter* exporter)
{
    const std::string path = promptExportSavePath(context->fileManager, parent);
    if (path.empty())
        return;
    writeExportFile(parent, context,
        {path, polyData, exportFormatOfPath(path), device.value_or(mesh::ProductMeshCheckParams {}), !device},
        exporter);
}

/// The insole workspace exports the solid insole once its shell exists: the
/// cut sole joined with its walls and base into one closed surface (the shell
/// mesh alone has no top). The file dialog comes at once: the insole, seconds
/// of work on a fine scan, is made by the exporter's worker under the busy
/// sign, then written and judged.
void exportClosedInsole(WorkspaceTemplate* workspace, GlobalContext* context, vtkPolyData* sole,
    ProductExporter& exporter)
{
    const std::string path = promptExportSavePath(context->fileManager, workspace);
    if (path.empty())
        return;
    ProductExportRequest request {path, sole, exportFormatOfPath(path), closedInsoleExportCheck()};
    request.make = [](vtkPolyData* cutSole) { return insoles::closedInsole(cutSole, InsolesShellCreatorService {}); };
    request.makeFailure = Lang::tr("ins_shell_failed");
    writeExportFile(workspace, context, std::move(request), &exporter);
}

void exportModel(EventBus* bus, WorkspaceTemplate* workspace, GlobalContext* context,
    const QString& workspaceName, const SharedExporter& exporter)
{
    if (!workspace || !context || !context->meshModule || !context->meshModule->getMeshHandler())
        return;
    if (exporter->running())
        return; // the busy sign covers the panel until the file is written
    if (workspaceName == QLatin1String("Head Socket Design")) {
        exportHelmetShell(bus, workspace, context, *exporter);
        return;
    }
    if (workspaceName == QLatin1String("Insoles") && exportablePolyData(context, "insoles_shell", true)) {
        if (vtkPolyData* sole = exportablePolyData(context, "default", true))
            exportClosedInsole(workspace, context, sole, *exporter);
        else
            bus->publish(OverlayHintRequestedEvent {Lang::tr("ins_shell_failed").toStdString(), kHintDurationMs});
        return;
    }
    const std::string meshName = "default";
    vtkPolyData* model = exportablePolyData(context, meshName);
    if (!model) {
        bus->publish(OverlayHintRequestedEvent{Lang::tr("tut_ue_msg_export_no_mesh").toStdString(), kHintDurationMs});
        return;
    }
    const std::optional<mesh::ProductMeshCheckParams> device = deviceExportCheck(workspaceName, model);
    std::unique_ptr<IExportStrategy> strategy = createExportStrategy(workspaceName, workspace->isCncVariant());
    if (!strategy->requiresWatertight()) {
        exportNamedMesh(workspace, context, meshName, device, exporter.get());
        return;
    }
    const auto answer = DialogProvider::instance().question(
        workspace, Lang::tr("sys_export_watertight_title"), Lang::tr("sys_export_watertight_question"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes) {
        exportNamedMesh(workspace, context, meshName, device, exporter.get());
        return;
    }
    exportWatertight(workspace, context, meshName, std::move(strategy), device, exporter);
}

void exportVtp(WorkspaceTemplate* workspace, GlobalContext* context, const SharedExporter& exporter)
{
    if (!workspace || !context)
        return;
    vtkPolyData* polyData = exportablePolyData(context, "default");
    if (!polyData || !context->fileManager || exporter->running())
        return;
    const QString path = DialogProvider::instance().getSaveFileName(workspace, Lang::tr("sys_file_dialog_save_vtp"),
                                                                    QString(), ortivex::ui::modelSaveFilter(QStringLiteral(".vtp")));
    if (path.isEmpty())
        return;
    writeExportFile(
        workspace, context, {path.toStdString(), polyData, MeshFileFormat::Vtp, {}, true}, exporter.get());
}

} // namespace

void exportNamedMesh(QWidget* parent, GlobalContext* context, const std::string& meshName,
    const std::optional<mesh::ProductMeshCheckParams>& device, ProductExporter* exporter)
{
    if (vtkPolyData* polyData = exportablePolyData(context, meshName))
        exportPolyData(parent, context, polyData, device, exporter);
}

void requestCranialPdf(WorkspaceTemplate* workspace, EventBus* bus)
{
    const std::shared_ptr<EventBus> processBus = bus ? nullptr : EventBus::GetInstance();
    EventBus* target = bus ? bus : processBus.get();
    if (!target)
        return;
    if (const CranialPhotoCaptureTool* capture = toolboxPanel(workspace, &Toolbox::cranialPhotoCaptureTool))
        target->publish(CranialManualPhotosStagedEvent {capture->manualPhotoImages()});
    target->publish(CranialSinglePdfExportRequestedEvent {false});
}

void ExportConnectionBinder::bind(ExportTool* exportPanel, ExportVTPTool* vtpPanel, EventBus* bus,
                                  WorkspaceTemplate* workspace, GlobalContext* context, const QString& workspaceName,
                                  QObject* connectionContext)
{
    if (!exportPanel && !vtpPanel)
        return;
    QObject* receiver = connectionContext ? connectionContext
                        : exportPanel     ? static_cast<QObject*>(exportPanel)
                                          : static_cast<QObject*>(vtpPanel);
    EventBus* resolved = resolveBus(bus);
    if (!resolved)
        return;
    if (exportPanel) {
        if (exportPanel->pdfButton)
            exportPanel->pdfButton->setVisible(workspaceName == QLatin1String("Head Socket Analyses"));
        if (exportPanel->smoothing) {
            QObject::connect(exportPanel->smoothing, &SmoothingComponent::applySmoothing, receiver,
                             [resolved](int iterations, float factor, int level) {
                                 resolved->publish(SmoothingRequestedEvent{iterations, factor, level});
                             });
            subscribeDeferredPanelUpdate<SmoothingBusyEvent>(
                *resolved, workspace, &Toolbox::exportTool, [](ExportTool& p, const auto& e) {
                    if (p.smoothing)
                        p.smoothing->setBusy(e.busy, e.applied);
                });
        }
        QObject::connect(exportPanel, &ExportTool::exportFileRequested, receiver,
            [resolved, workspace, context, workspaceName, exporter = makeExporter(context)] {
                exportModel(resolved, workspace, context, workspaceName, exporter);
            });
    }
    if (vtpPanel)
        QObject::connect(vtpPanel, &ExportVTPTool::exportFileRequested, receiver,
            [workspace, context, exporter = makeExporter(context)] {
                exportVtp(workspace, context, exporter);
            });
    if (exportPanel)
        QObject::connect(exportPanel, &ExportTool::exportPdfRequested, receiver,
                         [guard = QPointer<WorkspaceTemplate>(workspace)] { requestCranialPdf(guard); });
}

} // namespace infrastructure::connections
