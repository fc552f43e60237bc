#include "infrastructure/cranial/CranialUiBackendConnector.h"

#include "core/EventBus.h"
#include "infrastructure/connections/BinderSupport.h"
#include "infrastructure/cranial/CranialCaptureSaveState.h"
#include "scene/FileManagerEvents.h"
#include "tools/headanalysis/CranialCaptureEvents.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"

#include <memory>

namespace infrastructure::cranial {

namespace {

using Page = CranialPhotoCaptureTool;

void connectPageRequests(Page* page, EventBus* bus, QObject* qtContext)
{
    QObject::connect(page, &Page::captureRequested, qtContext, [bus](const QString& key) {
        bus->publish(CranialPhotoCaptureRequestedEvent {key, false});
    });
    QObject::connect(page, &Page::retakeRequested, qtContext, [bus](const QString& key) {
        bus->publish(CranialPhotoCaptureRequestedEvent {key, true});
    });
    QObject::connect(page, &Page::saveToServerRequested, qtContext, [bus, page] {
        bus->publish(CranialManualPhotosStagedEvent {page->manualPhotoImages()});
        bus->publish(CranialSaveDialogRequestedEvent {});
    });
    QObject::connect(page, &Page::tabChanged, qtContext,
        [bus](int tabIndex) { bus->publish(CranialCaptureTabChangedEvent {tabIndex}); });
    QObject::connect(page, &Page::customSliceAdded, qtContext,
        [bus](int heightMm) { bus->publish(CranialCustomSliceAddedEvent {heightMm}); });
    QObject::connect(page, &Page::customSliceDialogShown, qtContext,
        [bus] { bus->publish(CranialCustomSliceDialogShownEvent {}); });
    QObject::connect(page, &Page::customSliceDialogHidden, qtContext,
        [bus] { bus->publish(CranialCustomSliceDialogHiddenEvent {}); });
}

void subscribePageUpdates(Page* page, EventBus& bus)
{
    constexpr auto lifetime = EventBus::SubscriptionLifetime::Workspace;
    const QPointer<Page> guard(page);
    bus.subscribe<CranialPhotoCapturedEvent>(
        [guard](CranialPhotoCapturedEvent& e) {
            if (guard)
                guard->setCapturedImage(e.view, e.image);
        },
        lifetime);
    bus.subscribe<HeadSlicerSlicesReadyEvent>(
        [guard](HeadSlicerSlicesReadyEvent& e) {
            if (guard)
                guard->setSyncedHeadSlicerSlices(QList<HeadSlicerSliceRow>(e.rows.begin(), e.rows.end()));
        },
        lifetime);
    // A new scan starts without the views taken of the one before, as the
    // capture handler's pictures do: the page takes its own views of it
    // again, and no report of the new scan prints the earlier head. The
    // manual photos are of the patient and stay.
    bus.subscribe<DefaultMeshLoadedEvent>(
        [guard](DefaultMeshLoadedEvent&) {
            if (!guard)
                return;
            for (const QString& view : guard->capturedImages().keys())
                guard->clearCapturedImage(view);
        },
        lifetime);
    bus.subscribe<CranialAllImagesSavedEvent>(
        [guard](CranialAllImagesSavedEvent&) {
            if (guard)
                guard->markAllImagesSaved();
        },
        lifetime);
}

void subscribeSaveFlow(const std::shared_ptr<CranialCaptureSaveState>& state, EventBus& bus)
{
    constexpr auto lifetime = EventBus::SubscriptionLifetime::Workspace;
    bus.subscribe<CranialSaveToServerDialogShowEvent>(
        [state](CranialSaveToServerDialogShowEvent& e) { state->showSaveDialog(e); }, lifetime);
    bus.subscribe<CranialImageSaveStatusEvent>(
        [state](CranialImageSaveStatusEvent& e) { state->forwardSaveStatus(e); }, lifetime);
    bus.subscribe<CranialSinglePdfFlowRequestedEvent>(
        [state](CranialSinglePdfFlowRequestedEvent& e) { state->runSinglePdfFlow(e); }, lifetime);
}

} // namespace

void CranialUiBackendConnector::wirePhotoCaptureFlow(
    WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext)
{
    if (!connections::statefulConnectorReady(workspace, context, qtContext))
        return;
    Page* page = connections::toolboxPanel(workspace, &Toolbox::cranialPhotoCaptureTool);
    if (!page)
        return;
    EventBus* bus = context->eventBus;
    connectPageRequests(page, bus, qtContext);
    subscribePageUpdates(page, *bus);
    subscribeSaveFlow(std::make_shared<CranialCaptureSaveState>(workspace, context), *bus);
}

} // namespace infrastructure::cranial
