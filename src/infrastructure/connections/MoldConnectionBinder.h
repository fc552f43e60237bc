#pragma once

class EventBus;
class MoldTool;
class QObject;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// Joins the mould panel to the mould tool. Activation makes the mould tool
/// the active tool on `bus` (or the process-wide bus) before its request;
/// every request then goes to the process-wide bus as it is when the signal
/// fires. The tool's preview, busy, trim-line, loop and trim-line kind states
/// come back on that bus to whatever mould panel the workspace's toolbox holds
/// at each event, inside the delivery. Without a panel only the signal side is
/// skipped: the states are still subscribed. Nothing without a bus.
/// `context` (default: the panel) ends the Qt connections. Main thread.
struct MoldConnectionBinder {
    static void bind(MoldTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context);
};

} // namespace infrastructure::connections
