/*
 * Reacts to bus events by photographing the default mesh, moving the camera, opening the save
 * dialog, starting the PDF export and uploading. Photos, manual photos and slice rows collect in
 * the handler as events arrive, and the dialog, the export and the auto-save all draw on these
 * same sets. Nothing reacts until subscribeEvents has run; the destructor takes the subscriptions
 * back. Both the dialog's upload request and the auto-save end in upload(), whose callbacks hold
 * the bus and not the handler.
 */
#include "tools/cranial/CranialCaptureHandler.h"

#include "core/EventBus.h"
#include "core/HeadAlignmentEvents.h"
#include "core/HeadClinicalEvents.h"
#include "scene/FileManagerEvents.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/HeadMarkerPosition.h"
#include "scene/IMeshModule.h"
#include "scene/MeshIdentityWatcher.h"
#include "scene/MeshLookup.h"
#include "tools/headanalysis/HeadSlicer.h"
#include "tools/headanalysis/HeadSlicerService.h"
#include "tools/import/TutorialEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <QCoreApplication>
#include <QTimer>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkRenderer.h>

namespace {

constexpr int kAutoSaveDelayMs = 2500;
constexpr int kTutorialSaveDelayMs = 1500;

// Treats a mesh without polydata as no mesh, so callers have a single null check before they use
// mesh->polyData.
Mesh* defaultMeshWithData(IMeshModule* module)
{
    Mesh* mesh = scene::defaultMesh(module);
    return mesh && mesh->polyData ? mesh : nullptr;
}

} // namespace

CranialCaptureHandler::CranialCaptureHandler(CranialCaptureContext* context_)
    : context(context_)
    , timerContext(std::make_unique<QObject>())
{
}

// The subscribed lambdas capture `this`, so they have to leave the bus before the members go. The
// bus must still exist at this point.
CranialCaptureHandler::~CranialCaptureHandler()
{
    timerContext.reset(); // pending delayed calls die here
    EventBus* bus = context ? context->bus : nullptr;
    if (bus) {
        for (std::uint64_t id : subscriptionIds) {
            // An id of 0 counts as no subscription.
            if (id != 0)
                bus->unsubscribe(id);
        }
    }
}

// Call once per handler: a second call would register every lambda again, and each event would
// then be handled twice.
void CranialCaptureHandler::subscribeEvents()
{
    EventBus* bus = context ? context->bus : nullptr;
    if (!bus)
        return;
    auto add = [this](std::uint64_t id) { subscriptionIds.push_back(id); };
    add(bus->subscribe<CranialPhotoCaptureRequestedEvent>(
        [this](CranialPhotoCaptureRequestedEvent& e) { capturePhoto(e.view, e.useCurrentCamera); }));
    add(bus->subscribe<CranialCameraPresetRequestedEvent>(
        [this](CranialCameraPresetRequestedEvent& e) { applyPresetToDefaultMesh(e.view); }));
    add(bus->subscribe<CranialSaveDialogRequestedEvent>([this](CranialSaveDialogRequestedEvent&) { openSaveDialog(); }));
    add(bus->subscribe<CranialUploadStartRequestedEvent>(
        [this](CranialUploadStartRequestedEvent& e) { handleUploadStart(e); }));
    add(bus->subscribe<CranialSinglePdfExportRequestedEvent>(
        [this, bus](CranialSinglePdfExportRequestedEvent&) {
            CranialSinglePdfFlowRequestedEvent flow {photos, manualPhotos, accumulatedSlices};
            flow.headAligned = headAligned;
            // Without a mesh module or marker handler the export still goes ahead, with the ear
            // positions left at their defaults.
            if (HeadMarkerHandler* markers
                = context->meshModule ? context->meshModule->getHeadMarkerHandler() : nullptr) {
                flow.leftEar = scene::headMarkerWorldPosition(markers->firstMarkerOfType(3));
                flow.rightEar = scene::headMarkerWorldPosition(markers->firstMarkerOfType(4));
            }
            // The flow is already filled when the report request goes out, and follows it as the
            // second event.
            bus->publish(HeadReportRequestedEvent{0});
            bus->publish(flow);
        }));
    add(bus->subscribe<HeadAlignmentStateChangedEvent>(
        [this](HeadAlignmentStateChangedEvent& e) { headAligned = e.aligned; }));
    add(bus->subscribe<CranialManualPhotosStagedEvent>(
        [this](CranialManualPhotosStagedEvent& e) { manualPhotos = e.manualPhotos; }));
    add(bus->subscribe<HeadSlicerSlicesReadyEvent>([this](HeadSlicerSlicesReadyEvent& e) {
        // Despite the name, a new set of rows replaces the old one: 6 rows followed by an event
        // with 4 leave 4, not 10.
        accumulatedSlices.clear();
        for (const HeadSlicerSliceRow& row : e.rows)
            accumulatedSlices.append(row);
        // The members are read when the timer fires, so photos taken during the delay are uploaded
        // too. A coarse timer may be about 5% off, here roughly 2375 to 2625 ms.
        QTimer::singleShot(kAutoSaveDelayMs, Qt::CoarseTimer, timerContext.get(), [this] { triggerAutoSave(); });
    }));
    add(bus->subscribe<CranialAutoSaveRequestedEvent>([this](CranialAutoSaveRequestedEvent&) { triggerAutoSave(); }));
    // The photos show the previous mesh, so they must not be saved under the new one.
    add(bus->subscribe<DefaultMeshLoadedEvent>([this](DefaultMeshLoadedEvent&) { photos.clear(); }));
    add(bus->subscribe<CranialCustomSliceConfigureRequestedEvent>(
        [this](CranialCustomSliceConfigureRequestedEvent&) { applySliceCameraToDefaultMesh(); }));
    add(bus->subscribe<TutorialStepActivatedEvent>([this](TutorialStepActivatedEvent& e) {
        if (e.stepId == "rur.cranial_capture.save")
            QTimer::singleShot(kTutorialSaveDelayMs, Qt::PreciseTimer, timerContext.get(), [this] { openSaveDialog(); });
    }));
}

// Borrows the user's camera for one picture: copy its state, apply the preset unless the current
// view is wanted, capture, put the state back, then store and announce the picture. Without a
// context or a mesh with data nothing is touched.
void CranialCaptureHandler::capturePhoto(const QString& view, bool useCurrentCamera)
{
    if (!context)
        return;
    Mesh* mesh = defaultMeshWithData(context->meshModule);
    if (!mesh)
        return;
    VtkWidget* viewport = context->viewport;
    vtkRenderer* renderer = viewport && viewport->sceneLayer() ? viewport->sceneLayer()->renderer() : nullptr;
    // Holds a copy of the camera's state; a mere pointer to the active camera would follow the
    // preset's changes and leave nothing to restore.
    vtkNew<vtkCamera> saved;
    const bool restore = renderer && renderer->GetActiveCamera();
    if (restore)
        saved->DeepCopy(renderer->GetActiveCamera());
    if (!useCurrentCamera)
        snapshots.setCameraPreset(viewport, mesh->polyData, view); // captureView renders it
    // Stays empty except for view names that start with "slice", which pass the slicer's lines and
    // labels along to the capture.
    std::vector<vtkSmartPointer<vtkProp>> keep;
    if (view.startsWith(QStringLiteral("slice")))
        keep = collectSliceActors();
    const QImage picture = snapshots.captureView(viewport, mesh->actor, keep);
    if (restore) {
        // Shown with the next paint: captures in a row render the user's view once.
        renderer->GetActiveCamera()->DeepCopy(saved);
        // The clipping range has to fit what is visible from the restored position, or parts of
        // the scene could be cut off.
        renderer->ResetCameraClippingRange();
        viewport->requestRender();
    }
    // Checked only after the camera is back, so a failed capture also leaves the user's view as it
    // was.
    if (picture.isNull())
        return;
    // One picture per view name: capturing the same view again replaces the earlier one.
    photos.insert(view, picture);
    if (EventBus* bus = context->bus) {
        // The single picture goes out first, then the whole set, which already contains it.
        bus->publish(CranialPhotoCapturedEvent {view, picture});
        bus->publish(CranialPhotosSyncEvent {photos});
    }
}

void CranialCaptureHandler::applyPresetToDefaultMesh(const QString& view)
{
    if (Mesh* mesh = context ? defaultMeshWithData(context->meshModule) : nullptr)
        snapshots.applyCameraPreset(context->viewport, mesh->polyData, view);
}

void CranialCaptureHandler::applySliceCameraToDefaultMesh()
{
    if (Mesh* mesh = context ? defaultMeshWithData(context->meshModule) : nullptr)
        snapshots.applySliceCamera(context->viewport, mesh->polyData);
}

// Gathers the props of every slice as smart pointers, which keep them alive for the duration of
// the capture. Empty when there is no service or slicer.
std::vector<vtkSmartPointer<vtkProp>> CranialCaptureHandler::collectSliceActors() const
{
    std::vector<vtkSmartPointer<vtkProp>> actors;
    HeadSlicer* slicer = headSlicerService ? headSlicerService->slicer() : nullptr;
    if (!slicer)
        return actors;
    for (const auto& [id, s] : slicer->slices) {
        // The casts give the list one element type, as the actors and labels may differ in class.
        // Entries that are null are skipped.
        for (vtkProp* prop : {static_cast<vtkProp*>(s.apLineActor), static_cast<vtkProp*>(s.mlLineActor),
                 static_cast<vtkProp*>(s.diagonal1Actor), static_cast<vtkProp*>(s.diagonal1Label),
                 static_cast<vtkProp*>(s.diagonal2Actor), static_cast<vtkProp*>(s.diagonal2Label),
                 static_cast<vtkProp*>(s.rminLineActor), static_cast<vtkProp*>(s.rmaxLineActor)}) {
            if (prop)
                actors.emplace_back(prop);
        }
        for (auto& prop : slicer->sliceActors(id))
            actors.push_back(prop);
    }
    return actors;
}

void CranialCaptureHandler::openSaveDialog()
{
    // Filled before the clear below, which would otherwise leave the dialog without manual photos.
    // Photos and slice rows stay in the handler, so opening the dialog again shows them again,
    // while manual photos have to be staged anew.
    CranialSaveToServerDialogShowEvent event {photos, accumulatedSlices, manualPhotos};
    manualPhotos.clear(); // the dialog holds them now
    if (EventBus* bus = context ? context->bus : nullptr)
        bus->publish(std::move(event));
}

// Empty when the context, module or identity watcher is missing, which triggerAutoSave takes as a
// reason not to upload.
std::string CranialCaptureHandler::uploadName() const
{
    MeshIdentityWatcher* identity = context && context->meshModule ? context->meshModule->getMeshIdentityWatcher() : nullptr;
    return identity ? identity->fileName : std::string();
}

// Takes the sets by value so they can be moved into the run: the auto-save passes its members and
// still keeps them afterwards.
void CranialCaptureHandler::upload(
    QMap<QString, QImage> photosToSend, QMap<QString, QImage> manualToSend, QList<HeadSlicerSliceRow> slicesToSend)
{
    EventBus* bus = context ? context->bus : nullptr;
    MeshIdentityWatcher* identity = context && context->meshModule ? context->meshModule->getMeshIdentityWatcher() : nullptr;
    const std::string uploadId = identity ? identity->backendId : std::string();
    const bool smoothed = identity && identity->modified;
    // The callbacks use the bus only: they may arrive after this handler is gone.
    auto status = [bus](const QString& key, bool saved) {
        // Nothing is published once the application object is being destroyed. The bus itself must
        // outlive every upload, since only its pointer is held.
        if (bus && !QCoreApplication::closingDown())
            bus->publish(CranialImageSaveStatusEvent {key, saved});
    };
    auto done = [bus]() {
        if (bus && !QCoreApplication::closingDown())
            bus->publish(CranialAllImagesSavedEvent {});
    };
    uploads.run(bus, std::move(photosToSend), std::move(manualToSend), std::move(slicesToSend), uploadName(), uploadId,
        smoothed, status, done);
}

// Sends what the event carries, not the handler's own sets, which may have changed since the
// dialog received them.
void CranialCaptureHandler::handleUploadStart(const CranialUploadStartRequestedEvent& event)
{
    upload(event.photos, event.manualPhotos, event.slices);
}

// Does nothing for a mesh without a file name or when all three sets are empty; a single photo or
// slice row is enough to start an upload.
void CranialCaptureHandler::triggerAutoSave()
{
    if (uploadName().empty())
        return;
    if (photos.isEmpty() && accumulatedSlices.isEmpty() && manualPhotos.isEmpty())
        return;
    upload(photos, manualPhotos, accumulatedSlices);
}
