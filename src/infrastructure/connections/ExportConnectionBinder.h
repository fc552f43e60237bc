#pragma once

#include "scene/ProductMeshCheck.h"
#include "tools/headanalysis/CranialCaptureEvents.h"

#include <optional>
#include <string>

class EventBus;
class ExportTool;
class ProductExporter;
class ExportVTPTool;
class QObject;
class QString;
class QWidget;
class WorkspaceTemplate;
struct GlobalContext;

/// A model file was written by an export (the export panel, the VTP export,
/// the head analysis PLY export); published on the process bus.
struct ModelExportFinishedEvent {
    bool success = true;
    std::string filePath; ///< UTF-8
};

namespace infrastructure::connections {

/// Wires the export panel (smoothing before export, the model file, the PDF
/// report shown only in "Head Socket Analyses") and the VTP export panel.
///
/// The model file is "default" (in "Insoles" the insole shell when it has
/// points); without it an overlay hint says there is nothing to export. In
/// the CNC variants of "Lower Extremity" and "AFO" the user is first asked
/// whether to close the mesh: on Yes MakeWatertightCommand runs on the
/// command manager's queue and the (repaired) mesh is saved when it is done;
/// when the repair fails the user may still save the unrepaired mesh
/// (default No). A device workspace's file (deviceExportCheck) is written
/// only when its bytes pass the product check; a refused one is named in a
/// warning with the failed rule. Device files (also the helmet's and the
/// closed insole) are written and checked on a worker (ProductExporter,
/// when the context has a dispatcher) under the busy sign, and answered
/// when done; a request while one is written does nothing. In "Head Socket Design" the solid helmet shell
/// ("helmetShell") is exported instead, after HelmetExportPreflightEvent and
/// only when the helmet session is ready for manufacturing on the rail or the
/// zones path and its bytes pass the helmet's product check
/// (helmetProductCheckParams); otherwise a warning lists the blockers or
/// names the failed rule. A written or failed
/// helmet file is reported with HelmetExportFinishedEvent (nothing on a
/// cancelled dialog). Requests and hints go to `bus` (else the process-wide bus),
/// finished exports and PDF requests to the process-wide bus (a PDF request
/// is preceded by CranialManualPhotosStagedEvent with the capture page's
/// manual photos when the Toolbox has that page). Nothing
/// without both panels or without a bus. `connectionContext` defaults to the
/// export panel, else the VTP panel. Main thread.
struct ExportConnectionBinder {
    static void bind(ExportTool* exportPanel, ExportVTPTool* vtpPanel, EventBus* bus, WorkspaceTemplate* workspace,
                     GlobalContext* context, const QString& workspaceName, QObject* connectionContext);
};

/// Saves the scene mesh `meshName` through the model save dialog: nothing
/// when the mesh (or its polydata) is gone or the dialog is cancelled;
/// ModelExportFinishedEvent on the process-wide bus after a successful write,
/// a warning naming the path after a failed one. With `device` the file is a
/// device for manufacturing: written only when its bytes pass the product
/// check (saveProductMesh), else the warning names the failed rule and the
/// old file stays; with `exporter` that file is written on its worker and
/// answered when it is done (nothing while it already writes one), without
/// it at once. Main thread.
void exportNamedMesh(QWidget* parent, GlobalContext* context, const std::string& meshName,
    const std::optional<mesh::ProductMeshCheckParams>& device = std::nullopt,
    ProductExporter* exporter = nullptr);

/// Asks for the single cranial PDF on `bus`, or on the process-wide bus as it
/// is when called: the manual photos of the workspace's capture page (when it
/// has one) go first with CranialManualPhotosStagedEvent, then
/// CranialSinglePdfExportRequestedEvent, which the capture handler turns into
/// the report flow. Nothing without any bus. Main thread.
void requestCranialPdf(WorkspaceTemplate* workspace, EventBus* bus = nullptr);

} // namespace infrastructure::connections
