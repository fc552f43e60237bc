#pragma once

class EventBus;
class QObject;
class StrapSlotTool;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// Joins the strap slot panel to the strap slot tool. Activation, Add Slot
/// and switching edit mode on make the strap slot tool the active tool on
/// `bus` (or the process-wide bus) before their request; every request goes
/// to the process-wide bus as it is when the signal fires. Edit mode travels
/// as the tool's own edit-mode event, so the toggle follows whatever the tool
/// settles on without sending a request back. Slot rows, progress, the result
/// (a success empties the list, a failure keeps it) and the "add slots wait
/// for the wall thickness" warning come back on `bus` to whatever strap slot
/// panel the workspace's toolbox holds at each event, inside the delivery;
/// the warning is modal, so that delivery returns when the user closes it.
/// Nothing without a panel or a bus. `context` (default: the panel) ends the
/// Qt connections. Main thread.
struct SplintStrapConnectionBinder {
    static void bind(StrapSlotTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context);
};

} // namespace infrastructure::connections
