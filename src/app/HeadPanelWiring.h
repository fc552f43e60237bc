#pragma once

class AlignmentPersistenceService;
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
/// the panel. Loading an alignment opens a stored history through
/// `persistence` (when given), with the workspace as the dialogs' parent;
/// the single-PDF export request starts the cranial PDF flow as the export
/// panel's does. Nothing without a panel; no controller side without a
/// controller. `context` ends the Qt connections. Main thread.
void wireHeadAlignmentPanel(WorkspaceTemplate* workspace, application::HeadClinicalController* controller,
    AlignmentPersistenceService* persistence, EventBus* bus, QObject* context);

/// Joins the workspace's head slicer panel to the head clinical controller
/// the same way: the panel's requests go to the controller, and a slices
/// reset on the bus empties the panel's tables.
void wireHeadSlicerPanel(WorkspaceTemplate* workspace, application::HeadClinicalController* controller,
                         EventBus* bus, QObject* context);

} // namespace infrastructure::connections
