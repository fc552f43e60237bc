#pragma once

class QObject;
class WorkspaceTemplate;
struct GlobalContext;

namespace infrastructure::cranial {

/// Joins the head analysis workspace's photo capture page to the cranial
/// capture handler, and runs the save-to-server dialog and the single-scan
/// PDF report that the handler asks for.
struct CranialUiBackendConnector {
    /// The page's capture and retake requests (CranialPhotoCaptureRequestedEvent,
    /// retake taking the picture from the current camera), its save request
    /// (first the page's manual photos as CranialManualPhotosStagedEvent, then
    /// CranialSaveDialogRequestedEvent), tab and custom-slice events go on the
    /// context's bus. Back from the bus: captured pictures, the head slicer's
    /// slice rows and the end of an upload reach the page (skipped once the
    /// page is gone); the save dialog, its upload outcomes and the single-scan
    /// PDF report go through one CranialCaptureSaveState for the workspace.
    ///
    /// Nothing is wired unless the workspace with its capture page, the Qt
    /// context and every service of the context up to the patients manager
    /// exist. Qt connections end with the page or `qtContext`; bus handlers
    /// with the workspace's subscriptions. Call once per opened workspace;
    /// main thread only.
    static void wirePhotoCaptureFlow(
        WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext);
};

} // namespace infrastructure::cranial
