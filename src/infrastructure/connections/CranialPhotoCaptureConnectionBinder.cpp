#include "infrastructure/connections/CranialPhotoCaptureConnectionBinder.h"

#include "infrastructure/connections/BinderSupport.h"
#include "tools/headanalysis/CranialCaptureEvents.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/components/tools/HeadSlicerTool.h"
#include "workspaces/RURWorkspace.h"

namespace infrastructure::connections {

namespace {

void connectCapturePage(CranialPhotoCaptureTool* panel, HeadSlicerTool* slicerPanel, QObject* receiver)
{
    using Page = CranialPhotoCaptureTool;
    QObject::connect(panel, &Page::cameraPresetRequested, receiver,
        [](const QString& key) { publishOnProcessBus(CranialCameraPresetRequestedEvent {key}); });
    // The slicer page's own requests come first, so that its binder adds and
    // focuses the layer before the camera turns to it.
    const QPointer<HeadSlicerTool> slicer(slicerPanel);
    QObject::connect(panel, &Page::customSliceConfigureRequested, receiver, [slicer](double heightMm) {
        if (slicer) {
            Q_EMIT slicer->addLayerRequested(heightMm);
            Q_EMIT slicer->focusSliceRequested(heightMm);
        }
        publishOnProcessBus(CranialCustomSliceConfigureRequestedEvent {heightMm});
    });
    QObject::connect(panel, &Page::unfocusAfterCaptureRequested, receiver, [slicer] {
        if (slicer)
            Q_EMIT slicer->unfocusSliceRequested();
    });
    QObject::connect(panel, &Page::manualPhotoListChanged, receiver,
        [panel] { publishOnProcessBus(CranialManualPhotosStagedEvent {panel->manualPhotoImages()}); });
}

} // namespace

void CranialPhotoCaptureConnectionBinder::bind(CranialPhotoCaptureTool* panel, HeadSlicerTool* slicerPanel,
    WorkspaceTemplate* workspace, QObject* context)
{
    QObject* receiver = context ? context : panel ? static_cast<QObject*>(panel) : workspace;
    if (!receiver)
        return;
    if (panel)
        connectCapturePage(panel, slicerPanel, receiver);
    if (auto* headAnalysis = qobject_cast<RURWorkspace*>(workspace)) {
        const QPointer<CranialPhotoCaptureTool> page(panel);
        QObject::connect(headAnalysis, &RURWorkspace::cranialSaveBeforeNextRequested, receiver, [page] {
            if (page)
                publishOnProcessBus(CranialManualPhotosStagedEvent {page->manualPhotoImages()});
            publishOnProcessBus(CranialSaveDialogRequestedEvent {});
        });
    }
}

} // namespace infrastructure::connections
