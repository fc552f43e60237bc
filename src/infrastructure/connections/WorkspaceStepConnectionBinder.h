#pragma once

#include <functional>

class EventBus;
class QObject;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// Every step change of the workspace publishes, in this order,
/// workspaceStepChangedEvent, then calls `onStepChanged` (the session's own
/// step handling; may be empty), then publishes WorkflowStepEnteredEvent with
/// the workspace key and the entered step's id; then, with a Toolbox, whether
/// each of these pages is current: splint flare, splint bridge (entering it
/// first makes the splint bridge tool active), leg edge curl (likewise), in
/// the "UE" and "LE" workspaces (exact keys) the alignment page asks the
/// align panel to activate its tool and the ring page checks the ring
/// panel's activate button when unchecked, finger rotation, and the helmet design
/// cranial page (entering it then makes the cranial tool active). ActiveToolChangedEvent keeps the align panel's
/// activation label in step with the active tool (one event-loop turn later,
/// on `context`). `context` defaults to the workspace. Nothing without a
/// workspace or bus. Main thread.
struct WorkspaceStepConnectionBinder {
    static void bind(WorkspaceTemplate* workspace, std::function<void(int)> onStepChanged, EventBus* bus,
                     QObject* context);
};

} // namespace infrastructure::connections
