#pragma once

class EventBus;
namespace application {
class HeadClinicalController;
}
class QObject;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// Joins the workspace's head alignment panel to the head clinical
/// controller: the panel's requests go to the controller; the midline check
/// and the markers reset come back from `bus` (or the process-wide bus) to
/// the panel. Nothing without a panel; no controller side without a
/// controller. `context` ends the Qt connections. Main thread.
void wireHeadAlignmentPanel(WorkspaceTemplate* workspace, application::HeadClinicalController* controller, EventBus* bus,
                            QObject* context);

/// Joins the workspace's head slicer panel to the head clinical controller
/// the same way: the panel's requests go to the controller, and a slices
/// reset on the bus empties the panel's tables.
void wireHeadSlicerPanel(WorkspaceTemplate* workspace, application::HeadClinicalController* controller,
                         EventBus* bus, QObject* context);

} // namespace infrastructure::connections
