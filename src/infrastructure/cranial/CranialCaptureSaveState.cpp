#include "infrastructure/cranial/CranialCaptureSaveState.h"

#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "scene/StorageEvents.h"
#include "tools/headanalysis/CranialCaptureEvents.h"
#include "ui/components/tools/CranialSaveToServerDialog.h"
#include "ui/dialogs/DialogProvider.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/WorkspaceTemplate.h"

#include <vtkPolyData.h>

namespace infrastructure::cranial {

namespace {

CranialCaptureSaveState::SinglePdfWriter& singlePdfWriter()
{
    static CranialCaptureSaveState::SinglePdfWriter writer;
    return writer;
}

constexpr int kAlertWarning = 1;
constexpr int kAlertError = 2;

} // namespace

CranialCaptureSaveState::CranialCaptureSaveState(WorkspaceTemplate* workspace, GlobalContext* context)
    : workspace_(workspace)
    , context_(context)
{
}

void CranialCaptureSaveState::setSinglePdfWriter(SinglePdfWriter writer)
{
    singlePdfWriter() = std::move(writer);
}

void CranialCaptureSaveState::showSaveDialog(const CranialSaveToServerDialogShowEvent& event)
{
    if (!workspace_)
        return;
    auto* dialog = new CranialSaveToServerDialog(event.photos, event.slices, event.manualPhotos, workspace_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog_ = dialog;
    EventBus* bus = context_ ? context_->eventBus : nullptr;
    // In this order: a request's start event goes out before the dialog is
    // marked, and the close of a marked dialog asks to abort whatever still runs.
    QObject::connect(dialog, &CranialSaveToServerDialog::uploadRequested, dialog,
        [bus](const QMap<QString, QImage>& photos, const QMap<QString, QImage>& manualPhotos,
            const QList<HeadSlicerSliceRow>& slices) {
            if (bus)
                bus->publish(CranialUploadStartRequestedEvent {photos, manualPhotos, slices});
        });
    QObject::connect(dialog, &QDialog::finished, dialog, [bus, dialog](int) {
        if (bus && dialog->property(kUploadEverStartedProperty).toBool())
            bus->publish(CranialUploadAbortRequestedEvent {});
    });
    QObject::connect(dialog, &CranialSaveToServerDialog::uploadRequested, dialog,
        [dialog] { dialog->setProperty(kUploadEverStartedProperty, true); });
    dialog->show();
}

CranialSaveToServerDialog* CranialCaptureSaveState::saveDialog() const
{
    return dialog_.data();
}

void CranialCaptureSaveState::forwardSaveStatus(const CranialImageSaveStatusEvent& event)
{
    // A closed dialog takes no more outcomes, even before its deferred deletion.
    if (dialog_ && dialog_->isVisible())
        dialog_->setCardUploadResult(event.key, event.saved);
}

void CranialCaptureSaveState::runSinglePdfFlow(const CranialSinglePdfFlowRequestedEvent& event)
{
    if (!workspace_)
        return;
    ortivex::ui::DialogProvider& dialogs = ortivex::ui::DialogProvider::instance();
    IMeshModule* meshes = context_ ? context_->meshModule : nullptr;
    if (!meshes || !meshes->getMeshHandler()) {
        dialogs.alert(workspace_, Lang::tr("hel_report_error_title"),
            Lang::tr("hel_report_mesh_module_not_ready"), kAlertError);
        return;
    }
    const Mesh* head = scene::defaultMesh(meshes);
    vtkPolyData* polyData = head ? head->polyData.Get() : nullptr;
    if (!polyData || polyData->GetNumberOfPoints() == 0) {
        dialogs.alert(
            workspace_, Lang::tr("hel_report_title"), Lang::tr("hel_report_load_head_first"), kAlertWarning);
        return;
    }
    const SinglePdfWriter& writer = singlePdfWriter();
    if (!writer) {
        dialogs.alert(workspace_, Lang::tr("hel_report_title"), Lang::tr("hel_report_single_pdf_unavailable"),
            kAlertWarning);
        return;
    }
    writer(workspace_, context_, polyData, event);
}

} // namespace infrastructure::cranial
