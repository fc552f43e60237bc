#pragma once

class CropTool;
class EventBus;
class QObject;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// Joins the crop panel to the crop handler. The panel's requests go to the
/// process-wide bus as it is when each signal fires (nothing is published
/// without one); the handler's apply, selection, loop, circle and band-cut
/// states come back from `bus` (or the process-wide bus) to the workspace's
/// crop panel inside the delivery. Nothing without a panel or a bus.
/// `context` (default: the panel) ends the Qt connections. Main thread.
struct CropConnectionBinder {
    static void bind(CropTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context);
};

} // namespace infrastructure::connections
