#pragma once

#include "ui/components/tools/InsolesAlignTool.h"

#include <QObject>

#include <cstddef>

class EventBus;
class InsolesArchFillTool;
class InsolesMeasureTool;
class InsolesRegionSelectionTool;
class InsolesShellTool;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// The insole region selection and shell panels' wiring. The region choice,
/// apply and reverse of the selection and "Apply Shell" go to `bus` (or the
/// process-wide bus, resolved once); the shell tool's outcome comes back to
/// the shell panel, while it lives, as the tool wrote it. Each panel is wired
/// only when given; nothing without a bus. `context` (default: each panel)
/// ends the Qt connections. Main thread.
struct InsolesConnectionBinder {
    static void bind(InsolesRegionSelectionTool* regionPanel, InsolesShellTool* shellPanel, EventBus* bus,
        QObject* context);
};

/// The insole arch fill panel's wiring. Panel requests go to `bus` (or the
/// process-wide bus, resolved once); the arch fill tool's state comes back to
/// whatever arch fill panel the workspace's toolbox holds at each event. Each
/// step change of the workspace tells the tool whether the arch fill step is
/// current, and on entering that step first re-sends both regions' switches
/// and fill parameters as the panel shows them. Nothing without a panel or a
/// bus; no step watch without a workspace. Main thread.
struct InsolesArchFillConnectionBinder {
    static void bind(
        InsolesArchFillTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context);
};

/// The insole alignment and measurement steps' wiring. Panel requests go to
/// `bus` (or the process-wide bus, resolved once); the landmark tool's state
/// and measurements come back on it to whatever panels the workspace's
/// toolbox holds at each event. Every step change of the workspace tells the
/// landmark tool whether the alignment or the measurement step is current
/// (a step outside the list: neither). The foot side buttons are the user's
/// alone: the tool's state does not set them. Main thread.
struct InsolesAlignConnectionBinder {
    /// The controller (application layer, above this one) gets the gizmo
    /// buttons after the fine-tune event; without one only the event is sent.
    template <class Controller>
    static void bind(InsolesAlignTool* alignPanel, InsolesMeasureTool* measurePanel, EventBus* bus,
        WorkspaceTemplate* workspace, Controller* controller, QObject* context)
    {
        EventBus* resolved = bindAll(alignPanel, measurePanel, bus, workspace, context);
        if (!resolved || !alignPanel || !controller)
            return;
        QObject::connect(alignPanel, &InsolesAlignTool::gizmoActivateRequested, controller,
            &Controller::onAlignToolActivateRequested);
        QObject::connect(alignPanel, &InsolesAlignTool::gizmoApplyRequested, controller,
            &Controller::onApplyAlignRequested);
    }
    static void bind(InsolesAlignTool* alignPanel, InsolesMeasureTool* measurePanel, EventBus* bus,
        WorkspaceTemplate* workspace, std::nullptr_t, QObject* context)
    {
        bindAll(alignPanel, measurePanel, bus, workspace, context);
    }

    /// The alignment panel's requests (the fine-tune event included) and the
    /// landmark state subscriptions; the resolved bus, null when nothing was wired.
    static EventBus* bindAll(InsolesAlignTool* alignPanel, InsolesMeasureTool* measurePanel, EventBus* bus,
        WorkspaceTemplate* workspace, QObject* context);
    static void bindAlign(
        InsolesAlignTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context);
    static void bindMeasure(
        InsolesMeasureTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context);
};

} // namespace infrastructure::connections
