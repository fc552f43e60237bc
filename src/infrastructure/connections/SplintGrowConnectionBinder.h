#pragma once

class EventBus;
class QObject;
class SplintGrowTool;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// Joins the grow panel to the grow tool. Entering the page makes the grow
/// tool the active tool on `bus` (or the process-wide bus, resolved once)
/// before its activation request; the activation and Apply requests go to the
/// process-wide bus as it is when the signal fires (the amount and unit mode
/// pass through unconverted). The tool's started, progress and finished
/// events come back on the resolved bus to whatever grow panel the
/// workspace's toolbox holds at each event, inside the delivery: busy and 0 %
/// at the start, then the progress, and at the end 100 % (0 % on failure) with
/// the message, busy off and, on failure, the message as the panel's error.
/// Nothing without a panel or a bus. `context` (default: the panel) ends the
/// Qt connections. Main thread.
struct SplintGrowConnectionBinder {
    static void bind(SplintGrowTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context);
};

} // namespace infrastructure::connections
