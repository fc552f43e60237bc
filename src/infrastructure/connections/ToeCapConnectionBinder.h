#pragma once

class EventBus;
class QObject;
class ToeCapTool;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// Joins the toe cap panel to the toe cap tool. A pick makes the toe cap tool
/// the active tool on `bus` (or the process-wide bus) before its request;
/// picks, shape parameters, Apply and Clear go to the process-wide bus as it
/// is when the signal fires. The workspace's step rail switches the tool: on
/// entering the "toe_cap" step an activation request, on leaving it a
/// deactivation, each published once per crossing on the bound bus (a step
/// outside the list counts as no step). The tool's marker, point, prefill,
/// box and apply states come back on the bound bus to whatever toe cap panel
/// the workspace's toolbox holds at each event. Nothing without a panel or a
/// bus. `context` (default: the panel) ends the Qt connections. Main thread.
struct ToeCapConnectionBinder {
    static void bind(ToeCapTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context);
};

} // namespace infrastructure::connections
