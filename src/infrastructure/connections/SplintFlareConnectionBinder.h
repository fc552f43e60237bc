#pragma once

class EventBus;
class QObject;
class SplintFlareTool;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// Joins the edge flare panel to the flare tool. Activation makes the flare
/// tool the active tool on `bus` (or the process-wide bus) before its request;
/// the pick, flip, delete, clear, split and apply requests go to the
/// process-wide bus as it is when the signal fires. Delete and Clear All are
/// published as the very removal and clearing events that the tool announces,
/// so the tool acts on them first and the panel's rows follow through this
/// binder's own subscriptions: the segment list, split mode, progress and
/// result come back on `bus` to whatever flare panel the workspace's toolbox
/// holds at each event, inside the delivery. Nothing without a panel or a
/// bus. `context` (default: the panel) ends the Qt connections. Main thread.
struct SplintFlareConnectionBinder {
    static void bind(SplintFlareTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context);
};

} // namespace infrastructure::connections
