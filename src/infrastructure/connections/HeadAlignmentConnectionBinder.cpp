/*
 * Carries midline check results and marker resets from the bus to the head alignment panel, and
 * the panel's save, load and PDF requests out to the code that answers them.
 */
#include "infrastructure/connections/HeadAlignmentConnectionBinder.h"

#include "infrastructure/connections/ExportConnectionBinder.h"
#include "tools/alignment/AlignmentPersistenceService.h"
#include "workspaces/WorkspaceTemplate.h"

namespace infrastructure::connections {

void HeadAlignmentConnectionBinder::bindPanelUpdates(EventBus& bus, WorkspaceTemplate* workspace)
{
    using Panel = HeadAlignmentTool;
    // Names the Toolbox getter instead of a panel pointer, so the panel is looked up when an event
    // arrives.
    const PanelOf<Panel> align = &Toolbox::headAlignmentTool;
    subscribePanelUpdate<HeadAlignmentMidlineCheckEvent>(bus, workspace, align,
        [](Panel& p, const auto& e) { p.setMidlineWarning(e.exceedsTolerance, e.earDistanceDifferenceMm); });
    // A new scan drops its markers: the guide starts again from the left ear.
    subscribePanelUpdate<HeadMarkersResetEvent>(
        bus, workspace, align, [](Panel& p, const auto&) { p.resetPlacementGuide(); });
}

void HeadAlignmentConnectionBinder::bindServiceRequests(HeadAlignmentTool* panel, EventBus* bus,
    AlignmentPersistenceService* persistence, WorkspaceTemplate* workspace, QObject* owner)
{
    using Panel = HeadAlignmentTool;
    // Turns null when the workspace is destroyed, so a late request passes on a null pointer
    // rather than a dangling one.
    const QPointer<WorkspaceTemplate> window(workspace);
    // Without a persistence service the save and load signals stay unconnected, while the PDF
    // export below is still wired.
    if (persistence) {
        const QPointer<AlignmentPersistenceService> service(persistence);
        QObject::connect(panel, &Panel::saveAlignmentRequested, owner, [service, window] {
            if (service)
                service->saveToFile(window);
        });
        QObject::connect(panel, &Panel::loadAlignmentRequested, owner, [service, window] {
            if (service)
                service->loadFromFile(window);
        });
    }
    QObject::connect(
        panel, &Panel::exportSinglePdfRequested, owner, [bus, window] { requestCranialPdf(window, bus); });
}

} // namespace infrastructure::connections
