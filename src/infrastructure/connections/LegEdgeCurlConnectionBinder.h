#pragma once

class EventBus;
class LegEdgeCurlTool;
class QObject;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// Joins the leg edge curl panel to its tool. The panel's segment, split,
/// taper, arc, apply and clear requests are published on `bus` (or the
/// process-wide bus, resolved once); the tool's status, "no open edge" and
/// rim count come back on that bus to whatever edge curl panel the
/// workspace's toolbox holds at each event, inside the delivery. Without a
/// panel only the signal side is skipped. Nothing without a bus. `context`
/// (default: the panel) ends the Qt connections. Main thread.
struct LegEdgeCurlConnectionBinder {
    static void bind(LegEdgeCurlTool* panel, EventBus* bus, QObject* context, WorkspaceTemplate* workspace);
};

} // namespace infrastructure::connections
