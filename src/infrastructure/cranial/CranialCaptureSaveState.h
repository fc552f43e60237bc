#pragma once

#include <QPointer>

#include <functional>

class CranialSaveToServerDialog;
class QWidget;
class vtkPolyData;
class WorkspaceTemplate;
struct CranialImageSaveStatusEvent;
struct CranialSaveToServerDialogShowEvent;
struct CranialSinglePdfFlowRequestedEvent;
struct GlobalContext;

namespace infrastructure::cranial {

/// The save-to-server dialog and the single-scan PDF report of the head
/// analysis workspace's photo capture, shared by the capture connector's
/// bus handlers for one opened workspace.
///
/// Holds the workspace through a guarded pointer (every operation does
/// nothing once it is gone), the workspace's service record (not owned; the
/// bus and the mesh module are read from it when an operation runs) and the
/// save dialog that is open, if any. Main thread only.
///
/// The save-dialog session of the photo capture: showSaveDialog and
/// forwardSaveStatus are its show and status handlers (the connector
/// subscribes them in that order, see CranialUiBackendConnector).
class CranialCaptureSaveState {
public:
    /// Dynamic property of a save dialog: absent until the first upload
    /// request from it, then true for good.
    static constexpr const char* kUploadEverStartedProperty = "ortivex.uploadEverStarted";

    /// Writes the single-scan report PDFs of `mesh` (the workspace's
    /// "default" scan, never null or empty) from the capture's pictures and
    /// slice rows: asks for the target file, waits for the scan's measurements
    /// and reports its own progress and failures, with `parent` as the parent
    /// of its dialogs.
    using SinglePdfWriter = std::function<void(QWidget* parent, GlobalContext* context, vtkPolyData* mesh,
        const CranialSinglePdfFlowRequestedEvent& request)>;

    CranialCaptureSaveState(WorkspaceTemplate* workspace, GlobalContext* context);

    /// Opens a new save dialog over the workspace with the event's pictures,
    /// slice rows and manual photos (not modal, deleted when closed) and keeps
    /// it in place of any earlier one, which stays open with its own
    /// connections. Its upload requests go on the bus (read now from the
    /// service record) as CranialUploadStartRequestedEvent; closing a dialog
    /// from which an upload was ever requested publishes
    /// CranialUploadAbortRequestedEvent, whatever became of the upload.
    void showSaveDialog(const CranialSaveToServerDialogShowEvent& event);
    /// Hands one picture's upload outcome to the dialog that is open; nothing
    /// when it was closed.
    void forwardSaveStatus(const CranialImageSaveStatusEvent& event);
    /// The single-scan PDF report of the workspace's scan. Without a mesh
    /// handler the user is told that the mesh module is not ready; without a
    /// "default" scan with points, to load a head first; without a report
    /// writer, that the report is not available in this build.
    void runSinglePdfFlow(const CranialSinglePdfFlowRequestedEvent& event);

    /// The dialog opened last; null once it was deleted.
    CranialSaveToServerDialog* saveDialog() const;

    /// Installs the process-wide report writer of runSinglePdfFlow (an empty
    /// function removes it). Set once by the layer that owns the reports.
    static void setSinglePdfWriter(SinglePdfWriter writer);

private:
    QPointer<WorkspaceTemplate> workspace_;
    GlobalContext* context_ = nullptr;
    QPointer<CranialSaveToServerDialog> dialog_;
};

} // namespace infrastructure::cranial
