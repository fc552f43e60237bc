#pragma once

class CranialPhotoCaptureTool;
class HeadSlicerTool;
class QObject;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// Wires the photo capture page's camera and custom-slice requests and its
/// manual photo list (its capture, save, tab and slice-dialog signals belong
/// to the cranial capture connector). On the process-wide bus as it is at
/// emission (nothing without one):
/// - a camera preset publishes CranialCameraPresetRequestedEvent;
/// - a custom slice at h mm first has the head slicer page (when given) ask
///   for a layer at h and focus it, then publishes
///   CranialCustomSliceConfigureRequestedEvent {h};
/// - the end of a slice capture has the head slicer page leave the focus;
/// - every change of the manual photos stages them (CranialManualPhotosStagedEvent).
/// In the head analysis workspace, its request to save before leaving the
/// capture step stages the page's manual photos (when there is a page) and
/// then asks for the save dialog.
///
/// Receiver context: `context`, else the page, else the workspace; with none
/// of them nothing is wired. Main thread.
struct CranialPhotoCaptureConnectionBinder {
    static void bind(CranialPhotoCaptureTool* panel, HeadSlicerTool* slicerPanel,
        WorkspaceTemplate* workspace, QObject* context);
};

} // namespace infrastructure::connections
