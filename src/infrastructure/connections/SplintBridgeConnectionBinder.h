#pragma once

class EventBus;
class QObject;
class SplintBridgeTool;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// Joins the splint bridge panel to the bridge tool. Select Edge, preview,
/// apply and clear go to the process-wide bus as it is when the signal fires,
/// with no tool change (the tool enters its own picking). The picked segments
/// and the result come back on `bus` (or the process-wide bus) to whatever
/// bridge panel the workspace's toolbox holds at each event, inside the
/// delivery. Nothing without a panel or a bus. `context` (default: the panel)
/// ends the Qt connections. Main thread.
struct SplintBridgeConnectionBinder {
    static void bind(SplintBridgeTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context);
};

} // namespace infrastructure::connections
