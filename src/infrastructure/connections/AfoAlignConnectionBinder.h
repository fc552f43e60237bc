#pragma once

#include "ui/components/tools/AfoAlignTool.h"

#include <cstddef>

class EventBus;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// The AFO foot-plane alignment panel's wiring.
struct AfoAlignConnectionBinder {
    /// Joins the panel to the alignment tool. A pick makes the alignment tool
    /// the active tool on `bus` (or the process-wide bus) before its request;
    /// picks, Align and Clear go to the process-wide bus as it is when the
    /// signal fires. The gizmo buttons go straight to `controller` (left
    /// unconnected without one). The pending pick, placed marker and state
    /// come back on the bound bus to whatever panel the workspace's toolbox
    /// holds at each event. Nothing without a panel or a bus. `context`
    /// (default: the panel) ends the Qt connections. Main thread.
    /// The controller is a template parameter because it belongs to the
    /// application layer above this one.
    template <class Controller>
    static void bind(AfoAlignTool* panel, EventBus* bus, WorkspaceTemplate* workspace, Controller* controller,
        QObject* context)
    {
        if (!bindPanel(panel, bus, workspace, context) || !controller)
            return;
        QObject::connect(panel, &AfoAlignTool::gizmoActivateRequested, controller,
            &Controller::onAlignToolActivateRequested);
        QObject::connect(
            panel, &AfoAlignTool::gizmoApplyRequested, controller, &Controller::onApplyAlignRequested);
    }
    static void bind(
        AfoAlignTool* panel, EventBus* bus, WorkspaceTemplate* workspace, std::nullptr_t, QObject* context)
    {
        bindPanel(panel, bus, workspace, context);
    }
    /// Everything but the gizmo buttons; false when nothing was wired.
    static bool bindPanel(AfoAlignTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context);
    /// Which alignment panel the workspace's toolbox shows, decided when a
    /// workspace is selected (WorkspaceSelectedEvent on `bus`, or the
    /// process-wide bus): the AFO panel for exactly "AFO" or "Insoles", the
    /// general alignment panel for any other name. Nothing without a panel
    /// or a bus. Main thread.
    static void bindPanelSwitch(AfoAlignTool* panel, EventBus* bus, WorkspaceTemplate* workspace);
};

} // namespace infrastructure::connections
