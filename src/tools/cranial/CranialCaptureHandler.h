#pragma once

#include "tools/cranial/CranialSnapshotService.h"
#include "tools/cranial/CranialUploadOrchestrator.h"
#include "tools/headanalysis/CranialCaptureEvents.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EventBus;
class HeadSlicerService;
class IMeshModule;
class VtkWidget;

/// The services the cranial capture works with (not owned; kept by the
/// workspace's tool container for the handler's whole life).
struct CranialCaptureContext {
    EventBus* bus = nullptr;
    VtkWidget* viewport = nullptr;
    IMeshModule* meshModule = nullptr;
};

/// The photo capture step of the cranial workspaces: pictures of the scan
/// named "default" from the standard views and of head slices, photos added
/// from files, and the head slicer's slice rows, kept for the current scan,
/// autosaved and handed to the backend through the upload orchestrator.
///
/// Reacts to bus events only (subscribeEvents); every picture is taken
/// without moving the user's camera. Delayed work (the autosave 2.5 s after
/// new slice rows, the save dialog 1.5 s after the tutorial's save step) is
/// tied to the handler's own lifetime: destroying the handler cancels it.
/// A missing mesh handler, default mesh or polydata makes captures and
/// presets do nothing; a null picture stores and publishes nothing.
///
/// Threading: main thread only; upload answers arrive there through the
/// orchestrator.
class CranialCaptureHandler {
public:
    explicit CranialCaptureHandler(CranialCaptureContext* context);
    ~CranialCaptureHandler();
    CranialCaptureHandler(const CranialCaptureHandler&) = delete;
    CranialCaptureHandler& operator=(const CranialCaptureHandler&) = delete;

    /// The head slicer whose slice actors stay visible in slice pictures; may be null.
    void setHeadSlicerService(HeadSlicerService* service) { headSlicerService = service; }

    /// Subscribes every reaction (workspace lifetime). Call once.
    void subscribeEvents();

    void capturePhoto(const QString& view, bool useCurrentCamera);
    void applyPresetToDefaultMesh(const QString& view);
    void applySliceCameraToDefaultMesh();
    void openSaveDialog();
    void handleUploadStart(const CranialUploadStartRequestedEvent& event);
    /// Uploads the kept collections under the scan's name; nothing without a
    /// name or without anything to send.
    void triggerAutoSave();
    /// Every actor of the head slicer's slices (lines, labels, plane, centre, fill).
    std::vector<vtkSmartPointer<vtkProp>> collectSliceActors() const;

    const QMap<QString, QImage>& capturedPhotos() const { return photos; }
    const QMap<QString, QImage>& stagedManualPhotos() const { return manualPhotos; }
    const QList<HeadSlicerSliceRow>& slices() const { return accumulatedSlices; }

private:
    std::string uploadName() const;
    void upload(QMap<QString, QImage> photos, QMap<QString, QImage> manualPhotos, QList<HeadSlicerSliceRow> slices);

    CranialCaptureContext* context = nullptr;
    HeadSlicerService* headSlicerService = nullptr;
    CranialSnapshotService snapshots;
    CranialUploadOrchestrator uploads;
    QMap<QString, QImage> photos;
    QMap<QString, QImage> manualPhotos;
    QList<HeadSlicerSliceRow> accumulatedSlices;
    std::vector<std::uint64_t> subscriptionIds;
    bool headAligned = false; ///< the last HeadAlignmentStateChangedEvent's, for the report
    /// Context of the delayed calls: they die with the handler.
    std::unique_ptr<QObject> timerContext;
};
