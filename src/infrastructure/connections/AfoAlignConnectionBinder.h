#pragma once

class AfoAlignTool;
class EventBus;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// The AFO foot-plane alignment panel's wiring.
struct AfoAlignConnectionBinder {
    /// Which alignment panel the workspace's toolbox shows, decided when a
    /// workspace is selected (WorkspaceSelectedEvent on `bus`, or the
    /// process-wide bus): the AFO panel for exactly "AFO" or "Insoles", the
    /// general alignment panel for any other name. Nothing without a panel
    /// or a bus. Main thread.
    static void bindPanelSwitch(AfoAlignTool* panel, EventBus* bus, WorkspaceTemplate* workspace);
};

} // namespace infrastructure::connections
